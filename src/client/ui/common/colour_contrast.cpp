/*
 * Computes WCAG relative luminance and contrast, and picks black or white text; e.g. grey
 * (128,128,128) has luminance about 0.216 and contrast with black about 5.3, so black.
 */
#include "client/ui/common/colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace kantira::ui {

double relativeLuminance(const QColor& c)
{
    const auto channel = [](double v) {
        v /= 255;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor textColourOn(const QColor& background)
{
    return contrastRatio(Qt::black, background) >= kLegibleContrast ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace kantira::ui
