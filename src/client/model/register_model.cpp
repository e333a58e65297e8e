/*
 * Builds SELECT text from the static table definitions. allColumns lists ID plus the simple
 * fields, and selectStatement joins the columns, the table name and an optional condition.
 */
#include "register_model.h"

namespace kantira {

QString RegisterModel::selectStatement(const TableDef& table, const QString& columns,
                                       const QString& where)
{
    QString sql = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") +
                  QString::fromUtf8(table.name.data(), qsizetype(table.name.size()));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return sql;
}

QString RegisterModel::allColumns(const TableDef& table)
{
    // ID always leads: with simple fields Fam and Im the list is ID,Fam,Im.
    QString cols = QStringLiteral("ID");
    for (const FieldDef& f : table.fields)
        if (table.isSimple(f))
            cols += QLatin1Char(',') + QString::fromUtf8(f.name.data(), qsizetype(f.name.size()));
    return cols;
}

} // namespace kantira
