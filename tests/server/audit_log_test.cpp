// What the audit log keeps per operation: an add its ID and account, an
// update the changed fields with old and new values, a delete the old row;
// the history of one record is one indexed query.
#include "register_fixture.h"

#include <sqlite3.h>

#include <span>

namespace kantira::test {
namespace {

using nlohmann::json;

class AuditLog : public RegisterFixture {
protected:
    // Operation and Fields (parsed) of one record's rows, oldest first.
    json history(const std::string& table, std::int64_t id)
    {
        json rows = list(admin(), "select Account, Operation, Fields from AuditLog where TableName = '" + table +
                                      "' and RecordID = " + std::to_string(id) + " order by ID");
        if (!rows.is_array())
            return json::array();
        for (json& r : rows)
            r["Fields"] = json::parse(r["Fields"].get<std::string>());
        return rows;
    }
};

TEST_F(AuditLog, AddKeepsIdAndAccountNotACopyOfTheRow)
{
    const std::int64_t id = add(pharmacist(), "Recs", R"({"Fam":"Иванова","Im":"Анна","SS":"123-456-789 00"})");
    EXPECT_EQ(history("Recs", id), json::parse(R"([{"Account":"prov","Operation":"add","Fields":{}}])"));

    // batch adds go through the same path
    const Reply r = service().put("root/Options/Batch", R"({"Options":["POST",{"MO":1,"Name":"b1","Value":"x"},"SIMPLE",[1,"b2","y"]]})");
    ASSERT_EQ(r.status, 200) << r.body;
    const json ids = json::parse(r.body);
    ASSERT_EQ(ids.size(), 2u);
    for (const json& added : ids)
        EXPECT_EQ(history("Options", added.get<std::int64_t>()),
                  json::parse(R"([{"Account":"АДМИН","Operation":"add","Fields":{}}])"));
}

TEST_F(AuditLog, UpdateKeepsOnlyChangedFieldsWithOldAndNewValues)
{
    // Modified is sent unchanged so that the server's own stamp stays out
    const std::int64_t id = add(pharmacist(), "Recs", R"({"Created":135270533869,"Modified":135270533870,
        "Fam":"Иванова","Im":"Анна","Ot":"а","SS":"5","Polis":"7","Rekomend":"покой","LechHar":1,
        "LechMetod":7,"MO":3,"DateMO":"2018-01-02","DateXEB":"2018-03-04"})");
    const std::string uri = "root/Recs/" + std::to_string(id);
    struct Case {
        const char* field;
        const char* value;  // JSON sent
        const char* logged; // [old,new], or nullptr when nothing changed
    };
    // values stored as sent
    const Case asSent[] = {
        {"Fam", R"("Петрова")", R"(["Иванова","Петрова"])"}, // text
        {"LechHar", "2", "[1,2]"},                           // number
        {"Stad", R"("II")", R"([null,"II"])"},               // NULL to value
        {"Rekomend", "null", R"(["покой",null])"},           // value to NULL
        {"Ot", R"("А")", R"(["а","А"])"},                    // equal without case, other bytes
        {"DateMO", "null", R"(["2018-01-02",""])"},          // no date is stored as empty text
        {"Im", R"("Анна")", nullptr},                        // same value
        {"Modified", "135270533870", nullptr},
    };
    // values the columns convert: compared as stored
    const Case converted[] = {
        {"SS", "5", nullptr},                             // 5 is stored as the text "5"
        {"Polis", "8", R"(["7","8"])"},                   // 8 is stored as the text "8"
        {"LechMetod", R"("7")", nullptr},                 // "7" is stored as the integer 7
        {"MO", "3.0", nullptr},                           // 3.0 is stored as the integer 3
        {"LechMesto", R"("4")", "[null,4]"},              // "4" is stored as the integer 4
        {"DateXEB", "43101", R"(["2018-03-04","2018-01-01"])"}, // a day number is stored as its date
        {"Fam", R"("Сидорова")", R"(["Петрова","Сидорова"])"},
        {"Modified", "135270533870", nullptr},
    };
    std::size_t rowsBefore = 1;
    for (const auto& cases : {std::span<const Case>(asSent), std::span<const Case>(converted)}) {
        std::string body = "{";
        json expected = json::object();
        for (const Case& c : cases) {
            body += std::string(body.size() > 1 ? "," : "") + '"' + c.field + "\":" + c.value;
            if (c.logged)
                expected[c.field] = json::parse(c.logged);
        }
        body += '}';
        ASSERT_EQ(pharmacist().put(uri, body).status, 200);
        const json rows = history("Recs", id);
        ASSERT_EQ(rows.size(), rowsBefore + 1) << body;
        EXPECT_EQ(rows.back()["Operation"], "update");
        EXPECT_EQ(rows.back()["Fields"], expected) << body;
        // the same body again changes nothing: answered, not logged
        EXPECT_EQ(pharmacist().put(uri, body).status, 200);
        EXPECT_EQ(history("Recs", id).size(), rowsBefore + 1) << body;
        ++rowsBefore;
    }

