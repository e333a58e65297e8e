// Fonts of the dialogs by family and pixel size, with a sans-serif stand-in
// where the family is not installed.
#pragma once

#include <QFont>
#include <QString>

namespace kantira::ui {

QFont uiFont(const QString& family, int pixelSize, bool bold = false);

} // namespace kantira::ui
