// The start-up states with the steps recorded, the single-instance guard, and
// the program itself run as a process where the operating system matters.
#include "client/model/options.h"
#include "client/model/register_client.h"
#include "client/model/register_model.h"
#include "client/ui/shell/single_instance_guard.h"
#include "client/ui/shell/startup_sequence.h"
#include "common/protocol_crypto.h"
#include "support/test_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kantira::ui {
namespace {

struct Recorder {
    bool guardFree = true;
    bool serverAnswers = true;
    float required = 2.2f;
    bool versionThrows = false;
    ModalAnswer loginResult = ModalAnswer::Confirmed;
    bool setUpThrows = false;
    QStringList calls;

    StartupSteps steps()
    {
        StartupSteps s;
        // Returning false models another copy holding the guard; the sequence then shows only the
        // notice and stops.
        s.acquireGuard = [this] { calls << "guard"; return guardFree; };
        s.showAlreadyRunning = [this](const QString& t) { calls << "info:" + t; };
        s.connectToServer = [this]() -> RegisterResult<void> {
            calls << "connect";
            if (!serverAnswers)
                return failureOf(RegisterError::Reason::Unreachable);
            return {};
        };
        s.requiredVersion = [this] {
            calls << "version";
            if (versionThrows)
                throw std::runtime_error("'2..4' is not a valid floating point value");
            return required;
        };
        // Fixed at 2.4, so a required 2.41 counts as outdated, while the default 2.2 or an equal
        // 2.4 lets the sequence go on to the login.
        s.runningVersion = 2.4f;
        s.showError = [this](const QString& title, const QString& text) { calls << "error:" + title + ":" + text; };
        s.showLogin = [this] { calls << "login"; return loginResult; };
        s.createMainWindow = [this] {
            calls << "window";
            if (setUpThrows)
                throw std::runtime_error("no list");
        };
        s.exec = [this] { calls << "loop"; return 0; };
        s.showFatal = [this](const QString& text) { calls << "fatal:" + text; };
        s.finalise = [this] { calls << "finalise"; };
        return s;
    }
};

TEST(StartupSequence, StatesAndExitCodes)
{
    // The message, then the cause on a line of its own.
    const QString noServer = QStringLiteral(
        "error:Ошибка!:Удаленный сервер не отвечает. \n\rПроверьте поключение к ведомственной сети.\n"
        "Соединение с сервером не установлено.");
    const QString outdated = QStringLiteral(
        "error:Внимание:Вы используйте устаревшую версию программы, скачайте с сайта ВЕЛМАР обновление "
        "до версии: 2.41");
    // One row per start-up path: setUp flips Recorder flags, `calls` is the exact step log
    // expected and `code` the value RunStartupSequence must return.
    struct Case {
        const char* name;
        std::function<void(Recorder&)> setUp;
        QStringList calls;
        int code;
    };
    // Read across the rows: a busy guard stops after the notice with no finalise. An unreachable
    // server, or a required 2.41 above the running 2.4, shows an error, then finalises with 0.
    // Only thrown exceptions give 1, with their what() text after "fatal:" and finalise still run.
    const Case cases[] = {
        {"second copy", [](Recorder& r) { r.guardFree = false; },
         {"guard", "info:Внимание! Программа уже запущена."}, 0},
        {"no server", [](Recorder& r) { r.serverAnswers = false; }, {"guard", "connect", noServer, "finalise"}, 0},
        {"outdated", [](Recorder& r) { r.required = 2.41f; },
         {"guard", "connect", "version", outdated, "finalise"}, 0},
        {"equal version logs in", [](Recorder& r) { r.required = 2.4f; },
         {"guard", "connect", "version", "login", "window", "loop", "finalise"}, 0},
        {"login closed", [](Recorder& r) { r.loginResult = ModalAnswer::Closed; },
         {"guard", "connect", "version", "login", "finalise"}, 0},
        {"version not a number", [](Recorder& r) { r.versionThrows = true; },
         {"guard", "connect", "version", "fatal:'2..4' is not a valid floating point value", "finalise"}, 1},
        {"set-up fails", [](Recorder& r) { r.setUpThrows = true; },
         {"guard", "connect", "version", "login", "window", "fatal:no list", "finalise"}, 1},
    };
    // A fresh Recorder per case, so no flag or log carries from one case into the next; on a
    // mismatch the actual log is printed joined by " | ".
    for (const Case& c : cases) {
        Recorder r;
        c.setUp(r);
        EXPECT_EQ(RunStartupSequence(r.steps()), c.code) << c.name;
        EXPECT_EQ(r.calls, c.calls) << c.name << ": " << r.calls.join(" | ").toStdString();
    }
}

TEST(SingleInstanceGuard, OneHolderAtATime)
{
    QTemporaryDir dir;
    // Held through a unique_ptr so reset() can destroy it mid-test; both guards use the same name
    // and folder, so they contend for one lock.
    auto first = std::make_unique<SingleInstanceGuard>(QStringLiteral("Кантира"), dir.path());
    SingleInstanceGuard second(QStringLiteral("Кантира"), dir.path());
    EXPECT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire()); // holding it already
    EXPECT_FALSE(second.acquire());
    // Destroying the holder frees the guard, which the second one can then take.
    first.reset();
    EXPECT_TRUE(second.acquire());
}

