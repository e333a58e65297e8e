// What the input controls share: a frame colour, a frame colour under the
// mouse, and optional background and focus colours, drawn by a style sheet.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace kantira::ui {

class FramedControl {
public:
    virtual ~FramedControl() = default;
    FramedControl(const FramedControl&) = delete;
    FramedControl& operator=(const FramedControl&) = delete;

    QColor paintedFrame() const { return m_frame; }
    QColor hotTrackFrameColour() const { return m_hotFrame; }
    QColor backgroundColour() const { return m_background; }
    QColor focusColour() const { return m_focus; }

    void setRestingFrameColour(const QColor& colour);
    void setHotTrackFrameColour(const QColor& colour);
    // Both at once, restyling the control once.
    void setFrameColours(const QColor& frame, const QColor& hotTrack);
    // Invalid colours leave the style's own background.
    void setBackground(const QColor& colour);
    void setFocusColour(const QColor& colour);
    // Further declarations for the control's own rule, e.g. a password character.
    void setExtraStyle(const QString& declarations);

protected:
    // `selector` is the Qt class the rules apply to, e.g. "QLineEdit".
    FramedControl(QWidget& self, QString selector);

private:
    void applyStyle();

    QWidget& m_self;
    QString m_selector;
    QColor m_frame;
    QColor m_hotFrame;
    QColor m_background;
    QColor m_focus;
    QString m_extra;
};

} // namespace kantira::ui
