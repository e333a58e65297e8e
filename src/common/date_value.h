// Day-based date values: days since 1899-12-30, the fraction is the time of
// day, 0 means "no date". On the wire and in SQLite they are ISO 8601 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kantira {

struct CalendarTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    bool hasTime() const { return hour != 0 || minute != 0 || second != 0; }
    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

bool isValidCalendarTime(const CalendarTime& t);

// Days since 1899-12-30 of a calendar date (proleptic Gregorian).
std::int64_t daysFromCivil(int year, int month, int day);

// Calendar time of a date value, rounded to the nearest second; all zero
// (not a valid time) for a value beyond the years 1 to 9999 or not finite.
CalendarTime dateValueToCalendar(double value);
// True for 0 (no date) and for values whose calendar time lies in the years
// 1 to 9999.
bool isDateValueInRange(double value);
// Date value of a calendar time; the caller checks validity first.
double calendarToDateValue(const CalendarTime& t);

// "" for 0, "YYYY-MM-DD" without a time part, "YYYY-MM-DDTHH:MM:SS" otherwise.
std::string dateValueToIso(double value);

// Reads ISO 8601 date text: YYYY-MM-DD or YYYYMMDD, optionally followed by
// "T" (or "t" or a space) and hh:mm[:ss[.fff]] or hhmm[ss]. Empty text gives 0.
// Anything else gives nullopt.
std::optional<double> isoToDateValue(std::string_view text);

// The current UTC time as a date value.
double nowUtcDateValue();

} // namespace kantira
