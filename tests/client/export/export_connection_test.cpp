// kantira-export's way to the register: HTTPS to a real TLS server through
// --server, --cacert and --config, and every failure before the report
// named by its real cause rather than blamed on the password.
#include "common/protocol_crypto.h"
#include "export_process.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace kantira::test {
namespace {

// The service account named in the installation's kantira.ini, and its password, whose hash goes
// into that ini.
const std::string kServiceName = "АДМИН";
const std::string kServicePassword = "СЛУЖБА-7";
// The user logged in on each run. request passes the name lower-cased, so a successful run shows
// the login matched regardless of case. The password is read from a file, never given on the
// command line.
const QString kLogin = QStringLiteral("ПРОВИЗОР");
const QString kPassword = QStringLiteral("СЕКРЕТ-1");

// kantira.ini text holding only a service account: kServiceName and the given hex hash.
QString iniWithHash(const std::string& hash)
{
    return QStringLiteral("[ServiceAccount]\nUserName=%1\nPasswordHashHexa=%2\n")
        .arg(QString::fromStdString(kServiceName), QString::fromStdString(hash));
}

using Outcome = ExportOutcome;

// One TLS TestServer serves the whole suite and is started once. Each test gets its own temporary
// work folder, holding the user's password file and the program copies.
class ExportConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The server holds the service account and the user; TLS is enabled before start.
        s_server = new TestServer(false);
        s_server->addUser(kServiceName, kServicePassword, "Supervisor", 2, 0);
        s_server->addUser(kLogin.toStdString(), kPassword.toStdString(), "User", 4, 0);
        s_server->enableTls();
        s_server->start();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        // Every path below lives in work, so a failed temporary folder would make all later checks
        // meaningless.
        ASSERT_TRUE(work.isValid());
        QFile pw(work.filePath(QStringLiteral("password")));
        ASSERT_TRUE(pw.open(QIODevice::WriteOnly));
        pw.write(kPassword.toUtf8());
    }

    // A program folder of its own: kantira-export, the shipped templates and,
    // unless nullopt, `ini` as its kantira.ini.
    QString program(const std::optional<QString>& ini, const QString& name = QStringLiteral("program"))
    {
        // The copy's folder has no share/kantira, so the binary treats it as a build folder and
        // looks for kantira.ini and data beside itself.
        const QString dir = work.filePath(name);
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString binary = dir + QStringLiteral("/kantira-export");
        EXPECT_TRUE(QFile::copy(QStringLiteral(KANTIRA_EXPORT_BINARY), binary));
        // The copy is made executable for its owner before it is run.
        QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // data is a symbolic link to the source tree's data folder, giving the shipped templates
        // without copying them.
        EXPECT_TRUE(QFile::link(QStringLiteral(KANTIRA_SOURCE_DIR "/data"), dir + QStringLiteral("/data")));
        if (ini) {
            QFile f(dir + QStringLiteral("/kantira.ini"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(ini->toUtf8());
        }
        return binary;
    }
    // A program whose ini holds the hash of the service password the server really knows.
    QString goodProgram() { return program(iniWithHash(protocol::passwordHashHexa(kServicePassword))); }

    QString httpsServer() const { return QStringLiteral("https://127.0.0.1:%1").arg(s_server->port()); }
    static QString caFile() { return QString::fromStdString(s_server->tlsCertificate()); }
    // Appends the same user, password file, report, period and output folder to any connection
    // arguments, so cases differ only in how the server is reached.
    QStringList request(const QStringList& connection) const
    {
        return connection + QStringList{QStringLiteral("--user"), kLogin.toLower(), QStringLiteral("--password-file"),
                                        work.filePath(QStringLiteral("password")), QStringLiteral("--report"),
                                        QStringLiteral("beneficiaries"), QStringLiteral("--from"),
                                        QStringLiteral("2018-04-01"), QStringLiteral("--to"),
                                        QStringLiteral("2018-04-30"), QStringLiteral("--out"),
                                        work.filePath(QStringLiteral("lists"))};
    }
    // Runs the copy with the given arguments through RunExportProcess; the outcome carries the
    // exit code and both outputs.
    Outcome run(const QString& binary, const QStringList& arguments)
    {
        return RunExportProcess(binary, work.path(), arguments);
    }
    // Writes a config.xml holding the given connection element into its own folder, so that a
    // relative cacert in it resolves against that folder.
    QString writeConfig(const QString& folder, const QString& connection)
    {
        EXPECT_TRUE(QDir().mkpath(work.filePath(folder)));
        const QString path = work.filePath(folder + QStringLiteral("/config.xml"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>%1</config>\n")
                    .arg(connection)
                    .toUtf8());
        return path;
    }

    static TestServer* s_server;
    QTemporaryDir work;
};

TestServer* ExportConnection::s_server = nullptr;

// The empty register has no drug records: exit 3 shows the program got
// through TLS, the login and the list query.
TEST_F(ExportConnection, ReachesAnHttpsServer)
{
    const QString binary = goodProgram();
    // The CA file beside config.xml, named relative to it.
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("site"))));
    // The CA is copied beside config.xml so that the relative ca.pem named in it is found there.
    ASSERT_TRUE(QFile::copy(caFile(), work.filePath(QStringLiteral("site/ca.pem"))));
    const QString config = writeConfig(
        QStringLiteral("site"),
        QStringLiteral("<connection><ip>127.0.0.1</ip><port>%1</port><https>1</https><cacert>ca.pem</cacert></connection>")
            .arg(s_server->port()));
    // The server and CA given on the command line, and the same connection read from config.xml;
    // each way must reach the report.
    const QStringList ways[] = {
        {QStringLiteral("--server"), httpsServer(), QStringLiteral("--cacert"), caFile()},
        {QStringLiteral("--config"), config},
    };
    for (const QStringList& way : ways) {
        SCOPED_TRACE(way.join(u' ').toStdString());
        const Outcome r = run(binary, request(way));
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("Данные отсутствуют\n"));
        // A successful connection leaves stderr empty, with no warning about certificates or
        // settings.
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

