/*
 * Loads reference files from the data folder into server tables in batches. readLines decodes a
 * file and splits it into numbered lines of fields. ImportDictionary matches each row by its
 * lookup fields to choose an update or an add, and ImportAccounts adds users with hashed
 * passwords. ImportAll runs the accounts first, then every dictionary; any ImportError stops the
 * run before its batch is sent.
 */
#include "reference_import.h"

#include "client/core/import_error.h"
#include "client/model/conversion_error.h"
#include "client/model/user.h"
#include "common/protocol_crypto.h"
#include "common/reference_files.h"
#include "client/input/date_text.h"

#include <QDate>
#include <QFile>

namespace kantira {

QString ReferenceImport::where(const QString& fileName, int line) const
{
    // Error messages start with the file name and the line number as dataLines counted it.
    return QStringLiteral("Файл %1, строка %2: ").arg(fileName).arg(line);
}

std::vector<ReferenceImport::Line> ReferenceImport::readLines(const QString& fileName) const
{
    // The name is appended directly, so m_dataDir must end with a separator.
    QFile file(m_dataDir + fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Файл %1 не удалось открыть: %2")
                              .arg(m_dataDir + fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    const std::string text = reference::decodeText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    std::vector<Line> out;
    for (const reference::DataLine& line : reference::dataLines(text)) {
        QStringList fields;
        fields.reserve(qsizetype(line.fields.size()));
        for (const std::string& f : line.fields)
            fields.append(QString::fromStdString(f));
        out.push_back({line.number, fields});
    }
    return out;
}

QString ReferenceImport::dequoted(const QString& text)
{
    return QString::fromStdString(reference::dequoted(text.toStdString()));
}

DateValue ReferenceImport::ParseDateCell(const QString& text, const QLocale& locale)
{
    // An empty cell gives an empty DateValue, not an error.
    if (text.isEmpty())
        return {};
    // Two-digit years are settled against the year the import runs in.
    const std::optional<DateValue> v = input::ParseDateText(text, locale, QDate::currentDate().year());
    if (!v)
        throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
    return *v;
}

void ReferenceImport::ImportDictionary(std::string_view tableName, const QString& fileName,
                                       const QStringList& lookupFields, bool stripQuotes,
                                       int rowsPerTransaction)
{
    // An unknown table or lookup field stops the import before any line is read.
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
        // Lookup fields ["Code", "Name"] give "Code = ? and Name = ?".
        lookupWhere += f + QStringLiteral(" = ?");
    }
    const int columns = int(table->fields.size());
    const std::string file = fileName.toStdString();

    RegisterBatch batch = m_client.BatchStart(tableName, rowsPerTransaction);
    for (const Line& line : readLines(fileName)) {
        // Fields beyond the table's columns are ignored; fewer fields stop the import at that
        // line.
        if (line.fields.size() < columns)
            throw ImportError(where(fileName, line.number) +
                              QStringLiteral("полей %1, ожидалось не менее %2")
                                  .arg(line.fields.size())
                                  .arg(columns));
        QVariantList lookupValues;
        for (const int col : lookupColumns) {
            const QString& v = line.fields[col];
            // Lookup values are the cells as read, only dequoted when asked, while the stored
            // values below are upper-cased.
            lookupValues.append(stripQuotes ? dequoted(v) : v);
        }
        RegisterRecord row(*table);
        // found only chooses Update or Add; every column of row is overwritten below.
        const bool found = m_client.Retrieve(lookupWhere, lookupValues, row).ok();
        for (int j = 0; j < columns; ++j) {
            // Each cell is upper-cased with the import locale before quotes are stripped.
            QString text = m_locale.toUpper(line.fields[j]);
            if (stripQuotes)
                text = dequoted(text);
            const FieldDef& field = table->fields[std::size_t(j)];
            // ruleOfCell decides by file, field and column whether a cell is a local date; all
            // other cells go through setFromText.
            if (reference::ruleOfCell(file, field, std::size_t(j)) == reference::CellRule::LocalDate) {
                try {
                    row.setDate(field.name, ParseDateCell(text, m_locale));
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
    // The import does not look at what the server made of the batch.
    static_cast<void>(m_client.BatchSend(batch));
}

void ReferenceImport::ImportAccounts(const QString& fileName)
{
    RegisterBatch batch = m_client.BatchStart(tables::User, reference::kAccountRowsPerTransaction);
    const auto integerField = [&](const Line& line, int j) {
        bool ok = false;
        // Blanks around the number are allowed; "12a" stops the import at that line.
        const qint64 v = line.fields[j].trimmed().toLongLong(&ok);
        if (!ok)
            throw ImportError(where(fileName, line.number) +
                              QStringLiteral("«%1» не является целым числом").arg(line.fields[j]));
        return v;
    };
    for (const Line& line : readLines(fileName)) {
        // The columns are display name, logon name, password, group rights, MO and role.
        if (line.fields.size() < qsizetype(reference::kAccountColumns))
            throw ImportError(where(fileName, line.number) + QStringLiteral("полей %1, ожидалось не менее %2")
                                                                 .arg(line.fields.size())
                                                                 .arg(reference::kAccountColumns));
        User account;
        account.setDisplayName(line.fields[0]);
        account.setLogonName(line.fields[1]);
        // Only the hash of the password is ever stored.
        account.setPasswordHashHexa(
            QString::fromStdString(protocol::passwordHashHexa(line.fields[2].toStdString())));
        account.setGroupRights(integerField(line, 3));
        account.setMO(integerField(line, 4));
        account.setRole(int(integerField(line, 5)));
        // Every imported account gets MOReadOnly 0 and the same start date.
        account.setMOReadOnly(0);
        account.setDateB(DateValue::fromDate(QDate(2014, 1, 1)));
        // Accounts are never looked up first, so each line adds a new row.
        batch.Add(account);
    }
    // The import does not look at what the server made of the batch.
    static_cast<void>(m_client.BatchSend(batch));
}

void ReferenceImport::ImportAll()
{
    // An ImportError in the accounts stops the run before any dictionary.
    ImportAccounts(QString::fromUtf8(reference::kAccountsFile.data(), qsizetype(reference::kAccountsFile.size())));
    ImportDictionaries();
}

void ReferenceImport::ImportDictionaries()
{
    // Dictionaries go in the order of dictionaryFiles, with quotes kept, since stripQuotes is
    // false.
    for (const reference::DictionaryFile& file : reference::dictionaryFiles()) {
        QStringList lookup;
        for (const std::string_view f : file.lookupFields)
            lookup.append(QString::fromUtf8(f.data(), qsizetype(f.size())));
        ImportDictionary(file.table, QString::fromUtf8(file.fileName.data(), qsizetype(file.fileName.size())),
                         lookup, false, reference::kDictionaryRowsPerTransaction);
    }
}

} // namespace kantira
