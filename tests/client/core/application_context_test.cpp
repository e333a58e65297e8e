/*
 * Runs ApplicationContext against a RegisterTestServer: connecting in its three work modes,
 * placing the data and export folders, reading the required version, opening privileged clients
 * and checking logins. The Workstation fixture makes a temporary program folder and a separate
 * working folder. It switches into the working folder and writes config.xml there pointing at the
 * test server, so each context takes the server address from that file and its folders from the
 * program folder. Tests inspect the context's RegisterClient and check the server's state through
 * a separate admin client. LoginCheck seeds accounts with roles, organisations and an end date,
 * and ImportingWorkstation builds the server with the "Admin" service group.
 */
#include "client/core/application_context.h"
#include "client/core/import_error.h"
#include "client/model/diagnose.h"
#include "client/model/options.h"
#include "client/model/user.h"
#include "common/date_value.h"
#include "locale_guard.h"
#include "../model/register_test_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>

namespace kantira {
namespace {

using namespace std::chrono;
using Work = ApplicationContext::ConnectWork;

// The kind of refusal, or nullopt when admitted.
std::optional<LoginRefusal::Kind> refusalOf(const LoginResult& r)
{
    // A LoginResult tests true when admitted; only a refused result has an error() to read.
    if (r)
        return std::nullopt;
    return r.error().kind;
}

// A workstation: a program folder, a separate working folder holding
// config.xml, installation settings for the test server.
class Workstation : public ::testing::Test {
protected:
    // Subclasses pass another service group to the test server.
    explicit Workstation(const std::string& serviceGroup = "Supervisor") : server(serviceGroup) {}

    void SetUp() override
    {
        ASSERT_TRUE(programDir.isValid() && workDir.isValid());
        // The previous folder is restored in TearDown, so later tests start where they were.
        // config.xml is looked up relative to the working folder.
        previous = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        // The settings must be complete before context() builds a context from them. LoginCheck
        // tests change the service account first for that reason.
        settings.setServiceAccount({server.serviceName(), server.servicePasswordHash()});
        settings.setDefaultServerAddress(QStringLiteral("127.0.0.1"));
        // Tests call writeConfig again with other values before building a context, for example to
        // point at a port where the server is not.
        writeConfig(server.host(), server.port());
    }
    void TearDown() override { QDir::setCurrent(previous); }

    void writeConfig(const QString& ip, const QString& port)
    {
        QFile f(QStringLiteral("config.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<config><connection><ip>%1</ip><port>%2</port></connection></config>")
                    .arg(ip, port)
                    .toUtf8());
    }
    // Provizor is the default role; LoginCheck tests pass MO and None.
    std::unique_ptr<ApplicationContext> context(UserRole role = UserRole::Provizor)
    {
        return std::make_unique<ApplicationContext>(settings, programDir.path(), role);
    }

