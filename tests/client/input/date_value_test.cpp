/*
 * Checks DateValue, which stores a date and time as a number of days from 1899-12-30, with the
 * time of day as the fraction. Values are converted to and from QDateTime, QDate and QTime and ISO
 * text, and ordered. Midnight on the epoch is 0, which counts as no date.
 */
#include "client/input/date_value.h"

#include "common/date_value.h"

#include <gtest/gtest.h>

namespace kantira {
namespace {

TEST(DateValue, ConvertsToAndFromQtDates)
{
    // Days before 1899-12-30 are negative and their time of day is the
    // fraction's magnitude: -2.25 is 28 December 1899 at 06:00.
    struct Case {
        QDateTime local;
        double days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0},
        {QDateTime(QDate(2018, 3, 5), QTime(14, 7, 30)), 43164 + (14 * 3600 + 7 * 60 + 30) / 86400.0},
        {QDateTime(QDate(1899, 12, 28), QTime(6, 0)), -2.25},
        {QDateTime(QDate(1, 1, 1), QTime(0, 0)), double(daysFromCivil(1, 1, 1))},
    };
    for (const Case& c : cases) {
        const std::string what = c.local.toString(Qt::ISODate).toStdString();
        const DateValue value = DateValue::fromDateTime(c.local);
        EXPECT_DOUBLE_EQ(value.days(), c.days) << what;
        EXPECT_EQ(value.toTime(), c.local.time()) << what;
        EXPECT_EQ(value.wholeDay(), DateValue::fromDate(c.local.date())) << what;
        EXPECT_EQ(value.timeOfDay().toTime(), c.local.time()) << what;
        // toDate is skipped for a null value, because the epoch's midnight reads as no date.
        if (!value.isNull())
            EXPECT_EQ(value.toDate(), c.local.date()) << what;
    }
    // The epoch's midnight is the number 0, which the register reads as no date.
    EXPECT_TRUE(DateValue::fromDate(QDate(1899, 12, 30)).isNull());
    EXPECT_FALSE(DateValue::fromDate(QDate()).toDate().isValid());
    EXPECT_TRUE(DateValue::fromDateTime(QDateTime()).isNull());
    // A null value gives an empty ISO string.
    EXPECT_EQ(DateValue().toIso(), std::string());
}

TEST(DateValue, IsoTextAndOrder)
{
    EXPECT_EQ(DateValue::fromIso("2018-03-05T14:07:00")->toIso(), "2018-03-05T14:07:00");
    EXPECT_EQ(DateValue::fromIso("2018-03-05")->toDate(), QDate(2018, 3, 5));
    // Empty text is valid and gives a null value, while text not in ISO form gives no value at
    // all.
    EXPECT_TRUE(DateValue::fromIso("")->isNull());
    EXPECT_FALSE(DateValue::fromIso("05.03.2018").has_value());

    const DateValue morning = *DateValue::fromIso("2018-03-05T08:00:00");
    const DateValue evening = *DateValue::fromIso("2018-03-05T20:00:00");
    EXPECT_LT(morning, evening);
    // The order compares the time of day, while wholeDay drops it. addDays keeps the hour.
    EXPECT_EQ(morning.wholeDay(), evening.wholeDay());
    EXPECT_EQ(morning.addDays(1).toDate(), QDate(2018, 3, 6));
    EXPECT_EQ(morning.addDays(1).toTime(), QTime(8, 0));
}

} // namespace
} // namespace kantira
