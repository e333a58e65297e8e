// Measuring what a user can read on screen: each control that shows text is
// grabbed offscreen with and without its text. The pixels that differ are
// the text's, the same pixels of the textless grab its background; their
// contrast is the WCAG ratio of relative luminances.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kantira::ui::legibility {

// The strongest contrast of `w`'s text pixels against their background, in
// the weakest of its parts (a table's rows, a tab bar's tabs); 0 when the
// control shows no text.
double textContrast(QWidget* w);

// "page/objectName (class): ratio" for every visible control under `root`
// whose text is below `minimum`.
QStringList illegibleTexts(QWidget* root, double minimum);

// "objectName (class): text" for every visible single-line caption under
// `root` (label, button, group title, tab) that its control cuts off.
QStringList clippedCaptions(QWidget* root);

} // namespace kantira::ui::legibility
