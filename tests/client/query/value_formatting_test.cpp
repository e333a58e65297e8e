/*
 * Checks the client's query-value helpers: how date values and date texts are written for display
 * in a given locale, and the condition texts for organisation, year and Created period that get
 * appended to register queries. The condition tests also run the built SQL on an in-memory
 * register database, so the bounds are checked against real rows and not only as text. Expected
 * Created bounds are derived with packTime, so they follow whatever packing it uses. The period
 * tests also fix the time zone, since a period is a set of local days while Created holds UTC
 * instants.
 */
#include "client/query/value_formatting.h"

#include "client/input/date_conversion_error.h"
#include "client/query/query_builder.h"
#include "common/date_value.h"
#include "common/packed_time.h"
#include "register_database.h"

#include <gtest/gtest.h>

#include <QDate>

namespace kantira::query {
namespace {

// Russian locale used by most cases; its time separator is a colon, which the Finnish case below
// contrasts with a full stop.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);
// The text FormatDateValue gives for an empty DateValue, in both the date and the date-with-time
// form.
const QString kNone = QStringLiteral("отсутствует");

// Builds a DateValue from calendar fields via calendarToDateValue. The time fields default to
// zero, so at(2018, 3, 5) is the start of that day.
DateValue at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateValue(calendarToDateValue({y, mo, d, h, mi, s}));
}

TEST(ValueFormatting, FormatDateValue)
{
    struct Case {
        DateValue value;
        const char* date;
        const char* withTime;
    };
    // Each case is formatted twice, date only and date with time. Seconds are dropped (23:59:59
    // shows as 23:59), midnight still shows 00:00, and a year below 1000 is zero-padded to four
    // digits (987 gives 0987).
    const Case cases[] = {
        {DateValue(), "отсутствует", "отсутствует"},
        {at(2018, 3, 5, 14, 7), "05.03.2018", "05.03.2018 14:07"},
        {at(2018, 12, 31, 23, 59, 59), "31.12.2018", "31.12.2018 23:59"},
        {at(2018, 1, 9), "09.01.2018", "09.01.2018 00:00"},
        {at(987, 6, 1), "01.06.0987", "01.06.0987 00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateValue(false, c.value, kRussian), QString::fromUtf8(c.date)) << c.date;
        EXPECT_EQ(FormatDateValue(true, c.value, kRussian), QString::fromUtf8(c.withTime)) << c.date;
    }
    // The full stops are literal; only the time separator is regional.
    EXPECT_EQ(FormatDateValue(true, at(2018, 3, 5, 14, 7), QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("05.03.2018 14:07"));
    EXPECT_EQ(FormatDateValue(true, at(2018, 3, 5, 14, 7), QLocale(QLocale::Finnish, QLocale::Finland)),
              QStringLiteral("05.03.2018 14.07"));
}

TEST(ValueFormatting, FormatNowIsTodaysDate)
{
    // The date is read before and after the call, and either day is accepted, so the check still
    // holds if midnight passes during the call.
    const QDate before = QDate::currentDate();
    const QString now = FormatNow(false, kRussian);
    const QDate after = QDate::currentDate();
    EXPECT_TRUE(now == before.toString(QStringLiteral("dd.MM.yyyy")) ||
                now == after.toString(QStringLiteral("dd.MM.yyyy")))
        << now.toStdString();
    // With time the text is dd.MM.yyyy, a space and hh:mm, which is 10 + 1 + 5 = 16 characters.
    EXPECT_EQ(FormatNow(true, kRussian).size(), 16);
}

TEST(ValueFormatting, FormatDateText)
{
    struct Case {
        const char* text;
        const char* date;
        const char* withTime;
    };
    // Accepted inputs: empty text gives empty text; ISO date-times with or without a fraction and
    // a Z; a bare ISO date, which reads as midnight; and the regional form, including a short one
    // whose two-digit year 18 becomes 2018.
    const Case cases[] = {
        {"", "", ""},
        {"2018-03-05T10:15:00", "05.03.2018", "05.03.2018 10:15"},
        {"2018-03-05T10:15:00.000Z", "05.03.2018", "05.03.2018 10:15"},
        {"2018-03-05T23:59:59", "05.03.2018", "05.03.2018 23:59"},
        {"2018-03-05", "05.03.2018", "05.03.2018 00:00"},
        {"05.03.2018", "05.03.2018", "05.03.2018 00:00"},
        {"5.3.18", "05.03.2018", "05.03.2018 00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateText(QString::fromUtf8(c.text), false, kRussian), QString::fromUtf8(c.date))
            << c.text;
        EXPECT_EQ(FormatDateText(QString::fromUtf8(c.text), true, kRussian),
                  QString::fromUtf8(c.withTime))
            << c.text;
    }
    // A lower-case t is not ISO: the regional conversion refuses it.
    for (const char* bad : {"2018-03-05t10:15:00", "2018-13-05T00:00:00", "T", " ", "завтра"})
        EXPECT_THROW(FormatDateText(QString::fromUtf8(bad), false, kRussian), input::DateConversionError) << bad;
}

TEST(ValueFormatting, MOCondition)
{
    // A non-zero first argument wins. With 0 the second value is used instead, so (0, 7) gives
    // r.mo = 7.
    EXPECT_EQ(MOCondition(14, 7), QStringLiteral("r.mo = :(14):"));
    EXPECT_EQ(MOCondition(0, 7), QStringLiteral("r.mo = :(7):"));
}

TEST(ValueFormatting, CreatedBetweenBounds)
{
    // The end bound is the last second of the last day of the period, not its midnight, as the
    // single-day case below shows with packTime.
    EXPECT_EQ(CreatedBetween(at(2018, 1, 1), at(2018, 12, 31)),
              QStringLiteral("r.Created BETWEEN :(135425687552): AND :(135475855099):"));
    // Expected bounds of a one-day period, from 00:00:00 to 23:59:59 of the same day.
    const std::uint64_t dayStart = packTime({2018, 3, 5, 0, 0, 0});
    const std::uint64_t dayEnd = packTime({2018, 3, 5, 23, 59, 59});
    EXPECT_EQ(CreatedBetween(at(2018, 3, 5), at(2018, 3, 5)),
              QStringLiteral("r.Created BETWEEN :(%1): AND :(%2):").arg(dayStart).arg(dayEnd));
}

TEST(ValueFormatting, CreatedConditionsOnDatabase)
{
    // The SQL built below runs on a real SQLite register, so a wrong bound would select the wrong
    // rows.
    test::RegisterDatabase db;
    const CalendarTime created[] = {
        {2017, 12, 31, 23, 59, 59},
        {2018, 1, 1, 0, 0, 0},
        {2018, 12, 31, 23, 59, 59},
        {2019, 1, 1, 0, 0, 0},
    };
    // Four records one second either side of each 2018 year boundary: ids 2 and 3 fall inside
    // 2018, and ids 1 and 4 fall just outside it.
    for (int i = 0; i < 4; ++i)
        db.exec("INSERT INTO Recs (ID, Created) VALUES (" + std::to_string(i + 1) + ", " +
                std::to_string(packTime(created[i])) + ")");
    using Ids = std::vector<std::int64_t>;
    const QString select = QStringLiteral("select r.id from Recs r");
    EXPECT_EQ(db.ids(AppendCondition(select, CreatedBetween(at(2018, 1, 1), at(2018, 12, 31)))),
              (Ids{2, 3}));
    // A period of one day still includes the record stamped 23:59:59 of that day, which an end
    // bound at midnight would lose.
    EXPECT_EQ(db.ids(AppendCondition(select, CreatedBetween(at(2018, 12, 31), at(2018, 12, 31)))),
              (Ids{3}));
    EXPECT_EQ(db.ids(AppendCondition(select, CreatedBetween(at(2017, 12, 31), at(2017, 12, 31)))),
              (Ids{1}));
    // AddYearCondition with an empty first argument and year 2018 selects the same rows as the
    // whole-year period.
    EXPECT_EQ(db.ids(AppendCondition(select, AddYearCondition(QString(), QStringLiteral("2018")))),
              (Ids{2, 3}));
    // No inserted record sets mo, so the organisation condition matches nothing.
    EXPECT_EQ(db.ids(AppendCondition(select, MOCondition(0, 7))), Ids{});
}

// Created holds UTC instants while a period is the user's local days: the
// bounds are the UTC instants of the local midnights around the period.
TEST(ValueFormatting, CreatedBetweenTakesLocalDaysAsUtcInstants)
{
    const QTimeZone moscow(QByteArrayLiteral("Europe/Moscow")); // UTC+3 all year since 2014
    const QTimeZone newYork(QByteArrayLiteral("America/New_York"));
    // The zone names come from the system's time zone data; the test stops here if that data lacks
    // them.
    ASSERT_TRUE(moscow.isValid() && newYork.isValid());
    // April 1 to 30 in local days. In Moscow (UTC+3) this starts at 21:00 UTC on 31 March and ends
    // at 20:59:59 UTC on 30 April. In New York (UTC-4) it runs from 04:00 UTC on 1 April to
    // 03:59:59 UTC on 1 May.
    struct Case {
        const QTimeZone* zone;
        CalendarTime from, to;
    } cases[] = {
        {&moscow, {2018, 3, 31, 21, 0, 0}, {2018, 4, 30, 20, 59, 59}},
        // Summer time: New York is UTC-4 in April.
        {&newYork, {2018, 4, 1, 4, 0, 0}, {2018, 5, 1, 3, 59, 59}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreatedBetween(at(2018, 4, 1), at(2018, 4, 30), *c.zone),
                  QStringLiteral("r.Created BETWEEN :(%1): AND :(%2):").arg(packTime(c.from)).arg(packTime(c.to)))
            << c.zone->id().toStdString();
    // Identical to the plain day bounds where local time is UTC.
    EXPECT_EQ(CreatedBetween(at(2018, 1, 1), at(2018, 12, 31), QTimeZone::utc()),
              QStringLiteral("r.Created BETWEEN :(135425687552): AND :(135475855099):"));

    // A case entered at 01:30 Moscow time on 1 April (22:30 UTC on 31 March)
    // is April's; one entered at 00:30 Moscow time on 1 May is not.
    test::RegisterDatabase db;
    // With the Moscow bounds above, record 1 (22:30 UTC) is after the 21:00 start, and record 2
    // (21:30 UTC on 30 April) is after the 20:59:59 end.
    db.exec("INSERT INTO Recs (ID, Created) VALUES (1, " + std::to_string(packTime({2018, 3, 31, 22, 30, 0})) +
            "), (2, " + std::to_string(packTime({2018, 4, 30, 21, 30, 0})) + ")");
    EXPECT_EQ(db.ids(AppendCondition(QStringLiteral("select r.id from Recs r"),
                                     CreatedBetween(at(2018, 4, 1), at(2018, 4, 30), moscow))),
              std::vector<std::int64_t>{1});
}

} // namespace
} // namespace kantira::query
