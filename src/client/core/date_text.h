// Reading date text typed or stored in the user's regional format, with the
// program's two-digit-year rule.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

namespace kantira {

// A year written with at most two digits is the year with those last two
// digits that lies in [currentYear - 99, currentYear]: in 2018 "05" is 2005,
// "18" is 2018 and "19" is 1919. Longer years are returned as they are.
int expandTwoDigitYear(int year, int digits, int currentYear);

// A date, optionally followed by a blank and hh:mm[:ss], in the short date
// format of `locale` (its order of day, month and year and its separator).
// Two numbers are day and month (in the format's order) of `today`'s year.
// Returns the day value (days since 1899-12-30), nullopt when the text is
// not such a date.
std::optional<double> parseShortDateTime(const QString& text, const QLocale& locale,
                                         const QDate& today);

} // namespace kantira
