// Frame colours of input controls and setting them on any control. The
// colours are the input checks' own (client/input/control_check.h), here as
// QColor for the widgets.
#pragma once

#include "client/input/control_check.h"

#include <QColor>
#include <QList>

class QWidget;

namespace kantira::ui {

inline QColor toQColor(const input::FrameColour& colour)
{
    return QColor(colour.red, colour.green, colour.blue);
}

inline const QColor kInvalidFrameColour = toQColor(input::kInvalidFrame);
inline const QColor kValidFrameColour = toQColor(input::kValidFrame);
inline const QColor kNeutralFrameColour = toQColor(input::kNeutralFrame);

// Edits, date edits, combo boxes and memos take the colour as both their
// frame and their hover frame colour; other controls are left as they are.
void SetFrameColour(QWidget* control, const QColor& colour);
void SetFrameColourAll(const QList<QWidget*>& controls, const QColor& colour);

// The frame colour of a framed control; invalid QColor for other controls.
QColor frameColourOf(const QWidget* control);

} // namespace kantira::ui
