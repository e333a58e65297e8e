// Pieces of the SQL text the client sends as list queries. Every function is
// pure: it takes texts and returns a new text. The exact spacing of the
// literals matters: callers and stored queries compare whole texts.
#pragma once

#include "client/input/date_value.h"

#include <QString>
#include <QStringList>

namespace kantira::query {

// The reporting-year item that means "no year condition".
inline constexpr char16_t kAllYears[] = u"Все года";
// The reporting years offered: kAllYears, then 2015 through `currentYear`
// (at least through 2018). An option stores the position, so the list only
// ever grows at its end.
QStringList ReportingYears(int currentYear);

// Ordering template of the patient list; "?" becomes ASC or DESC.
inline constexpr char16_t kListOrderTemplate[] = u" ORDER BY r.id ?";

// `field` >> 6+6+5+5+4 & 4095  = `year` (two blanks before "=", year unquoted).
QString TimeLogYearEquals(const QString& field, const QString& year);

// `base` [+ " AND "] + the year condition on r.Created; `base` unchanged for
// the item "Все года".
QString AddYearCondition(const QString& base, const QString& year);

// "" for a blank condition, else " WHERE " + the untrimmed condition.
QString WhereClause(const QString& condition);

// Joins `condition` to `sql` with " AND " when the text already holds the
// letters "where" in any case (a plain substring test), else with " WHERE ".
// An empty condition leaves `sql` unchanged.
QString AppendCondition(const QString& sql, const QString& condition);

// `orderTemplate` with every "?" replaced by DESC when `current` ends in
// " ASC", by ASC otherwise.
QString ToggleOrder(const QString& current, const QString& orderTemplate);

// `field` like :('word%'):
QString LikePrefixCondition(const QString& field, const QString& word);

// Prefix match of the words of `text` (split at each blank) against one to
// three fields in order, joined with " AND ". Words without a field are
// ignored; an empty word matches any non-null value.
QString WordsCondition(const QString& text, const QStringList& fields);

// " AND `field` = <date> " for a stored date field, or the comparison with
// the empty text that the server stores for "no date" when `date` is 0.
QString DateCondition(const QString& field, DateValue date);

} // namespace kantira::query
