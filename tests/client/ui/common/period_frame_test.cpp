#include "client/ui/common/period_frame.h"

#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/qt_date_value.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kantira::ui;

namespace {

TEST(PeriodFrame, TodayAndWeekSetThePeriodFromTheClock)
{
    PeriodFrame frame;
    const double now = dateValueFromDateTime(QDateTime(QDate(2024, 3, 10), QTime(14, 30)));
    frame.setClock([now] { return now; });
    frame.show();

    QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("btnWeek")), Qt::LeftButton);
    EXPECT_EQ(frame.dedtBegin()->date(), QDate(2024, 3, 3));
    EXPECT_EQ(frame.dedtEnd()->date(), QDate(2024, 3, 10));
    EXPECT_DOUBLE_EQ(frame.dedtEnd()->value(), now) << "date and time";
    EXPECT_EQ(frame.dedtBegin()->text(), frame.dedtBegin()->textFor(dateValueFromDate(QDate(2024, 3, 3))))
        << "only the date is shown";

    QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("btnToday")), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(frame.dedtBegin()->value(), now);
    EXPECT_DOUBLE_EQ(frame.dedtEnd()->value(), now);

    // Across a month and a year boundary.
    frame.setClock([] { return dateValueFromDate(QDate(2024, 1, 3)); });
    frame.btnWeekClick();
    EXPECT_EQ(frame.dedtBegin()->date(), QDate(2023, 12, 27));
}

TEST(PeriodFrame, HoldsItsControlsWithTheirTexts)
{
    PeriodFrame frame;
    frame.show();
    EXPECT_EQ(frame.size(), QSize(1000, 60));
    frame.cbbOPSelector()->addItem(QStringLiteral("по дате ввода записи"));
    EXPECT_EQ(frame.cbbOPSelector()->currentText(), QStringLiteral("ПО ДАТЕ ВВОДА ЗАПИСИ"));
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("lblS"))->text(), QStringLiteral("с"));
    EXPECT_EQ(frame.findChild<QLabel*>(QStringLiteral("lblPO"))->text(), QStringLiteral("по"));
    EXPECT_EQ(frame.dedtBegin()->width(), 125);
    EXPECT_EQ(frame.dedtEnd()->width(), 125);
    for (const char* name : {"btnToday", "btnWeek"})
        EXPECT_EQ(frame.findChild<QPushButton*>(QString::fromLatin1(name))->size(), QSize(130, 40)) << name;
    EXPECT_EQ(frame.dedtBegin()->value(), 0) << "no period until one is chosen";
}

} // namespace
