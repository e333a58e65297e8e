/*
 * Turns a list row into a record ID, and a column's values into a string list. listRowId collects
 * the cell text only when the table, its "id" column and the row all exist, then converts it, so
 * every failure ends as one ConversionError. ColumnValuesToList always clears the list first, then
 * fills it from one select and adds only non-empty cells.
 */
#include "record_operations.h"

namespace kantira {

qint64 listRowId(const TableResult* table, int row)
{
    QString text;
    if (table) {
        const int col = table->fieldIndex("id");
        if (col >= 0 && row >= 1 && row <= table->rowCount()) {
            const std::string_view cell = table->text(row, col);
            text = QString::fromUtf8(cell.data(), qsizetype(cell.size()));
        }
    }
    // Text left empty by any missing part fails here, so row 0 or a row beyond rowCount() throws.
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return id;
}

void ColumnValuesToList(RegisterClient& client, std::string_view table, QStringList& list,
                        const QString& field, const QString& where, bool distinct)
{
    list.clear();
    const TableDef* t = client.model().table(table);
    if (!t)
        return;
    const QString columns =
        distinct ? QStringLiteral("distinct trim(") + field + QStringLiteral(") as ") + field : field;
    const RegisterResult<TableResult> result =
        client.ExecuteList(RegisterModel::selectStatement(*t, columns, where));
    if (!result)
        return;
    const int col = result->fieldIndex(field.toStdString());
    // An unmatched name falls back to the first column.
    const int c = col >= 0 ? col : 0;
    if (result->fieldCount() == 0)
        return;
    for (int row = 1; row <= result->rowCount(); ++row) {
        const std::string_view cell = result->text(row, c);
        if (!cell.empty())
            list.append(QString::fromUtf8(cell.data(), qsizetype(cell.size())));
    }
}

} // namespace kantira
