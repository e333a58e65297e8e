// Small builders shared by the main window and its pages.
#pragma once

#include "client/ui/common/flat_button.h"

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QPushButton;
class QWidget;

namespace kantira::ui {

inline const QColor kSilver(192, 192, 192);

// A frame named `name` painted in `colour`.
QFrame* colouredPanel(QWidget* parent, const QColor& colour, const char* name);
// A font of `family` at a size in pixels.
QFont pixelFont(const QString& family, int pixels);
// The text of the controls without a size of their own (forms, lists,
// groups, edits): the one scale the sized captions are set against.
QFont bodyFont();
// Lets a flat button be reached with Tab (and pressed with Space); its
// caption is underlined while it has the focus, which it shows no other way.
void reachableByTab(QPushButton* button);

} // namespace kantira::ui
