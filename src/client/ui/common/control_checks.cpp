/*
 * Reads each widget into a plain ControlState, hands the list to the validation run for one frame
 * colour per control, and paints the colours back. The run accumulates invalid controls across
 * calls; CheckControls reports that through run.passed(), and FirstInvalidControl turns the first
 * recorded name back into a widget.
 */
#include "client/ui/common/control_checks.h"

#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kantira::ui {

input::ControlState controlStateOf(const QWidget* control, const QStringList& optionalNames)
{
    input::ControlState state;
    state.name = control->objectName();
    state.optional = optionalNames.contains(state.name);
    // DateEdit is tested first because it is also a QLineEdit and would otherwise be read as plain
    // text.
    if (const auto* date = qobject_cast<const DateEdit*>(control)) {
        if (date->editMode() == DateEdit::Mode::Date) {
            state.kind = input::ControlKind::DateEdit;
            state.value = date->value();
        } else {
            state.kind = input::ControlKind::TimeEdit;
            // A time edit contributes only the time of day of its value.
            state.value = date->value().timeOfDay();
        }
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        state.text = edit->text();
    } else if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
        state.text = combo->currentText();
    } else if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control)) {
        state.text = memo->toPlainText();
    } else if (const auto* rich = qobject_cast<const QTextEdit*>(control)) {
        state.text = rich->toPlainText();
    } else {
        // Other controls still go to the run, but their frames are left unpainted below.
        state.kind = input::ControlKind::Other;
    }
    return state;
}

bool CheckControls(input::ValidationRun& run, const QList<QWidget*>& controls, bool allowFuture,
                   const QStringList& optionalNames)
{
    return CheckControls(run, controls, allowFuture, optionalNames, DateValue::today());
}

bool CheckControls(input::ValidationRun& run, const QList<QWidget*>& controls, bool allowFuture,
                   const QStringList& optionalNames, DateValue today)
{
    QList<input::ControlState> states;
    states.reserve(controls.size());
    for (const QWidget* control : controls)
        states << controlStateOf(control, optionalNames);
    const QList<input::FrameColour> colours = run.frameColours(states, allowFuture, today);
    // Colours match controls by index; the loop stops at the shorter list.
    for (qsizetype i = 0; i < controls.size() && i < colours.size(); ++i) {
        if (states[i].kind != input::ControlKind::Other)
            SetFrameColour(controls[i], toQColor(colours[i]));
    }
    return run.passed();
}

bool CheckSnilsField(input::ValidationRun& run, QWidget* edit)
{
    const auto* line = qobject_cast<const QLineEdit*>(edit);
    // A control that is not a QLineEdit is checked as empty text.
    const input::FrameColour colour = run.checkSnils(edit->objectName(), line ? line->text() : QString());
    SetFrameColour(edit, toQColor(colour));
    return colour == input::kValidFrame;
}

bool CheckDiagnosisField(input::ValidationRun& run, QWidget* edit, const std::function<void()>& lookup)
{
    if (lookup)
        lookup();
    // The lookup is relied on to paint the frame; with no lookup, the colour left from earlier
    // decides.
    if (frameColourOf(edit) == kInvalidFrameColour) {
        run.recordInvalid(edit->objectName());
        return false;
    }
    return true;
}

QWidget* FirstInvalidControl(const input::ValidationRun& run, const QWidget* form)
{
    const QString& name = run.firstInvalid();
    if (name.isEmpty() || !form)
        return nullptr;
    // findChild searches all descendants, not only direct children.
    return form->findChild<QWidget*>(name);
}

} // namespace kantira::ui
