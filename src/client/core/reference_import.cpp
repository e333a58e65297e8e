#include "reference_import.h"

#include "client/core/import_error.h"
#include "client/core/text_file_reader.h"
#include "client/model/conversion_error.h"
#include "client/model/user.h"
#include "common/date_value.h"
#include "common/protocol_crypto.h"
#include "client/sql/date_text.h"

#include <QDate>
#include <QFile>

namespace kantira {

QString ReferenceImport::where(const QString& fileName, int line) const
{
    return QStringLiteral("Файл %1, строка %2: ").arg(fileName).arg(line);
}

std::vector<ReferenceImport::Line> ReferenceImport::readLines(const QString& fileName) const
{
    QFile file(m_dataDir + fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Файл %1 не удалось открыть: %2")
                              .arg(m_dataDir + fileName, file.errorString()));
    const QStringList lines = TextFileReader::splitLines(TextFileReader::decode(file.readAll()));
    std::vector<Line> out;
    out.reserve(std::size_t(lines.size()));
    for (qsizetype i = 1; i < lines.size(); ++i) { // line 1 is the header
        if (lines[i].isEmpty())
            continue;
        out.push_back({int(i + 1), lines[i].split(QLatin1Char(';'))});
    }
    return out;
}

QString ReferenceImport::dequoted(const QString& text)
{
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    QString inner = text.mid(1, text.size() - 2);
    inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return inner;
}

double ReferenceImport::ParseDateCell(const QString& text, const QLocale& locale)
{
    if (text.isEmpty())
        return 0;
    const std::optional<double> v = sql::ParseDateText(text, locale, QDate::currentDate().year());
    if (!v)
        throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
    return *v;
}

void ReferenceImport::ImportDictionary(std::string_view tableName, const QString& fileName,
                                       const QStringList& lookupFields, bool stripQuotes,
                                       int rowsPerTransaction)
{
    const TableDef* table = m_client.model().table(tableName);
    if (!table)
        throw ImportError(QStringLiteral("Неизвестная таблица для файла %1").arg(fileName));
    std::vector<int> lookupColumns;
    QString lookupWhere;
    for (const QString& f : lookupFields) {
        const int col = table->fieldIndex(f.toStdString());
        if (col < 0)
            throw ImportError(QStringLiteral("Неизвестное поле %1 для файла %2").arg(f, fileName));
        lookupColumns.push_back(col);
        if (!lookupWhere.isEmpty())
            lookupWhere += QStringLiteral(" and ");
        lookupWhere += f + QStringLiteral(" = ?");
    }
    const int columns = int(table->fields.size());
    // Dates of the drug list are written in the user's format, not ISO.
    const bool localDates = fileName == QLatin1String("ls.csv");

    RegisterBatch batch = m_client.BatchStart(tableName, rowsPerTransaction);
    for (const Line& line : readLines(fileName)) {
        if (line.fields.size() < columns)
            throw ImportError(where(fileName, line.number) +
                              QStringLiteral("полей %1, ожидалось не менее %2")
                                  .arg(line.fields.size())
                                  .arg(columns));
        QVariantList lookupValues;
        for (const int col : lookupColumns) {
            const QString& v = line.fields[col];
            lookupValues.append(stripQuotes ? dequoted(v) : v);
        }
        RegisterRecord row(*table);
        const bool found = m_client.Retrieve(lookupWhere, lookupValues, row);
        for (int j = 0; j < columns; ++j) {
            QString text = m_locale.toUpper(line.fields[j]);
            if (stripQuotes)
                text = dequoted(text);
            if (localDates && j >= 2) {
                try {
                    row.setDate(table->fields[std::size_t(j)].name, ParseDateCell(text, m_locale));
                } catch (const ConversionError&) {
                    throw ImportError(where(fileName, line.number) +
                                      QStringLiteral("«%1» не является датой").arg(text));
                }
            } else {
                row.setFromText(j, text);
            }
        }
        if (found)
            batch.Update(row);
        else
            batch.Add(row);
    }
    m_client.BatchSend(batch);
}

void ReferenceImport::ImportAccounts(const QString& fileName)
{
    RegisterBatch batch = m_client.BatchStart(tables::User, 1000);
    const auto integerField = [&](const Line& line, int j) {
        bool ok = false;
        const qint64 v = line.fields[j].trimmed().toLongLong(&ok);
        if (!ok)
            throw ImportError(where(fileName, line.number) +
                              QStringLiteral("«%1» не является целым числом").arg(line.fields[j]));
        return v;
    };
    for (const Line& line : readLines(fileName)) {
        if (line.fields.size() < 6)
            throw ImportError(where(fileName, line.number) +
                              QStringLiteral("полей %1, ожидалось не менее 6").arg(line.fields.size()));
        User account;
        account.setDisplayName(line.fields[0]);
        account.setLogonName(line.fields[1]);
        // Only the hash of the password is ever stored.
        account.setPasswordHashHexa(
            QString::fromStdString(protocol::passwordHashHexa(line.fields[2].toStdString())));
        account.setGroupRights(integerField(line, 3));
        account.setMO(integerField(line, 4));
        account.setRole(int(integerField(line, 5)));
        account.setMOReadOnly(0);
        account.setDateB(double(daysFromCivil(2014, 1, 1)));
        batch.Add(account);
    }
    m_client.BatchSend(batch);
}

void ReferenceImport::ImportAll()
{
    ImportAccounts(QStringLiteral("logins.csv"));
    ImportDictionaries();
}

void ReferenceImport::ImportDictionaries()
{
    const QStringList name{QStringLiteral("Name")};
    ImportDictionary(tables::MO, QStringLiteral("MO.csv"), name, false, 100);
    ImportDictionary(tables::Diagnose, QStringLiteral("MKB10.csv"), {QStringLiteral("Code")}, false, 100);
    ImportDictionary(tables::LS, QStringLiteral("ls.csv"), name, false, 100);
    // Doses are told apart by form and dose together.
    ImportDictionary(tables::LSDoz, QStringLiteral("doz.csv"),
                     {QStringLiteral("Form"), QStringLiteral("Doz")}, false, 100);
    ImportDictionary(tables::Podtv, QStringLiteral("podtv.csv"), name, false, 100);
    ImportDictionary(tables::Naprav, QStringLiteral("naprav.csv"), name, false, 100);
}

} // namespace kantira
