/*
 * Checks how ApplicationContext reads and writes config.xml in the current working folder. The
 * fixture moves into a fresh temporary folder and builds a context whose settings give a default
 * address and whose program folder is an "app" subfolder. It also has helpers to write and read
 * the file. loadFrom loads a known prior file first and then the file under test, so each case
 * shows whether LoadConfig keeps earlier values, falls back to defaults or takes the file's
 * values. The other tests fix the exact text SaveConfig writes and how the https and cacert
 * settings survive a save and a reload.
 */
#include "client/core/application_context.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kantira {
namespace {

// Runs each test in a fresh working folder, as a shortcut would start the program.
class ConfigXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        InstallationSettings s;
        s.setDefaultServerAddress(QStringLiteral("10.0.0.5"));
        // The "app" folder is never created; it is used only to show that nothing is written next
        // to the program.
        context = std::make_unique<ApplicationContext>(s, m_dir.filePath(QStringLiteral("app")));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    void writeConfig(const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(QStringLiteral("config.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readConfig()
    {
        QFile f(m_dir.filePath(QStringLiteral("config.xml")));
        // A missing file reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Loads from a state that differs from both defaults and the file.
    std::pair<QString, QString> loadFrom(const QByteArray& file)
    {
        // The values "prior" and 1 differ from both the defaults and every case, so it is visible
        // which of the three a load leaves.
        writeConfig(QByteArray("<config><connection><ip>prior</ip><port>1</port></connection></config>"));
        context->LoadConfig();
        writeConfig(file);
        context->LoadConfig();
        return {context->ServerAddress(), context->ServerPort()};
    }

    QTemporaryDir m_dir;
    QString m_previous;
    std::unique_ptr<ApplicationContext> context;
};

TEST_F(ConfigXml, ReadingRules)
{
    struct Case {
        const char* name;
        QByteArray file;
        const char* address;
        const char* port;
    } cases[] = {
        {"both values, as they stand",
         "<?xml version=\"1.0\"?><config><connection><ip> host.local </ip><port>8070</port>"
         "</connection></config>",
         " host.local ", "8070"},
        {"layout and extra content ignored",
         "<config a=\"1\">\n  <other/>\n  <connection x=\"y\">\n    <port>9000</port>\n    "
         "<ip>192.168.1.2</ip>\n    <note>n</note>\n  </connection>\n</config>\n",
         "192.168.1.2", "9000"},
        {"no connection: values stay", "<config><ip>1.2.3.4</ip></config>", "prior", "1"},
        {"no port: defaults, ip dropped too",
         "<config><connection><ip>1.2.3.4</ip></connection></config>", "10.0.0.5", "8068"},
        {"not well-formed", "<config><connection><ip>1.2.3.4</ip><port>1</port></connection>",
         "10.0.0.5", "8068"},
        {"empty file", "", "10.0.0.5", "8068"},
        {"empty elements", "<config><connection><ip/><port></port></connection></config>", "", ""},
        {"Cyrillic host", "<config><connection><ip>сервер</ip><port>8068</port></connection></config>",
         "сервер", "8068"},
    };
    // In short: values are kept as written, spaces included. Elements are found by name in any
    // order. No connection element keeps the earlier values. A missing port, a broken file or an
    // empty file gives the default address and port 8068. Empty elements give empty strings.
    for (const Case& c : cases) {
        const auto [address, port] = loadFrom(c.file);
        EXPECT_EQ(address, QString::fromUtf8(c.address)) << c.name;
        EXPECT_EQ(port, QString::fromUtf8(c.port)) << c.name;
    }

    // With no file at all, LoadConfig again gives the defaults.
    QFile::remove(m_dir.filePath(QStringLiteral("config.xml")));
    context->LoadConfig();
    EXPECT_EQ(context->ServerAddress(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(context->ServerPort(), QStringLiteral("8068"));
}

TEST_F(ConfigXml, WritesOnlyAddressAndPortInTheWorkingFolder)
{
    writeConfig("<config><extra>1</extra><connection note=\"x\"><ip>сервер</ip><port>8070</port>"
                "<more/></connection></config>");
    context->LoadConfig();
    // SaveConfig rewrites the whole file with only ip and port, indented by four spaces and
    // declared UTF-8. The extra elements and attributes are dropped.
    ASSERT_TRUE(context->SaveConfig());
    EXPECT_EQ(readConfig(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<config>\n"
                                       "    <connection>\n"
                                       "        <ip>сервер</ip>\n"
                                       "        <port>8070</port>\n"
                                       "    </connection>\n"
                                       "</config>\n"));
    // Nothing is written next to the program.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("app/config.xml"))));

    // A root without connection leaves empty values, written back as empty elements.
    auto fresh = std::make_unique<ApplicationContext>(InstallationSettings{});
    writeConfig("<config/>");
    fresh->LoadConfig();
    ASSERT_TRUE(fresh->SaveConfig());
    // readConfig reads the file again at each call.
    EXPECT_TRUE(readConfig().contains("<ip></ip>")) << readConfig().constData();
    EXPECT_TRUE(readConfig().contains("<port></port>"));
}

TEST_F(ConfigXml, HttpsIsReadAndKept)
{
    const struct {
        QByteArray extra;
        bool https;
        const char* ca;
    } cases[] = {
        {"", false, ""},
        {"<https>1</https>", true, ""},
        {"<https> TRUE </https><cacert> /etc/kantira/ca.pem </cacert>", true, "/etc/kantira/ca.pem"},
        {"<https>0</https><cacert>ca.pem</cacert>", false, "ca.pem"},
    };
    // The https flag accepts "1" and a padded "TRUE", and the CA path is trimmed. cacert is read
    // even when https is 0, but it is saved only when https is on and the path is not empty.
    for (const auto& c : cases) {
        writeConfig("<config><connection><ip>h</ip><port>1</port>" + c.extra + "</connection></config>");
        context->LoadConfig();
        EXPECT_EQ(context->Transport().https, c.https) << c.extra.constData();
        EXPECT_EQ(context->Transport().caCertificate, QString::fromUtf8(c.ca)) << c.extra.constData();
        ASSERT_TRUE(context->SaveConfig());
        const QByteArray saved = readConfig();
        EXPECT_EQ(saved.contains("<https>1</https>"), c.https) << saved.constData();
        EXPECT_EQ(saved.contains("<cacert>"), c.https && *c.ca) << saved.constData();
        // Reloading the saved file must give the same https flag.
        context->LoadConfig(); // what was written reads back the same
        EXPECT_EQ(context->Transport().https, c.https);
    }
    // Without a usable file the connection is plain HTTP again.
    writeConfig("<config><connection><ip>h</ip></connection></config>");
    context->LoadConfig();
    EXPECT_FALSE(context->Transport().https);
}

} // namespace
} // namespace kantira