    test::RegisterTestServer server;
    InstallationSettings settings;
    QTemporaryDir programDir;
    QTemporaryDir workDir;
    QString previous;
    // The Russian locale stays active for the fixture's lifetime. The version option is stored
    // with a decimal comma, as in "2,41", and is expected to read back as 2.41.
    test::LocaleGuard locale{test::LocaleGuard::russian()};
};

TEST_F(Workstation, ConnectSetsUpFoldersAndClosesTheServiceSession)
{
    auto app = context();
    ASSERT_TRUE(app->Connect(Work::StartUp));
    RegisterClient* client = app->connection();
    ASSERT_NE(client, nullptr);
    // StartUp keeps the standard timeouts; WriteDefaultVersion and ImportReferenceFiles switch to
    // the extended ones.
    EXPECT_EQ(client->timeouts(), ClientTimeouts::standard());
    EXPECT_FALSE(client->hasSession());
    EXPECT_EQ(client->lastStatus(), 200); // the server closed the service session

    // Folders next to the program, not in the working folder.
    EXPECT_EQ(app->DataDir(), programDir.path() + QStringLiteral("/data/"));
    EXPECT_EQ(app->ExportDir(), programDir.path() + QStringLiteral("/export/"));
    EXPECT_TRUE(QDir(app->DataDir()).exists());
    EXPECT_TRUE(QDir(app->ExportDir()).exists());
    EXPECT_FALSE(QDir(workDir.filePath(QStringLiteral("data"))).exists());

    // Without a session the server refuses the version read: the default.
    EXPECT_FLOAT_EQ(app->serverOptions().ReadRequiredVersion(), 2.2f);
    // The start-up reads it under a short service session instead: a
    // missing option is created with its default, a stored one is seen.
    EXPECT_FLOAT_EQ(app->ReadRequiredVersion(), 2.2f);
    EXPECT_FALSE(client->hasSession());
    auto admin = server.adminClient();
    Options version;
    // The row exists only because ReadRequiredVersion created it. Changing it to "2,41" shows that
    // the next call reads the stored value and does not keep a cached one.
    ASSERT_TRUE(admin->Retrieve(QStringLiteral("Name = ?"), {QStringLiteral("version")}, version));
    version.setValue(QStringLiteral("2,41"));
    ASSERT_TRUE(admin->Update(version));
    EXPECT_FLOAT_EQ(app->ReadRequiredVersion(), 2.41f);
    EXPECT_FALSE(client->hasSession());

    // Releasing drops both the client and the table model.
    app->ReleaseConnection();
    EXPECT_EQ(app->connection(), nullptr);
    EXPECT_EQ(app->tableModel(), nullptr);
}

TEST_F(Workstation, RequiredVersionBeforeConnectFailsCleanly)
{
    auto app = context();
    // Before Connect there is no client, and the call throws instead of returning a default.
    EXPECT_THROW(app->ReadRequiredVersion(), std::logic_error);
    ASSERT_TRUE(app->Connect(Work::StartUp));
    EXPECT_FLOAT_EQ(app->ReadRequiredVersion(), 2.2f);
}

TEST_F(Workstation, ModeThreeWritesTheDefaultVersionWithLongTimeOuts)
{
    auto app = context();
    // This mode stores the version as "2,2" with organisation 0 and keeps the extended timeouts on
    // the client.
    ASSERT_TRUE(app->Connect(Work::WriteDefaultVersion));
    EXPECT_EQ(app->connection()->timeouts(), ClientTimeouts::extended());
    auto admin = server.adminClient();
    Options version;
    ASSERT_TRUE(admin->Retrieve(QStringLiteral("Name = ?"), {QStringLiteral("version")}, version));
    EXPECT_EQ(version.value(), QStringLiteral("2,2"));
    EXPECT_EQ(version.mo(), 0);
}

TEST_F(Workstation, UnreachableServerFailsAtOnceAndKeepsTheClient)
{
    // Port 1 on the loopback address has no test server, so the connection is refused quickly
    // instead of waiting out a timeout. The client is kept, but the data folder is neither set nor
    // created.
    writeConfig(QStringLiteral("127.0.0.1"), QStringLiteral("1"));
    auto app = context();
    const auto start = steady_clock::now();
    EXPECT_FALSE(app->Connect(Work::StartUp));
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    EXPECT_NE(app->connection(), nullptr);
    EXPECT_TRUE(app->DataDir().isEmpty());
    EXPECT_FALSE(QDir(programDir.filePath(QStringLiteral("data"))).exists());

    // A root without connection: empty address and port, nothing reached.
    QFile::remove(QStringLiteral("config.xml"));
    {
        QFile f(QStringLiteral("config.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<config/>");
    }
    // Empty settings give no default address, and the root has no connection element, so the
    // address stays empty.
    auto empty = std::make_unique<ApplicationContext>(InstallationSettings{}, programDir.path());
    EXPECT_FALSE(empty->Connect(Work::StartUp));
    EXPECT_EQ(empty->ServerAddress(), QString());
}

TEST_F(Workstation, RefusedOrMissingServiceAccountStillConnects)
{
    // The loop tries a 64-character hash the server refuses and an empty one for a missing
    // account.
    for (const QString& hash : {QString(64, QLatin1Char('0')), QString()}) {
        InstallationSettings wrong = settings;
        wrong.setServiceAccount({server.serviceName(), hash});
        ApplicationContext app(wrong, programDir.path());
        // Connect still succeeds and creates the folders. ServiceLogin reports the failed login,
        // and the version row is never written.
        EXPECT_TRUE(app.Connect(Work::WriteDefaultVersion));
        EXPECT_FALSE(app.ServiceLogin());
        EXPECT_TRUE(QDir(app.DataDir()).exists());
        // Mode 3's write needed the session, so nothing was written.
        auto admin = server.adminClient();
        Options version;
        EXPECT_FALSE(admin->Retrieve(QStringLiteral("Name = ?"), {QStringLiteral("version")}, version));
    }
}

TEST_F(Workstation, PrivilegedClientHoldsItsOwnSessionForItsLifetime)
{
    // The last argument is the account's organisation, as the MOUSER case in LoginCheck shows with
    // 5.
    server.server().addUser("PROV1", "pw1", "User", 4, 0);
    InstallationSettings withAdmin = settings;
    // The administrator hash is computed from the test server's own admin password.
    withAdmin.setAdministratorAccount(
        {QStringLiteral("Admin"),
         QString::fromStdString(protocol::passwordHashHexa(server.server().adminPassword()))});
    ApplicationContext app(withAdmin, programDir.path());
    ASSERT_TRUE(app.Connect(Work::StartUp));
    ASSERT_TRUE(app.CheckLogin(QStringLiteral("PROV1"), QStringLiteral("pw1")));
    // The user's session id is kept to show that the privileged clients, each with its own
    // session, leave it untouched after they are destroyed.
    const quint32 userSession = app.connection()->sessionId();
    {
        auto admin = app.OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Administrator);
        ASSERT_TRUE(admin->hasSession());
        // The statement rewrites each value with itself, which needs a session but changes no
        // data.
        EXPECT_TRUE(admin->Execute(QStringLiteral("UPDATE Options SET Value = Value")));
        auto service = app.OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Service);
        EXPECT_TRUE(service->hasSession());
    }
    EXPECT_EQ(app.connection()->sessionId(), userSession);
    EXPECT_TRUE(app.connection()->ExecuteList(QStringLiteral("SELECT ID FROM Recs")));

