// The diagnosis field without a register: every lookup finds nothing, so a
// lookup that should not run shows itself as an unknown code.
#include "client/input/validation_run.h"
#include "client/model/case_lookups.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/case/diagnosis_field.h"
#include "client/ui/shell_contract/editor_controls.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kantira::ui {
namespace {

TEST(DiagnosisField, ShownCaseKeepsItsDiagnosisAndALaterEditLooksUp)
{
    DiagnosisField field(QStringLiteral("Диагноз"), "edtDS", "lblDSInfo", nullptr, nullptr);
    auto* label = field.findChild<QLabel*>(QStringLiteral("lblDSInfo"));
    ASSERT_NE(label, nullptr);
    QSignalSpy changed(&field, &DiagnosisField::codeChanged);

    DiagnosisLookup known;
    known.id = 7;
    known.code = QStringLiteral("C50.9");
    known.desc = QStringLiteral("Молочной железы");
    field.showDiagnosis(known);
    EXPECT_EQ(field.typedCode(), QStringLiteral("C50.9"));
    EXPECT_EQ(field.diagnosisId(), 7);
    EXPECT_EQ(label->text(), QStringLiteral("Молочной железы"));
    EXPECT_EQ(frameColourOf(field.codeEdit()), kValidFrameColour);
    // One change: the code shown, without a lookup of its own (which would
    // show itself as a second one). The stage panel follows it.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), QStringLiteral("C50.9"));

    // Typed codes are looked up: here nothing is found.
    field.codeEdit()->setText(QStringLiteral("C50"));
    EXPECT_EQ(field.diagnosisId(), -1);
    EXPECT_EQ(label->text(), unknownDiagnosisText());
    EXPECT_EQ(frameColourOf(field.codeEdit()), kInvalidFrameColour);

    // A case without a diagnosis shows an empty, unnamed code; the save's
    // check names it unknown and records it.
    field.showDiagnosis(DiagnosisLookup{});
    EXPECT_TRUE(field.typedCode().isEmpty());
    EXPECT_TRUE(label->text().isEmpty());
    input::ValidationRun run;
    EXPECT_FALSE(field.check(run));
    EXPECT_EQ(label->text(), unknownDiagnosisText());
    EXPECT_EQ(run.firstInvalid(), QStringLiteral("edtDS"));
}

} // namespace
} // namespace kantira::ui
