/*
 * Maps each PathDir to a folder name and creates the requested folders. InitPathDirs resolves the
 * program folder through InstallationLayout. Data and export take the layout's own paths, and only
 * these two are stored. Every other folder is AppDir plus its name.
 */
#include "working_folders.h"

#include "installation_layout.h"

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

void WorkingFolders::InitPathDirs(std::initializer_list<PathDir> dirs, const QString& appDir,
                                  const QString& documentsDir)
{
    QString base = appDir;
    // With no appDir, the program file's folder is used only when a QCoreApplication exists;
    // otherwise the current directory is used.
    if (base.isEmpty())
        base = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    const InstallationLayout layout = InstallationLayout::forProgramFolder(base, documentsDir);
    m_appDir = layout.programFolder();
    for (const PathDir dir : dirs) {
        QString path = m_appDir + folderName(dir) + QLatin1Char('/');
        if (dir == PathDir::pdData)
            path = m_dataDir = layout.dataFolder();
        else if (dir == PathDir::pdExport)
            path = m_exportDir = layout.exportFolder();
        QDir().mkpath(path);
    }
}

} // namespace kantira
