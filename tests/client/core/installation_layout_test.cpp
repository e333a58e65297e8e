/*
 * Checks how InstallationLayout tells a build folder from an installed prefix, using only the
 * program's folder, and where each kind puts settings, data and exports. It also checks that
 * WorkingFolders creates its folders at the places the layout names. The file further tests three
 * things: how InstallationSettings::pathFromArguments picks the settings file from --settings,
 * that the packaged kantira.ini loads with no password set, and that the system's Qt translation
 * for standard buttons installs.
 */
#include "client/core/installation_layout.h"
#include "client/core/installation_settings.h"
#include "client/core/qt_translation.h"
#include "client/core/working_folders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kantira {
namespace {

// Without a share/kantira sibling the layout is not installed, so settings, data and export all
// sit in the program folder. The folder paths come back with a trailing slash; the settings file
// has none.
TEST(InstallationLayout, BuildFolderKeepsEverythingBesideTheProgram)
{
    QTemporaryDir root;
    // A build's programs are in build/bin too, but without share/kantira.
    const QString bin = root.filePath(QStringLiteral("build/bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // The documents folder passed here plays no part in what follows: a build folder exports
    // beside the program, not under the documents folder.
    const InstallationLayout l = InstallationLayout::forProgramFolder(bin, root.filePath(QStringLiteral("docs")));
    EXPECT_FALSE(l.isInstalled());
    EXPECT_EQ(l.programFolder(), bin + QLatin1Char('/'));
    EXPECT_EQ(l.settingsFile(), bin + QStringLiteral("/kantira.ini"));
    EXPECT_EQ(l.dataFolder(), bin + QStringLiteral("/data/"));
    EXPECT_EQ(l.exportFolder(), bin + QStringLiteral("/export/"));
}

// With both prefix/bin and prefix/share/kantira present, the parent of bin is taken as the prefix.
// Data then comes from share/kantira, settings from prefix/etc/kantira, and exports go under the
// documents folder.
TEST(InstallationLayout, InstalledProgramReadsSharedDataAndExportsToDocuments)
{
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("opt/k"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/kantira")));
    // A non-ASCII documents folder that does not exist yet; InitPathDirs below is expected to
    // create the export folder under it.
    const QString docs = root.filePath(QStringLiteral("home/Документы"));

    const InstallationLayout l =
        InstallationLayout::forProgramFolder(prefix + QStringLiteral("/bin/"), docs);
    ASSERT_TRUE(l.isInstalled());
    EXPECT_EQ(l.prefix(), prefix);
    EXPECT_EQ(l.dataFolder(), prefix + QStringLiteral("/share/kantira/"));
    EXPECT_EQ(l.exportFolder(), docs + QStringLiteral("/Kantira/export/"));
    EXPECT_EQ(l.settingsFile(), prefix + QStringLiteral("/etc/kantira/kantira.ini"));

    // The folders are made where the layout says, none beside the program.
    WorkingFolders folders;
    // InitPathDirs gets the program folder without a trailing slash and the same documents folder,
    // so its DataDir and ExportDir must equal the layout's strings exactly.
    folders.InitPathDirs({PathDir::pdData, PathDir::pdExport}, prefix + QStringLiteral("/bin"), docs);
    EXPECT_EQ(folders.DataDir(), l.dataFolder());
    EXPECT_EQ(folders.ExportDir(), l.exportFolder());
    EXPECT_TRUE(QFileInfo(l.exportFolder()).isDir());
    // In an installed tree nothing may be made beside the program: bin stays free of data and
    // export folders.
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/bin/data")));
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("/bin/export")));
}

// configurationFolder appends etc to a prefix, except that /usr (with or without a trailing slash)
// maps to /etc rather than /usr/etc.
TEST(InstallationLayout, SettingsFolderOfAPrefix)
{
    const struct {
        const char* prefix;
        const char* folder;
    } cases[] = {
        {"/usr", "/etc"},
        {"/usr/", "/etc"},
        {"/usr/local", "/usr/local/etc"},
        {"/opt/kantira", "/opt/kantira/etc"},
    };
    // Each failure is streamed with its prefix so the report names the input.
    for (const auto& c : cases)
        EXPECT_EQ(InstallationLayout::configurationFolder(QString::fromUtf8(c.prefix)), QString::fromUtf8(c.folder))
            << c.prefix;
}

// The value of --settings is taken either from the next argument or from after '=', else the
// fallback stays. The first argument is treated as the program name, so it is never read as an
// option.
TEST(InstallationSettings, SettingsFileFromTheCommandLine)
{
    const QString fallback = QStringLiteral("/etc/kantira/kantira.ini");
    const struct {
        QStringList arguments;
        QString expected;
    } cases[] = {
        {{QStringLiteral("kantira")}, fallback},
        {{QStringLiteral("kantira"), QStringLiteral("--settings"), QStringLiteral("/r/2/kantira.ini")},
         QStringLiteral("/r/2/kantira.ini")},
        {{QStringLiteral("kantira"), QStringLiteral("--settings=реестр.ini")}, QStringLiteral("реестр.ini")},
        // No value: nothing to read, so the default stays.
        {{QStringLiteral("kantira"), QStringLiteral("--settings")}, fallback},
        // The program's own name is never taken as an option.
        {{QStringLiteral("--settings=x.ini")}, fallback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstallationSettings::pathFromArguments(c.arguments, fallback), c.expected)
            << qPrintable(c.arguments.join(QLatin1Char(' ')));
}

// The account names come back, but neither account isSet because no password hash is read from the
// file. The responsible official stays empty.
TEST(InstallationSettings, ShippedSettingsFileReadsAsAnEmptyInstallation)
{
    // The package's /etc/kantira/kantira.ini: its comments must not turn
    // into values, and it holds no password.
    const InstallationSettings s =
        InstallationSettings::load(QStringLiteral(KANTIRA_SOURCE_DIR "/packaging/client/kantira.ini"));
    EXPECT_EQ(s.defaultServerAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.serviceAccount().userName, QStringLiteral("АДМИН"));
    EXPECT_EQ(s.administratorAccount().userName, QStringLiteral("Admin"));
    EXPECT_FALSE(s.serviceAccount().isSet());
    EXPECT_FALSE(s.administratorAccount().isSet());
    EXPECT_TRUE(s.responsibleOfficial().isEmpty());
}

// QCoreApplication::translate needs a live application object, and argc and argv must outlive it,
// so they are locals of the test. If the system's Qt translations are absent, installQtTranslation
// fails and the test stops with that hint.
TEST(QtTranslation, StandardButtonsInRussian)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTranslator translator;
    ASSERT_TRUE(installQtTranslation(translator)) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

} // namespace
} // namespace kantira
