/*
 * Exercises the shared input controls. LineEdit, ComboBox, Memo and DateEdit take frame colours
 * through SetFrameColour and SetFrameColourAll. Each of them upper-cases typed, pasted or listed
 * text when asked. DateEdit converts between its DateValue and its text and drives a
 * CalendarPopup. GroupedButton keeps one button down per group, and LineEdit applies key filters.
 * Keys go in through a local helper as text events, so non-ASCII letters arrive as typed. Widgets
 * live on the stack or under a parent form, so the tests share only the clipboard and the default
 * locale.
 */
#include "client/ui/common/calendar_popup.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/grouped_button.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/common/memo.h"
#include "client/input/date_value.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kantira::ui;
using kantira::DateValue;

namespace {

// Each character is sent as its own press and release with Qt::Key_unknown, so controls act on the
// event's text rather than a key code. Upper-casing and key filters both work on that text.
void typeText(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

TEST(InputControls, FrameColourAndHoverColourFollowSetFrameColourOnEveryInputKind)
{
    QWidget form;
    auto* edit = new LineEdit(&form);
    auto* combo = new ComboBox(&form);
    auto* memo = new Memo(&form);
    auto* date = new DateEdit(&form);
    auto* button = new QPushButton(QStringLiteral("Кнопка"), &form);
    // The button goes to SetFrameColourAll below but stays out of this list: it shows that
    // non-framed widgets are skipped.
    const QList<QWidget*> inputs{edit, combo, memo, date};
    for (QWidget* input : inputs)
        EXPECT_EQ(frameColourOf(input), kNeutralFrameColour) << "neutral at start";

    SetFrameColourAll({edit, combo, memo, date, button}, kInvalidFrameColour);
    for (QWidget* input : inputs) {
        // All four inputs must derive from FramedControl, otherwise framed is null here.
        const auto* framed = dynamic_cast<FramedControl*>(input);
        EXPECT_EQ(framed->paintedFrame(), kInvalidFrameColour);
        EXPECT_EQ(framed->hotTrackFrameColour(), kInvalidFrameColour);
        // The painted colour must also appear in the style sheet as this literal rgb text.
        EXPECT_TRUE(input->styleSheet().contains(QStringLiteral("rgb(255, 21, 21)")));
    }
    EXPECT_TRUE(button->styleSheet().isEmpty()) << "other controls are left alone";
    EXPECT_FALSE(frameColourOf(button).isValid());

    // A single call afterwards changes only its own control; the others keep the colour from the
    // group call.
    SetFrameColour(memo, kValidFrameColour);
    EXPECT_EQ(frameColourOf(memo), kValidFrameColour);
    EXPECT_EQ(frameColourOf(edit), kInvalidFrameColour);
}

TEST(InputControls, UpperCaseControlsTurnTypedAndPastedLettersIntoCapitals)
{
    LineEdit edit;
    edit.setUpperCase(true);
    // Only letters change case, so the hyphen, the digit and the space stay as typed.
    typeText(&edit, QStringLiteral("ёлка-5 tree"));
    EXPECT_EQ(edit.text(), QStringLiteral("ЁЛКА-5 TREE"));

    ComboBox editable;
    editable.setEditable(true);
    editable.setUpperCase(true);
    // An editable combo receives keys in its inner line edit, so that is the target, and
    // currentText reads the edit back.
    typeText(editable.lineEdit(), QStringLiteral("петров"));
    EXPECT_EQ(editable.currentText(), QStringLiteral("ПЕТРОВ"));

    ComboBox list;
    list.setUpperCase(true);
    // A non-editable combo upper-cases items as they are added, not only typed text.
    list.addItems({QStringLiteral("по дате ввода записи"), QStringLiteral("Mixed")});
    EXPECT_EQ(list.itemText(0), QStringLiteral("ПО ДАТЕ ВВОДА ЗАПИСИ"));
    EXPECT_EQ(list.itemText(1), QStringLiteral("MIXED"));

    Memo memo;
    memo.setUpperCase(true);
    typeText(&memo, QStringLiteral("абвг x"));
    EXPECT_EQ(memo.text(), QStringLiteral("АБВГ X"));

    // Paste inserts at the caret, which sits at the end after typing. The leading space in the
    // clipboard text separates the pasted word.
    QGuiApplication::clipboard()->setText(QStringLiteral(" вставка"));
    memo.paste();
    EXPECT_EQ(memo.text(), QStringLiteral("АБВГ X ВСТАВКА"));
    edit.paste();
    EXPECT_EQ(edit.text(), QStringLiteral("ЁЛКА-5 TREE ВСТАВКА"));

    LineEdit plain;
    typeText(&plain, QStringLiteral("как есть"));
    EXPECT_EQ(plain.text(), QStringLiteral("как есть")) << "only when asked";
}

TEST(InputControls, DateEditIsEmptyForZeroAndKeepsItsValueThroughEditing)
{
    DateEdit edit;
    const DateValue march10 = DateValue::fromDate(QDate(2024, 3, 10));

    // 0.75 of a day is the time-of-day part. The edit shows only the date, but value() keeps the
    // fraction.
    SetDateOrClear(&edit, DateValue(march10.days() + 0.75));
    EXPECT_DOUBLE_EQ(edit.value().days(), march10.days() + 0.75);
    EXPECT_EQ(edit.date(), QDate(2024, 3, 10));
    // textFor gives the text the edit shows for a value, so the test does not hard-code a date
    // format.
    EXPECT_EQ(edit.text(), edit.textFor(march10));
    EXPECT_TRUE(edit.text().contains(QStringLiteral("2024"))) << "a date only, year in full: " << edit.text().toStdString();

    // A default DateValue is the null, zero-day value, and it must clear the text rather than
    // format day zero.
    SetDateOrClear(&edit, DateValue());
    EXPECT_EQ(edit.text(), QString()) << "no date shows nothing, not 30.12.1899";
    EXPECT_TRUE(edit.value().isNull());

    // Leaving the edit with its text untouched keeps the time of day.
    SetDateOrClear(&edit, DateValue(march10.days() + 0.75));
    // No focus change happens in the test, so editingFinished is emitted by hand; this is when the
    // edit reads its text back.
    emit edit.editingFinished();
    EXPECT_DOUBLE_EQ(edit.value().days(), march10.days() + 0.75);

    // What is shown can be typed back.
    edit.setText(edit.textFor(march10.addDays(-1)));
    emit edit.editingFinished();
    EXPECT_DOUBLE_EQ(edit.value().days(), march10.addDays(-1).days());

    // Typed text: a date is taken, anything else gives the last good value back.
    struct Case {
        const char* typed;
        DateValue expected;
    };
    // Order matters, because each bad row expects the value left by the row before it. The
    // impossible day and the non-date both keep the first row's value, empty text gives the null
    // value, and a later valid date is taken again.
    const Case cases[] = {
        {"2023-12-31", DateValue::fromDate(QDate(2023, 12, 31))},
        {"31.02.2023", DateValue::fromDate(QDate(2023, 12, 31))},
        {"вчера", DateValue::fromDate(QDate(2023, 12, 31))},
        {"", DateValue()},
        {"2001-01-05", DateValue::fromDate(QDate(2001, 1, 5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit.setText(QString::fromUtf8(c.typed));
        emit edit.editingFinished();
        EXPECT_DOUBLE_EQ(edit.value().days(), c.expected.days());
        EXPECT_EQ(edit.text(), edit.textFor(c.expected));
    }
}

TEST(InputControls, CalendarDropDownPicksTodayClearsAndPicksADay)
{
    // A session in the C locale still gets a Russian calendar.
    struct SessionLocale {
        QLocale before;
        SessionLocale() { QLocale::setDefault(QLocale::c()); }
        ~SessionLocale() { QLocale::setDefault(before); }
    } cLocale;
    QWidget form;
    auto* edit = new DateEdit(&form);
    // The form is shown so that the edit can take F4 and the popup can become visible.
    form.show();
    const DateValue march10 = DateValue::fromDate(QDate(2024, 3, 10));
    edit->setValue(march10);

    QTest::keyClick(edit, Qt::Key_F4);
    CalendarPopup* popup = edit->openedCalendar();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->calendar()->selectedDate(), QDate(2024, 3, 10));
    // Qt's own object name finds the calendar's month button. Its text must be the Russian month
    // name even though the default locale is C.
    const auto* month = popup->calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QLocale(QLocale::Russian).standaloneMonthName(3));
    EXPECT_EQ(popup->todayButton()->text(), QStringLiteral("Сегодня"));
    EXPECT_EQ(popup->clearButton()->text(), QStringLiteral("Очистить"));

    // Clear both closes the popup and empties the value and the text.
    QTest::mouseClick(popup->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(edit->value().isNull());
    EXPECT_EQ(edit->text(), QString());

    // The test relies on showCalendar reopening the same popup object, so the pointer taken after
    // F4 is still used.
    edit->showCalendar();
    QTest::mouseClick(popup->todayButton(), Qt::LeftButton);
    EXPECT_EQ(edit->date(), QDate::currentDate());

    edit->showCalendar();
    // Emitting clicked stands in for a click on a day cell. The leap day checks that any valid day
    // is taken, and picking closes the popup.
    emit popup->calendar()->clicked(QDate(2020, 2, 29));
    EXPECT_EQ(edit->date(), QDate(2020, 2, 29));
    EXPECT_FALSE(popup->isVisible());
}

TEST(InputControls, GroupedButtonsKeepExactlyOneDown)
{
    QWidget form;
    GroupedButton lech(QStringLiteral("Находится на лечении"), &form);
    GroupedButton otkaz(QStringLiteral("Отказ от лечения"), &form);
    GroupedButton umer(QStringLiteral("Умер"), &form);
    GroupedButton other(QStringLiteral("Другая группа"), &form);
    // Three buttons share group 1. other is checked in group 2 before lech, so later changes can
    // show that group 1 leaves it alone.
    for (GroupedButton* b : {&lech, &otkaz, &umer})
        b->setGroupIndex(1);
    other.setGroupIndex(2);
    other.setChecked(true);
    lech.setChecked(true);

    const auto down = [&] {
        QStringList names;
        for (GroupedButton* b : {&lech, &otkaz, &umer})
            if (b->isChecked())
                names << b->text();
        return names;
    };
    EXPECT_EQ(down(), QStringList{QStringLiteral("Находится на лечении")});
    QTest::mouseClick(&umer, Qt::LeftButton);
    EXPECT_EQ(down(), QStringList{QStringLiteral("Умер")});
    // Clicking the button that is already down must not release it while all-up is not allowed.
    QTest::mouseClick(&umer, Qt::LeftButton);
    EXPECT_EQ(down(), QStringList{QStringLiteral("Умер")}) << "clicking the down button keeps it down";
    // Checking from code follows the same rule as a click: the button that was down in the group
    // goes up.
    otkaz.setChecked(true);
    EXPECT_EQ(down(), QStringList{QStringLiteral("Отказ от лечения")});
    EXPECT_TRUE(other.isChecked()) << "another group is not touched";

    // The flag is set on the button that is down. Clicking it then releases it, leaving none down.
    otkaz.setAllowAllUp(true);
    QTest::mouseClick(&otkaz, Qt::LeftButton);
    EXPECT_TRUE(down().isEmpty()) << "all up when allowed";

    // Group 0 means no group: moving other there releases it, and a click does not latch it.
    other.setGroupIndex(0);
    EXPECT_FALSE(other.isChecked());
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_FALSE(other.isChecked()) << "group 0 does not stay down";
}

// The pure filters decide; the edit must hand them its caret and selection
// and apply what they rewrite, replace or drop.
TEST(InputControls, KeyFiltersShapeWhatIsTypedIntoAnEdit)
{
    LineEdit snils;
    // Eleven digits come out as 14 characters, with separators inserted after the third, sixth and
    // ninth digit.
    snils.setKeyFilter(kantira::input::SnilsKeyFilter);
    typeText(&snils, QStringLiteral("12345678901"));
    EXPECT_EQ(snils.text(), QStringLiteral("123-456-789 01"));
    typeText(&snils, QStringLiteral("2"));
    EXPECT_EQ(snils.text(), QStringLiteral("123-456-789 01")) << "a fifteenth character is refused";
    // Tab and Return pass through the filter without changing the text.
    QTest::keyClick(&snils, Qt::Key_Tab);
    QTest::keyClick(&snils, Qt::Key_Return);
    EXPECT_EQ(snils.text(), QStringLiteral("123-456-789 01"));

    snils.clear();
    typeText(&snils, QStringLiteral("1234x"));
    EXPECT_EQ(snils.text(), QStringLiteral("123-4")) << "letters are refused";
    // The caret is after 4 in 123-4. One Backspace removes the 4 and the separator before it,
    // leaving the caret at 3.
    QTest::keyClick(&snils, Qt::Key_Backspace);
    EXPECT_EQ(snils.text(), QStringLiteral("123")) << "the digit and its separator go in one press";
    EXPECT_EQ(snils.cursorPosition(), 3);
    typeText(&snils, QStringLiteral("9"));
    EXPECT_EQ(snils.text(), QStringLiteral("123-9"));

    LineEdit code;
    code.setUpperCase(true);
    // Max length 5 is exactly the length of C15.9, the longest text this test reaches. The filter
    // receives the character after upper-casing, so c arrives as C.
    code.setMaxLength(5);
    code.setKeyFilter(kantira::input::DiagnosisCodeKeyFilter);
    // The first 1 and the s are refused, and after C15 the text stops at the dot, so the 7 never
    // shows.
    typeText(&code, QStringLiteral("1c1s57"));
    EXPECT_EQ(code.text(), QStringLiteral("C15.")) << "digit first and second letter refused; the fourth key is the stop";
    typeText(&code, QStringLiteral("9"));
    EXPECT_EQ(code.text(), QStringLiteral("C15.9"));
    // With the caret before the letter, a digit is refused.
    code.setCursorPosition(0);
    typeText(&code, QStringLiteral("4"));
    EXPECT_EQ(code.text(), QStringLiteral("C15.9")) << "nothing in front of the letter";
    // With everything selected, the filter must treat the key as replacing the selection, not as a
    // fifth character.
    code.selectAll();
    typeText(&code, QStringLiteral("д"));
    EXPECT_EQ(code.text(), QStringLiteral("Д")) << "a letter replaces the whole selected text";
}

} // namespace
