#include "working_folders.h"

#include <QCoreApplication>
#include <QDir>

namespace kantira {

QString WorkingFolders::folderName(PathDir dir)
{
    switch (dir) {
    case PathDir::pdData:
        return QStringLiteral("data");
    case PathDir::pdImport:
        return QStringLiteral("import");
    case PathDir::pdExport:
        return QStringLiteral("export");
    case PathDir::pdDesktop:
        return QStringLiteral("desktop");
    case PathDir::pdBackUp:
        return QStringLiteral("backup");
    case PathDir::pdInstall:
        return QStringLiteral("install");
    }
    return {};
}

void WorkingFolders::InitPathDirs(std::initializer_list<PathDir> dirs, const QString& appDir)
{
    QString base = appDir;
    if (base.isEmpty())
        base = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    base = QDir::cleanPath(base);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    m_appDir = base;
    for (const PathDir dir : dirs) {
        const QString path = m_appDir + folderName(dir) + QLatin1Char('/');
        if (dir == PathDir::pdData)
            m_dataDir = path;
        else if (dir == PathDir::pdExport)
            m_exportDir = path;
        QDir().mkpath(path);
    }
}

} // namespace kantira
