// Loading the dictionaries and the accounts from semicolon-separated files
// of the data folder, by the rules of common/reference_files.h (shared with
// the server's import command). Each file's rows go to the server in one
// batch request, sent only when the whole file was read.
#pragma once

#include "client/model/register_client.h"
#include "common/reference_files.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace kantira {

class ReferenceImport {
public:
    // `dataDir` ends with a separator; `locale` gives the upper-casing and
    // the short date format.
    ReferenceImport(RegisterClient& client, const QString& dataDir, const QLocale& locale = QLocale())
        : m_client(client), m_dataDir(dataDir), m_locale(locale)
    {
    }

    // One dictionary file: each row is looked up on the server by
    // `lookupFields` (the line's fields at those columns, as they stand),
    // updated when found and added otherwise. Values are upper-cased. Throws
    // ImportError naming the file and line; then nothing of the file is sent.
    void ImportDictionary(std::string_view table, const QString& fileName,
                          const QStringList& lookupFields, bool stripQuotes, int rowsPerTransaction);
    // Accounts of logins.csv: display name; login; password; group ID;
    // organisation ID; role ordinal. Every row is added. Throws ImportError.
    void ImportAccounts(const QString& fileName = QStringLiteral("logins.csv"));
    // The accounts, then the six dictionaries.
    void ImportAll();
    // The six dictionaries in their fixed order.
    void ImportDictionaries();

    // Empty text gives 0; otherwise a date (and optional time) in the short
    // date format of `locale` with the two-digit-year rule. Throws
    // ConversionError.
    static DateValue ParseDateCell(const QString& text, const QLocale& locale = QLocale());

    // Surrounding double quotes removed, doubled ones halved.
    static QString dequoted(const QString& text);

private:
    // The data lines of a file with their 1-based line numbers.
    struct Line {
        int number;
        QStringList fields;
    };
    std::vector<Line> readLines(const QString& fileName) const;
    QString where(const QString& fileName, int line) const;

    RegisterClient& m_client;
    QString m_dataDir;
    QLocale m_locale;
};

} // namespace kantira
