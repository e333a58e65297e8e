/*
 * These tests run control checks on widgets created under a form and identified by object name.
 * They then read back the frame colour each check painted and the first failing control that the
 * ValidationRun recorded. Expectations are derived from the checks' results: required empty fields
 * fail, optional ones stay neutral, and future dates fail unless allowed. A run that has failed
 * stays failed and keeps its first failure, even when later checks pass.
 */
#include "client/ui/common/control_checks.h"

#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/common/memo.h"
#include "client/input/date_value.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace kantira::ui;
using kantira::DateValue;

namespace {

// The form owns each control as its Qt parent. The object name matters because the optional list
// refers to controls by name.
template <class T>
T* named(QWidget* form, const char* name)
{
    auto* control = new T(form);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

TEST(ControlChecks, EachControlIsReadByItsKindAndPaintedWithItsVerdict)
{
    QWidget form;
    // A fixed "today" keeps the future-date verdicts independent of the real clock.
    const DateValue today = DateValue::fromDate(QDate(2024, 3, 10));
    auto* fam = named<ComboBox>(&form, "cbbFam");
    fam->setEditable(true);
    fam->setEditText(QStringLiteral("ИВАНОВ"));
    auto* house = named<LineEdit>(&form, "edtHouse");
    auto* comment = named<Memo>(&form, "mLSNaznachComm");
    auto* born = named<DateEdit>(&form, "dedtDr");
    born->setValue(today);
    auto* tomorrow = named<DateEdit>(&form, "dedtDateMO");
    tomorrow->setValue(today.addDays(1));
    auto* cancel = named<DateEdit>(&form, "dedtLSNaznachDateOkon");
    auto* button = named<QPushButton>(&form, "btnSave");
    const QStringList optional{QStringLiteral("mLSNaznachComm"), QStringLiteral("dedtLSNaznachDateOkon")};

    kantira::input::ValidationRun run;
    // The result is false because house is required and empty and tomorrow is a future date. The
    // false argument forbids future dates, in contrast with the call further down that passes
    // true.
    EXPECT_FALSE(CheckControls(run, {fam, house, comment, born, tomorrow, cancel, button}, false, optional, today));
    EXPECT_EQ(frameColourOf(fam), kValidFrameColour);
    EXPECT_EQ(frameColourOf(house), kInvalidFrameColour) << "required and empty";
    EXPECT_EQ(frameColourOf(comment), kNeutralFrameColour) << "optional and empty";
    EXPECT_EQ(frameColourOf(born), kValidFrameColour) << "today passes";
    EXPECT_EQ(frameColourOf(tomorrow), kInvalidFrameColour) << "no future dates";
    EXPECT_EQ(frameColourOf(cancel), kNeutralFrameColour);
    // A push button is not checked, so its style sheet is left untouched.
    EXPECT_TRUE(button->styleSheet().isEmpty());
    // Of the two failures, house is the one reported.
    EXPECT_EQ(FirstInvalidControl(run, &form), house);

    // Later checks of the same run colour what they see but the run stays failed.
    house->setText(QStringLiteral("1"));
    // The run already failed, so the result stays false even though house is now painted valid.
    EXPECT_FALSE(CheckControls(run, {house}, false, optional, today));
    EXPECT_EQ(frameColourOf(house), kValidFrameColour);
    EXPECT_EQ(FirstInvalidControl(run, &form), house);

    kantira::input::ValidationRun fresh;
    EXPECT_TRUE(CheckControls(fresh, {tomorrow}, true, optional, today)) << "future allowed";
    EXPECT_EQ(FirstInvalidControl(fresh, &form), nullptr);
}

TEST(ControlChecks, SnilsAndDiagnosisFieldsRecordTheFirstFailure)
{
    QWidget form;
    auto* snils = named<LineEdit>(&form, "edtSS");
    auto* diagnosis = named<LineEdit>(&form, "edtDSPred");
    kantira::input::ValidationRun run;

    snils->setText(QStringLiteral("112-233-445 95"));
    // The hyphenated form of the number passes, while the same digits without hyphens fail further
    // down.
    EXPECT_TRUE(CheckSnilsField(run, snils));
    EXPECT_EQ(frameColourOf(snils), kValidFrameColour);

    int lookups = 0;
    // The diagnosis check's result follows the frame colour the lookup callback leaves: valid
    // gives true, invalid gives false.
    EXPECT_TRUE(CheckDiagnosisField(run, diagnosis, [&] {
        ++lookups;
        SetFrameColour(diagnosis, kValidFrameColour);
    }));
    EXPECT_FALSE(CheckDiagnosisField(run, diagnosis, [&] {
        ++lookups;
        SetFrameColour(diagnosis, kInvalidFrameColour);
    }));
    EXPECT_EQ(lookups, 2) << "the lookup runs again on every check";
    EXPECT_EQ(FirstInvalidControl(run, &form), diagnosis);

    snils->setText(QStringLiteral("11223344595"));
    EXPECT_FALSE(CheckSnilsField(run, snils)) << "without hyphens";
    EXPECT_EQ(frameColourOf(snils), kInvalidFrameColour);
    // The later SNILS failure does not replace the diagnosis field as the run's first failure.
    EXPECT_EQ(FirstInvalidControl(run, &form), diagnosis) << "the first failure stays recorded";
}

} // namespace
