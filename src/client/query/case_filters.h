// The eleven fixed filters of the register: an item text shown to the user
// and an SQL condition on the register table Recs (alias r), by index.
#pragma once

#include <QString>
#include <QStringList>

namespace kantira::query {

inline constexpr int kFilterCount = 11;

// Item texts in index order; they fill the list filter and the export kind list.
QStringList FilterItems();

// Condition of item `index`; empty for item 0 and any index outside 1..10.
QString FilterCondition(int index);

// `sql` with the condition of item `index` appended by AppendCondition;
// unchanged for item 0 and any index outside 1..10 (also -1, no selection).
QString AddFilterCondition(const QString& sql, int index);

} // namespace kantira::query