// The real program in a folder of its own: its config.xml, its runtime
// folder for the guard, and dialogs that report themselves on stderr.
class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        runtime = work.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        // Owner-only permissions, as Qt expects of an XDG_RUNTIME_DIR; the guard's file appears
        // here, and the first process test counts it.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString configPath() const { return work.filePath(QStringLiteral("config.xml")); }

    void writeConfig(quint16 port)
    {
        QFile f(configPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><connection><ip>127.0.0.1</ip>"
                               "<port>%1</port></connection><extra>kept until the next write</extra></config>\n")
                    .arg(port)
                    .toUtf8());
    }

    // An empty byte array when the file cannot be opened, so comparisons still work.
    QByteArray readConfig() const
    {
        QFile f(configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Defaults to the built program; the server test passes a copy so a kantira.ini can sit beside
    // it. The working directory is the test folder, so the program reads this config.xml.
    std::unique_ptr<QProcess> start(const QString& program = QStringLiteral(KANTIRA_PROGRAM))
    {
        auto p = std::make_unique<QProcess>();
        p->setProgram(program);
        p->setWorkingDirectory(work.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Offscreen needs no display. XDG_RUNTIME_DIR points the guard at the private runtime
        // folder, so runs only meet copies started by the same test. The last variable goes with
        // dialogs reporting on stderr.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("KANTIRA_TEST_CLOSE_DIALOGS"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        p->start();
        return p;
    }

    QTemporaryDir work;
    QString runtime;
};

// A port where nothing listens.
quint16 closedPort()
{
    // Listens on any free local port and closes it when `probe` goes out of scope, so the returned
    // port has no listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

TEST_F(ProgramProcess, SecondCopyServerDownAndConfigWrittenAtExit)
{
    // The first copy hangs on a server that accepts and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    writeConfig(silent.serverPort());
    auto first = start();
    ASSERT_TRUE(first->waitForStarted());
    // Exactly one file in the runtime folder means the first copy holds the guard; it gets 10 s to
    // get there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(runtime).entryList(QDir::Files).size() == 1; }, 10000));

    // Read before the second copy starts, so any write by it would show in the comparison below.
    const QByteArray before = readConfig();
    auto second = start();
    // The second copy must quit on its own within 20 s, after the single-instance notice.
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second->readAllStandardError())
                    .contains(QStringLiteral("Внимание! Программа уже запущена.")));
    EXPECT_EQ(readConfig(), before); // no finalisation on this path

    // When the first copy dies the guard is free again.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    // A fresh closed port, so the third copy fails to connect, and config.xml shows whether it
    // wrote back the port it read.
    const quint16 port = closedPort();
    writeConfig(port);
    auto third = start();
    // With the guard free after kill, the third copy goes on to connect, fails, reports the
    // two-line error and finalises.
    ASSERT_TRUE(third->waitForFinished(60000));
    EXPECT_EQ(third->exitCode(), 0);
    const QString err = QString::fromUtf8(third->readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Ошибка!: Удаленный сервер не отвечает."))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("сети.\nСоединение с сервером не установлено."))) << err.toStdString();
    // No login dialog title: the failed connection ends the sequence before the login.
    EXPECT_FALSE(err.contains(QStringLiteral("Авторизация")));
    const QString config = QString::fromUtf8(readConfig());
    EXPECT_TRUE(config.contains(QStringLiteral("<ip>127.0.0.1</ip>"))) << config.toStdString();
    EXPECT_TRUE(config.contains(QStringLiteral("<port>%1</port>").arg(port)));
    EXPECT_FALSE(config.contains(QStringLiteral("extra"))); // rewritten at exit
}

// The program against a real server: its installation settings name the
// service account, with which the required version is read.
TEST_F(ProgramProcess, VersionGateAndClosedLoginAgainstARealServer)
{
    // A service account with a random password is created on the server; its hash goes into
    // kantira.ini below.
    test::TestServer server(false);
    const std::string servicePassword = "svc-" + protocol::randomHex(8);
    server.addUser("АДМИН", servicePassword, "Supervisor", 2, 0);
    server.start();
    writeConfig(server.port());

    // A copy of the program with its own kantira.ini beside it.
    const QString bin = work.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString program = bin + QStringLiteral("/kantira");
    // The copy lives in bin with kantira.ini beside it, while config.xml stays in the working
    // folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KANTIRA_PROGRAM), program));
    QFile ini(bin + QStringLiteral("/kantira.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[ServiceAccount]\nUserName=АДМИН\nPasswordHashHexa=" +
              QByteArray::fromStdString(protocol::passwordHashHexa(servicePassword)) + "\n");
    ini.close();

    // A separate client, logged in as the server's admin, stores the required version as an
    // Options record named version.
    RegisterModel model;
    RegisterClient admin(QString::fromStdString(server.host()), QString::number(server.port()), model);
    ASSERT_TRUE(admin.ServerTimestampSynchronize());
    ASSERT_TRUE(admin.SetUser(QStringLiteral("Admin"), QString::fromStdString(server.adminPassword())));
    Options version;
    version.setName(QStringLiteral("version"));
    // A comma as decimal separator; the expected message shows the program reads it as 2.41 and
    // finds itself outdated.
    version.setValue(QStringLiteral("2,41"));
    // valueOr(0) makes a failed Add read as 0, which fails the check.
    ASSERT_NE(admin.Add(version).valueOr(0), 0);

    auto outdated = start(program);
    ASSERT_TRUE(outdated->waitForFinished(30000));
    EXPECT_EQ(outdated->exitCode(), 0);
    QString err = QString::fromUtf8(outdated->readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Внимание: Вы используйте устаревшую версию программы, скачайте с сайта "
                                            "ВЕЛМАР обновление до версии: 2.41")))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Авторизация")));

    // An accepted version leads to the login; closing it ends the program
    // without a further message, and config.xml is written.
    version.setValue(QStringLiteral("2.4"));
    // Updating the same record to 2.4 lets the next run past the version check to the login, which
    // is then closed.
    ASSERT_TRUE(admin.Update(version));
    auto closed = start(program);
    ASSERT_TRUE(closed->waitForFinished(30000));
    EXPECT_EQ(closed->exitCode(), 0);
    err = QString::fromUtf8(closed->readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Авторизация"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Внимание")));
    // The marker element is gone, so the program wrote config.xml after the closed login.
    EXPECT_FALSE(QString::fromUtf8(readConfig()).contains(QStringLiteral("extra")));
}

} // namespace
} // namespace kantira::ui