    // a batch update goes through the same path
    const Reply r = pharmacist().put("root/Recs/Batch", R"({"Recs":["PUT",{"RowID":)" + std::to_string(id) +
                                                            R"(,"LechHar":3,"Fam":"Сидорова","Modified":135270533870}]})");
    ASSERT_EQ(r.status, 200) << r.body;
    const json rows = history("Recs", id);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3]["Fields"], json::parse(R"({"LechHar":[2,3]})"));
}

TEST_F(AuditLog, BatchRowsAreLoggedInTheirOrderAndOnlyWhenCommitted)
{
    const std::int64_t a = add(pharmacist(), "Options", R"({"MO":1,"Name":"a","Value":"0"})");
    const std::int64_t b = add(pharmacist(), "Options", R"({"MO":1,"Name":"b","Value":"0"})");
    const std::int64_t c = add(pharmacist(), "Options", R"({"MO":1,"Name":"c","Value":"0"})");
    const std::int64_t last = count("select max(ID) from AuditLog");
    auto put = [](std::int64_t id, const char* value) {
        return R"("PUT",{"RowID":)" + std::to_string(id) + R"(,"Value":")" + value + R"("})";
    };
    auto logged = [&] {
        return list(admin(), "select RecordID, Operation from AuditLog where ID > " + std::to_string(last) + " order by ID");
    };
    auto row = [](std::int64_t id, const char* operation) { return json{{"RecordID", id}, {"Operation", operation}}; };

    // a malformed row is found before anything is written
    const std::string malformed = R"({"Options":["automaticTransactionPerRow",2,)" + put(c, "1") + ',' + put(a, "1") +
                                  R"(,"DELETE",)" + std::to_string(b) + R"(,"POST",{"Bad":1}]})";
    EXPECT_EQ(pharmacist().put("root/Options/Batch", malformed).status, 400);
    EXPECT_EQ(count("select count(*) from AuditLog where ID > " + std::to_string(last)), 0);

    // chunks of two: the first is committed, the second fails at its end on
    // a refused right (the service account adds accounts but changes none),
    // and its add is rolled back with its audit row
    const std::string failing = R"({"User":["automaticTransactionPerRow",2,"POST",{"LogonName":"audit-a"},)"
                                R"("POST",{"LogonName":"audit-b"},"POST",{"LogonName":"audit-c"},)"
                                R"("PUT",{"RowID":1,"DisplayName":"x"}]})";
    EXPECT_EQ(service().put("root/User/Batch", failing).status, 500);
    const std::int64_t userA = count("select ID from User where LogonName = 'audit-a'");
    const std::int64_t userB = count("select ID from User where LogonName = 'audit-b'");
    EXPECT_EQ(count("select count(*) from User where LogonName = 'audit-c'"), 0);
    EXPECT_EQ(logged(), json::array({row(userA, "add"), row(userB, "add")}));

    const std::string whole = R"({"Options":[)" + put(c, "3") + R"(,"DELETE",)" + std::to_string(b) + ',' + put(a, "3") + "]}";
    ASSERT_EQ(pharmacist().put("root/Options/Batch", whole).status, 200);
    EXPECT_EQ(logged(), json::array({row(userA, "add"), row(userB, "add"), row(c, "update"), row(b, "delete"),
                                     row(a, "update")}));
}

