// Date text written by people: a date in ISO order or in the order of a
// short date format, optionally followed by a blank and a time of day, with
// the two-digit-year rule (a year of at most two digits is the latest year
// with those last digits that is not after the current year: in 2018, "05"
// is 2005, "18" is 2018, "19" is 1919).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kantira {

enum class DatePart { Day, Month, Year };

// What a short date format contributes: field order and separators (UTF-8).
struct DateTextFormat {
    std::array<DatePart, 3> order{DatePart::Day, DatePart::Month, DatePart::Year};
    std::string separator = ".";
    std::string timeSeparator = ":";
};

// The full year of a one- or two-digit year (0..99).
int yearFromTwoDigits(int shortYear, int currentYear);

// Reads yyyy-mm-dd (one-digit month or day allowed) or day, month and year
// in `format`'s order, separated by its separator, ".", "/" or "-" (the same
// one twice); then optionally a blank and h:mm or h:mm:ss (":" or the
// format's time separator). Characters of code 0..32 around are ignored.
// nullopt when it is no valid date; empty text is no date either.
std::optional<double> readDateText(std::string_view text, const DateTextFormat& format, int currentYear);

} // namespace kantira
