// kantira-export as an administrator's scheduled job runs it: a copy of the
// program with its kantira.ini and data/ in a folder of its own, a real
// server, every saved file read back with xlrd.
#include "export_process.h"
#include "report_register.h"
#include "../xls/xls_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

namespace kantira::reports::test {
namespace {

using Outcome = kantira::test::ExportOutcome;

// One ReportRegister serves the whole suite, holding its server and program folder. Each test gets
// a fresh temporary working folder and its own password file.
class ExportProgram : public ::testing::Test {
protected:
    // Copies the built binary into the program folder and writes kantira.ini beside it, so every
    // run finds its configuration and data/ next to the program and not in the working folder.
    static void SetUpTestSuite()
    {
        s_register = new ReportRegister;
        const QString dir = s_register->programDir();
        // QFile::copy does not overwrite, so the program folder must not already hold a
        // kantira-export.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KANTIRA_EXPORT_BINARY), dir + QStringLiteral("/kantira-export")));
        // Gives the owner execute permission so that QProcess can start the copy.
        QFile::setPermissions(dir + QStringLiteral("/kantira-export"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile ini(dir + QStringLiteral("/kantira.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The ini holds the service account's name and password hash from the running server, and
        // the responsible official that the prescription export later writes into cell P2.
        ini.write(QStringLiteral("[ServiceAccount]\nUserName=%1\nPasswordHashHexa=%2\n[Reports]\nResponsibleOfficial=%3\n")
                      .arg(s_register->server().serviceName(), s_register->server().servicePasswordHash(),
                           ReportRegister::Official)
                      .toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete s_register;
        s_register = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        passwordFile = work.filePath(QStringLiteral("password"));
        // The password is lower-cased and ends in a newline. Runs with this file are still
        // expected to log in, so the line end is not part of the password.
        writePassword(ReportRegister::PharmacistPassword.toLower() + QStringLiteral("\n"));
    }

    // Truncates on open, so each call replaces the password left by the previous one; ExitCodes
    // relies on this to switch passwords in the middle of the test.
    void writePassword(const QString& text)
    {
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    // The order is fixed: tests edit entries by position (index 1 is the --server value) or by
    // indexOf on a value, which needs each value to appear only once.
    QStringList common(const QString& report, const QString& from = QStringLiteral("2018-04-01"),
                       const QString& to = QStringLiteral("2018-04-30")) const
    {
        // The login typed in lower case: the dialog's rules upper-case it.
        return {QStringLiteral("--server"), s_register->server().host() + u':' + s_register->server().port(),
                QStringLiteral("--user"), ReportRegister::PharmacistLogin.toLower(),
                QStringLiteral("--password-file"), passwordFile,
                QStringLiteral("--report"), report, QStringLiteral("--from"), from, QStringLiteral("--to"), to};
    }
    // The working folder is the test's temporary folder, so relative paths and the default export
    // folder cannot be mixed up with the program folder.
    Outcome run(const QStringList& arguments, const QByteArray& input = {})
    {
        return kantira::test::RunExportProcess(s_register->programDir() + QStringLiteral("/kantira-export"),
                                               work.path(), arguments, input);
    }
    static int dataRows(const QString& file, int headerRows = 1)
    {
        // nrows counts every row of the sheet read back, so headerRows is subtracted to count data
        // rows; statistics has two header rows.
        return sheetOf(readWithXlrd(file)).value(u"nrows").toInt() - headerRows;
    }

    static ReportRegister* s_register;
    QTemporaryDir work;
    QString passwordFile;
};

ReportRegister* ExportProgram::s_register = nullptr;

TEST_F(ExportProgram, EachReportPrintsTheSavedFile)
{
    // The folder does not exist before the first run; the program is expected to create it.
    const QString outDir = work.filePath(QStringLiteral("месяц"));
    const struct {
        QString report;
        QStringList extra;
        QString file;
        int rows;
        int headerRows;
    } cases[] = {
        {QStringLiteral("prescriptions"), {}, QStringLiteral("список НС и ПВ"), 5, 1},
        {QStringLiteral("beneficiaries"), {}, QStringLiteral("список НС и ПВ"), 3, 1},
        {QStringLiteral("statistics"), {}, QStringLiteral("список"), 3, 2},  // two names and the totals
        {QStringLiteral("register"), {QStringLiteral("--kind"), QStringLiteral("7")}, QStringLiteral("список НС и ПВ"), 5, 1},
        {QStringLiteral("register"), {QStringLiteral("--kind"), QStringLiteral("10")}, QStringLiteral("список НС и ПВ"), 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.report + u' ' + c.extra.join(u' ')).toStdString());
        const Outcome r = run(common(c.report) + c.extra + QStringList{QStringLiteral("--out"), outDir});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        // Standard output must be exactly one path followed by a newline, which lets a scheduled
        // job read the saved file's name.
        const QString path = r.out.trimmed();
        EXPECT_TRUE(r.out.endsWith(u'\n') && !path.contains(u'\n'));
        EXPECT_TRUE(QFileInfo(path).isAbsolute());
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(outDir).absoluteFilePath());
        // The file name starts with the list's name and then a space; what follows it is not
        // checked here.
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(c.file + u' ')) << path.toStdString();
        EXPECT_EQ(dataRows(path, c.headerRows), c.rows);
    }
    // Without --out: the export folder beside the program.
    const Outcome r = run(common(QStringLiteral("beneficiaries")));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Without --out, the file goes to export/ under the program folder, not under the working
    // folder.
    EXPECT_EQ(QFileInfo(r.out.trimmed()).absolutePath(), QDir(s_register->programDir()).filePath(QStringLiteral("export")));
    // The prescription list carries the installation's responsible official.
    const Outcome p = run(common(QStringLiteral("prescriptions")));
    ASSERT_EQ(p.exitCode, 0) << p.err.toStdString();
    // Cell P2 holds the ResponsibleOfficial written into kantira.ini during suite setup.
    EXPECT_EQ(cellOf(readWithXlrd(p.out.trimmed()), QStringLiteral("P2")).value(u"value").toString(), ReportRegister::Official);
}

// Exit code 0 means saved, 3 means nothing matched and 1 means failure. Each failure must print
// exactly one line on standard error and nothing on standard output.
TEST_F(ExportProgram, ExitCodes)
{
    // Nothing matched: 3, and the words on standard output.
    const Outcome none = run(common(QStringLiteral("prescriptions"), QStringLiteral("2017-01-01"), QStringLiteral("2017-12-31")));
    EXPECT_EQ(none.exitCode, 3) << none.err.toStdString();
    EXPECT_EQ(none.out, QStringLiteral("Данные отсутствуют\n"));
    // A pharmacist has no organisation: the register export is of the one
    // named with --mo, and refused without it.
    const Outcome ofA = run(common(QStringLiteral("register")) << QStringLiteral("--mo") << QString::number(s_register->moA));
    ASSERT_EQ(ofA.exitCode, 0) << ofA.err.toStdString();
    // With --mo naming moA, the register holds 3 rows, against 5 for kind 7 over the same dates.
    EXPECT_EQ(dataRows(ofA.out.trimmed()), 3);

    // The password from standard input.
    QStringList stdinArgs = common(QStringLiteral("beneficiaries"));
    // "-" in place of the path makes the program read the password from standard input; this
    // password is piped with its case unchanged and a newline.
    stdinArgs[stdinArgs.indexOf(passwordFile)] = QStringLiteral("-");
    const Outcome piped = run(stdinArgs, ReportRegister::PharmacistPassword.toUtf8() + "\n");
    EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();

    // Failures: exit 1, one line on standard error, nothing on standard output.
    auto expectFailure = [&](const Outcome& r, const QString& mentions) {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(mentions, Qt::CaseInsensitive)) << r.err.toStdString();
    };
    // A wrong password with no trailing newline; the refusal must mention "login".
    writePassword(QStringLiteral("не тот пароль"));
    expectFailure(run(common(QStringLiteral("prescriptions"))), QStringLiteral("login"));
    // A piped empty line gives an empty password, which is refused at login as well.
    expectFailure(run(stdinArgs, "\n"), QStringLiteral("login"));
    // An account of an organisation is not a pharmacist's.
    writePassword(ReportRegister::MOUserPassword);
    QStringList moUser = common(QStringLiteral("prescriptions"));
    // Only the login is swapped, which keeps the password file holding the organisation user's
    // password.
    moUser[moUser.indexOf(ReportRegister::PharmacistLogin.toLower())] = ReportRegister::MOUserLogin;
    expectFailure(run(moUser), QStringLiteral("login"));

    // The right password is restored, so the refusals that follow come from the arguments and not
    // from the login.
    writePassword(ReportRegister::PharmacistPassword);
    expectFailure(run(common(QStringLiteral("prescriptions")) << QStringLiteral("--kind") << QStringLiteral("3")), QStringLiteral("--kind"));
    expectFailure(run(common(QStringLiteral("register"))), QStringLiteral("--mo"));
    QStringList noServer = common(QStringLiteral("prescriptions"));
    // Port 1 on the loopback address is expected to refuse the connection, and the message must
    // name that address.
    noServer[1] = QStringLiteral("127.0.0.1:1");
    expectFailure(run(noServer), QStringLiteral("127.0.0.1:1"));
    QStringList noPasswordFile = common(QStringLiteral("prescriptions"));
    noPasswordFile[noPasswordFile.indexOf(passwordFile)] = work.filePath(QStringLiteral("нет"));
    expectFailure(run(noPasswordFile), QStringLiteral("password"));

    // The template missing: its message and path on one line.
    const QString data = s_register->programDir() + QStringLiteral("/data/");
    // The template is renamed back right after the run and before the check, so a failed
    // expectation cannot leave data/ without it for later tests.
    ASSERT_TRUE(QFile::rename(data + QStringLiteral("отчет.xls"), data + QStringLiteral("отчет.bak")));
    const Outcome noTemplate = run(common(QStringLiteral("statistics")));
    ASSERT_TRUE(QFile::rename(data + QStringLiteral("отчет.bak"), data + QStringLiteral("отчет.xls")));
    // The expected message is compared as written, then the template's full path on the same line.
    expectFailure(noTemplate, QStringLiteral("Ошибка при работе с excel файлом, возможно он открыть. ") + data +
                                  QStringLiteral("отчет.xls"));

    // An output folder that cannot be made: its path.
    QFile plain(work.filePath(QStringLiteral("файл")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A path under a plain file cannot be made into a folder; the error must quote that path.
    const QString underAFile = plain.fileName() + QStringLiteral("/месяц");
    expectFailure(run(common(QStringLiteral("beneficiaries")) << QStringLiteral("--out") << underAFile), underAFile);
}

// Runs of one day never replace an earlier file: each prints the name it
// wrote, numbered past the names taken, also by a folder in the way.
TEST_F(ExportProgram, EachRunOfADayWritesAFileOfItsOwn)
{
    const QString outDir = work.filePath(QStringLiteral("день"));
    const Outcome first = run(common(QStringLiteral("prescriptions")) << QStringLiteral("--out") << outDir);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QString name = first.out.trimmed();
    ASSERT_TRUE(name.endsWith(QStringLiteral(".xls"))) << name.toStdString();
    // Strips ".xls". The prescriptions and beneficiaries files share the same list name, so both
    // runs of the day build the same stem.
    const QString stem = name.chopped(4);
    // A folder takes the " (2)" name, so the second run must skip past it to " (3)".
    ASSERT_TRUE(QDir().mkdir(stem + QStringLiteral(" (2).xls")));

    const Outcome second = run(common(QStringLiteral("beneficiaries")) << QStringLiteral("--out") << outDir);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.out.trimmed(), stem + QStringLiteral(" (3).xls"));
    // Each file holds its own list.
    EXPECT_EQ(dataRows(name), 5);
    EXPECT_EQ(dataRows(second.out.trimmed()), 3);
}

}  // namespace
}  // namespace kantira::reports::test
