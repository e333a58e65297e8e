// The site administrator's shell commands on a register: accounts (add,
// passwd, close, reopen, list) and the reference import, as a site runs
// them beside the live server.
#include "common/protocol_crypto.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace kantira::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened yields no characters, so the search
// checks that use this text fail rather than crash.
std::string readText(const fs::path& p)
{
    // Binary mode keeps any \r bytes, so the text is searched exactly as it was written.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One number read straight from the database file.
std::int64_t scalar(const std::string& db, const std::string& sql)
{
    // Opens the database read-only beside the running server, so this helper can count rows but
    // never change them.
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    // Compares by raw bytes over the shorter length, then by length; for "AB" against "ABC" memcmp
    // gives 0, so 2 - 3 = -1 and the shorter string sorts first.
    auto bytes = [](void*, int la, const void* a, int lb, const void* b) {
        const int r = std::memcmp(a, b, std::size_t(std::min(la, lb)));
        return r != 0 ? r : la - lb;
    };
    // The schema names the SYSTEMNOCASE and ISO8601 collations, and a statement that touches them
    // would fail to prepare unless both are registered; here both get the plain byte order.
    sqlite3_create_collation(h, "SYSTEMNOCASE", SQLITE_UTF8, nullptr, bytes);
    sqlite3_create_collation(h, "ISO8601", SQLITE_UTF8, nullptr, bytes);
    sqlite3_stmt* s = nullptr;
    // Stays -1 when the statement does not prepare or returns no row, and the test is marked
    // failed with SQLite's message.
    std::int64_t v = -1;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_int64(s, 0);
    else
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(h);
    // The statement and handle are released on both paths, including after a failed prepare.
    sqlite3_finalize(s);
    sqlite3_close(h);
    return v;
}

// The steps run in order and share one account, so each one depends on the last: ПРОВ1 is added,
// its password changed, then it is closed and reopened.
TEST(ShellAccounts, CommandsRefuseWhatCannotWorkAndGovernLogins)
{
    TestServer server(false);
    const std::string journal = (server.folder() / "journal").string();
    server.setStderrFile(journal);
    server.start();
    const std::string db = server.dbPath();
    // Both passwords are all upper-case, since the commands refuse a password with lower-case
    // letters.
    const std::string first = "ПАРОЛЬ-ПЕРВЫЙ", second = "ПАРОЛЬ-ВТОРОЙ";
    // Builds the add-user arguments, with the password read from standard input through "-"; any
    // extra arguments, such as --any-case, go at the end.
    auto addUser = [&](const std::string& login, const std::string& role, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"add-user", "--db", db, "--login", login, "--password-file", "-",
                                         "--group", "User", "--role", role, "--mo", "1"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const struct Step {
        const char* name;
        std::vector<std::string> args;
        std::string input;        // standard input: the password
        int exit;
        std::string said;         // part of what the command printed
        // When empty, the step makes no login attempt.
        std::optional<std::string> loginWith; // then a login of ПРОВ1 with this password...
        bool admitted = false;                // ...is admitted or refused
    } steps[] = {
        {"add", addUser("ПРОВ1", "4"), first, 0, "added account", first, true},
        {"lower-case login", addUser("прОВ2", "4"), first, 1, "login has lower-case letters", std::nullopt},
        {"lower-case password", addUser("ПРОВ2", "4"), "Secret", 1, "password has lower-case letters", std::nullopt},
        {"role outside 0-4", addUser("ПРОВ2", "9"), first, 2, "bad value for --role: 9", std::nullopt},
        {"duplicate", addUser("ПРОВ1", "4"), first, 1, "ПРОВ1 already exists", std::nullopt},
        {"duplicate in other case", addUser("пров1", "4", {"--any-case"}), first, 1, "ПРОВ1 already exists", std::nullopt},
        {"passwd", {"passwd", "--db", db, "--login", "ПРОВ1", "--password-file", "-"}, second, 0, "new password",
         second, true},
        {"old password", {"list", "--db", db}, "", 0, "ПРОВ1", first, false},
        {"passwd lower-case", {"passwd", "--db", db, "--login", "ПРОВ1", "--password-file", "-"}, "abc", 1,
         "password has lower-case letters", second, true},
        {"close", {"close", "--db", db, "--login", "ПРОВ1"}, "", 0, "ПРОВ1 closed", second, false},
        {"close unknown", {"close", "--db", db, "--login", "НИКТО"}, "", 1, "no account with the login НИКТО", std::nullopt},
        {"reopen", {"reopen", "--db", db, "--login", "ПРОВ1"}, "", 0, "ПРОВ1 reopened", second, true},
    };
    // Each step runs the shell command, then, if loginWith is set, opens a new client and tries a
    // login against the live server.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::string out, err;
        EXPECT_EQ(TestServer::run(step.args, &out, step.input, &err), step.exit) << out << err;
        // The expected text is searched in standard output and standard error together, so a
        // command may print it on either one.
        EXPECT_NE((out + err).find(step.said), std::string::npos) << out << err;
        // never a raw SQLite message
        EXPECT_EQ(err.find("constraint"), std::string::npos) << err;
        // The "old password" step runs a harmless list only to try the first password after passwd
        // changed it and expect a refusal; "passwd lower-case" fails, so the second password is
        // still admitted.
        if (step.loginWith) {
            ProtocolClient c(server.host(), server.port());
            EXPECT_EQ(c.login("ПРОВ1", *step.loginWith), step.admitted);
        }
    }
    // Exactly one row: every refused add, including the other-case "пров1" with --any-case, wrote
    // nothing.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM User WHERE LogonName LIKE 'ПРОВ%'"), 1);

    std::string listed;
    ASSERT_EQ(TestServer::run({"list", "--db", db}, &listed), 0);
    EXPECT_NE(listed.find("ПРОВ1\t"), std::string::npos) << listed;
    // The list must not show the hash of the password now in force.
    EXPECT_EQ(listed.find(protocol::passwordHashHexa(second)), std::string::npos) << listed;

    // add, passwd, close, reopen: each with its audit row, under the shell's name
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM AuditLog WHERE Account LIKE '(shell%' AND TableName='User'"), 4);
    // Audit fields never hold the password hash.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM AuditLog WHERE Fields LIKE '%" +
                             protocol::passwordHashHexa(second) + "%'"), 0);

    // The journal has the logins with their outcome, never a password or hash.
    const std::string text = readText(journal);
    // The three outcomes come from the "add", "old password" and "close" steps.
    for (const char* line : {"login \"ПРОВ1\" from 127.0.0.1: accepted, session",
                             "login \"ПРОВ1\" from 127.0.0.1: refused, wrong password",
                             "login \"ПРОВ1\" from 127.0.0.1: refused, account closed"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The journal must contain neither password in plain text nor either one's hash.
    for (const std::string& secret : {first, second, protocol::passwordHashHexa(first), protocol::passwordHashHexa(second)})
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

// A session opened before a shell change of its account ends soon after,
// though the change came from another process.
TEST(ShellAccounts, OpenSessionEndsAfterCloseOrNewPassword)
{
    TestServer server;
    const std::string db = server.dbPath();
    const struct {
        const char* login;
        std::vector<std::string> change;
        std::string input;
    } cases[] = {
        {"ЗАКРЫТ", {"close", "--db", db, "--login", "ЗАКРЫТ"}, ""},
        {"СМЕНИЛ", {"passwd", "--db", db, "--login", "СМЕНИЛ", "--password-file", "-"}, "НОВЫЙ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        ASSERT_EQ(TestServer::run({"add-user", "--db", db, "--login", c.login, "--password-file", "-", "--group",
                                   "User", "--role", "4", "--mo", "1"}, nullptr, "СТАРЫЙ"), 0);
        ProtocolClient held(server.host(), server.port());
        ASSERT_TRUE(held.login(c.login, "СТАРЫЙ"));
        // A 404 shows the session is admitted and only the resource is absent, unlike the 403 that
        // is expected once the change takes effect.
        ASSERT_EQ(held.get("root/Options/1").status, 404);
        ASSERT_EQ(TestServer::run(c.change, nullptr, c.input), 0);
        int status = 0;
        // The change is made by another process, so the test polls every 200 ms for up to 30
        // seconds; status keeps the last answer for the check below.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((status = held.get("root/Options/1").status) != 403 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(status, 403);
    }
}

