// Texts of dates for spreadsheet cells and messages, and the SQL conditions
// with which the reports restrict their queries.
#pragma once

#include "client/input/date_value.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace kantira::query {

// The word written for no date.
inline constexpr char16_t kNoDateWord[] = u"отсутствует";

// "dd.mm.yyyy" or "dd.mm.yyyy hh:mm" (24-hour clock, the locale's time
// separator); "отсутствует" for no date. The full stops are literal.
QString FormatDateValue(bool withTime, DateValue value, const QLocale& locale = QLocale::system());

// FormatDateValue of the current local date and time.
QString FormatNow(bool withTime, const QLocale& locale = QLocale::system());

// A date text of a list result to a report date text: "" for "", ISO 8601
// when the text holds a capital T (taken as it stands, no time-zone
// conversion), otherwise the regional date conversion with the two-digit year
// rule. Throws input::DateConversionError when the text cannot be read.
QString FormatDateText(const QString& text, bool withTime, const QLocale& locale = QLocale::system());

// "r.mo = :(n):" with n = `mo`, or `currentMO` when `mo` is 0.
QString MOCondition(int mo, int currentMO);

// "r.Created BETWEEN :(from): AND :(to):". The period is the user's local
// calendar days while Created holds UTC instants, so the bounds are the UTC
// instants of `dateFrom` as given (its midnight for a whole day) and of the
// last second before the midnight that ends `dateTo`'s day, both read in
// `zone`. Where local time is UTC this is 00:00:00 of dateFrom and 23:59:59
// of dateTo.
QString CreatedBetween(DateValue dateFrom, DateValue dateTo, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace kantira::query
