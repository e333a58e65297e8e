// IDs are never given twice, and a delete clears the link fields that named
// the deleted row, by every path a delete can take, with audit rows.
#include "register_collations.h"
#include "register_fixture.h"

#include <sqlite3.h>

#include <cstring>
#include <functional>

namespace kantira::test {
namespace {

using nlohmann::json;

// Checks that the server never gives a record ID twice, even after the record is deleted. It also
// checks that deleting a Recs or LS row sets to 0 the Source or Dest of every RecsLS link that
// named it, writing an AuditLog update row for each link it changes. The fixture's helpers add a
// case, add a link, read a link and read a record's audit rows; the tests delete by record URI, by
// batch and by SQL statement, and also try a delete that the rights refuse. The IdUpgrade tests
// rewrite a fresh register file with makeOldRegister before the server starts, then check that the
// server upgrades the file on start or refuses to serve it.
class ReferenceCoherence : public RegisterFixture {
protected:
    std::int64_t insertCase(const std::string& fam)
    {
        // Adds a Recs row as the pharmacist, with MO set to 1, and returns its ID.
        return add(pharmacist(), "Recs", R"({"Fam":")" + fam + R"(","MO":1})");
    }
    std::int64_t addLink(std::int64_t source, std::int64_t dest)
    {
        // Adds a RecsLS link whose Source is the case and whose Dest is the drug.
        return add(pharmacist(), "RecsLS",
                   R"({"Source":)" + std::to_string(source) + R"(,"Dest":)" + std::to_string(dest) +
                       R"(,"DateNazn":"2024-05-01","Count":2,"Doz":"10 MG"})");
    }
    json link(std::int64_t id)
    {
        // Reads as the administrator, so the pharmacist's rights cannot hide the link. The body is
        // parsed without exceptions, so a failed read shows as a failed expectation.
        const Reply r = admin().get("root/RecsLS/" + std::to_string(id));
        EXPECT_EQ(r.status, 200) << r.body;
        return json::parse(r.body, nullptr, false);
    }
    // Audit rows of one record: [Account, Operation, Fields] each.
    json history(const std::string& table, std::int64_t id)
    {
        // Rows come back ordered by audit ID, so back() in the tests is the newest audit row of
        // the record.
        const json rows = list(admin(), "SELECT Account, Operation, Fields FROM AuditLog WHERE TableName='" +
                                            table + "' AND RecordID=" + std::to_string(id) + " ORDER BY ID");
        json out = json::array();
        // A failed list is not an array and gives an empty history.
        if (rows.is_array())
            for (const json& r : rows)
                out.push_back({r["Account"], r["Operation"], r["Fields"]});
        return out;
    }
};

// The field's client scenario, run twice on one database: add a case, link a
// drug to it, delete the case, add a case again.
TEST_F(ReferenceCoherence, PeerScenarioTwiceReusesNoIdAndLeavesNoStaleLink)
{
    // One drug serves both runs, so its ID is not part of the ID sequence of Recs.
    const std::int64_t drug = add(admin(), "LS", R"({"Name":"ЛЕТРОЗОЛ","Form":"ТАБЛЕТКИ"})");
    std::int64_t highest = 0;
    for (int run = 0; run < 2; ++run) {
        const std::int64_t first = insertCase("ПЕРВЫЙ");
        // IDs must rise from run to run, including past the case deleted in the run before.
        EXPECT_GT(first, highest);
        const std::int64_t linkId = addLink(first, drug);
        ASSERT_EQ(pharmacist().del("root/Recs/" + std::to_string(first)).status, 200);
        const std::int64_t again = insertCase("ВТОРОЙ");
        EXPECT_GT(again, first) << "run " << run;
        // Deleting the case cleared the link's Source to 0 instead of leaving the old ID in place.
        EXPECT_EQ(link(linkId)["Source"], 0);
        // The new case must own no links. If the deleted case's ID had been given again, the stale
        // link would now point to it.
        EXPECT_EQ(count("SELECT count(*) FROM RecsLS WHERE Source=" + std::to_string(again)), 0);
        EXPECT_EQ(count("SELECT count(*) FROM RecsLS WHERE Source=" + std::to_string(first)), 0);
        // The next run's first case must come after this run's last one.
        highest = again;
    }
}

TEST_F(ReferenceCoherence, EveryKindOfDeleteClearsTheLinksWithAuditRows)
{
    using Remove = std::function<int(ProtocolClient&, const std::string& table, std::int64_t id)>;
    const struct {
        const char* name;
        Remove remove;
    } ways[] = {
        {"record", [](ProtocolClient& c, const std::string& t, std::int64_t id) {
             return c.del("root/" + t + '/' + std::to_string(id)).status;
         }},
        {"batch", [](ProtocolClient& c, const std::string& t, std::int64_t id) {
             // A batch body holding one delete, such as {"Recs":["DELETE",12]}.
             return c.put("root/" + t + "/Batch", R"({")" + t + R"(":["DELETE",)" + std::to_string(id) + "]}")
                 .status;
         }},
        {"statement", [](ProtocolClient& c, const std::string& t, std::int64_t id) {
             // A plain SQL DELETE posted to root must clear links just as the record and batch
             // paths do.
             return c.post("root", "DELETE FROM " + t + " WHERE ID=" + std::to_string(id)).status;
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way gets its own drug and two cases, so its checks see only rows it created.
        const std::int64_t drug = add(admin(), "LS", R"({"Name":"АНАСТРОЗОЛ","Form":"ТАБЛЕТКИ"})");
        const std::int64_t gone = insertCase("УДАЛЯЕМЫЙ"), kept = insertCase("ОСТАЁТСЯ");
        const std::int64_t goneLink = addLink(gone, drug), keptLink = addLink(kept, drug);

        ASSERT_EQ(way.remove(admin(), "Recs", gone), 200);
        EXPECT_EQ(link(goneLink)["Source"], 0);
        // Only the link field that named the deleted row is cleared; Dest still names the drug.
        EXPECT_EQ(link(goneLink)["Dest"], drug);
        // A link to a case that was not deleted keeps its Source.
        EXPECT_EQ(link(keptLink)["Source"], kept);
        // The expected audit row records the change as old and new values: deleting case 12 gives
        // Fields {"Source":[12,0]}, written under the deleting account as an update.
        const json cleared = json::array({"Admin", "update", R"({"Source":[)" + std::to_string(gone) + ",0]}"});
        EXPECT_EQ(history("RecsLS", goneLink).back(), cleared);

        // Deleting the drug clears Dest on the link that survived the case delete, without
        // touching its Source.
        ASSERT_EQ(way.remove(admin(), "LS", drug), 200);
        EXPECT_EQ(link(keptLink)["Dest"], 0);
        EXPECT_EQ(link(keptLink)["Source"], kept);
        EXPECT_EQ(history("RecsLS", keptLink).back(),
                  json::array({"Admin", "update", R"({"Dest":[)" + std::to_string(drug) + ",0]}"}));
        EXPECT_EQ(count("SELECT count(*) FROM RecsLS WHERE Dest=" + std::to_string(drug)), 0);
    }
}

// A delete refused by the rights clears nothing.
TEST_F(ReferenceCoherence, RefusedDeleteLeavesTheLinks)
{
    const std::int64_t drug = add(admin(), "LS", R"({"Name":"ТАМОКСИФЕН","Form":"ТАБЛЕТКИ"})");
    const std::int64_t linkId = addLink(insertCase("ССЫЛКА"), drug);
    // The pharmacist has no right to delete LS, so the refused delete must leave Dest unchanged.
    EXPECT_EQ(pharmacist().del("root/LS/" + std::to_string(drug)).status, 403);
    EXPECT_EQ(link(linkId)["Dest"], drug);
}

void exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    // On failure, the message shows the statement and SQLite's error text.
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << error;
}

// Turns a fresh register into one of the earlier kind: tables without
// AUTOINCREMENT (same columns, rows and indexes) and no write counters,
// then runs `extra`.
void makeOldRegister(const std::string& path, const std::string& extra)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The register's schema names the server's collations, so this connection needs them before it
    // can rebuild tables that use them.
    addRegisterCollations(db);
    std::vector<std::pair<std::string, std::string>> tables, indexes;
    sqlite3_stmt* s = nullptr;
    // Collects the table and index definitions to rebuild. It leaves out sqlite_sequence, anything
    // belonging to AuditLog or WriteCount, triggers, and the automatic indexes that have no sql.
    sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name <> "
                           "'sqlite_sequence' AND tbl_name NOT IN ('AuditLog', 'WriteCount') AND type <> 'trigger'",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // Every kept row that is not a table is treated as an index.
        auto& into = type == "table" ? tables : indexes;
        into.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                          reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
    }
    sqlite3_finalize(s);
    std::vector<std::string> triggers;
    // Triggers are listed separately so they can be dropped before their tables are rebuilt.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        triggers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    // Every change below runs in one transaction, which is committed at the end.
    exec(db, "BEGIN");
    for (const std::string& trigger : triggers)
        exec(db, "DROP TRIGGER \"" + trigger + '"');
    exec(db, "DROP TABLE \"WriteCount\"");
    // The pair is taken by value so that sql can be edited in place.
    for (auto [name, sql] : tables) {
        const std::size_t at = sql.find(" AUTOINCREMENT");
        // Each rebuilt table must declare AUTOINCREMENT; a table without it stops the rebuild
        // here.
        ASSERT_NE(at, std::string::npos) << sql;
        sql.erase(at, std::strlen(" AUTOINCREMENT"));
        // The old table is renamed, recreated from its edited definition, filled with the same
        // rows and then dropped. Its indexes move with the rename and are dropped along with it,
        // which is why they are recreated afterwards.
        exec(db, "ALTER TABLE \"" + name + "\" RENAME TO \"Was" + name + '"');
        exec(db, sql);
        exec(db, "INSERT INTO \"" + name + "\" SELECT * FROM \"Was" + name + '"');
        exec(db, "DROP TABLE \"Was" + name + '"');
    }
    for (const auto& index : indexes)
        exec(db, index.second);
    // Empties sqlite_sequence so that no table keeps a record of its highest ID.
    exec(db, "DELETE FROM sqlite_sequence");
    // The caller's extra SQL runs inside the same transaction, against the rebuilt tables.
    exec(db, extra);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

TEST(IdUpgrade, OldRegisterKeepsItsDataAndNeverReusesItsHighestId)
{
    TestServer server(false);
    // Cases 1, 2 and 5, then 5 deleted (an old register cannot know it had
    // it); case 3 was deleted long ago, but a link still names it.
    makeOldRegister(server.dbPath(),
                    "INSERT INTO Recs (ID, Fam, SS) VALUES (1, 'А', '1'), (2, 'Б', '2'), (5, 'Д', '5');"
                    "DELETE FROM Recs WHERE ID = 5;"
                    "INSERT INTO RecsLS (ID, Source, Dest, Doz) VALUES (7, 2, 1, '5 MG'), (9, 3, 1, '1 MG');");
    // The server starts only after the file has been rewritten, so it finds the older form on its
    // first start.
    server.start();
    ProtocolClient admin(server.host(), server.port());
    ASSERT_TRUE(admin.login("Admin", server.adminPassword()));

    // The upgrade kept rows, link fields and the IndexRecsSS index.
    const Reply kept = admin.get("root/Recs/2");
    ASSERT_EQ(kept.status, 200);
    EXPECT_EQ(json::parse(kept.body)["Fam"], "Б");
    EXPECT_EQ(json::parse(admin.get("root/RecsLS/7").body)["Doz"], "5 MG");
    const Reply index = admin.list("SELECT name FROM sqlite_master WHERE name='IndexRecsSS'");
    EXPECT_NE(index.body.find("IndexRecsSS"), std::string::npos) << index.body;

    // The stale link names case 3: the next case comes after it.
    Reply r = admin.post("root/Recs", R"({"Fam":"Е"})");
    // The highest Recs ID left is 2, but link 9 still names case 3, so the next case gets 4. Case
    // 5 was deleted before the upgrade and so is not known.
    EXPECT_EQ(r.location, "Recs/4");
    ASSERT_EQ(admin.del("root/Recs/4").status, 200);
    r = admin.post("root/Recs", R"({"Fam":"Ж"})");
    // ID 4 was deleted, and the next case gets 5 rather than 4 again.
    EXPECT_EQ(r.location, "Recs/5");
    // Every table was upgraded: a deleted highest ID stays deleted.
    r = admin.post("root/Diagnose", R"({"Code":"C50"})");
    ASSERT_EQ(r.status, 201);
    ASSERT_EQ(admin.del("root/" + r.location).status, 200);
    const Reply next = admin.post("root/Diagnose", R"({"Code":"C51"})");
    // Diagnose was upgraded as well: its deleted highest ID is not given again.
    EXPECT_NE(next.location, r.location);

    // A second start finds nothing left to upgrade and keeps the sequence.
    EXPECT_EQ(server.stop(), 0);
    server.start();
    ProtocolClient again(server.host(), server.port());
    ASSERT_TRUE(again.login("Admin", server.adminPassword()));
    // After a restart, IDs 4 and 5 stay used, so the next case gets 6.
    EXPECT_EQ(again.post("root/Recs", R"({"Fam":"З"})").location, "Recs/6");
}

TEST(IdUpgrade, RegisterThatCannotBeUpgradedIsNotServed)
{
    TestServer server(false);
    // a table whose ID is no INTEGER PRIMARY KEY cannot take AUTOINCREMENT
    makeOldRegister(server.dbPath(), "DROP TABLE Podtv; CREATE TABLE Podtv (ID INTEGER, Name TEXT);");
    std::string out;
    // Running the server on this file must exit with status 1.
    EXPECT_EQ(TestServer::run({"--db", server.dbPath(), "--port", "0"}, &out), 1);
    // nothing was changed: the tables before it in the model are still old
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(server.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%AUTOINCREMENT%'", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // No table in the file declares AUTOINCREMENT after the refused start, so the tables the
    // server reached before Podtv were not changed either.
    EXPECT_EQ(sqlite3_column_int(s, 0), 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

} // namespace
} // namespace kantira::test
