// Kept list answers: a list asked again is answered from memory only while
// it is exactly what reading it again would give. Every list here is above
// the size that is kept (a megabyte).
#include "register_collations.h"
#include "register_fixture.h"

#include <sqlite3.h>

#include <functional>
#include <thread>

namespace kantira::test {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// About 1.5 MB over the cases: large enough to be kept.
const std::string kCaseList = "select r.id, r.Fam, m.Name, printf('%0500d', r.id) AS pad from Recs r "
                              "left join MO m on m.ID = r.MO order by r.id";

class ListCache : public RegisterFixture {
protected:
    static void SetUpTestSuite()
    {
        RegisterFixture::SetUpTestSuite();
        ProtocolClient c(s_server->host(), s_server->port());
        ASSERT_TRUE(c.login("Admin", s_server->adminPassword()));
        ASSERT_EQ(c.post("root/MO", R"({"Name":"first"})").status, 201);
        std::string rows = R"({"Recs":[)";
        for (int i = 0; i < 3000; ++i)
            rows += std::string(i ? "," : "") + R"("POST",{"Fam":"case)" + std::to_string(i) + R"(","MO":1})";
        rows += "]}";
        ASSERT_EQ(c.put("root/Recs/Batch", rows).status, 200);
    }

    // The case list twice (the second from memory when nothing changed),
    // as JSON; both answers must agree.
    json caseList()
    {
        const Reply first = pharmacist().list(kCaseList);
        const Reply again = pharmacist().list(kCaseList);
        EXPECT_EQ(first.status, 200);
        EXPECT_GT(first.body.size(), std::size_t(1) << 20) << "too small to be kept";
        EXPECT_EQ(first.body, again.body);
        return json::parse(first.body, nullptr, false);
    }

    static std::string famOf(const json& rows, std::int64_t id)
    {
        for (const json& r : rows)
            if (r["ID"] == id)
                return r["Fam"].get<std::string>();
        return "(none)";
    }
    static bool hasFam(const json& rows, const std::string& fam)
    {
        for (const json& r : rows)
            if (r["Fam"] == fam)
                return true;
        return false;
    }
};

TEST_F(ListCache, TextsThatDifferAnywhereAreDifferentLists)
{
    // Parameters that differ after a NUL byte, and in the last digit of a
    // number that a printed form of 15 digits would round alike.
    const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) ";
    struct Pair {
        std::string a, b;
        json va, vb;
    };
    const Pair pairs[] = {
        {rows + "SELECT i, hex(:('a\0b'):) AS v FROM n"s, rows + "SELECT i, hex(:('a\0c'):) AS v FROM n"s, "610062",
         "610063"},
        {rows + "SELECT i, :(1.0000000000000002): = 1.0 AS v FROM n", rows + "SELECT i, :(1.0): = 1.0 AS v FROM n", 0,
         1},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.b);
        for (int round = 0; round < 2; ++round) {
            const json a = list(pharmacist(), p.a), b = list(pharmacist(), p.b);
            ASSERT_TRUE(a.is_array() && b.is_array());
            ASSERT_EQ(a.size(), 60000u);
            EXPECT_EQ(a[59999]["v"], p.va) << round;
            EXPECT_EQ(b[59999]["v"], p.vb) << round;
        }
    }
}

TEST_F(ListCache, EveryKindOfWriteShowsInTheNextList)
{
    const std::int64_t extra = add(admin(), "Recs", R"({"Fam":"extra","MO":1})");
    struct Write {
        const char* kind;
        std::function<int()> run;
        std::function<bool(const json&)> shows;
    };
    const Write writes[] = {
        {"add", [&] { return pharmacist().post("root/Recs", R"({"Fam":"added","MO":1})").status; },
         [](const json& rows) { return hasFam(rows, "added"); }},
        {"update", [&] { return pharmacist().put("root/Recs/1", R"({"Fam":"updated"})").status; },
         [](const json& rows) { return famOf(rows, 1) == "updated"; }},
        {"delete", [&] { return admin().del("root/Recs/" + std::to_string(extra)).status; },
         [&](const json& rows) { return famOf(rows, extra) == "(none)"; }},
        {"batch", [&] { return pharmacist().put("root/Recs/Batch", R"({"Recs":["PUT",{"RowID":2,"Fam":"batched"}]})").status; },
         [](const json& rows) { return famOf(rows, 2) == "batched"; }},
        {"statement", [&] { return admin().post("root", "UPDATE Recs SET Fam = 'stated' WHERE ID = 3").status; },
         [](const json& rows) { return famOf(rows, 3) == "stated"; }},
        {"another table it reads", [&] { return admin().put("root/MO/1", R"({"Name":"renamed"})").status; },
         [](const json& rows) { return rows[0]["Name"] == "renamed"; }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.kind);
        EXPECT_FALSE(w.shows(caseList())) << "shown before the write";
        ASSERT_EQ(w.run(), 200 + (std::string_view(w.kind) == "add"));
        EXPECT_TRUE(w.shows(caseList())) << "the list was answered from before the write";
    }
}