    // No administrator password in the settings: a client without a session.
    auto none = context()->OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Administrator);
    EXPECT_EQ(none, nullptr); // no connection yet either
    ApplicationContext plain(settings, programDir.path());
    ASSERT_TRUE(plain.Connect(Work::StartUp));
    // The plain settings have no administrator account, so a client comes back without a session.
    auto unset = plain.OpenPrivilegedClient(ApplicationContext::PrivilegedAccount::Administrator);
    ASSERT_NE(unset, nullptr);
    EXPECT_FALSE(unset->hasSession());
}

class LoginCheck : public Workstation {
protected:
    void SetUp() override
    {
        Workstation::SetUp();
        server.server().addUser("PROV1", "right", "User", 4, 0);
        server.server().addUser("CLOSED", "right", "User", 4, 0);
        server.server().addUser("MOUSER", "right", "User", 1, 5);
        server.server().addUser("NOMO", "right", "User", 1, 0);
        // Close one account.
        auto admin = server.adminClient();
        User closed;
        ASSERT_TRUE(admin->Retrieve(QStringLiteral("LogonName = ?"), {QStringLiteral("CLOSED")}, closed));
        closed.setDateE(DateValue::fromDate(QDate(2020, 1, 1)));
        // Only DateE is written, so the rest of the account stays as seeded.
        ASSERT_TRUE(admin->Update(closed, {QStringLiteral("DateE")}));
    }
};

