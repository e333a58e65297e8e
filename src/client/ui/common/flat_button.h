// The flat button of the window's panels and of the message boxes.
#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace kantira::ui {

// A flat button named `name` that never takes the focus.
QPushButton* flatButton(QWidget* parent, const QString& text, const char* name);

} // namespace kantira::ui
