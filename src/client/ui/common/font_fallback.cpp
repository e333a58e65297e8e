/*
 * Builds a sans-serif UI font at a pixel size from the wanted family when it is installed, else
 * the first of three common families found, else the system's general font.
 */
#include "client/ui/common/font_fallback.h"

#include <QFontDatabase>
#include <QStringList>

namespace kantira::ui {

namespace {

QString installedFamily(const QString& wanted)
{
    const QStringList families = QFontDatabase::families();
    // The match ignores case but returns the name as asked.
    if (families.contains(wanted, Qt::CaseInsensitive))
        return wanted;
    for (const QString& fallback : {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                    QStringLiteral("Noto Sans")}) {
        if (families.contains(fallback, Qt::CaseInsensitive))
            return fallback;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

} // namespace

QFont uiFont(const QString& family, int pixelSize, bool bold)
{
    QFont font(installedFamily(family));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace kantira::ui
