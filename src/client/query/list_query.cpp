/*
 * Assembles the patient list's SQL from the query_builder pieces and the fixed filters: select
 * text, then the year condition as a WHERE clause, then the filter condition, then the order.
 * AppendCondition chooses between WHERE and AND by looking for "where" in what has been built so
 * far, so the steps must run in this order.
 */
#include "client/query/list_query.h"

#include "client/query/case_filters.h"
#include "client/query/query_builder.h"
#include "client/input/text_trim.h"

namespace kantira::query {

namespace {

bool containsAsciiDigit(const QString& text)
{
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            return true;
    }
    return false;
}

} // namespace

QString ListSelectText()
{
    return QStringLiteral(
        "select r.id, ss, Fam, Im, Ot, Sex, Dr, r.Region, Locality, DateMO, DateXEB, "
        "dp.Code as DSPred, MO.Name as MOName, r.mo, MOCreator, DateLSLastNazn, "
        "DateLSLastVipis, status  FROM Recs r INNER JOIN MO on r.MO = MO.ID "
        "INNER JOIN Diagnose dp on r.DSPred = dp.id ");
}

QString ListOrder()
{
    // An empty current order never ends in " ASC", so this always yields the ascending order.
    return ToggleOrder(QString(), QString::fromUtf16(kListOrderTemplate));
}

QString ListQuery(const QString& year, int filterIndex, const QString& order)
{
    const QString sql = ListSelectText() + WhereClause(AddYearCondition(QString(), year));
    return AddFilterCondition(sql, filterIndex) + order;
}

QString ListRowQuery(const QString& year, int filterIndex, qint64 id)
{
    // The order is left empty so that the id condition lands at the end of the WHERE part rather
    // than after ORDER BY.
    return AppendCondition(ListQuery(year, filterIndex, QString()), QStringLiteral("r.id = %1").arg(id));
}

QString SearchQuery(const QString& text, const QString& year)
{
    if (input::TrimLowCodes(text).isEmpty())
        return QString();
    const QString condition = containsAsciiDigit(text)
        ? WordsCondition(text, {QStringLiteral("ss")})
        : WordsCondition(text, {QStringLiteral("fam"), QStringLiteral("im"), QStringLiteral("ot")});
    const QString sql = AppendCondition(QStringLiteral("select id  FROM Recs r "), condition);
    return AppendCondition(sql, AddYearCondition(QString(), year));
}

} // namespace kantira::query
