/*
 * Loads Qt's Russian qtbase translation from Qt's translations folder and installs it. The
 * application keeps only a pointer, so the translator must outlive its installation.
 */
#include "qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace kantira {

bool installQtTranslation(QTranslator& translator)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (!translator.load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

} // namespace kantira
