// List queries (GET /root with an SQL body) and where-queries by URL
// parameters: result forms, cell encoding, inline parameters, collations.
#include "register_fixture.h"

namespace kantira::test {
namespace {

using nlohmann::json;

// Checks how the server answers SQL list requests and URL where-queries. A setup run once for the
// suite stores three cases, and each test then sends requests as the pharmacist, admin or service
// client and compares the exact reply text or the parsed rows. The expected values rest on that
// fixed data: IDs 1 to 3 in insertion order, Cyrillic surnames that differ only in case, and empty
// Dr and DateMO texts. Every test reads the same stored rows, so a test that writes (the UTF-8 one
// rewrites Ot of case 3) changes what any later test sees.
class ListQuery : public RegisterFixture {
protected:
    // Runs once for the suite, after the base setup; each insert must answer 201, so the three
    // cases get IDs 1, 2 and 3.
    static void SetUpTestSuite()
    {
        RegisterFixture::SetUpTestSuite();
        ProtocolClient c(s_server->host(), s_server->port());
        ASSERT_TRUE(c.login("Admin", s_server->adminPassword()));
        // All three share one Created value, which PackedTimeShiftsWork unpacks, while Dr and
        // DateMO mix empty texts, a date and a date-time.
        for (const char* body : {
                 R"({"Fam":"Иванов","Im":"Пётр","Dr":"","DateMO":"2018-03-05","Created":135270533869})",
                 R"({"Fam":"иванова","Im":"O'Hara","Dr":"1970-01-02","DateMO":"2018-03-06T10:00:00","Created":135270533869})",
                 R"({"Fam":"ЁЛКИН","Im":"Ёж","Dr":"","DateMO":"","Created":135270533869})",
             })
            ASSERT_EQ(c.post("root/Recs", body).status, 201);
    }
};

TEST_F(ListQuery, RowsComeExpandedAndNoRowsComeAsHeader)
{
    Reply r = pharmacist().list("select r.id, Fam from Recs r where Fam = 'Иванов'");
    EXPECT_EQ(r.status, 200);
    // A row set comes as an array of objects keyed by column name; the column asked as r.id is
    // keyed ID.
    EXPECT_EQ(r.body, "[{\"ID\":1,\"Fam\":\"Иванов\"}]\n");
    r = pharmacist().list("select r.id, Fam, Date(DateMO) from Recs r where 0");
    EXPECT_EQ(r.status, 200);
    // An empty result is a header object with the column count, the column names as asked and
    // rowCount 0, not an empty array.
    EXPECT_EQ(r.body, "{\"fieldCount\":3,\"values\":[\"ID\",\"Fam\",\"Date(DateMO)\"],\"rowCount\":0}\n");
    r = pharmacist().list("select id from Recs order by id");
    EXPECT_EQ(r.body, "[{\"ID\":1},{\"ID\":2},{\"ID\":3}]\n");
}

TEST_F(ListQuery, CellsFollowTheStorageClass)
{
    const Reply r = pharmacist().list(
        "select 1.5 a, 0.1 b, 1e300 c, 2.0 d, 1/3.0 e, -7 f, 9007199254740993 g, 'тест\"' h, null i,"
        " x'00ff10' j, 123456789012345.6 k, 0.000001 l");
    ASSERT_EQ(r.status, 200);
    // Reals print with 15 significant digits, so 1/3.0 gives 0.333333333333333 and
    // 123456789012345.6 gives 123456789012346. The real 2.0 prints as 2, while the integer
    // 9007199254740993 keeps every digit. The blob comes as marker bytes followed by the base64 of
    // 00 ff 10, which is AP8Q.
    EXPECT_EQ(r.body,
              "[{\"a\":1.5,\"b\":0.1,\"c\":1e+300,\"d\":2,\"e\":0.333333333333333,\"f\":-7,"
              "\"g\":9007199254740993,\"h\":\"тест\\\"\",\"i\":null,\"j\":\"\xEF\xBF\xB0"
              "AP8Q\",\"k\":123456789012346,\"l\":1e-06}]\n");

    // A text cell of some 100 KB, between small ones and rows.
    const Reply large = pharmacist().list("select 1 a, replace(printf('%.35000c', 'ж'), 'ж', 'ж\"') b, 'z' c "
                                          "union all select 2, 'y', 'x'");
    ASSERT_EQ(large.status, 200);
    // Every ж" in the cell must come back with its quote escaped, and the small cells and the
    // second row around it must come back whole.
    std::string text;
    for (int i = 0; i < 35000; ++i)
        text += "ж\\\"";
    EXPECT_TRUE(large.body == "[{\"a\":1,\"b\":\"" + text + "\",\"c\":\"z\"},{\"a\":2,\"b\":\"y\",\"c\":\"x\"}]\n");
}

TEST_F(ListQuery, DateOfAnEmptyDateIsNullButTheTextIsNot)
{
    const json j = list(pharmacist(),
                        "select Fam, Date(Dr), Dr is not null, Date(DateMO) from Recs order by id");
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 3u);
    // Date() of an empty Dr is null, yet Dr itself is the empty text, so the is-not-null test
    // gives 1.
    EXPECT_TRUE(j[0]["Date(Dr)"].is_null());
    EXPECT_EQ(j[0]["Dr is not null"], 1);
    EXPECT_EQ(j[1]["Date(Dr)"], "1970-01-02");
    EXPECT_EQ(j[1]["Date(DateMO)"], "2018-03-06");
    EXPECT_TRUE(j[2]["Date(DateMO)"].is_null());
}

TEST_F(ListQuery, InlineParametersAreBoundNotSpliced)
{
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"select ID from Recs where Im = :('O''Hara'):", R"([{"ID":2}])"},
        {"select ID from Recs where Im = :(\"O'Hara\"):", R"([{"ID":2}])"},
        {"select ID from Recs where ID = :(3):", R"([{"ID":3}])"},
        {"select :(-12): a, :(1.25): b, :(2e3): c, :(null): d, :(''): e", R"([{"a":-12,"b":1.25,"c":2000,"d":null,"e":""}])"},
        // a date parameter: its marker U+FFF1 is dropped
        {"select ID from Recs where DateMO = :('\xEF\xBF\xB1" "2018-03-05'):", R"([{"ID":1}])"},
        // a blob parameter
        {"select hex(:(\xEF\xBF\xB0" "AP8Q):) h", R"([{"h":"00FF10"}])"},
        // text that merely looks like a parameter inside a literal stays text
        {"select ':(1):' t", R"([{"t":":(1):"}])"},
        // an injection attempt inside the quotes is just a value
        {"select count(*) n from Recs where Fam = :('x'' or ''1''=''1'):", R"([{"n":0}])"},
    };
    // Each answer must match exactly, including the newline that ends every list answer.
    for (const Case& c : cases) {
        const Reply r = pharmacist().list(c.sql);
        EXPECT_EQ(r.status, 200) << c.sql << r.body;
        EXPECT_EQ(r.body, std::string(c.expected) + '\n') << c.sql;
    }
    // A malformed parameter stays in the text as written, which then fails.
    EXPECT_EQ(pharmacist().list("select ID from Recs where Im = :('unterminated):").status, 400);
}