// The data lines of a shipped file: its lines but the header and empty ones.
std::int64_t dataLinesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // Starting at -1 drops the header line; a header, three data lines and one empty line give -1
    // + 4 = 3, and a file that cannot be read gives -1.
    std::int64_t n = -1;
    while (std::getline(in, line))
        n += !(line.empty() || line == "\r");
    return n;
}

// The same shipped folder is imported twice: the first run adds every data line, the second
// reports them all unchanged, and both times the row counts equal the data lines, so nothing is
// doubled.
TEST(ReferenceImport, ShippedFilesLoadOnceAndAgainWithoutDoubles)
{
    TestServer server(false);
    const std::string db = server.dbPath();
    const fs::path data = fs::path(KANTIRA_SOURCE_DIR) / "data";
    const struct {
        const char* file;
        const char* table;
    } files[] = {{"MO.csv", "MO"},       {"MKB10.csv", "Diagnose"}, {"ls.csv", "LS"},
                 {"doz.csv", "LSDoz"},   {"podtv.csv", "Podtv"},    {"naprav.csv", "Naprav"}};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::string out;
        ASSERT_EQ(TestServer::run({"import", "--db", db, "--from", data.string()}, &out), 0) << out;
        for (const auto& f : files) {
            const std::int64_t lines = dataLinesOf(data / f.file);
            EXPECT_GT(lines, 0) << f.file;
            EXPECT_EQ(scalar(db, std::string("SELECT count(*) FROM ") + f.table), lines) << f.file;
            // The expected summary line for each file, e.g. "MO.csv (MO): N added, 0 changed, 0
            // unchanged" on the first run, where N is the file's data-line count.
            const std::string counted = std::string(f.file) + " (" + f.table + "): " +
                                        (run == 0 ? std::to_string(lines) + " added, 0 changed, 0 unchanged"
                                                  : "0 added, 0 changed, " + std::to_string(lines) + " unchanged");
            EXPECT_NE(out.find(counted), std::string::npos) << counted << "\n" << out;
        }
    }
    // values upper-cased; the drug list's day.month.year dates stored as dates
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM MO WHERE FullName = 'ГБУЗ «СЕВЕРНАЯ ЦЕНТРАЛЬНАЯ РАЙОННАЯ БОЛЬНИЦА»'"), 1);
    // A day.month.year date from the file is stored in year-month-day form.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM MO WHERE Name = 'ЦРБ ЮЖНАЯ' AND DateB = '2014-01-01'"), 1);
    // An empty end-date field is stored as an empty string.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM LS WHERE Name = 'АНАСТРОЗОЛ' AND DateB = '2015-01-01' AND DateE = ''"), 1);
    // every added row has its audit row
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM AuditLog WHERE Operation = 'add' AND Account LIKE '(shell%'"),
              scalar(db, "SELECT (SELECT count(*) FROM MO)+(SELECT count(*) FROM Diagnose)+(SELECT count(*) FROM LS)"
                         "+(SELECT count(*) FROM LSDoz)+(SELECT count(*) FROM Podtv)+(SELECT count(*) FROM Naprav)"));
}

