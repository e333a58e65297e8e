// The SQL guard, group rights, password hashes and the audit log.
#include "register_fixture.h"

#include <filesystem>
#include <random>

namespace kantira::test {
namespace {

using nlohmann::json;

// Adds nothing to RegisterFixture; the tests use its pharmacist(), service() and admin() clients
// and its add, list and count helpers.
class Guard : public RegisterFixture {};

TEST_F(Guard, ListQueriesRunOneReadOnlyStatementOnly)
{
    // This row must still read Value 'v' at the end, which shows that none of the refused
    // statements changed Options.
    const std::int64_t id = add(admin(), "Options", R"({"MO":0,"Name":"keep","Value":"v"})");
    // A file in the server's folder; the attach case must never create it, as checked after both
    // loops.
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
        // Either 400 or 405 counts as a refusal.
        EXPECT_TRUE(r.status == 400 || r.status == 405) << sql << " -> " << r.status << r.body;
    }
    // the same through the service account, which may run statements
    for (const std::string& sql : cases)
        EXPECT_NE(service().list(sql).status, 200) << sql;
    EXPECT_FALSE(std::filesystem::exists(attached));
    EXPECT_EQ(count("select count(*) from Options where ID = " + std::to_string(id) + " and Value = 'v'"), 1);
    // The "create table t" case must not have left a table behind.
    EXPECT_EQ(count("select count(*) from sqlite_master where name = 't'"), 0);
    // trailing blanks, semicolons and comments are not a second statement
    EXPECT_EQ(pharmacist().list("select 1 a; -- done\n ;/* end */").status, 200);
}

TEST_F(Guard, OnlyAllowedFunctionsRunInClientSql)
{
    // Internals that reach process memory or allocate on demand are refused
    // with a 400 that names the function, for every account and also inside
    // where-queries and statements.
    const std::string refused[] = {
        "select fts3_tokenizer('simple')",
        "select hex(fts3_tokenizer('zz', x'4141414141414141'))",
        "select 1 from Recs where FTS3_Tokenizer('simple') is not null",
        "select length(zeroblob(200000000))",
        "select length(randomblob(100))",
        "select load_extension('/lib/x86_64-linux-gnu/libc.so.6')",
        "select sqlite_compileoption_get(0)",
        "select sqlite_version()",
        "select (select fts3_tokenizer('simple')) x",
        "with t(x) as (select fts3_tokenizer('simple')) select x from t",
        "select readfile('/etc/passwd')",
    };
    // The administrator gets the same 400 as the pharmacist for every refused function.
    for (ProtocolClient* c : {&pharmacist(), &admin()}) {
        for (const std::string& sql : refused) {
            const Reply r = c->list(sql);
            EXPECT_EQ(r.status, 400) << sql << r.body;
            // For the readfile case only the 400 is required; the body need not name the function.
            if (sql.find("readfile") == std::string::npos) {
                EXPECT_NE(r.body.find("function not allowed"), std::string::npos) << sql << r.body;
            }
        }
    }
    // The where-query is URL-encoded: %27 is a quote and + a space, so the filter reads
    // fts3_tokenizer('simple') is not null.
    EXPECT_EQ(pharmacist().get("root/Recs?where=fts3_tokenizer(%27simple%27)+is+not+null").status, 400);
    // A statement sent to root that uses the function is answered 403, not 400.
    EXPECT_EQ(service().post("root", "update Recs set Fam = hex(fts3_tokenizer('simple'))").status, 403);
    // Shows that the refused update wrote no 16-character Fam into Recs.
    EXPECT_EQ(count("select count(*) from Recs where length(Fam) = 16"), 0);

    // What the client's lists, searches, filters and reports send, and what
    // a report writer reasonably adds, keeps working.
    const std::string accepted[] = {
        "select r.id, ss, Fam, Im, Ot, Sex, Dr, r.Region, Locality, DateMO, DateXEB, dp.Code as DSPred, "
        "MO.Name as MOName, r.mo, MOCreator, DateLSLastNazn, DateLSLastVipis, status  FROM Recs r "
        "INNER JOIN MO on r.MO = MO.ID INNER JOIN Diagnose dp on r.DSPred = dp.id  WHERE "
        "Date(DateXEB) is null AND Date(DateMO, '+30 day') >= date('now')  AND (status is null or "
        "not status in (1, 2)) AND r.Created >> 6+6+5+5+4 & 4095  = 2018 ORDER BY r.id ASC",
        "select id  FROM Recs r  WHERE fam like :('ИВ%'): AND im like :('%'):",
        "select r.ID, Date(r.DateNazn), Date(r.DateOkon), ls.Name, Doz, Count from RecsLS r inner "
        "join ls on r.Dest = ls.ID  where r.Source = 1 and DateVipis = ''",
        "select MO.Name as MOName, r_all.cnt as cnt_all FROM (select mo, Count(id) as cnt  FROM Recs r "
        " WHERE julianday(DateMO) between julianday('2018-01-01') and julianday('2018-12-31') GROUP BY "
        "mo) r_all INNER JOIN MO on r_all.MO = MO.ID  GROUP BY MOName",
        "select r.Fam, (vm.Fam || \" \" || substr(vm.Im, 1, 1) || \".\" || substr(vm.Ot, 1, 1) || "
        "\".\" || \", \" || vm.Ot) as VMO FROM Recs r inner join Vrach vm on r.VrachMO  = vm.ID",
        "select distinct SS, Fam, (SELECT min(DateNazn) FROM RecsLS where Source = r.ID) as DateVkl "
        " FROM Recs r inner join RecsLS rl on r.ID = rl.Source  WHERE  r.DateLSLastNazn is not Null",
        "select distinct trim(Region) as Region from Recs",
        "select coalesce(null, 1), ifnull(null, 2), nullif(1, 1), iif(1, 'a', 'b'), upper('ы'), "
        "lower('Ы'), length('abc'), instr('abc', 'b'), replace('a', 'a', 'b'), round(1.25, 1), "
        "abs(-1), printf('%05d', 7), strftime('%Y', 'now'), datetime('now'), time('now'), "
        "typeof(1), hex('a'), quote('a'), max(1, 2), min(1, 2)",
        "select count(*), sum(ID), avg(ID), total(ID), group_concat(Fam, ', '), max(ID) from Recs",
        "select ID, row_number() over (order by ID), rank() over (order by Fam) from Recs",
        "select json_extract('{\"a\":[1,2]}', '$.a[1]'), json_array_length('[1,2]'), "
        "json_valid('{}'), json_type('[]'), '{\"a\":3}' ->> '$.a', json_object('k', 1)",
    };
    // Every accepted query, including the :('...'): inline-value form, must answer 200 both for
    // the pharmacist and for the service account.
    for (ProtocolClient* c : {&pharmacist(), &service()}) {
        for (const std::string& sql : accepted) {
            const Reply r = c->list(sql);
            EXPECT_EQ(r.status, 200) << sql << "\n" << r.body;
        }
    }
}

TEST_F(Guard, StatementsNeedTheRemoteSqlRightAndTheTableRights)
{
    // The where clause built next limits every statement to this one new record.
    const std::int64_t id = add(pharmacist(), "Recs", R"({"Fam":"Old","Region":"р-н"})");
    const std::string where = " where ID = " + std::to_string(id);
    // Each case POSTs sql to root as the given client and expects that status.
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
            // A statement that succeeds answers with an empty body.
            EXPECT_TRUE(r.body.empty());
        }
    }
    // Only the two allowed service updates took effect: Region became 'Район', and the doubled
    // quote inside :('Д''Артаньян'): was stored as a single quote; the pharmacist's 'P' and the
    // two-statement 'x' were not applied.
    const json j = list(admin(), "select Fam, Region from Recs" + where);
    EXPECT_EQ(j, json::parse(R"([{"Fam":"Д'Артаньян","Region":"Район"}])"));
    EXPECT_EQ(count("select count(*) from User where DisplayName = 'x'"), 0);
    // The administrator may run a statement on User, here one that changes nothing, where the
    // service account was refused.
    EXPECT_EQ(admin().post("root", "update User set DisplayName = DisplayName where ID = 1").status, 200);
}

TEST_F(Guard, PasswordHashesReadAsNullForAllButAdministrators)
{
    // Both non-administrator accounts are checked the same way.
    for (ProtocolClient* c : {&pharmacist(), &service()}) {
        json j = list(*c, "select LogonName, PasswordHashHexa from User order by ID");
        ASSERT_TRUE(j.is_array());
        for (const json& row : j)
            EXPECT_TRUE(row["PasswordHashHexa"].is_null()) << row;
        // no side channel through conditions, sub-selects or where-queries
        EXPECT_EQ(list(*c, "select count(*) n from User where PasswordHashHexa like '%'"),
                  json::parse(R"([{"n":0}])"));
        // length of NULL is NULL, so the max over all users is null as well.
        EXPECT_EQ(list(*c, "select (select max(length(PasswordHashHexa)) from User) n"),
                  json::parse(R"([{"n":null}])"));
        const Reply w = c->get("root/User?select=*&where=PasswordHashHexa+is+not+null");
        EXPECT_EQ(w.status, 200);
        // The where-query route also finds no row where the hash is not null.
        EXPECT_TRUE(w.body.find("\"rowCount\":0") != std::string::npos) << w.body;
    }
    // The three stored hashes are still there, each 64 characters long.
    EXPECT_EQ(count("select count(*) from User where length(PasswordHashHexa) = 64"), 3);
}

TEST_F(Guard, OnlyAdministratorsGrantTheAdministratorsGroup)
{
    // A new account in group 3 with a 64-character hash; the service account may create this one.
    const std::string newcomer = R"({"LogonName":"new1","DisplayName":"N","PasswordHashHexa":")" +
                                 std::string(64, 'a') + R"(","GroupRights":3,"Role":4})";
    EXPECT_EQ(service().post("root/User", newcomer).status, 201);
    // The same kind of account, but in group 1.
    const std::string escalating = R"({"LogonName":"new2","PasswordHashHexa":"x","GroupRights":1})";
    EXPECT_EQ(service().post("root/User", escalating).status, 403);
    // Through a batch the same refused add answers 500 rather than 403.
    EXPECT_EQ(service().post("root/User/Batch", "{\"User\":[\"POST\"," + escalating + "]}").status, 500);
    EXPECT_EQ(pharmacist().post("root/User", newcomer).status, 403);
    // The service account may not change account 1.
    EXPECT_EQ(service().put("root/User/1", R"({"DisplayName":"x"})").status, 403);
    // Neither refused route left a new2 account.
    EXPECT_EQ(count("select count(*) from User where LogonName = 'new2'"), 0);
    EXPECT_EQ(admin().post("root/User", escalating).status, 201);
}

