/*
 * Converts between CalendarTime and the packed 64-bit layout that its header describes, and on to
 * date values. A packed value of 0 and a date value of 0 both mean "no date" and map to each other
 * directly.
 */
#include "packed_time.h"

namespace kantira {

std::uint64_t packTime(const CalendarTime& t)
{
    // Expects a valid calendar time, because the fields are shifted without masking; day and month
    // are stored minus one.
    return std::uint64_t(t.second) | std::uint64_t(t.minute) << 6 | std::uint64_t(t.hour) << 12 |
           std::uint64_t(t.day - 1) << 17 | std::uint64_t(t.month - 1) << 22 |
           std::uint64_t(t.year) << 26;
}

CalendarTime unpackTime(std::uint64_t p)
{
    CalendarTime t;
    t.second = int(p & 63);
    t.minute = int((p >> 6) & 63);
    t.hour = int((p >> 12) & 31);
    t.day = int((p >> 17) & 31) + 1;
    t.month = int((p >> 22) & 15) + 1;
    t.year = int(p >> 26);
    return t;
}

std::uint64_t dateValueToPackedTime(double value)
{
    if (value == 0)
        return 0;
    return packTime(dateValueToCalendar(value));
}

double packedTimeToDateValue(std::uint64_t packed)
{
    if (packed == 0)
        return 0;
    const CalendarTime t = unpackTime(packed);
    // Fields that fit their bits but name no date, such as day 31 in February, give 0.
    if (!isValidCalendarTime(t))
        return 0;
    return calendarToDateValue(t);
}

} // namespace kantira
