#include "client/ui/common/gray_out_overlay.h"

#include "client/platform/window_translucency.h"
#include "client/ui/common/animation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace kantira::ui {

GrayOutOverlay& GrayOutOverlay::instance()
{
    static GrayOutOverlay overlay;
    return overlay;
}

GrayOutOverlay::~GrayOutOverlay()
{
    // At process exit the application may already be gone, and with it
    // everything a widget's destructor needs: leave the windows to the system.
    if (!QApplication::instance()) {
        for (auto& window : m_windows)
            (void)window.release();
    }
}

void GrayOutOverlay::show()
{
    if (isShown())
        return;
    // Without blending the windows would black out the desktop: no dimming then.
    if (!platform::windowTranslucencyAvailable())
        return;
    const auto screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        auto window = std::make_unique<QWidget>(
            nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                         | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
        window->setObjectName(QStringLiteral("grayOut"));
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setAttribute(Qt::WA_TransparentForMouseEvents);
        window->setEnabled(false);
        window->setFocusPolicy(Qt::NoFocus);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, Qt::black);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        setWindowAlpha(window.get(), kGrayOutAlpha);
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
        window->show();
        window->raise();
        // Paint now, before the next screen, rather than spinning the event
        // loop from inside a caller's show handler.
        window->repaint();
        m_windows.push_back(std::move(window));
    }
}

void GrayOutOverlay::hide()
{
    m_windows.clear();
}

QList<QWidget*> GrayOutOverlay::windows() const
{
    QList<QWidget*> result;
    for (const auto& window : m_windows)
        result << window.get();
    return result;
}

void ShowGrayOut()
{
    GrayOutOverlay::instance().show();
}

void HideGrayOut()
{
    GrayOutOverlay::instance().hide();
}

} // namespace kantira::ui
