/*
 * Feeds each check's result into one run state, so the first failure's name survives every later
 * check until clear().
 */
#include "client/input/validation_run.h"

#include "client/input/snils.h"

namespace kantira::input {

void ValidationRun::recordInvalid(const QString& name)
{
    // The name is set only on the first failure; later failures leave it unchanged but keep the
    // run failed.
    if (!m_failed)
        m_firstInvalid = name;
    m_failed = true;
}

QList<FrameColour> ValidationRun::frameColours(const QList<ControlState>& controls,
                                                bool allowFuture, DateValue today)
{
    QList<FrameColour> colours;
    colours.reserve(controls.size());
    for (const ControlState& control : controls) {
        const FrameColour colour = ControlCheckColour(control, allowFuture, today);
        // Only the invalid colour fails the run; a neutral optional control does not.
        if (colour == kInvalidFrame)
            recordInvalid(control.name);
        colours << colour;
    }
    return colours;
}

FrameColour ValidationRun::checkSnils(const QString& name, const QString& editText)
{
    if (SnilsFieldValid(editText))
        return kValidFrame;
    recordInvalid(name);
    return kInvalidFrame;
}

} // namespace kantira::input