TEST_F(ListQuery, TextComparesIgnoringCaseIncludingCyrillic)
{
    // Equality ignores case for Cyrillic too, with Ё matching ё; the sort at 379 puts ЁЛКИН before
    // both Иванов forms.
    json j = list(pharmacist(), "select ID from Recs where Fam = 'ИВАНОВ'");
    EXPECT_EQ(j, json::parse(R"([{"ID":1}])"));
    j = list(pharmacist(), "select ID from Recs where Fam = 'ёлкин' and Im = 'ёж'");
    EXPECT_EQ(j, json::parse(R"([{"ID":3}])"));
    j = list(pharmacist(), "select Fam from Recs order by Fam");
    EXPECT_EQ(j, json::parse(R"([{"Fam":"ЁЛКИН"},{"Fam":"Иванов"},{"Fam":"иванова"}])"));
}

TEST_F(ListQuery, PackedTimeShiftsWork)
{
    // SQLite parses this as ((Created >> 26) & 4095) = 2015: 135270533869 >> 26 is 2015, so all
    // three rows count.
    const json j = list(pharmacist(), "select count(*) n from Recs r where r.Created >> 6+6+5+5+4 & 4095 = 2015");
    EXPECT_EQ(j, json::parse(R"([{"n":3}])"));
}

