// The SQL guard, group rights, password hashes and the audit log.
#include "register_fixture.h"

#include <filesystem>
#include <random>

namespace kantira::test {
namespace {

using nlohmann::json;

class Guard : public RegisterFixture {};

TEST_F(Guard, ListQueriesRunOneReadOnlyStatementOnly)
{
    const std::int64_t id = add(admin(), "Options", R"({"MO":0,"Name":"keep","Value":"v"})");
    const std::string attached = (s_server->folder() / "attached.db").string();
    const std::string cases[] = {
        "delete from Options",
        "select 1; delete from Options",
        "select 1;delete from Options;",
        "update Options set Value = 'x'",
        "insert into Options (Name) values ('x')",
        "attach database '" + attached + "' as x",
        "pragma writable_schema = 1",
        "pragma table_info(Options)",
        "select load_extension('/lib/x86_64-linux-gnu/libc.so.6')",
        "create table t (a)",
        "drop table Options",
        "begin",
        "vacuum",
        "with d as (select 1) delete from Options",
        "select * from sqlite_master",
        "select * from AuditLog",
    };
    for (const std::string& sql : cases) {
        const Reply r = pharmacist().list(sql);
        EXPECT_TRUE(r.status == 400 || r.status == 405) << sql << " -> " << r.status << r.body;
    }
    // the same through the service account, which may run statements
    for (const std::string& sql : cases)
        EXPECT_NE(service().list(sql).status, 200) << sql;
    EXPECT_FALSE(std::filesystem::exists(attached));
    EXPECT_EQ(count("select count(*) from Options where ID = " + std::to_string(id) + " and Value = 'v'"), 1);
    EXPECT_EQ(count("select count(*) from sqlite_master where name = 't'"), 0);
    // trailing blanks, semicolons and comments are not a second statement
    EXPECT_EQ(pharmacist().list("select 1 a; -- done\n ;/* end */").status, 200);
}

TEST_F(Guard, StatementsNeedTheRemoteSqlRightAndTheTableRights)
{
    const std::int64_t id = add(pharmacist(), "Recs", R"({"Fam":"Old","Region":"р-н"})");
    const std::string where = " where ID = " + std::to_string(id);
    struct Case {
        ProtocolClient* client;
        std::string sql;
        int status;
    } cases[] = {
        {&pharmacist(), "update Recs set Fam = 'P'" + where, 403}, // no remote-SQL right
        {&service(), "update Recs set Region = 'Район'" + where, 200},
        {&service(), "update Recs set Fam = :('Д''Артаньян'):" + where, 200},
        {&service(), "update User set DisplayName = 'x'", 403},     // accounts only by records
        {&service(), "update AuthGroup set AccessRights = '1,1-12,0,1-12,0,1-12,0,1-12,0'", 403},
        {&service(), "delete from AuditLog", 403},
        {&admin(), "delete from AuditLog", 403},                     // append-only for everyone
        {&admin(), "update AuditLog set Account = 'x'", 403},
        {&service(), "update Recs set Fam = 'x'" + where + "; delete from Recs", 403},
        {&service(), "attach database ':memory:' as m", 403},
        {&service(), "pragma journal_mode = delete", 403},
        {&service(), "update Recs set nosuch = 1", 403},
        {&service(), "{\"Recs\":[]}", 400},
    };
    for (const Case& c : cases) {
        const Reply r = c.client->post("root", c.sql);
        EXPECT_EQ(r.status, c.status) << c.sql << r.body;
        if (c.status == 200) {
            EXPECT_TRUE(r.body.empty());
        }
    }
    const json j = list(admin(), "select Fam, Region from Recs" + where);
    EXPECT_EQ(j, json::parse(R"([{"Fam":"Д'Артаньян","Region":"Район"}])"));
    EXPECT_EQ(count("select count(*) from User where DisplayName = 'x'"), 0);
    EXPECT_EQ(admin().post("root", "update User set DisplayName = DisplayName where ID = 1").status, 200);
}

TEST_F(Guard, PasswordHashesReadAsNullForAllButAdministrators)
{
    for (ProtocolClient* c : {&pharmacist(), &service()}) {
        json j = list(*c, "select LogonName, PasswordHashHexa from User order by ID");
        ASSERT_TRUE(j.is_array());
        for (const json& row : j)
            EXPECT_TRUE(row["PasswordHashHexa"].is_null()) << row;
        // no side channel through conditions, sub-selects or where-queries
        EXPECT_EQ(list(*c, "select count(*) n from User where PasswordHashHexa like '%'"),
                  json::parse(R"([{"n":0}])"));
        EXPECT_EQ(list(*c, "select (select max(length(PasswordHashHexa)) from User) n"),
                  json::parse(R"([{"n":null}])"));
        const Reply w = c->get("root/User?select=*&where=PasswordHashHexa+is+not+null");
        EXPECT_EQ(w.status, 200);
        EXPECT_TRUE(w.body.find("\"rowCount\":0") != std::string::npos) << w.body;
    }
    EXPECT_EQ(count("select count(*) from User where length(PasswordHashHexa) = 64"), 3);
}

TEST_F(Guard, OnlyAdministratorsGrantTheAdministratorsGroup)
{
    const std::string newcomer = R"({"LogonName":"new1","DisplayName":"N","PasswordHashHexa":")" +
                                 std::string(64, 'a') + R"(","GroupRights":3,"Role":4})";
    EXPECT_EQ(service().post("root/User", newcomer).status, 201);
    const std::string escalating = R"({"LogonName":"new2","PasswordHashHexa":"x","GroupRights":1})";
    EXPECT_EQ(service().post("root/User", escalating).status, 403);
    EXPECT_EQ(service().post("root/User/Batch", "{\"User\":[\"POST\"," + escalating + "]}").status, 500);
    EXPECT_EQ(pharmacist().post("root/User", newcomer).status, 403);
    EXPECT_EQ(service().put("root/User/1", R"({"DisplayName":"x"})").status, 403);
    EXPECT_EQ(count("select count(*) from User where LogonName = 'new2'"), 0);
    EXPECT_EQ(admin().post("root/User", escalating).status, 201);
}

TEST_F(Guard, EveryChangeAndOnlyAChangeIsAudited)
{
    auto auditRows = [&] { return count("select count(*) from AuditLog"); };
    const std::int64_t before = auditRows();
    const std::int64_t id = add(pharmacist(), "Options", R"({"MO":2,"Name":"audited","Value":"1"})");
    EXPECT_EQ(auditRows(), before + 1);
    const json row = list(admin(), "select Account, TableName, RecordID, Operation, Fields, Time from AuditLog order by ID desc limit 1")[0];
    EXPECT_EQ(row["Account"], "prov");
    EXPECT_EQ(row["TableName"], "Options");
    EXPECT_EQ(row["RecordID"], id);
    EXPECT_EQ(row["Operation"], "add");
    EXPECT_EQ(json::parse(row["Fields"].get<std::string>()), json::parse(R"({"MO":2,"Name":"audited","Value":"1"})"));
    EXPECT_EQ(row["Time"].get<std::string>().size(), 19u);

    const std::string uri = "root/Options/" + std::to_string(id);
    ASSERT_EQ(pharmacist().put(uri, R"({"Value":"2"})").status, 200);
    EXPECT_EQ(auditRows(), before + 2);
    ASSERT_EQ(service().post("root", "update Options set Value = '3' where ID = " + std::to_string(id)).status, 200);
    EXPECT_EQ(auditRows(), before + 3);
    const json statement = list(admin(), "select Account, TableName, Operation, Fields from AuditLog order by ID desc limit 1")[0];
    EXPECT_EQ(statement["Account"], "АДМИН");
    EXPECT_EQ(statement["TableName"], "Options");
    EXPECT_EQ(statement["Operation"], "execute");
    EXPECT_EQ(json::parse(statement["Fields"].get<std::string>())["changes"], 1);
    ASSERT_EQ(pharmacist().del(uri).status, 200);
    EXPECT_EQ(auditRows(), before + 4);
    const json deleted = list(admin(), "select Operation, Fields from AuditLog order by ID desc limit 1")[0];
    EXPECT_EQ(deleted["Operation"], "delete");
    EXPECT_EQ(json::parse(deleted["Fields"].get<std::string>())["Value"], "3");

    // refused, failed and empty changes leave no row
    EXPECT_EQ(pharmacist().put(uri, R"({"Value":"4"})").status, 404);
    EXPECT_EQ(pharmacist().post("root/MO", R"({"Name":"x"})").status, 403);
    EXPECT_EQ(pharmacist().post("root/Options", R"({"Bad":1})").status, 400);
    EXPECT_EQ(service().post("root", "update Options set Value = 'x' where ID = -1").status, 200);
    EXPECT_EQ(pharmacist().list("select 1").status, 200);
    EXPECT_EQ(auditRows(), before + 4);

    // account changes are audited without the hash
    const std::int64_t user = add(admin(), "User", R"({"LogonName":"audited-user","PasswordHashHexa":")" + std::string(64, 'b') + R"("})");
    const json acc = list(admin(), "select Fields from AuditLog where TableName = 'User' and RecordID = " + std::to_string(user))[0];
    EXPECT_EQ(acc["Fields"].get<std::string>().find(std::string(64, 'b')), std::string::npos);
}

TEST_F(Guard, MalformedRequestsGetAStatusNeverACrash)
{
    std::mt19937 rng(20261215);
    const std::string pieces[] = {"root", "Recs", "Batch", "1", "%", "%zz", "..", "Auth", "?", "&",
                                  "=", "session_signature=", "/", "Timestamp", "\xD0", "UserName",
                                  "99999999999999999999", "-0", "CacheFlush", ";", "'", ":("};
    const std::string bodies[] = {"", "{", "[", "{\"Recs\":[\"POST\"]}", "select", ":(':(", "\xFF\xFE",
                                  "{\"Fam\":1e999}", "[\"automaticTransactionPerRow\",-1]",
                                  "{\"Recs\":[\"SIMPLE\",[1,2]]}", std::string(100000, 'x')};
    const char* methods[] = {"GET", "POST", "PUT", "DELETE", "HEAD"};
    for (int i = 0; i < 300; ++i) {
        std::string uri;
        const int n = 1 + int(rng() % 5);
        for (int k = 0; k < n; ++k)
            uri += pieces[rng() % std::size(pieces)] + (rng() % 2 ? "/" : "");
        const std::string& body = bodies[rng() % std::size(bodies)];
        const char* method = methods[rng() % std::size(methods)];
        const Reply r = rng() % 2 ? admin().raw(method, '/' + admin().sign(uri), body)
                                  : admin().raw(method, '/' + uri, body);
        EXPECT_GE(r.status, 200) << method << ' ' << uri;
        EXPECT_LT(r.status, 600) << method << ' ' << uri;
    }
    for (const char* body : {"{\"Recs\":[\"POST\",{\"Fam\":[1]}]}", "{\"Recs\":[\"PUT\",{\"Fam\":\"x\"}]}",
                             "{\"Recs\":[\"DELETE\",\"x\"]}", "{\"Recs\":[\"FOO\",1]}", "{\"Other\":[]}", "7"})
        EXPECT_EQ(admin().put("root/Recs/Batch", body).status, 500) << body;
    EXPECT_EQ(admin().timestamp().status, 200);
    EXPECT_EQ(admin().list("select 1 a").body, "[{\"a\":1}]\n");
}

} // namespace
} // namespace kantira::test
