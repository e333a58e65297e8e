// Date text in the user's regional format, and the process-wide two-digit
// year rule: a year written with at most two digits is the latest year with
// those last two digits that is not after the current year (in 2018: "05" is
// 2005, "18" is 2018, "19" is 1919). Every conversion of date text uses it.
#pragma once

#include "client/input/date_value.h"

#include <QLocale>
#include <QString>

#include <optional>

namespace kantira::input {

// The full year of a one- or two-digit year `shortYear` (0..99).
int ExpandTwoDigitYear(int shortYear, int currentYear);

// Reads a date, optionally followed by a blank and a time of day
// (h:mm or h:mm:ss, with ":" or the locale's time separator):
// - ISO order yyyy-mm-dd (also with one-digit month or day);
// - day, month and year in the order of the locale's short date format,
//   separated by the locale's date separator, ".", "/" or "-" (the same one
//   twice); a year of one or two digits follows the two-digit year rule.
// Leading and trailing blanks are ignored. nullopt when the text is not a
// valid date; empty text is not a date either.
std::optional<DateValue> ParseDateText(const QString& text, const QLocale& locale, int currentYear);

// ParseDateText with the current year of the local clock; throws
// DateConversionError when the text is not a date.
DateValue DateTextToValue(const QString& text, const QLocale& locale = QLocale::system());

// The date part of a date value in the locale's short date format; "" for no date.
QString DateValueToShortText(DateValue value, const QLocale& locale = QLocale::system());

// The separator between hours and minutes of the locale's short time format.
QString LocaleTimeSeparator(const QLocale& locale);

} // namespace kantira::input