TEST_F(ListQuery, WhereQueryByUrlParameters)
{
    // The decoded where is Fam like 'ив%', which matches both Иванов forms; dir=DESC reverses the
    // ID order.
    Reply r = pharmacist().get("root/Recs?select=ID,Fam&where=Fam+like+%27%D0%B8%D0%B2%25%27&sort=ID&dir=DESC");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "[{\"ID\":2,\"Fam\":\"иванова\"},{\"ID\":1,\"Fam\":\"Иванов\"}]\n");
    // startIndex=1 skips the first sorted row and results=1 keeps one, which gives ID 2.
    r = pharmacist().get("root/Recs?select=ID&sort=ID&startIndex=1&results=1");
    EXPECT_EQ(r.body, "[{\"ID\":2}]\n");
    r = pharmacist().get("root/Recs?select=*&where=ID%3D3");
    const json j = json::parse(r.body);
    ASSERT_TRUE(j.is_array());
    EXPECT_EQ(j[0]["Fam"], "ЁЛКИН");
    EXPECT_EQ(j[0].size(), 41u); // ID and the 40 fields of a case

    // long where texts fit in a request line
    std::string ids = "0";
    // The ID list reaches 9387 bytes, and the request must still be accepted; only IDs 1 to 3
    // match.
    for (int i = 1; i < 1500; ++i)
        ids += "%2C" + std::to_string(i);
    r = pharmacist().get("root/Recs?select=ID&where=ID+in+(" + ids + ")&sort=ID");
    EXPECT_EQ(r.status, 200) << "URI of " << ids.size() << " bytes";
    EXPECT_EQ(r.body, "[{\"ID\":1},{\"ID\":2},{\"ID\":3}]\n");

    // A semicolon in select or sort, an unknown column and a non-numeric results value each answer
    // 400.
    for (const char* bad : {"root/Recs?select=ID;drop", "root/Recs?select=ID&sort=ID;delete",
                            "root/Recs?select=nosuch", "root/Recs?results=x"})
        EXPECT_EQ(pharmacist().get(bad).status, 400) << bad;
    // the where text is held to the list-query rules
    EXPECT_EQ(pharmacist().get("root/Recs?where=1)%3Bdelete+from+Recs+where+(1").status, 400);
    // A where subquery on a table the pharmacist may not read answers 405, as a list query with
    // the same subquery does.
    EXPECT_EQ(pharmacist().get("root/Recs?where=ID+in+(select+ID+from+AuthGroup)").status, 405);
}

TEST_F(ListQuery, AnswersAreValidUtf8WhateverTheStoredText)
{
    // The stored bytes are not valid UTF-8, and case 3 keeps them after this test.
    ASSERT_EQ(service().post("root", "update Recs set Ot = cast(x'41ff42d0' as text) where ID = 3").status, 200);
    const Reply r = pharmacist().list("select Ot, cast(x'c0af' as text) b from Recs where ID = 3");
    EXPECT_EQ(r.status, 200);
    // Each invalid sequence becomes U+FFFD: ff and the trailing d0 give one each, and c0 af gives
    // two.
    EXPECT_EQ(r.body, "[{\"Ot\":\"A\xEF\xBF\xBD" "B\xEF\xBF\xBD\",\"b\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}]\n");
    EXPECT_TRUE(nlohmann::json::accept(r.body));
}

TEST_F(ListQuery, ErrorsAnswer400AndUnreadableTables405)
{
    EXPECT_EQ(pharmacist().list("select nosuchcolumn from Recs").status, 400);
    EXPECT_EQ(pharmacist().list("selec 1").status, 400);
    EXPECT_EQ(pharmacist().list("").status, 400);
    // AuthGroup is refused to the pharmacist even inside a subquery, while the admin may read it.
    EXPECT_EQ(pharmacist().list("select * from AuthGroup").status, 405);
    EXPECT_EQ(pharmacist().list("select ID from Recs where MO in (select ID from AuthGroup)").status, 405);
    EXPECT_EQ(admin().list("select Ident from AuthGroup where ID = 1").body, "[{\"Ident\":\"Admin\"}]\n");
}

} // namespace
} // namespace kantira::test
