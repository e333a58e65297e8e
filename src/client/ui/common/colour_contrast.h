// Legibility of text on a colour: WCAG relative luminance and contrast.
#pragma once

#include <QColor>

namespace kantira::ui {

// Text is legible at this contrast or more (WCAG AA, normal text).
inline constexpr double kLegibleContrast = 4.5;

double relativeLuminance(const QColor& c);
// From 1 (the same luminance) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// Black text, or white where black would not be legible on `background`.
QColor textColourOn(const QColor& background);

} // namespace kantira::ui
