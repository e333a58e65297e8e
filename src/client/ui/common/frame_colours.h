// Frame colours of input controls and setting them on any control.
#pragma once

#include <QColor>
#include <QList>

class QWidget;

namespace kantira::ui {

inline const QColor kFrameInvalid{255, 21, 21};
inline const QColor kFrameValid{128, 255, 0};
inline const QColor kFrameNeutral{192, 192, 192};

// Edits, date edits, combo boxes and memos take the colour as both their
// frame and their hover frame colour; other controls are left as they are.
void SetFrameColour(QWidget* control, const QColor& colour);
void SetFrameColourAll(const QList<QWidget*>& controls, const QColor& colour);

// The frame colour of a framed control; invalid QColor for other controls.
QColor frameColourOf(const QWidget* control);

} // namespace kantira::ui
