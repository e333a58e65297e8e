// Where the client's files are. A program run from a build folder keeps
// everything beside itself: kantira.ini, data/ and export/. An installed
// program (in <prefix>/bin, with <prefix>/share/kantira present) reads
// kantira.ini from /etc/kantira (<prefix>/etc/kantira for a prefix other
// than /usr), its templates and reference files from <prefix>/share/kantira,
// and writes exports into the user's documents folder, since nobody may
// write beside a program in /usr/bin.
#pragma once

#include <QString>

namespace kantira {

class InstallationLayout {
public:
    // The layout of a program in `appDir`; `documentsDir` overrides the
    // user's documents folder (tests).
    static InstallationLayout forProgramFolder(const QString& appDir, const QString& documentsDir = {});
    // The layout of the running program.
    static InstallationLayout current();

    // The install prefix of a program in `appDir` ("/usr" for /usr/bin),
    // empty when the program is not installed.
    static QString installedPrefix(const QString& appDir);
    // The folder of system-wide settings for a prefix: /etc for /usr,
    // otherwise <prefix>/etc.
    static QString configurationFolder(const QString& prefix);

    bool isInstalled() const { return !m_prefix.isEmpty(); }
    const QString& prefix() const { return m_prefix; }
    // Each folder ends with a separator.
    const QString& programFolder() const { return m_programFolder; }
    const QString& dataFolder() const { return m_dataFolder; }
    const QString& exportFolder() const { return m_exportFolder; }
    const QString& settingsFile() const { return m_settingsFile; }

private:
    QString m_prefix;
    QString m_programFolder;
    QString m_dataFolder;
    QString m_exportFolder;
    QString m_settingsFile;
};

} // namespace kantira