TEST_F(LoginCheck, OnlyOpenAccountsOfThisClientsRoleWithTheRightPassword)
{
    auto app = context();
    ASSERT_TRUE(app->Connect(Work::StartUp));
    // The successful case comes last, so every refusal runs on a fresh state. userOrganisation
    // stays 0 for the Provizor role even after the admission.
    struct Case {
        const char* login;
        const char* password;
        bool admitted;
    } cases[] = {
        {"CLOSED", "right", false},  // end date set
        {"MOUSER", "right", false},  // another role
        {"NOBODY", "right", false},  // unknown
        {"PROV1", "wrong", false},   // found, password refused
        {"PROV1", "right", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app->CheckLogin(QString::fromUtf8(c.login), QString::fromUtf8(c.password)), c.admitted)
            << c.login << "/" << c.password;
        EXPECT_EQ(app->userOrganisation(), 0);
    }
    // The user's own session now carries the calls.
    EXPECT_TRUE(app->connection()->hasSession());
    EXPECT_TRUE(app->connection()->ExecuteList(QStringLiteral("SELECT ID FROM Recs")));
}

TEST_F(LoginCheck, ThreeRefusalsThenSuccess)
{
    auto app = context();
    ASSERT_TRUE(app->Connect(Work::StartUp));
    // Three wrong passwords in a row do not block the account; the fourth attempt with the right
    // password is admitted.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(app->CheckLogin(QStringLiteral("PROV1"), QStringLiteral("WRONG%1").arg(i)));
    EXPECT_TRUE(app->CheckLogin(QStringLiteral("PROV1"), QStringLiteral("right")));
}

TEST_F(LoginCheck, RefusedServiceAccountFindsNobody)
{
    // The service account is changed before context() builds the context, so the lookup runs under
    // a refused service login and leaves no session.
    settings.setServiceAccount({server.serviceName(), QString(64, QLatin1Char('a'))});
    auto app = context();
    ASSERT_TRUE(app->Connect(Work::StartUp));
    EXPECT_FALSE(app->CheckLogin(QStringLiteral("PROV1"), QStringLiteral("right")));
    EXPECT_FALSE(app->connection()->hasSession());
}

// A server gone between the start-up and the login is neither a wrong
// password nor an unusable installation.
TEST_F(LoginCheck, AServerThatStoppedAnsweringIsToldApart)
{
    auto app = context();
    ASSERT_TRUE(app->Connect(Work::StartUp));
    // Stopping the server after Connect makes the login request get no answer: status 0, reported
    // as NotReached.
    server.server().stop();
    const LoginResult login = app->VerifyLogin(QStringLiteral("PROV1"), QStringLiteral("right"));
    ASSERT_FALSE(login);
    EXPECT_EQ(login.error().kind, LoginRefusal::Kind::NotReached);
    EXPECT_EQ(login.error().cause.status, 0);
}

// The login dialog must tell a wrong password from an installation that
// cannot check logins at all: another register's or no service account.
TEST_F(LoginCheck, InstallationWithoutAUsableServiceAccountCannotCheckLogins)
{
    {
        auto app = context();
        ASSERT_TRUE(app->Connect(Work::StartUp));
        // A wrong password and an unknown login both come back as Refused; the result does not
        // tell them apart.
        EXPECT_EQ(refusalOf(app->VerifyLogin(QStringLiteral("PROV1"), QStringLiteral("wrong"))),
                  LoginRefusal::Kind::Refused);
        EXPECT_EQ(refusalOf(app->VerifyLogin(QStringLiteral("NOBODY"), QStringLiteral("right"))),
                  LoginRefusal::Kind::Refused);
        EXPECT_EQ(refusalOf(app->VerifyLogin(QStringLiteral("PROV1"), QStringLiteral("right"))), std::nullopt);
    }
    const AccountCredentials unusable[] = {
        {server.serviceName(), QString(64, QLatin1Char('a'))}, // another register's password
        {},                                                    // none at all
    };
    // With either unusable account even the right password gives NotConfigured, and no session is
    // left open.
    for (const AccountCredentials& account : unusable) {
        settings.setServiceAccount(account);
        auto app = context();
        ASSERT_TRUE(app->Connect(Work::StartUp));
        EXPECT_EQ(refusalOf(app->VerifyLogin(QStringLiteral("PROV1"), QStringLiteral("right"))),
                  LoginRefusal::Kind::NotConfigured)
            << account.userName.toStdString();
        EXPECT_FALSE(app->connection()->hasSession());
    }
}