TEST_F(Guard, EveryChangeAndOnlyAChangeIsAudited)
{
    // Counts every AuditLog row; each check compares against the baseline taken before this test,
    // so rows from earlier tests don't matter.
    auto auditLogRows = [&] { return count("select count(*) from AuditLog"); };
    const std::int64_t before = auditLogRows();
    const std::int64_t id = add(pharmacist(), "Options", R"({"MO":2,"Name":"audited","Value":"1"})");
    EXPECT_EQ(auditLogRows(), before + 1);
    // The newest audit row is the one with the highest ID.
    const json row = list(admin(), "select Account, TableName, RecordID, Operation, Fields, Time from AuditLog order by ID desc limit 1")[0];
    EXPECT_EQ(row["Account"], "prov");
    EXPECT_EQ(row["TableName"], "Options");
    EXPECT_EQ(row["RecordID"], id);
    EXPECT_EQ(row["Operation"], "add");
    EXPECT_EQ(json::parse(row["Fields"].get<std::string>()), json::object()); // the row holds the values
    EXPECT_EQ(row["Time"].get<std::string>().size(), 19u);

    const std::string uri = "root/Options/" + std::to_string(id);
    ASSERT_EQ(pharmacist().put(uri, R"({"Value":"2"})").status, 200);
    EXPECT_EQ(auditLogRows(), before + 2);
    // A statement is audited under the service account's logon name, with Operation "execute" and
    // the number of changed rows in Fields.
    ASSERT_EQ(service().post("root", "update Options set Value = '3' where ID = " + std::to_string(id)).status, 200);
    EXPECT_EQ(auditLogRows(), before + 3);
    const json statement = list(admin(), "select Account, TableName, Operation, Fields from AuditLog order by ID desc limit 1")[0];
    EXPECT_EQ(statement["Account"], "АДМИН");
    EXPECT_EQ(statement["TableName"], "Options");
    EXPECT_EQ(statement["Operation"], "execute");
    EXPECT_EQ(json::parse(statement["Fields"].get<std::string>())["changes"], 1);
    // The delete row carries the deleted record's values: Value is "3", written by the statement
    // just before.
    ASSERT_EQ(pharmacist().del(uri).status, 200);
    EXPECT_EQ(auditLogRows(), before + 4);
    const json deleted = list(admin(), "select Operation, Fields from AuditLog order by ID desc limit 1")[0];
    EXPECT_EQ(deleted["Operation"], "delete");
    EXPECT_EQ(json::parse(deleted["Fields"].get<std::string>())["Value"], "3");

    // refused, failed and empty changes leave no row
    EXPECT_EQ(pharmacist().put(uri, R"({"Value":"4"})").status, 404);
    EXPECT_EQ(pharmacist().post("root/MO", R"({"Name":"x"})").status, 403);
    EXPECT_EQ(pharmacist().post("root/Options", R"({"Bad":1})").status, 400);
    EXPECT_EQ(service().post("root", "update Options set Value = 'x' where ID = -1").status, 200);
    EXPECT_EQ(pharmacist().list("select 1").status, 200);
    EXPECT_EQ(auditLogRows(), before + 4);

    // account changes are audited without the hash
    const std::int64_t user = add(admin(), "User", R"({"LogonName":"audited-user","PasswordHashHexa":")" + std::string(64, 'b') + R"("})");
    const json acc = list(admin(), "select Fields from AuditLog where TableName = 'User' and RecordID = " + std::to_string(user))[0];
    // The 64 'b' characters of the hash appear nowhere in the audited Fields.
    EXPECT_EQ(acc["Fields"].get<std::string>().find(std::string(64, 'b')), std::string::npos);
}