TEST_F(ListCache, CountsAndAccountsFollowWritesThatReadNoColumn)
{
    // count(*) reads no column of its table; a shell command writes behind
    // the server's back, in a process of its own; the audit log has no
    // write counter, so lists that read it are read afresh; SQLite empties
    // a table for a DELETE without WHERE without naming its rows.
    const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) ";
    add(admin(), "Diagnose", R"({"Code":"C50"})");
    add(admin(), "Diagnose", R"({"Code":"C51"})");
    struct Case {
        const char* table;
        std::function<void()> write;
        int after; // rows after the write; -1: one more than before
    };
    const Case cases[] = {
        {"User", [] { s_server->addUser("late", "late-pw", "User", 4, 1); }, -1},
        {"AuditLog", [&] { ASSERT_EQ(pharmacist().put("root/Recs/5", R"({"Fam":"audited"})").status, 200); }, -1},
        {"Diagnose", [&] { ASSERT_EQ(admin().post("root", "DELETE FROM Diagnose").status, 200); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string counted = rows + "SELECT i, (SELECT count(*) FROM " + c.table + ") AS v FROM n";
        const auto rowsOf = [&] { return list(admin(), counted)[0]["v"].get<int>(); };
        const int before = rowsOf();
        EXPECT_EQ(rowsOf(), before);
        ASSERT_GT(before, 0);
        c.write();
        EXPECT_EQ(rowsOf(), c.after < 0 ? before + 1 : c.after);
    }
}

// A large answer is kept whichever form is asked first: streamed while it
// is read (above 4 MB), plain or coded, and kept from the very blocks sent
// (a coded one with the blocks read as well). A write made behind the server's back (no counter
// raised) shows that the next list came from memory, in either form.
TEST_F(ListCache, LargeAnswersAreKeptInBothForms)
{
    const std::int64_t mo = add(admin(), "MO", R"({"Name":"before"})");
    const auto writeBehind = [&](const std::string& name) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(s_server->dbPath().c_str(), &db), SQLITE_OK);
        addRegisterCollations(db);
        const std::string sql = "UPDATE MO SET Name = '" + name + "' WHERE ID = " + std::to_string(mo);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // About 10 MB.
    const std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                            "SELECT i, printf('%0140d', i) AS p, (SELECT Name FROM MO WHERE ID = " +
                            std::to_string(mo) + ") AS m FROM n";
    ProtocolClient coded(s_server->host(), s_server->port());
    ASSERT_TRUE(coded.login("prov", "prov-pw"));
    coded.setAcceptEncoding("gzip");
    for (const bool codedFirst : {false, true}) {
        SCOPED_TRACE(codedFirst ? "coded first" : "plain first");
        const std::string text = sql + (codedFirst ? " -- coded" : "");
        ASSERT_EQ(admin().put("root/MO/" + std::to_string(mo), R"({"Name":"before"})").status, 200);
        const Reply first = (codedFirst ? coded : pharmacist()).list(text);
        ASSERT_EQ(first.status, 200);
        ASSERT_GT(first.body.size(), std::size_t(4) << 20 >> (codedFirst ? 4 : 0));
        ASSERT_EQ(first.contentEncoding, codedFirst ? "gzip" : "");
        writeBehind("behind");
        const json plain = list(pharmacist(), text);
        ASSERT_TRUE(plain.is_array());
        EXPECT_EQ(plain[59999]["m"], "before") << "read again, not kept";
        if (codedFirst) {
            EXPECT_TRUE(coded.list(text).body == first.body) << "the coded form was not kept";
        }
    }
}

