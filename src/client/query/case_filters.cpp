#include "client/query/case_filters.h"

#include "client/query/query_builder.h"

#include <array>

namespace kantira::query {
namespace {

struct CaseFilter {
    const char16_t* item;
    const char16_t* condition;
};

// An empty date is stored as "", so whether a date is set is always tested
// through Date(), which is NULL for it. Items 2 and 3 keep two blanks before
// the second AND.
constexpr std::array<CaseFilter, kFilterCount> kFilters{{
    {u"Все льготники", u""},
    {u"Явившиеся в ООД", u"Date(DateXEB) is not null"},
    {u"Не явившиеся в ООД до 30 дней",
     u"Date(DateXEB) is null AND Date(DateMO, '+30 day') >= date('now')  AND (status is null or "
     u"not status in (1, 2))"},
    {u"Не явившиеся в ООД после 30 дней",
     u"Date(DateXEB) is null AND Date(DateMO, '+30 day') < date('now')  AND (status is null or "
     u"not status in (1, 2))"},
    {u"Отказались от лечения", u"status = 1"},
    {u"Умерли", u"status = 2"},
    {u"Не явившиеся в ООД в связи с отказом/смертью", u"Date(DateXEB) is null AND status in (1, 2)"},
    {u"Назначена схема лечения", u"Date(DateLSLastNazn) is not Null"},
    {u"Не назначена схема лечения", u"Date(DateLSLastNazn) is Null"},
    {u"Выписаны ЛС по схеме лечения", u"Date(DateLSLastVipis) is not Null"},
    {u"Не выписаны ЛС по схеме лечения", u"Date(DateLSLastVipis) is Null"},
}};

} // namespace

QStringList FilterItems()
{
    QStringList items;
    items.reserve(kFilterCount);
    for (const CaseFilter& f : kFilters)
        items << QString::fromUtf16(f.item);
    return items;
}

QString FilterCondition(int index)
{
    if (index < 1 || index >= kFilterCount)
        return {};
    return QString::fromUtf16(kFilters[std::size_t(index)].condition);
}

QString AddFilterCondition(const QString& sql, int index)
{
    return AppendCondition(sql, FilterCondition(index));
}

} // namespace kantira::query