TEST_F(LoginCheck, OrganisationRoleTakesTheAccountsOrganisation)
{
    auto app = context(UserRole::MO);
    ASSERT_TRUE(app->Connect(Work::StartUp));
    // Under the MO role, NOMO has organisation 0 and is refused, and PROV1 has the other role and
    // is refused. Only MOUSER is admitted, with its organisation 5.
    EXPECT_FALSE(app->CheckLogin(QStringLiteral("NOMO"), QStringLiteral("right")));
    EXPECT_FALSE(app->CheckLogin(QStringLiteral("PROV1"), QStringLiteral("right")));
    EXPECT_TRUE(app->CheckLogin(QStringLiteral("MOUSER"), QStringLiteral("right")));
    EXPECT_EQ(app->userOrganisation(), 5);
    // No CurrentYear option is seeded, and the passed default 0 is expected back.
    EXPECT_EQ(app->serverOptions().GetMOOption(QStringLiteral("CurrentYear"), 0), QVariant(0));

    auto none = context(UserRole::None);
    ASSERT_TRUE(none->Connect(Work::StartUp));
    EXPECT_FALSE(none->CheckLogin(QStringLiteral("PROV1"), QStringLiteral("right")));
}

class ImportingWorkstation : public Workstation {
protected:
    // The "Admin" service group is what this test server gets for the import test.
    ImportingWorkstation() : Workstation("Admin") {}
};

TEST_F(ImportingWorkstation, ModeOneImportsTheDataFolderThenClosesTheSession)
{
    const QDir fixtures(QStringLiteral(KANTIRA_TEST_DATA_DIR "/import"));
    // The fixtures are copied into the program folder's data folder before the context is built,
    // because Connect imports from there.
    QDir(programDir.path()).mkpath(QStringLiteral("data"));
    for (const QString& f : fixtures.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(fixtures.filePath(f), programDir.filePath(QStringLiteral("data/") + f)));
    auto app = context();
    ASSERT_TRUE(app->Connect(Work::ImportReferenceFiles));
    EXPECT_EQ(app->connection()->timeouts(), ClientTimeouts::extended());
    EXPECT_FALSE(app->connection()->hasSession());
    // valueOr({}) turns a failed list read into an empty list, so a failed read shows up as a
    // count of 0, not 2.
    EXPECT_EQ(server.adminClient()->RetrieveList<Diagnose>(QString()).valueOr({}).size(), 2u);
    // PROV1 with this password is not added by the test, so the admission depends on the imported
    // files.
    EXPECT_TRUE(app->CheckLogin(QStringLiteral("PROV1"), QStringLiteral("secret1")));

    // A broken file stops the import with its error; the session is still closed.
    QFile::remove(programDir.filePath(QStringLiteral("data/MKB10.csv")));
    auto again = context();
    try {
        static_cast<void>(again->Connect(Work::ImportReferenceFiles));
        ADD_FAILURE() << "no import error";
    } catch (const ImportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("MKB10.csv"))) << e.message().toStdString();
    }
    // The session is closed even though Connect left by an exception.
    EXPECT_FALSE(again->connection()->hasSession());
}

} // namespace
} // namespace kantira
