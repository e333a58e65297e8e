/*
 * Checks that PeriodFrame's Today, Week and Last-month buttons fill its begin and end date edits
 * from an injected clock, and that its fixed-height layout fits its controls. Each test replaces
 * the clock with setClock and a lambda that returns one fixed DateValue, so results never depend
 * on the real date. The buttons are found by object name and clicked with QTest, or their click
 * slots are called directly. The frame is shown before any check, so its layout has run and
 * geometry can be measured.
 */
#include "client/ui/common/period_frame.h"

#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/input/date_value.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace kantira::ui;
using kantira::DateValue;

namespace {

TEST(PeriodFrame, TodayAndWeekSetThePeriodFromTheClock)
{
    PeriodFrame frame;
    // The clock reads 10 March 2024 at 14:30, so the expected values carry a time of day of 14.5 /
    // 24 of a day.
    const DateValue now = DateValue::fromDateTime(QDateTime(QDate(2024, 3, 10), QTime(14, 30)));
    frame.setClock([now] { return now; });
    frame.show();

    QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("btnWeek")), Qt::LeftButton);
    // The week reaches back seven days from the clock's date: 10 − 7 = 3 March.
    EXPECT_EQ(frame.dedtBegin()->date(), QDate(2024, 3, 3));
    EXPECT_EQ(frame.dedtEnd()->date(), QDate(2024, 3, 10));
    // The end takes the clock's full value, fraction of the day included, not just its date.
    EXPECT_DOUBLE_EQ(frame.dedtEnd()->value().days(), now.days()) << "date and time";
    // The begin edit's text is compared with the text for a date-only value, so no time of day is
    // shown.
    EXPECT_EQ(frame.dedtBegin()->text(), frame.dedtBegin()->textFor(DateValue::fromDate(QDate(2024, 3, 3))))
        << "only the date is shown";

    QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("btnToday")), Qt::LeftButton);
    // Today sets both ends to the same instant, time included, rather than to the whole day.
    EXPECT_DOUBLE_EQ(frame.dedtBegin()->value().days(), now.days());
    EXPECT_DOUBLE_EQ(frame.dedtEnd()->value().days(), now.days());

    // Across a month and a year boundary.
    frame.setClock([] { return DateValue::fromDate(QDate(2024, 1, 3)); });
    // The click slot is called directly: 3 January 2024 minus seven days crosses into 27 December
    // 2023.
    frame.btnWeekClick();
    EXPECT_EQ(frame.dedtBegin()->date(), QDate(2023, 12, 27));
}

// "Прошлый месяц": the first through the last day of the month before the
// clock's, whatever the day and the time of day.
TEST(PeriodFrame, LastMonthIsTheWholeMonthBeforeTheClocks)
{
    // Each case gives a clock reading and the first and last day expected for the month before it.
    const struct {
        QDateTime now;
        QDate first, last;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 31), QTime(23, 59)), QDate(2024, 2, 1), QDate(2024, 2, 29)}, // leap February
        {QDateTime(QDate(2023, 3, 1), QTime(0, 0)), QDate(2023, 2, 1), QDate(2023, 2, 28)},
        {QDateTime(QDate(2025, 1, 15), QTime(9, 0)), QDate(2024, 12, 1), QDate(2024, 12, 31)}, // across the year
        {QDateTime(QDate(2024, 5, 31), QTime(12, 0)), QDate(2024, 4, 1), QDate(2024, 4, 30)},
    };
    PeriodFrame frame;
    frame.show();
    for (const auto& c : cases) {
        const DateValue now = DateValue::fromDateTime(c.now);
        frame.setClock([now] { return now; });
        // Resets both edits to the new clock's instant before the last-month click, so each case
        // starts from its own clock and not from the previous case's period.
        frame.btnTodayClick();
        QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("btnLastMonth")), Qt::LeftButton);
        EXPECT_EQ(frame.dedtBegin()->date(), c.first) << c.now.toString().toStdString();
        EXPECT_EQ(frame.dedtEnd()->date(), c.last) << c.now.toString().toStdString();
        // Whole days: the end's time of day would cut the last day short.
        EXPECT_DOUBLE_EQ(frame.dedtEnd()->value().days(), DateValue::fromDate(c.last).days());
    }
}

// The 40-pixel buttons and the selector's margins must fit the 60-pixel frame.
TEST(PeriodFrame, FitsItsControlsIntoTheFrame)
{
    PeriodFrame frame;
    frame.show();
    // The frame's default size: 1000 wide by 60 high.
    EXPECT_EQ(frame.size(), QSize(1000, 60));
    for (const char* name : {"btnToday", "btnWeek", "btnLastMonth"}) {
        const auto* button = frame.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_EQ(button->height(), 40) << name;
        // A button at least as wide as its caption's advance shows the caption without clipping.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << name << ": caption cut";
        EXPECT_TRUE(frame.rect().contains(button->geometry())) << name;
    }
    // Each date edit has a fixed width of 125 pixels.
    EXPECT_EQ(frame.dedtBegin()->width(), 125);
    // In a window of a 1024-pixel screen the selector still shows its item whole.
    frame.cbbOPSelector()->addItem(QStringLiteral("ПО ДАТЕ ВВОДА ЗАПИСИ"));
    // The selector's width depends on the frame's, so the frame is widened before its text room is
    // measured.
    frame.resize(1014, 60);
    // Lets the resize and relayout take effect before geometry is read.
    QApplication::processEvents();
    QStyleOptionComboBox option;
    option.initFrom(frame.cbbOPSelector());
    // The text room is the edit-field sub-control rectangle that the widget's own style computes,
    // so it excludes the drop-down arrow and frame.
    const QRect textRoom = frame.cbbOPSelector()->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, frame.cbbOPSelector());
    EXPECT_GE(textRoom.width(), frame.cbbOPSelector()->fontMetrics().horizontalAdvance(frame.cbbOPSelector()->currentText()));
    frame.resize(1000, 60);
    // Width and contents go back to their defaults before the position checks, which expect the
    // 1000-pixel layout.
    frame.cbbOPSelector()->clear();
    EXPECT_EQ(frame.cbbOPSelector()->geometry().left(), 15);
    EXPECT_EQ(frame.cbbOPSelector()->geometry().top(), 15);
    // A 15-pixel top and a 30-pixel height leave 15 pixels below: 15 + 30 + 15 = 60, the frame's
    // height.
    EXPECT_EQ(frame.cbbOPSelector()->height(), 30);
    // Only when the environment variable is set does the test save an image of the frame;
    // otherwise it writes nothing.
    if (qEnvironmentVariableIsSet("KANTIRA_UI_SCREENSHOTS")) {
        frame.cbbOPSelector()->addItem(QStringLiteral("по дате ввода записи"));
        frame.btnWeekClick();
        frame.grab().save(QStringLiteral("/tmp/kantira-period.png"));
    }
}

} // namespace
