/*
 * Maps one control's state to a frame colour: the kind picks the rule, and an absent value falls
 * back to neutral or invalid by the optional flag.
 */
#include "client/input/control_check.h"


#include <cmath>

namespace kantira::input {

FrameColour ControlCheckColour(const ControlState& control, bool allowFuture, DateValue today)
{
    const FrameColour missing = control.optional ? kNeutralFrame : kInvalidFrame;
    switch (control.kind) {
    case ControlKind::Text:
        return control.text.isEmpty() ? missing : kValidFrame;
    case ControlKind::DateEdit:
        if (control.value.isNull())
            return missing;
        if (control.value.toDate().year() < kFirstValidYear)
            return kInvalidFrame;
        // Whole days are compared, so any time of today still passes.
        if (!allowFuture && std::floor(control.value.days()) > std::floor(today.days()))
            return kInvalidFrame;
        return kValidFrame;
    case ControlKind::TimeEdit:
        // A missing time is invalid even for an optional control; `missing` is not used here.
        return control.value.isNull() ? kInvalidFrame : kValidFrame;
    case ControlKind::Other:
        return kValidFrame;
    }
    // Reached only for a kind value outside the listed enumerators.
    return kValidFrame;
}

} // namespace kantira::input
