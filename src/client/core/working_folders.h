// The working folders: "data" for the reference files and report templates,
// "export" for the files the reports write. Both are beside the program file
// when it runs from a build; an installed program reads data from
// <prefix>/share/kantira and exports into the user's documents folder
// (see InstallationLayout).
#pragma once

#include <QString>

#include <initializer_list>

namespace kantira {

// Only pdData and pdExport are used; the others name folders nothing reads.
enum class PathDir { pdData, pdImport, pdExport, pdDesktop, pdBackUp, pdInstall };

class WorkingFolders {
public:
    // The folder's name: the member without "pd", in lower case.
    static QString folderName(PathDir dir);

    // Sets AppDir (the folder of the program file, or `appDir` when given),
    // then for each member its path, creating the folder with any missing
    // parents. A folder that cannot be created is not reported: its path is
    // still set and later reads and writes fail where they happen.
    // `documentsDir` overrides the user's documents folder (tests).
    void InitPathDirs(std::initializer_list<PathDir> dirs, const QString& appDir = {},
                      const QString& documentsDir = {});

    // Each ends with a separator; empty until InitPathDirs has run.
    const QString& AppDir() const { return m_appDir; }
    const QString& DataDir() const { return m_dataDir; }
    const QString& ExportDir() const { return m_exportDir; }

private:
    QString m_appDir;
    QString m_dataDir;
    QString m_exportDir;
};

} // namespace kantira
