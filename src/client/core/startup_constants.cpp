#include "startup_constants.h"

namespace kantira {

QString VersionText(float value)
{
    // Round to three significant digits first, then print with two decimals.
    const QString significant = QString::number(double(value), 'g', 3);
    return QString::number(significant.toDouble(), 'f', 2);
}

QString VersionSuffix(float value)
{
    return QStringLiteral(" v") + VersionText(value);
}

} // namespace kantira