TEST_F(AuditLog, AccountUpdatesHideTheHashAndBlobs)
{
    const std::string hash(64, 'c');
    const std::int64_t id = add(admin(), "User", R"({"LogonName":"hidden-1","DisplayName":"Д","PasswordHashHexa":")" + hash + R"("})");
    const std::string newHash(64, 'd');
    ASSERT_EQ(admin().put("root/User/" + std::to_string(id),
                          R"({"DisplayName":"Д","PasswordHashHexa":")" + newHash + R"(","Data":"￰AQID"})").status,
              200);
    const json rows = history("User", id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["Fields"], json::parse(R"j({"PasswordHashHexa":["(hidden)","(hidden)"],"Data":[null,"(blob)"]})j"));
    const std::string raw = list(admin(), "select group_concat(Fields) f from AuditLog")[0]["f"];
    EXPECT_EQ(raw.find(hash), std::string::npos);
    EXPECT_EQ(raw.find(newHash), std::string::npos);

    // a refused update (duplicate login) leaves no row
    add(admin(), "User", R"({"LogonName":"hidden-2"})");
    EXPECT_EQ(admin().put("root/User/" + std::to_string(id), R"({"LogonName":"hidden-2"})").status, 400);
    EXPECT_EQ(history("User", id).size(), 2u);
}

TEST_F(AuditLog, DeleteKeepsTheOldRowAndTheHistoryIsOneIndexedQuery)
{
    const std::int64_t id = add(pharmacist(), "Recs", R"({"Fam":"Удалённая","LechHar":4,"DateMO":"2018-05-06"})");
    const std::string uri = "root/Recs/" + std::to_string(id);
    ASSERT_EQ(pharmacist().put(uri, R"({"Fam":"Удалённая-2"})").status, 200);
    const json before = json::parse(pharmacist().get(uri).body);
    ASSERT_EQ(pharmacist().del(uri).status, 200);

    const json rows = history("Recs", id);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["Operation"], "add");
    EXPECT_EQ(rows[1]["Operation"], "update");
    EXPECT_EQ(rows[1]["Fields"]["Fam"], json::parse(R"(["Удалённая","Удалённая-2"])"));
    EXPECT_EQ(rows[2]["Operation"], "delete");
    EXPECT_EQ(rows[2]["Fields"], before);

    // the history query is answered from the record index, not a scan
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(s_server->dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "EXPLAIN QUERY PLAN SELECT * FROM AuditLog WHERE TableName = 'Recs' AND RecordID = 5 ORDER BY ID",
                                 -1, &s, nullptr),
              SQLITE_OK);
    std::string plan;
    while (sqlite3_step(s) == SQLITE_ROW)
        plan += reinterpret_cast<const char*>(sqlite3_column_text(s, 3)) + std::string("\n");
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_NE(plan.find("IndexAuditLogRecord"), std::string::npos) << plan;
}

TEST(AuditLogUpgrade, AnEarlierDatabaseGainsTheRecordIndexAtStart)
{
    TestServer server(false);
    auto indexCount = [&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(server.dbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'IndexAuditLogRecord'", -1, &s, nullptr);
        const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    };
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(server.dbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DROP INDEX IndexAuditLogRecord", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_EQ(indexCount(), 0);
    server.start();
    EXPECT_EQ(indexCount(), 1);
}

} // namespace
} // namespace kantira::test