TEST_F(ListCache, AnswersThatDependOnTheMomentAreNeverReused)
{
    const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) ";
    for (const char* value : {"julianday('now')", "random()"}) {
        SCOPED_TRACE(value);
        const std::string sql = rows + "SELECT i, " + value + " AS v FROM n";
        const json first = list(pharmacist(), sql);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const json second = list(pharmacist(), sql);
        ASSERT_TRUE(first.is_array() && second.is_array());
        EXPECT_NE(first[0]["v"], second[0]["v"]);
    }
}

TEST_F(ListCache, AWriteRacingAListShowsInTheListAfterIt)
{
    ProtocolClient writer(s_server->host(), s_server->port());
    ASSERT_TRUE(writer.login("prov", "prov-pw"));
    ProtocolClient reader(s_server->host(), s_server->port());
    ASSERT_TRUE(reader.login("prov", "prov-pw"));
    for (int i = 0; i < 12; ++i) {
        const std::string fam = "race" + std::to_string(i);
        int status = 0;
        std::thread write([&] { status = writer.put("root/Recs/4", "{\"Fam\":\"" + fam + "\"}").status; });
        const Reply racing = reader.list(kCaseList);
        write.join();
        ASSERT_EQ(status, 200);
        ASSERT_EQ(racing.status, 200);
        EXPECT_EQ(famOf(json::parse(reader.list(kCaseList).body), 4), fam) << i;
    }
}

// Registers of the previous version counted writes with a trigger per row
// and table; opened by this server they lose them, and a write raises the
// counter of each table it wrote once per transaction, whatever its rows.
TEST(WriteCounters, OldTriggersGoAndEachTransactionCountsOnce)
{
    TestServer server(false);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(server.dbPath().c_str(), &db), SQLITE_OK);
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            const std::string sql = "CREATE TRIGGER \"WriteCountRecs"s + event + "\" AFTER " + event +
                                    " ON \"Recs\" BEGIN UPDATE \"WriteCount\" SET \"Count\" = \"Count\" + 1 "
                                    "WHERE \"TableName\" = 'Recs'; END";
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        }
        sqlite3_close(db);
    }
    server.start();
    ProtocolClient admin(server.host(), server.port());
    ASSERT_TRUE(admin.login("Admin", server.adminPassword()));
    const auto number = [&](const std::string& sql) {
        const json j = json::parse(admin.list(sql).body, nullptr, false);
        return j.is_array() && !j.empty() ? j[0].begin()->get<std::int64_t>() : -1;
    };
    EXPECT_EQ(number("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'WriteCount%'"), 0);
    const auto countOf = [&](const char* table) {
        return number("SELECT \"Count\" FROM \"WriteCount\" WHERE \"TableName\" = '"s + table + "'");
    };
    const std::int64_t recs = countOf("Recs"), mo = countOf("MO");
    ASSERT_GE(recs, 0);
    ASSERT_EQ(admin.put("root/Recs/Batch", R"({"Recs":["POST",{"Fam":"a"},"POST",{"Fam":"b"},"POST",{"Fam":"c"}]})")
                  .status,
              200);
    EXPECT_EQ(countOf("Recs"), recs + 1);
    ASSERT_EQ(admin.post("root", "UPDATE Recs SET Fam = Fam || 'x'").status, 200);
    EXPECT_EQ(countOf("Recs"), recs + 2);
    EXPECT_EQ(countOf("MO"), mo) << "a table nobody wrote";
    // A statement that wrote a row, then failed and was rolled back, counts
    // nothing (abs() of the smallest integer overflows on the second row).
    EXPECT_EQ(admin.post("root", "UPDATE Recs SET Fam = 'y' WHERE ID = 1 OR abs(-9223372036854775807 - 1) > 0")
                  .status,
              403);
    EXPECT_EQ(countOf("Recs"), recs + 2);
}

} // namespace
} // namespace kantira::test
