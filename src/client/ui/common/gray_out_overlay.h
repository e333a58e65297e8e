// The dimming of the whole desktop behind the message dialog: one black,
// translucent, input-less window per screen.
#pragma once

#include <QList>

#include <memory>
#include <vector>

class QWidget;

namespace kantira::ui {

inline constexpr int kGrayOutAlpha = 64;

class GrayOutOverlay {
public:
    // The one overlay of the program.
    static GrayOutOverlay& instance();

    GrayOutOverlay(const GrayOutOverlay&) = delete;
    GrayOutOverlay& operator=(const GrayOutOverlay&) = delete;
    ~GrayOutOverlay();

    // Creates one window per screen; does nothing while they exist, or where
    // the window system cannot blend them.
    void show();
    // Destroys the windows.
    void hide();

    bool isShown() const { return !m_windows.empty(); }
    QList<QWidget*> windows() const;

private:
    GrayOutOverlay() = default;

    std::vector<std::unique_ptr<QWidget>> m_windows;
};

void ShowGrayOut();
void HideGrayOut();

} // namespace kantira::ui