// Every case must exit 1 with nothing on stdout and a single line on stderr naming the real cause.
// Only the wrong-password case may speak of a wrong password.
TEST_F(ExportConnection, FailuresNameTheirCause)
{
    const QString port = QString::number(s_server->port());
    const QStringList https{QStringLiteral("--server"), httpsServer(), QStringLiteral("--cacert"), caFile()};
    const QString good = goodProgram();
    // Another register's service hash; an installation without one.
    const QString foreign = program(iniWithHash(protocol::passwordHashHexa("ДРУГОЙ-1")), QStringLiteral("foreign"));
    const QString noHash = program(QStringLiteral("[Server]\nDefaultAddress=127.0.0.1\n"), QStringLiteral("nohash"));
    const QString noIni = program(std::nullopt, QStringLiteral("noini"));
    // A kantira.ini that cannot be read (a folder in its place: root reads any file).
    const QString unreadable = program(std::nullopt, QStringLiteral("unreadable"));
    // A folder made at kantira.ini's path, so the name exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(work.filePath(QStringLiteral("unreadable/kantira.ini"))));
    const QString wrongPassword = work.filePath(QStringLiteral("wrong"));
    {
        QFile f(wrongPassword);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("НЕ-ТОТ");
    }
    QStringList wrong = request(https);
    // Swaps the good password file for the wrong one, keeping every other argument in place.
    wrong[wrong.indexOf(work.filePath(QStringLiteral("password")))] = wrongPassword;
    // This config.xml names a CA file that does not exist. The error must give the full path
    // resolved against config.xml's own folder, not the bare name.
    const QString noCert = writeConfig(QStringLiteral("nocert"),
                                       QStringLiteral("<connection><ip>127.0.0.1</ip><port>%1</port><https>1</https>"
                                                      "<cacert>missing.pem</cacert></connection>").arg(port));
    // Unclosed XML, and a connection element with an address but no port.
    const QString broken = writeConfig(QStringLiteral("broken"), QStringLiteral("<connection><ip>127.0.0.1"));
    const QString incomplete = writeConfig(QStringLiteral("incomplete"), QStringLiteral("<connection><ip>127.0.0.1</ip></connection>"));

    const struct {
        const char* what;
        QString binary;
        QStringList arguments;
        QString mentions;
    } cases[] = {
        {"unreadable settings", unreadable, request(https), QStringLiteral("cannot read the installation settings")},
        {"no settings", noIni, request(https), QStringLiteral("no installation settings")},
        {"no service account", noHash, request(https), QStringLiteral("hold no service account")},
        {"another register's service account", foreign, request(https), QStringLiteral("refused the service account АДМИН")},
        {"wrong password", good, wrong, QStringLiteral("login refused for ПРОВИЗОР")},
        {"untrusted certificate", good, request({QStringLiteral("--server"), httpsServer()}),
         QStringLiteral("certificate of the register server at https://127.0.0.1:") + port + QStringLiteral(" is not trusted")},
        {"certificate of another host", good, request({QStringLiteral("--server"), QStringLiteral("https://localhost:") + port,
                                                       QStringLiteral("--cacert"), caFile()}),
         QStringLiteral("not made for localhost")},
        {"plain HTTP to a TLS server", good, request({QStringLiteral("--server"), QStringLiteral("127.0.0.1:") + port}),
         QStringLiteral("does not answer")},
        {"missing CA file", good, request({QStringLiteral("--server"), httpsServer(), QStringLiteral("--cacert"),
                                           work.filePath(QStringLiteral("none.pem"))}),
         QStringLiteral("cannot read the CA certificate")},
        {"config.xml naming a missing CA file", good, request({QStringLiteral("--config"), noCert}),
         work.filePath(QStringLiteral("nocert/missing.pem"))},
        {"config.xml missing", good, request({QStringLiteral("--config"), work.filePath(QStringLiteral("none.xml"))}),
         QStringLiteral("no connection settings")},
        {"config.xml malformed", good, request({QStringLiteral("--config"), broken}), QStringLiteral("not well-formed")},
        {"config.xml without a port", good, request({QStringLiteral("--config"), incomplete}), QStringLiteral("<port>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run(c.binary, c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // Exactly one newline: the cause on a single line, with no follow-up messages.
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.mentions)) << r.err.toStdString();
        // Only a refused login may speak of the password.
        if (QLatin1String(c.what) != QLatin1String("wrong password")) {
            // Both words together mark a wrong-password message; any other cause must not be
            // reported that way, even if one of the words appears alone.
            EXPECT_FALSE(r.err.contains(QStringLiteral("password"), Qt::CaseInsensitive) &&
                         r.err.contains(QStringLiteral("wrong"), Qt::CaseInsensitive))
                << r.err.toStdString();
        }
    }
}

}  // namespace
}  // namespace kantira::test
