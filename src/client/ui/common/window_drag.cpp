/*
 * Starts a window-system move of a borderless window. Any widget's mouse grab is released first,
 * so the window system gets the pointer.
 */
#include "client/ui/common/window_drag.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace kantira::ui {

bool DragForm(QWidget* form)
{
    if (!form)
        return false;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QWindow* handle = form->window()->windowHandle();
    // The handle is null until the window has been created. startSystemMove returns false where
    // the platform cannot move windows this way.
    return handle && handle->startSystemMove();
}

bool DragActiveForm()
{
    QWidget* active = QApplication::activeWindow();
    if (!active || active->isMaximized() || active->isMinimized())
        return false;
    return DragForm(active);
}

} // namespace kantira::ui
