// Texts of dates for spreadsheet cells and messages, and the SQL conditions
// with which the reports restrict their queries.
#pragma once

#include <QLocale>
#include <QString>

namespace kantira::sql {

// The word written for a date value of 0.
inline constexpr char16_t kNoDateWord[] = u"отсутствует";

// "dd.mm.yyyy" or "dd.mm.yyyy hh:mm" (24-hour clock, the locale's time
// separator); "отсутствует" for exactly 0. The full stops are literal.
QString FormatDateValue(bool withTime, double value, const QLocale& locale = QLocale::system());

// FormatDateValue of the current local date and time.
QString FormatNow(bool withTime, const QLocale& locale = QLocale::system());

// A date text of a list result to a report date text: "" for "", ISO 8601
// when the text holds a capital T (taken as it stands, no time-zone
// conversion), otherwise the regional date conversion with the two-digit year
// rule. Throws DateConversionError when the text cannot be read.
QString FormatDateText(const QString& text, bool withTime, const QLocale& locale = QLocale::system());

// "r.mo = :(n):" with n = `mo`, or `currentMO` when `mo` is 0.
QString MOCondition(int mo, int currentMO);

// "r.Created BETWEEN :(from): AND :(to):" with the packed times of the start
// of `dateFrom` as given and of the last second (23:59:59) of `dateTo`'s day.
QString CreatedBetween(double dateFrom, double dateTo);

} // namespace kantira::sql
