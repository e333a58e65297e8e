/*
 * Paints one colour as both the resting and hover frame of any widget that is a FramedControl,
 * found by dynamic_cast; other widgets are ignored, and they read back as an invalid QColor.
 */
#include "client/ui/common/frame_colours.h"

#include "client/ui/common/framed_control.h"

#include <QWidget>

namespace kantira::ui {

void SetFrameColour(QWidget* control, const QColor& colour)
{
    if (auto* framed = dynamic_cast<FramedControl*>(control))
        framed->setFrameColours(colour, colour);
}

void SetFrameColourAll(const QList<QWidget*>& controls, const QColor& colour)
{
    for (QWidget* control : controls)
        SetFrameColour(control, colour);
}

QColor frameColourOf(const QWidget* control)
{
    if (const auto* framed = dynamic_cast<const FramedControl*>(control))
        return framed->paintedFrame();
    return {};
}

} // namespace kantira::ui
