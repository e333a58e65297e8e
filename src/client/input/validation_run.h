// One validation run of a form: remembers the first control found invalid
// (FirstInvalidControl) across every check of the run.
#pragma once

#include "client/input/control_check.h"

#include <QList>
#include <QString>

namespace kantira::input {

class ValidationRun {
public:
    // Starts a new run: no control recorded.
    void clear()
    {
        m_firstInvalid.clear();
        m_failed = false;
    }

    // Records `name` unless an earlier control of the run is recorded.
    void recordInvalid(const QString& name);

    // Name of the first invalid control; empty while none failed.
    const QString& firstInvalid() const { return m_firstInvalid; }
    bool passed() const { return !m_failed; }

    // CheckControls: the frame colour of each control in list order, the
    // invalid ones recorded. Returns the colours; the run's verdict is
    // passed(), which also fails when an earlier check of the run recorded a
    // control.
    QList<FrameColour> frameColours(const QList<ControlState>& controls, bool allowFuture,
                                     DateValue today);

    // CheckSnilsField: valid or invalid frame for the SNILS edit's text,
    // recording `name` when invalid.
    FrameColour checkSnils(const QString& name, const QString& editText);

private:
    QString m_firstInvalid;
    bool m_failed = false;
};

} // namespace kantira::input
