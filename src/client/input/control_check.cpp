#include "client/input/control_check.h"

#include "common/date_value.h"

#include <cmath>

namespace kantira::input {

FrameColour ControlCheckColour(const ControlState& control, bool allowFuture, double today)
{
    const FrameColour missing = control.optional ? kNeutralFrame : kInvalidFrame;
    switch (control.kind) {
    case ControlKind::Text:
        return control.text.isEmpty() ? missing : kValidFrame;
    case ControlKind::DateEdit:
        if (control.value == 0)
            return missing;
        if (dateValueToCalendar(control.value).year < kFirstValidYear)
            return kInvalidFrame;
        // Whole days are compared, so any time of today still passes.
        if (!allowFuture && std::floor(control.value) > std::floor(today))
            return kInvalidFrame;
        return kValidFrame;
    case ControlKind::TimeEdit:
        return control.value == 0 ? kInvalidFrame : kValidFrame;
    case ControlKind::Other:
        return kValidFrame;
    }
    return kValidFrame;
}

} // namespace kantira::input
