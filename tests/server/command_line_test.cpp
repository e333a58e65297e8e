// The server's command line: init, add-user, hash-password, backup, serve.
#include "common/protocol_crypto.h"
#include "support/protocol_client.h"
#include "register_collations.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace kantira::test {
namespace {

std::string writeFile(const std::filesystem::path& p, const std::string& text)
{
    // Binary mode keeps "\r\n" exactly as given, so the line-ending cases test the server's
    // stripping.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

TEST(CommandLine, HashPasswordReadsFileOrStandardInput)
{
    // This server is used only for its folder.
    const TestServer scratch(false);
    // The expected output is the hash line for the password text, followed by one newline.
    const std::string synopse = "67aeea294e1cb515236fd7829c55ec820ef888e8e221814d24d83b3dc4d825dd\n";
    struct Case {
        std::string fileText;
        bool viaStdin;
        std::string expected;
    } cases[] = {
        {"synopse\n", false, synopse},
        {"synopse", false, synopse},
        {"synopse\r\n", false, synopse},
        {"synopse\n", true, synopse},
        {"synopse\n\n", false, protocol::passwordHashHexa("synopse\n") + "\n"}, // only one newline is stripped
    };
    // Each case reads the same password from a file or, with "-", from standard input, and a
    // single trailing "\n" or "\r\n" is dropped before hashing.
    for (const Case& c : cases) {
        std::string out;
        const std::string file = writeFile(scratch.folder() / "pw", c.fileText);
        const int rc = c.viaStdin ? TestServer::run({"hash-password", "--password-file", "-"}, &out, c.fileText)
                                  : TestServer::run({"hash-password", "--password-file", file}, &out);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(out, c.expected);
    }
    std::string out;
    // A file holding only a newline gives an empty password and is refused, as is a file that
    // doesn't exist.
    EXPECT_NE(TestServer::run({"hash-password", "--password-file", writeFile(scratch.folder() / "e", "\n")}, &out), 0);
    EXPECT_NE(TestServer::run({"hash-password", "--password-file", "/nonexistent/pw"}, &out), 0);
}

TEST(CommandLine, BadCommandLinesAreRefused)
{
    // Each line is a usage error: an unknown command or option, a port above 65535, zero threads,
    // a missing value or option, or a password given on the command line.
    const std::vector<std::vector<std::string>> cases = {
        {"frobnicate"},
        {"--port", "70000"},
        {"--port"},
        {"--threads", "0"},
        {"--bogus", "1"},
        {"init", "--db", "/tmp/x.db"},                       // no password file
        {"add-user", "--db", "x", "--login", "l"},           // missing options
        {"backup", "--db", "x"},                             // no output
        {"hash-password", "--password", "secret"},           // passwords never on the command line
        {"add-user", "--db", "x", "--login", "L", "--password-file", "-", "--group", "User", "--role", "5",
         "--mo", "0"},                                       // no such role
        {"passwd", "--db", "x", "--password-file", "-"},     // whose password?
        {"close", "--db", "x"},                              // whose account?
        {"list", "--db", "x", "--login", "L"},               // list takes no login
        {"import", "--db", "x", "--from"},                   // a folder is needed
    };
    for (const auto& args : cases)
        EXPECT_EQ(TestServer::run(args), 2) << args[0];
}

TEST(CommandLine, InitRefusesAnExistingDatabaseAndNeverPrintsPasswords)
{
    TestServer server(false); // already initialised by the fixture
    const std::string pw = writeFile(server.folder() / "pw", "another-secret\n");
    std::string out;
    // Exit status 1 with the database left alone; the logins below show the old password still
    // works.
    EXPECT_EQ(TestServer::run({"init", "--db", server.dbPath(), "--admin-password-file", pw}, &out), 1);
    // the administrator's password is still the first one
    server.start();
    ProtocolClient c(server.host(), server.port());
    EXPECT_FALSE(c.login("Admin", "another-secret"));
    EXPECT_TRUE(c.login("Admin", server.adminPassword()));

    // A fresh path succeeds, and neither init nor add-user echoes the password text.
    const std::string fresh = (server.folder() / "fresh.db").string();
    EXPECT_EQ(TestServer::run({"init", "--db", fresh, "--admin-password-file", pw}, &out), 0);
    EXPECT_EQ(out.find("another-secret"), std::string::npos);
    EXPECT_EQ(TestServer::run({"add-user", "--db", fresh, "--login", "u", "--password-file", pw,
                               "--group", "User", "--role", "4", "--mo", "1", "--any-case"}, &out), 0);
    EXPECT_EQ(out.find("another-secret"), std::string::npos);
    // A second account with the same login is refused, as is an unknown group.
    EXPECT_NE(TestServer::run({"add-user", "--db", fresh, "--login", "u", "--password-file", pw,
                               "--group", "User", "--role", "4", "--mo", "1", "--any-case"}), 0); // duplicate login
    EXPECT_NE(TestServer::run({"add-user", "--db", fresh, "--login", "v", "--password-file", pw,
                               "--group", "NoSuchGroup", "--role", "4", "--mo", "1", "--any-case"}), 0);
    // Serving a database file that doesn't exist exits nonzero.
    EXPECT_NE(TestServer::run({"--db", (server.folder() / "missing.db").string(), "--port", "0"}), 0);
}

TEST(CommandLine, DefaultGroupsHaveTheirRights)
{
    TestServer server(false);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(server.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The register collations are added before querying, as the backup check below also does.
    addRegisterCollations(db);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select Ident, AccessRights from AuthGroup order by ID", -1, &s, nullptr), SQLITE_OK);
    std::vector<std::pair<std::string, std::string>> groups;
    while (sqlite3_step(s) == SQLITE_ROW)
        groups.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                            reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    // The rights strings are compared exactly, with the groups in ID order: Admin, Supervisor,
    // User, Guest.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Admin", "1,1-12,0,1-12,0,1-12,0,1-12,0"},
        {"Supervisor", "1,2-12,0,2-12,0,3-12,0,3-12,0"},
        {"User", "0,2-12,0,4-5,12,0,4-5,12,0,4-5,12,0"},
        {"Guest", "0,0,0,0,0"},
    };
    EXPECT_EQ(groups, expected);
}

TEST(CommandLine, BackupCopiesALiveDatabase)
{
    // This server is started, unlike the ones above, so the backup runs against a live database.
    TestServer server;
    ProtocolClient c(server.host(), server.port());
    ASSERT_TRUE(c.login("Admin", server.adminPassword()));
    // Each add must succeed with 201 before the copy is taken.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(c.post("root/Diagnose", R"({"Code":"B)" + std::to_string(i) + R"("})").status, 201);
    const std::string out = (server.folder() / "copy.db").string();
    // The output path follows the options as a positional argument.
    EXPECT_EQ(TestServer::run({"backup", "--db", server.dbPath(), out}), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    addRegisterCollations(db);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*) from Diagnose", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // All 20 rows written through the live server are in the copy.
    EXPECT_EQ(sqlite3_column_int(s, 0), 20);
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(server.stop(), 0); // SIGTERM stops it cleanly
}

} // namespace
} // namespace kantira::test
