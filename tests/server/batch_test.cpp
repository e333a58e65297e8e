// Batches: per-row results, chunked transactions, rights and parse errors.
#include "register_fixture.h"

namespace kantira::test {
namespace {

using nlohmann::json;

// The fixture adds nothing to RegisterFixture; these tests use its add, list and count helpers and
// its per-account clients.
class Batch : public RegisterFixture {};

TEST_F(Batch, RowsAnswerTheirOwnResults)
{
    // This group gives the batch a real RowID for its update and its final delete, and its Ident
    // "Taken" makes the second POST collide.
    const std::int64_t existing = add(admin(), "AuthGroup", R"({"Ident":"Taken","SessionTimeout":5})");
    // Seven rows with no automaticTransactionPerRow, so each row answers in its own slot: a new ID
    // for an add, 0 for a refused add, 200 for an update or delete that hit a row, and 304 for
    // RowID 999999, which matches nothing.
    const std::string body = R"({"AuthGroup":[
        "POST",{"Ident":"G1","SessionTimeout":1,"AccessRights":"0,0,0,0,0"},
        "POST",{"Ident":"Taken"},
        "SIMPLE",["G2",2,"0,0,0,0,0"],
        "PUT",{"RowID":)" + std::to_string(existing) + R"(,"SessionTimeout":7},
        "PUT",{"RowID":999999,"SessionTimeout":7},
        "DELETE",999999,
        "DELETE",)" + std::to_string(existing) + "]}";
    const Reply r = admin().put("root/AuthGroup/Batch", body);
    ASSERT_EQ(r.status, 200) << r.body;
    const json results = json::parse(r.body);
    ASSERT_EQ(results.size(), 7u) << r.body;
    // The first add is made after "Taken", so its ID is higher.
    EXPECT_GT(results[0].get<std::int64_t>(), existing);
    EXPECT_EQ(results[1], 0);                              // unique Ident refused
    // The SIMPLE add takes the ID right after G1, so the refused "Taken" add used up no ID.
    EXPECT_EQ(results[2], results[0].get<std::int64_t>() + 1);
    EXPECT_EQ(results[3], 200);
    EXPECT_EQ(results[4], 304);
    EXPECT_EQ(results[5], 304);
    EXPECT_EQ(results[6], 200);
    EXPECT_EQ(r.body.back(), ']');                         // no line feed after a batch
    // "Taken" is missing because the batch's last row deleted it after updating it.
    EXPECT_EQ(list(admin(), "select Ident, SessionTimeout from AuthGroup where Ident in ('G1','G2','Taken') order by Ident"),
              json::parse(R"([{"Ident":"G1","SessionTimeout":1},{"Ident":"G2","SessionTimeout":2}])"));
}

TEST_F(Batch, UpdatesAndDeletesThatAllSucceedAnswerOK)
{
    const std::int64_t a = add(pharmacist(), "Options", R"({"Name":"b1"})");
    const std::int64_t b = add(pharmacist(), "Options", R"({"Name":"b2"})");
    // All rows are updates or deletes that succeed, so the reply collapses to a single "OK"
    // instead of one code per row.
    const Reply r = pharmacist().post("root/Options/Batch",
        "{\"Options\":[\"PUT\",{\"RowID\":" + std::to_string(a) + ",\"Value\":\"x\"},\"DELETE\"," + std::to_string(b) + "]}");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "[\"OK\"]");
    EXPECT_EQ(count("select count(*) from Options where ID = " + std::to_string(a) + " and Value = 'x'"), 1);
    EXPECT_EQ(count("select count(*) from Options where ID = " + std::to_string(b)), 0);
}

TEST_F(Batch, RightsErrorRollsBackTheOpenChunkOnly)
{
    // The service account may add accounts but not delete them.
    auto batch = [](const std::string& prefix, const std::string& tag) {
        // Three adds the service account may make, then a DELETE of account 1, which it may not
        // make.
        return R"({"User":[)" + prefix + R"("POST",{"LogonName":")" + tag + R"(a","GroupRights":3},
                  "POST",{"LogonName":")" + tag + R"(b","GroupRights":3},
                  "POST",{"LogonName":")" + tag + R"(c","GroupRights":3},
                  "DELETE",1]})";
    };
    // Without chunking the whole batch is one transaction, so refusing the DELETE also undoes all
    // three adds.
    Reply r = service().put("root/User/Batch", batch("", "whole-"));
    EXPECT_EQ(r.status, 500);
    // The error reply is a JSON object with errorCode 500, not a results array.
    EXPECT_TRUE(r.body.starts_with("{\r\n\"errorCode\":500,")) << r.body;
    EXPECT_EQ(count("select count(*) from User where LogonName like 'whole-%'"), 0);

    // With chunks of two, rows 1 and 2 commit together, while row 3 and the DELETE share the open
    // chunk and are rolled back.
    r = service().put("root/User/Batch", batch(R"("automaticTransactionPerRow",2,)", "chunk-"));
    EXPECT_EQ(r.status, 500);
    // rows 1-2 were committed as a chunk; row 3 was in the open chunk
    EXPECT_EQ(list(admin(), "select LogonName from User where LogonName like 'chunk-%' order by ID"),
              json::parse(R"([{"LogonName":"chunk-a"},{"LogonName":"chunk-b"}])"));
    // The refused delete left account 1 in place.
    EXPECT_EQ(count("select count(*) from User where ID = 1"), 1);
}

TEST_F(Batch, SimpleRowsNeedEverySimpleField)
{
    // Refused bodies: SIMPLE with one value and with three, SIMPLE given an object, the option
    // without its chunk size, POST without a row, and text that isn't JSON.
    for (const char* body : {R"({"Diagnose":["SIMPLE",["A"]]})", R"({"Diagnose":["SIMPLE",["A","B","C"]]})",
                             R"({"Diagnose":["SIMPLE",{"Code":"A"}]})", R"({"Diagnose":["automaticTransactionPerRow"]})",
                             R"({"Diagnose":["POST"]})", R"(not json)"}) {
        EXPECT_EQ(admin().put("root/Diagnose/Batch", body).status, 400) << body;
    }
    // None of the refused bodies wrote a row.
    EXPECT_EQ(count("select count(*) from Diagnose where Code = 'A'"), 0);
    const Reply r = admin().put("root/Diagnose/Batch", R"({"Diagnose":["SIMPLE",["A","d"],"POST",{"Code":"A2"}]})");
    EXPECT_EQ(r.status, 200);
    // Two matches: "A" from the SIMPLE row and "A2" from the POST.
    EXPECT_EQ(count("select count(*) from Diagnose where Code like 'A%'"), 2);
}

TEST_F(Batch, EveryRowIsAudited)
{
    // The fixture's own writes are already audited, so only the increase is checked.
    const std::int64_t before = count("select count(*) from AuditLog");
    // Chunks of three over ten rows give 3, 3, 3 and 1, and the last short chunk commits too.
    std::string body = R"({"LSDoz":["automaticTransactionPerRow",3)";
    for (int i = 0; i < 10; ++i)
        body += R"(,"SIMPLE",["tab.",")" + std::to_string(i) + R"( mg"])";
    body += "]}";
    const Reply r = admin().put("root/LSDoz/Batch", body);
    ASSERT_EQ(r.status, 200);
    // One result per row.
    EXPECT_EQ(json::parse(r.body).size(), 10u);
    EXPECT_EQ(count("select count(*) from AuditLog"), before + 10);
    EXPECT_EQ(count("select count(*) from LSDoz"), 10);
}

} // namespace
} // namespace kantira::test