TEST_F(Guard, MalformedRequestsGetAStatusNeverACrash)
{
    // A fixed seed makes the 300 requests identical on every run, so a failure can be repeated.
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
        // One to five pieces, each followed by a slash half of the time.
        const int n = 1 + int(rng() % 5);
        for (int k = 0; k < n; ++k)
            uri += pieces[rng() % std::size(pieces)] + (rng() % 2 ? "/" : "");
        const std::string& body = bodies[rng() % std::size(bodies)];
        const char* method = methods[rng() % std::size(methods)];
        // Half of the requests are signed with the administrator's session and half go out
        // unsigned.
        const Reply r = rng() % 2 ? admin().raw(method, '/' + admin().sign(uri), body)
                                  : admin().raw(method, '/' + uri, body);
        // Any status from 200 to 599 passes; only the range is checked, not which status.
        EXPECT_GE(r.status, 200) << method << ' ' << uri;
        EXPECT_LT(r.status, 600) << method << ' ' << uri;
    }
    // Batches with a wrong value type, an unknown verb, a foreign table or a non-object body each
    // get 400.
    for (const char* body : {"{\"Recs\":[\"POST\",{\"Fam\":[1]}]}", "{\"Recs\":[\"PUT\",{\"Fam\":\"x\"}]}",
                             "{\"Recs\":[\"DELETE\",\"x\"]}", "{\"Recs\":[\"FOO\",1]}", "{\"Other\":[]}", "7"})
        EXPECT_EQ(admin().put("root/Recs/Batch", body).status, 400) << body;
    // After all of this the server still answers a timestamp request and a signed list.
    EXPECT_EQ(admin().timestamp().status, 200);
    EXPECT_EQ(admin().list("select 1 a").body, "[{\"a\":1}]\n");
}

} // namespace
} // namespace kantira::test