// Each case gets a fresh server folder and its own copy of the shipped data, so one broken file
// cannot affect the next case.
TEST(ReferenceImport, MalformedFileIsNamedByLineAndNothingIsWritten)
{
    const struct {
        const char* file;
        const char* appended; // nullptr: the file is missing
        const char* said;
    } cases[] = {
        {"ls.csv", "НОВЫЙ;ТАБЛЕТКИ;31.02.2015;\r\n", "ls.csv line 20: \"31.02.2015\" is not a date"},
        {"MO.csv", "ТОЛЬКО;ДВА\r\n", "MO.csv line 12: 2 fields, at least 8 expected"},
        {"naprav.csv", nullptr, "naprav.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TestServer server(false);
        const fs::path data = server.folder() / "data";
        fs::copy(fs::path(KANTIRA_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
        // The bad row goes after the shipped content, so the line number in the expected message
        // is the position where that appended row lands.
        if (c.appended)
            std::ofstream(data / c.file, std::ios::binary | std::ios::app) << c.appended;
        else
            fs::remove(data / c.file);
        std::string out, err;
        // Exit status 1 with empty standard input; the message goes to standard error.
        EXPECT_EQ(TestServer::run({"import", "--db", server.dbPath(), "--from", data.string()}, &out, {}, &err), 1);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_NE(err.find("nothing imported"), std::string::npos) << err;
        // MO and AuditLog stay empty even when the broken file is not MO.csv, so a single bad file
        // writes nothing at all.
        EXPECT_EQ(scalar(server.dbPath(), "SELECT count(*) FROM MO"), 0);
        EXPECT_EQ(scalar(server.dbPath(), "SELECT count(*) FROM AuditLog"), 0);
    }
}

} // namespace
} // namespace kantira::test
