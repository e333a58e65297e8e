/*
 * Writes a kantira.ini into a temporary folder and checks what InstallationSettings::load keeps
 * from it. It checks that the service hash is lower-cased, that a password that is not a hash is
 * dropped, and that values are trimmed. It also checks that load leaves the file byte-for-byte
 * unchanged and what a missing file yields.
 */
#include "client/core/installation_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kantira {
namespace {

TEST(InstallationSettings, ReadsTheIniBesideTheProgramAndKeepsOnlyWellFormedHashes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(InstallationSettings::FileName);
    // Sixty-four upper-case hex digits; load is expected to return them lower-cased.
    const QByteArray hash(64, 'A');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The administrator section has no UserName, so the default name must apply, and its
        // PasswordHashHexa is not hex. Phone has surrounding spaces that load must trim.
        f.write("[Server]\nDefaultAddress=10.0.0.5\n"
                "[ServiceAccount]\nUserName=СЛУЖБА\nPasswordHashHexa=" + hash + "\n"
                "[AdministratorAccount]\nPasswordHashHexa=plain-password\n"
                "[Reports]\nResponsibleOfficial=Иванова, И. И.\n"
                "[About]\nMaker=ООО «Аптека», филиал\nPhone= +7 (4812) 00-11-22 \n");
    }
    // The raw bytes before loading, kept to prove that load never writes the file back.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const InstallationSettings s = InstallationSettings::load(path);
    EXPECT_EQ(s.defaultServerAddress(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(s.serviceAccount().userName, QStringLiteral("СЛУЖБА"));
    EXPECT_EQ(s.serviceAccount().passwordHashHexa, QString(64, QLatin1Char('a')));
    EXPECT_TRUE(s.serviceAccount().isSet());
    // Not a hash: the account is left without a password rather than sent plain.
    EXPECT_EQ(s.administratorAccount().userName, QStringLiteral("Admin"));
    EXPECT_FALSE(s.administratorAccount().isSet());
    EXPECT_EQ(s.responsibleOfficial(), QStringLiteral("Иванова, И. И."));
    // A comma in a value does not split it; a detail not given stays empty.
    EXPECT_EQ(s.site().maker, QStringLiteral("ООО «Аптека», филиал"));
    EXPECT_EQ(s.site().phone, QStringLiteral("+7 (4812) 00-11-22"));
    EXPECT_TRUE(s.site().address.isEmpty());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before); // never written

    // A missing file loads without error, keeping the default service user name with no password
    // and an empty server address.
    const InstallationSettings none = InstallationSettings::load(dir.filePath(QStringLiteral("absent.ini")));
    EXPECT_EQ(none.serviceAccount().userName, QStringLiteral("АДМИН"));
    EXPECT_FALSE(none.serviceAccount().isSet());
    EXPECT_TRUE(none.defaultServerAddress().isEmpty());
}

} // namespace
} // namespace kantira
