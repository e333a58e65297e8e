/*
 * Checks how typed date text is read and written for the input forms. ExpandTwoDigitYear keeps a
 * short year in the current century when it is not past the current year's last two digits, and
 * otherwise moves it to the century before. ParseDateText returns no value for text it rejects,
 * and DateTextToValue raises DateConversionError instead. Formatting drops the time, and the time
 * separator comes from the locale.
 */
#include "client/input/date_text.h"

#include "client/input/date_conversion_error.h"
#include "common/date_value.h"

#include <gtest/gtest.h>

#include <optional>

namespace kantira::input {
namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);

DateValue at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateValue(calendarToDateValue({y, mo, d, h, mi, s}));
}

TEST(DateText, TwoDigitYearRule)
{
    struct Case {
        int shortYear, currentYear, expected;
    };
    // For example, 19 in 2018 is past 18, so it becomes 1919, while 18 stays 2018; in 2000, only 0
    // stays in 2000 and 1 becomes 1901.
    const Case cases[] = {
        {5, 2018, 2005}, {18, 2018, 2018}, {19, 2018, 1919}, {0, 2018, 2000},
        {99, 2018, 1999}, {0, 2000, 2000}, {1, 2000, 1901}, {99, 2099, 2099},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandTwoDigitYear(c.shortYear, c.currentYear), c.expected)
            << c.shortYear << " in " << c.currentYear;
}

TEST(DateText, ReadsRegionalAndIsoDates)
{
    struct Case {
        const char* text;
        std::optional<DateValue> expected;
    };
    // Accepted: one- or two-digit day and month, dots or slashes, ISO dates, blanks around the
    // text, and a time as H:mm or H:mm:ss. Refused: impossible dates, a missing year, mixed
    // separators, hour 24, a lower-case "t", year 0, empty text and words.
    const Case cases[] = {
        {"05.03.2018", at(2018, 3, 5)},
        {"5.3.2018", at(2018, 3, 5)},
        {"05.03.18", at(2018, 3, 5)},
        {"05.03.19", at(1919, 3, 5)},
        {"05/03/2018", at(2018, 3, 5)},
        {"2018-03-05", at(2018, 3, 5)},
        {"  05.03.2018\t", at(2018, 3, 5)},
        {"05.03.2018 14:07", at(2018, 3, 5, 14, 7)},
        {"05.03.2018 9:07:30", at(2018, 3, 5, 9, 7, 30)},
        {"29.02.2016", at(2016, 2, 29)},
        {"29.02.2018", std::nullopt},
        {"05.13.2018", std::nullopt},
        {"05.03", std::nullopt},
        {"05.03-2018", std::nullopt},
        {"05.03.2018 24:00", std::nullopt},
        {"2018-03-05t10:15:00", std::nullopt},
        {"05.03.0000", std::nullopt},
        {"", std::nullopt},
        {"сегодня", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDateText(QString::fromUtf8(c.text), kRussian, 2018), c.expected) << c.text;

    // Day and month follow the locale's order.
    EXPECT_EQ(ParseDateText(QStringLiteral("3/5/2018"), QLocale(QLocale::English, QLocale::UnitedStates), 2018),
              at(2018, 3, 5));
}

TEST(DateText, ConversionErrorCarriesTheText)
{
    EXPECT_EQ(DateTextToValue(QStringLiteral("05.03.2018"), kRussian), at(2018, 3, 5));
    try {
        DateTextToValue(QStringLiteral("31.02.2018"), kRussian);
        FAIL() << "no error raised";
    } catch (const DateConversionError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("31.02.2018"));
        // what() also contains the text, so a message built from the exception shows what was
        // typed.
        EXPECT_NE(std::string(e.what()).find("31.02.2018"), std::string::npos);
    }
}

TEST(DateText, ShortTextAndTimeSeparator)
{
    EXPECT_EQ(DateValueToShortText(at(2018, 3, 5, 14, 7), kRussian), QStringLiteral("05.03.2018"));
    // A null value gives empty text, not the epoch date.
    EXPECT_EQ(DateValueToShortText(DateValue(), kRussian), QString());
    EXPECT_EQ(LocaleTimeSeparator(kRussian), QStringLiteral(":"));
    // Finnish writes times with a dot, which shows the separator comes from the locale.
    EXPECT_EQ(LocaleTimeSeparator(QLocale(QLocale::Finnish, QLocale::Finland)), QStringLiteral("."));
}

} // namespace
} // namespace kantira::input
