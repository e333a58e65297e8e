// Moving a borderless window with the mouse, as if its caption were grabbed.
#pragma once

class QWidget;

namespace kantira::ui {

// Hands the window containing `form` to the window system to move with the
// mouse until the button is released. False when the platform cannot.
bool DragForm(QWidget* form);

// DragForm on the active window unless it is maximised or minimised.
bool DragActiveForm();

} // namespace kantira::ui
