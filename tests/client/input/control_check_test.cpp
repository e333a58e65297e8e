/*
 * Checks the frame colour given to one input control, and how a ValidationRun keeps the outcome of
 * a whole run. ControlCheckColour takes the control's state, whether future dates are allowed and
 * a fixed "today". ValidationRun::frameColours colours a list of controls and remembers the first
 * one found invalid. Later checks, including checkSnils, do not replace that first name until
 * clear() is called.
 */
#include "client/input/control_check.h"

#include "client/input/validation_run.h"
#include "common/date_value.h"

#include <gtest/gtest.h>

namespace kantira::input {
namespace {

DateValue at(int y, int mo, int d, int h = 0, int mi = 0)
{
    // Seconds are always 0 here, so the function builds whole minutes only.
    return DateValue(calendarToDateValue({y, mo, d, h, mi, 0}));
}

// A fixed "today" at 10:30, so the results do not depend on the clock.
const DateValue kToday = at(2018, 3, 5, 10, 30);

ControlState text(const char* value, bool optional = false)
{
    // The fields are name, kind, text, date and optional, in that order; a text control carries no
    // date.
    return ControlState{QStringLiteral("mComment"), ControlKind::Text, QString::fromUtf8(value), {}, optional};
}

ControlState date(DateValue value, bool optional = false)
{
    return ControlState{QStringLiteral("dedtDate"), ControlKind::DateEdit, QString(), value, optional};
}

TEST(ControlCheck, Colours)
{
    struct Case {
        const char* what;
        ControlState control;
        bool allowFuture;
        FrameColour expected;
    };
    // Dates are judged by day only: 23:59 today passes, tomorrow fails unless future dates are
    // allowed. The 1 January 1901 lower bound holds even for an optional date with future dates
    // allowed. A time edit at 0 fails even when optional, and Other always passes.
    const Case cases[] = {
        {"empty required memo", text(""), false, kInvalidFrame},
        {"empty optional memo", text("", true), false, kNeutralFrame},
        {"blanks count as filled", text("  "), false, kValidFrame},
        {"filled optional", text("x", true), false, kValidFrame},
        {"no date, required", date({}), false, kInvalidFrame},
        {"no date, optional", date({}, true), false, kNeutralFrame},
        {"today", date(at(2018, 3, 5)), false, kValidFrame},
        {"today, later hour", date(at(2018, 3, 5, 23, 59)), false, kValidFrame},
        {"tomorrow", date(at(2018, 3, 6)), false, kInvalidFrame},
        {"tomorrow, future allowed", date(at(2018, 3, 6)), true, kValidFrame},
        {"31 December 1900", date(at(1900, 12, 31)), true, kInvalidFrame},
        {"1 January 1901", date(at(1901, 1, 1)), false, kValidFrame},
        {"optional date before 1901", date(at(1850, 1, 1), true), true, kInvalidFrame},
        {"time 0", ControlState{QStringLiteral("t"), ControlKind::TimeEdit, {}, {}, true}, false, kInvalidFrame},
        {"time set", ControlState{QStringLiteral("t"), ControlKind::TimeEdit, {}, DateValue(0.5), false}, false, kValidFrame},
        {"other control", ControlState{QStringLiteral("b"), ControlKind::Other, {}, {}, false}, false, kValidFrame},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ControlCheckColour(c.control, c.allowFuture, kToday), c.expected) << c.what;
}

TEST(ValidationRun, FirstInvalidControlSticksForTheRun)
{
    ValidationRun run;
    EXPECT_TRUE(run.passed());

    // The second and third controls are empty and required, so both fail; only the first of them,
    // cbbIm, is recorded.
    const QList<ControlState> first{
        ControlState{QStringLiteral("cbbFam"), ControlKind::Text, QStringLiteral("ИВАНОВ"), {}, false},
        ControlState{QStringLiteral("cbbIm"), ControlKind::Text, QString(), {}, false},
        ControlState{QStringLiteral("dedtDr"), ControlKind::DateEdit, QString(), {}, false},
    };
    EXPECT_EQ(run.frameColours(first, false, kToday),
              (QList<FrameColour>{kValidFrame, kInvalidFrame, kInvalidFrame}));
    EXPECT_FALSE(run.passed());
    EXPECT_EQ(run.firstInvalid(), QStringLiteral("cbbIm"));

    // Later valid controls are coloured valid, yet the run stays failed.
    const QList<ControlState> later{text("x"), text("", true)};
    EXPECT_EQ(run.frameColours(later, false, kToday), (QList<FrameColour>{kValidFrame, kNeutralFrame}));
    EXPECT_FALSE(run.passed());
    // The digits alone are refused, while the same digits written with dashes and a space pass
    // after clear(); changing the last digit makes the dashed form fail.
    EXPECT_EQ(run.checkSnils(QStringLiteral("edtSS"), QStringLiteral("11223344595")), kInvalidFrame);
    EXPECT_EQ(run.firstInvalid(), QStringLiteral("cbbIm"));

    // clear() resets passed() and the first invalid name, so edtSS can become the new first
    // failure.
    run.clear();
    EXPECT_TRUE(run.passed());
    EXPECT_EQ(run.checkSnils(QStringLiteral("edtSS"), QStringLiteral("112-233-445 95")), kValidFrame);
    EXPECT_TRUE(run.passed());
    EXPECT_EQ(run.checkSnils(QStringLiteral("edtSS"), QStringLiteral("112-233-445 96")), kInvalidFrame);
    EXPECT_EQ(run.firstInvalid(), QStringLiteral("edtSS"));
}

} // namespace
} // namespace kantira::input
