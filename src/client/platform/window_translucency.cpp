#include "client/platform/window_translucency.h"

#include <QByteArray>
#include <QGuiApplication>

#if defined(KANTIRA_HAVE_XKB)
// Xlib's macros clash with Qt names: include last.
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#endif

namespace kantira::platform {

bool windowTranslucencyAvailable()
{
#if defined(KANTIRA_HAVE_XKB)
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (Display* display = x11->display()) {
            // A compositing manager owns the selection _NET_WM_CM_S<screen>.
            const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
            const Atom selection = XInternAtom(display, name.constData(), False);
            return XGetSelectionOwner(display, selection) != 0;
        }
    }
#endif
    return true;
}

} // namespace kantira::platform
