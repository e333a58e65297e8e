/*
 * Keeps a control's frame, hover frame, background, focus colour and extra declarations, and
 * rebuilds its whole style sheet from them after every change. The rules are scoped to the
 * selector the derived class passes, so they apply only to widgets of that Qt class.
 */
#include "client/ui/common/framed_control.h"

#include "client/ui/common/frame_colours.h"

#include <QWidget>

#include <utility>

namespace kantira::ui {

namespace {

// Alpha is left out, so a translucent colour is drawn opaque.
QString css(const QColor& colour)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

} // namespace

FramedControl::FramedControl(QWidget& self, QString selector)
    : m_self(self), m_selector(std::move(selector)), m_frame(kNeutralFrameColour), m_hotFrame(kNeutralFrameColour)
{
    // The derived classes list their Qt widget base first, so the widget exists when its sheet is
    // set here.
    applyStyle();
}

void FramedControl::setRestingFrameColour(const QColor& colour)
{
    m_frame = colour;
    applyStyle();
}

void FramedControl::setHotTrackFrameColour(const QColor& colour)
{
    m_hotFrame = colour;
    applyStyle();
}

void FramedControl::setFrameColours(const QColor& frame, const QColor& hotTrack)
{
    m_frame = frame;
    m_hotFrame = hotTrack;
    applyStyle();
}

void FramedControl::setBackground(const QColor& colour)
{
    m_background = colour;
    applyStyle();
}

void FramedControl::setFocusColour(const QColor& colour)
{
    m_focus = colour;
    applyStyle();
}

void FramedControl::setExtraStyle(const QString& declarations)
{
    m_extra = declarations;
    applyStyle();
}

void FramedControl::applyStyle()
{
    QString sheet = QStringLiteral("%1 { border: 1px solid %2; padding: 1px 3px;").arg(m_selector, css(m_frame));
    if (m_background.isValid())
        sheet += QStringLiteral(" background-color: %1;").arg(css(m_background));
    // Extra declarations join the control's own rule before it is closed.
    sheet += m_extra + QStringLiteral(" }\n");
    sheet += QStringLiteral("%1:hover { border: 1px solid %2; }\n").arg(m_selector, css(m_hotFrame));
    if (m_focus.isValid())
        sheet += QStringLiteral("%1:focus { background-color: %2; }\n").arg(m_selector, css(m_focus));
    // Read-only text stays readable: black, not the style's faded grey.
    sheet += QStringLiteral("%1:disabled { color: #000000; }\n").arg(m_selector);
    // This replaces any sheet set on the widget directly, so other styling must go through
    // setExtraStyle.
    m_self.setStyleSheet(sheet);
}

} // namespace kantira::ui
