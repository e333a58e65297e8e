/*
 * Decides whether the program is installed from the folder it runs in, and fills the folder paths
 * to match. installedPrefix looks for a bin folder with share/kantira beside it. forProgramFolder
 * builds either the build-folder layout or the installed one, and current applies it to the
 * running program.
 */
#include "installation_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kantira {

namespace {

QString withSeparator(QString path)
{
    // cleanPath drops a trailing slash and doubled separators, so exactly one is appended:
    // "/opt/k//bin/" becomes "/opt/k/bin/".
    path = QDir::cleanPath(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString runningProgramDir()
{
    // Without a QCoreApplication there is no application path, so the working folder is used.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

} // namespace

// "/usr/bin" gives "/usr" only if /usr/share/kantira is a folder; a bin folder without it counts
// as a build folder.
QString InstallationLayout::installedPrefix(const QString& appDir)
{
    const QDir bin(QDir::cleanPath(appDir));
    if (bin.dirName() != QStringLiteral("bin"))
        return {};
    QDir prefix = bin;
    if (!prefix.cdUp())
        return {};
    if (!QFileInfo(prefix.filePath(QStringLiteral("share/kantira"))).isDir())
        return {};
    return QDir::cleanPath(prefix.absolutePath());
}

QString InstallationLayout::configurationFolder(const QString& prefix)
{
    const QString p = QDir::cleanPath(prefix);
    // Only exactly "/usr" maps to /etc; "/usr/local" gives "/usr/local/etc".
    if (p == QStringLiteral("/usr"))
        return QStringLiteral("/etc");
    return p + QStringLiteral("/etc");
}

InstallationLayout InstallationLayout::forProgramFolder(const QString& appDir, const QString& documentsDir)
{
    InstallationLayout l;
    l.m_programFolder = withSeparator(appDir);
    l.m_prefix = installedPrefix(appDir);
    if (!l.isInstalled()) {
        l.m_dataFolder = l.m_programFolder + QStringLiteral("data/");
        l.m_exportFolder = l.m_programFolder + QStringLiteral("export/");
        l.m_settingsFile = l.m_programFolder + QStringLiteral("kantira.ini");
        return l;
    }
    QString documents = documentsDir;
    // The order is the argument, then the system documents folder, then the home folder.
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    l.m_dataFolder = withSeparator(l.m_prefix + QStringLiteral("/share/kantira"));
    l.m_exportFolder = withSeparator(documents) + QStringLiteral("Kantira/export/");
    // Prefix /usr gives /etc/kantira/kantira.ini; prefix /opt/k gives
    // /opt/k/etc/kantira/kantira.ini.
    l.m_settingsFile = configurationFolder(l.m_prefix) + QStringLiteral("/kantira/kantira.ini");
    return l;
}

InstallationLayout InstallationLayout::current()
{
    return forProgramFolder(runningProgramDir());
}

} // namespace kantira
