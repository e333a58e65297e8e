/*
 * Converts between calendar times, day-based date values, ISO 8601 text and the system clock.
 * Calendar arithmetic counts days from 1970-01-01 and adds kEpochShift to reach the date-value
 * epoch. dateValueToCalendar and calendarToDateValue share one sign rule: negative values count
 * whole days backwards while the fraction is still the time of day. ISO output and input both map
 * 0 to empty text.
 */
#include "date_value.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kantira {
namespace {

constexpr std::int64_t kEpochShift = 25569; // days from 1899-12-30 to 1970-01-01

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must already be 1..12; isValidCalendarTime ensures this through the && order before
    // calling.
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 (H. Hinnant's civil calendar algorithm).
std::int64_t unixDays(int y, int m, int d)
{
    // Counting from March puts the leap day at the end of each year, and eras are 400-year cycles:
    // 1970-01-01 gives 0, so daysFromCivil gives 25569.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

void civilFromUnixDays(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    // Floor division, so negative day counts fall into the correct era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(std::int64_t(yoe) + era * 400 + (m <= 2));
}

// Exactly n digits at pos, with no sign or blanks allowed.
bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out)
{
    if (pos + n > s.size())
        return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

} // namespace

bool isValidCalendarTime(const CalendarTime& t)
{
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

std::int64_t daysFromCivil(int year, int month, int day)
{
    return unixDays(year, month, day) + kEpochShift;
}

CalendarTime dateValueToCalendar(double value)
{
    // Far beyond the calendar's years the day count would not fit its
    // integers; such values name no date.
    static const double kFirstDay = double(daysFromCivil(1, 1, 1)) - 1;
    static const double kLastDay = double(daysFromCivil(9999, 12, 31)) + 1;
    // Written as a negated range test, so NaN fails as well.
    if (!(value > kFirstDay && value < kLastDay))
        return {};
    // Before the epoch the integer part counts days backwards while the
    // fraction still is the time of day, as in the desktop date type.
    double dayPart = std::trunc(value);
    // fabs makes the fraction count forward on negative values: -1.25 gives day -1 and 06:00,
    // which is 1899-12-29 06:00.
    double frac = std::fabs(value - dayPart);
    auto seconds = std::int64_t(std::llround(frac * 86400.0));
    auto days = std::int64_t(dayPart);
    // Rounding may reach a whole day; it is carried away from zero, e.g. 45000.99999999 becomes
    // day 45001 at 00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += value < 0 ? -1 : 1;
    }
    CalendarTime t;
    civilFromUnixDays(days - kEpochShift, t.year, t.month, t.day);
    t.hour = int(seconds / 3600);
    t.minute = int(seconds / 60 % 60);
    t.second = int(seconds % 60);
    return t;
}

bool isDateValueInRange(double value)
{
    return value == 0 || isValidCalendarTime(dateValueToCalendar(value));
}

double calendarToDateValue(const CalendarTime& t)
{
    const double days = double(daysFromCivil(t.year, t.month, t.day));
    const double frac = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
    // Mirrors dateValueToCalendar: 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
    return days >= 0 ? days + frac : days - frac;
}

std::string dateValueToIso(double value)
{
    if (value == 0)
        return {};
    const CalendarTime t = dateValueToCalendar(value);
    char buf[32];
    // A time of exactly midnight is written as a date alone.
    if (t.hasTime())
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
}

std::optional<double> isoToDateValue(std::string_view s)
{
    if (s.empty())
        return 0.0;
    CalendarTime t;
    std::size_t pos = 0;
    if (!digits(s, 0, 4, t.year))
        return std::nullopt;
    pos = 4;
    // Whether hyphens are used is decided right after the year, and the month-day separator must
    // match, so "2024-0501" fails.
    const bool dashed = pos < s.size() && s[pos] == '-';
    if (dashed)
        ++pos;
    if (!digits(s, pos, 2, t.month))
        return std::nullopt;
    pos += 2;
    if (dashed) {
        if (pos >= s.size() || s[pos] != '-')
            return std::nullopt;
        ++pos;
    }
    if (!digits(s, pos, 2, t.day))
        return std::nullopt;
    pos += 2;
    if (pos < s.size()) {
        if (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')
            return std::nullopt;
        ++pos;
        if (!digits(s, pos, 2, t.hour))
            return std::nullopt;
        pos += 2;
        // Likewise, a colon after the hour requires one before the seconds.
        const bool colons = pos < s.size() && s[pos] == ':';
        if (colons)
            ++pos;
        if (!digits(s, pos, 2, t.minute))
            return std::nullopt;
        pos += 2;
        if (pos < s.size()) {
            if (colons) {
                if (s[pos] != ':')
                    return std::nullopt;
                ++pos;
            }
            if (!digits(s, pos, 2, t.second))
                return std::nullopt;
            pos += 2;
            if (pos < s.size() && s[pos] == '.') { // milliseconds are dropped
                ++pos;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
                    ++pos;
            }
            // A trailing Z is accepted only after seconds, so "10:30Z" fails.
            if (pos < s.size() && s[pos] == 'Z')
                ++pos;
        }
        if (pos != s.size())
            return std::nullopt;
    }
    if (!isValidCalendarTime(t))
        return std::nullopt;
    return calendarToDateValue(t);
}

double nowUtcDateValue()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // system_clock counts from 1970-01-01 UTC, so milliseconds divided by 86,400,000 are days
    // since then.
    return double(ms) / 86400000.0 + double(kEpochShift);
}

} // namespace kantira
