/*
 * Pins the packed time format and the floating date value against fixed vectors and round trips. A
 * date value counts days from 1899-12-30, with the fraction giving the time of day. The ISO cases
 * fix which spellings parse and the canonical text each one gives back. The range test fixes the
 * years 1 to 9999 as the only dates.
 */
#include "common/date_value.h"
#include "common/packed_time.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kantira;

TEST(PackedTime, ReferenceVectors)
{
    const CalendarTime t{2024, 3, 15, 13, 45, 30};
    // Packing and unpacking must agree both ways on the same number, so a change to the bit layout
    // fails here.
    EXPECT_EQ(packTime(t), 135838620510u);
    EXPECT_EQ(unpackTime(135838620510u), t);
    // The year bounds used by the reporting filters.
    EXPECT_EQ(packTime({2018, 1, 1, 0, 0, 0}), 135425687552u);
    // The first and last second of a year bound the filters, so these two must stay in order and
    // exact.
    EXPECT_EQ(packTime({2018, 12, 31, 23, 59, 59}), 135475855099u);
    EXPECT_EQ(packedYear(135838620510u), 2024);
}

TEST(PackedTime, DateValueRoundTrip)
{
    const double v = calendarToDateValue({2024, 3, 15, 13, 45, 30});
    // Exact equality, not a tolerance: a value taken to whole seconds must survive a trip through
    // the packed form unchanged.
    EXPECT_EQ(packedTimeToDateValue(dateValueToPackedTime(v)), v);
    // Zero maps to zero in both directions.
    EXPECT_EQ(dateValueToPackedTime(0), 0u);
    EXPECT_EQ(packedTimeToDateValue(0), 0);
}

TEST(DateValue, KnownDays)
{
    // Day 0 is 1899-12-30, so 1900-01-01 is two days later, as the next line checks.
    EXPECT_EQ(daysFromCivil(1899, 12, 30), 0);
    EXPECT_EQ(daysFromCivil(1900, 1, 1), 2);
    EXPECT_EQ(daysFromCivil(2018, 3, 5), 43164);
    // 43164.5 is day 43164, which is 2018-03-05, plus half a day, which gives 12:00:00.
    EXPECT_EQ(dateValueToCalendar(43164.5), (CalendarTime{2018, 3, 5, 12, 0, 0}));
}

TEST(DateValue, IsoText)
{
    struct Case { const char* text; const char* canonical; };
    // Each accepted spelling with its canonical text: the compact date, a lower-case "t" and a
    // space as separators, dropped fractions of a second, seconds added when missing, a midnight
    // time reduced to the bare date, and the empty text kept empty.
    const Case ok[] = {
        {"", ""},
        {"2018-03-05", "2018-03-05"},
        {"20180305", "2018-03-05"},
        {"2018-03-05T14:07:00", "2018-03-05T14:07:00"},
        {"2018-03-05t14:07", "2018-03-05T14:07:00"},
        {"2018-03-05 14:07:09.123", "2018-03-05T14:07:09"},
        {"2018-03-05T00:00:00", "2018-03-05"},
        {"2024-02-29", "2024-02-29"},
        {"1850-06-01T06:00:00", "1850-06-01T06:00:00"},
    };
    for (const Case& c : ok) {
        const auto v = isoToDateValue(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(dateValueToIso(*v), c.canonical) << c.text;
    }
    // Refused: a one-digit month or day, dotted order, 29 February of a non-leap year, month 13,
    // trailing text, hour 25, a half-compact date and plain words.
    for (const char* bad : {"2018-3-5", "05.03.2018", "2023-02-29", "2018-13-01", "2018-03-05X",
                            "2018-03-05T25:00", "abc", "2018-0305"})
        EXPECT_FALSE(isoToDateValue(bad)) << bad;
}

TEST(DateValue, OnlyTheYearsOneToNineThousandNineHundredNinetyNineAreDates)
{
    // The day numbers of 0001-01-01 and 9999-12-31, the two ends of the accepted range.
    const double first = double(daysFromCivil(1, 1, 1)), last = double(daysFromCivil(9999, 12, 31));
    struct Case { double value; bool inRange; };
    const Case cases[] = {
        {0, true},          {first, true},       {last + 0.99, true},    {43164.5, true},
        {first - 1, false}, {last + 1, false},   {last + 0.999999999, false}, // rounds into year 10000
        {1e300, false},     {-1e300, false},     {9.3e18, false},        {-9.3e18, false},
        {std::numeric_limits<double>::infinity(), false},               {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDateValueInRange(c.value), c.inRange) << c.value;
        // Far values name no date instead of overflowing the day count.
        if (!c.inRange) {
            EXPECT_FALSE(isValidCalendarTime(dateValueToCalendar(c.value))) << c.value;
        }
    }
    EXPECT_EQ(dateValueToIso(first), "0001-01-01");
    EXPECT_EQ(dateValueToIso(last), "9999-12-31");
}
