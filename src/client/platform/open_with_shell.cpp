/*
 * Opens a local file with the desktop's associated application. A failed hand-off becomes an
 * exception whose Russian message names the file in native separators.
 */
#include "client/platform/open_with_shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include <cassert>
#include <stdexcept>

namespace kantira::platform {

void OpenWithShell(const QString& path)
{
    assert(!path.isEmpty());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw std::runtime_error(
            QStringLiteral("Не удалось открыть файл %1: нет приложения для файлов этого типа")
                .arg(QDir::toNativeSeparators(path))
                .toStdString());
}

} // namespace kantira::platform
