// Records by ID: every field kind survives a round trip; adds, updates and
// deletes answer as the protocol says.
#include "register_fixture.h"

#include "common/packed_time.h"

namespace kantira::test {
namespace {

using nlohmann::json;

// Adds, reads, updates and deletes single records through root/<table>/<id> URIs and compares the
// returned JSON text byte for byte, so field order, number and date formatting, and escaping are
// all checked. Records are added with the fixture's add, which reads the new ID from the Location
// header, and are read back as the pharmacist or the administrator. Other tests check the status
// codes and the error body layout of refused or failed requests, that blob fields are stored but
// left out of record answers, and that password hashes reach only the administrator's answers.
class Records : public RegisterFixture {};

// The transcript's case record comes back field for field, in declared order.
TEST_F(Records, FullCaseRoundTripsInDeclaredOrder)
{
    // The same text serves as the add body and as the expected answer after "ID":n, so the server
    // must keep every column in declared order and return each value exactly as it was sent.
    const std::string fields =
        R"("Created":136010574684,"Modified":136010574684,"SS":"000-000-000 00","Polis":"","Fam":"Иванов","Im":"Peer","Ot":"Test","Sex":"М","Dr":"","Region":"","Locality":"","Street":"","House":"","Flat":"","MO":1,"DateMO":"2024-03-15","VrachMO":0,"DSPred":1,"Podtv":0,"ObslRG":"2024-03-20","ObslUzi":"","ObslFGDS":"","ObslKalon":"","ObslFLG":"","CommentMO":"","DateXEB":"2024-04-01T10:30:00","VrachXEB":0,"DSOkon":0,"Naprav":0,"Stad":"","CommentXEB":"","MOCreator":1,"DateXEBOkon":"","LechHar":1,"LechMesto":0,"LechMetod":0,"Rekomend":"","DateLSLastNazn":"","DateLSLastVipis":"","Status":0)";
    const std::int64_t id = add(pharmacist(), "Recs", '{' + fields + '}');
    const Reply r = pharmacist().get("root/Recs/" + std::to_string(id));
    ASSERT_EQ(r.status, 200);
    // An exact string comparison: any reordering, added spacing or change in number or date text
    // fails it.
    EXPECT_EQ(r.body, "{\"ID\":" + std::to_string(id) + ',' + fields + '}');
}

// The cases trace how values are converted. A date sent as a number comes back as text, with the
// fraction as the time of day: 43164 becomes 2018-03-05 and 43164.5 becomes 2018-03-05T12:00:00. A
// null DateB comes back as an empty string, while columns that were not sent come back null. The
// real 5.0 sent to the integer Dest comes back as 5.
TEST_F(Records, ValuesOfEachKindRoundTrip)
{
    // expected lists every column of the table in declared order, including the ones the add did
    // not send.
    struct Case {
        const char* table;
        const char* sent;     // fields of the add
        const char* expected; // the record after "ID":n,
    } cases[] = {
        // text: Cyrillic, quotes, backslash, control characters, NULL
        {"Options", R"({"MO":0,"Name":"он сказал \"да\" \\ ок","Value":null})",
         R"("MO":0,"Name":"он сказал \"да\" \\ ок","Value":null)"},
        {"Options", R"({"MO":-5,"Name":"a\nb\tc\u0001","Value":"O'Brien"})",
         R"("MO":-5,"Name":"a\nb\tc\u0001","Value":"O'Brien")"},
        // dates with and without time, empty; a date value given as a number
        {"LS", R"({"Name":"D","Form":"tab.","DateB":"2018-03-05T14:07:00","DateE":""})",
         R"("Name":"D","Form":"tab.","DateB":"2018-03-05T14:07:00","DateE":"")"},
        {"LS", R"({"Name":"E","Form":"","DateB":43164,"DateE":43164.5})",
         R"("Name":"E","Form":"","DateB":"2018-03-05","DateE":"2018-03-05T12:00:00")"},
        {"LS", R"({"Name":"F","DateB":null})", R"("Name":"F","Form":null,"DateB":"","DateE":null)"},
        // integers: references, enumerations, large values
        {"RecsLS", R"({"Source":2147483648,"Dest":-1,"Count":0,"Doz":"10 mg"})",
         R"("Source":2147483648,"Dest":-1,"DateNazn":null,"DateOkon":null,"Count":0,"Doz":"10 mg","DateVipis":null,"Comment":null)"},
        // the first and last days of the calendar, as text and as numbers
        {"LS", R"({"Name":"G","DateB":"0001-01-01","DateE":"9999-12-31T23:59:59"})",
         R"("Name":"G","Form":null,"DateB":"0001-01-01","DateE":"9999-12-31T23:59:59")"},
        {"LS", R"({"Name":"H","DateB":-693593,"DateE":2958465.5})",
         R"("Name":"H","Form":null,"DateB":"0001-01-01","DateE":"9999-12-31T12:00:00")"},
        // the ends of 64-bit IDs and 32-bit integers; an integral real is an integer
        {"RecsLS", R"({"Source":9223372036854775807,"Dest":5.0,"Count":-2147483648,"Doz":"x"})",
         R"("Source":9223372036854775807,"Dest":5,"DateNazn":null,"DateOkon":null,"Count":-2147483648,"Doz":"x","DateVipis":null,"Comment":null)"},
    };
    // Each case adds a new record, so the cases do not depend on one another's IDs.
    for (const Case& c : cases) {
        const std::int64_t id = add(admin(), c.table, c.sent);
        const Reply r = admin().get(std::string("root/") + c.table + '/' + std::to_string(id));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "{\"ID\":" + std::to_string(id) + ',' + c.expected + '}') << c.sent;
    }
}

TEST_F(Records, AddAcceptsRowIDOrIDAndNamesAreCaseInsensitive)
{
    // RowID is accepted as the ID of an add. A successful add answers 201 with an empty body and a
    // Location of the form <Table>/<id>.
    Reply r = admin().post("root/Diagnose", R"({"RowID":501,"Code":"C01","Desc":"x"})");
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.location, "Diagnose/501");
    EXPECT_TRUE(r.body.empty());
    // The root and table names match regardless of case, and the Location uses the table's
    // declared spelling.
    r = admin().post("ROOT/diagnose", R"({"ID":502,"Code":"C02"})");
    EXPECT_EQ(r.location, "Diagnose/502");
    EXPECT_EQ(admin().get("Root/DIAGNOSE/502").body, R"({"ID":502,"Code":"C02","Desc":null})");
    // the same ID twice is a failed add
    EXPECT_EQ(admin().post("root/Diagnose", R"({"ID":502,"Code":"C03"})").status, 400);
}

TEST_F(Records, CaseTimesAreStoredAsGivenAndStampedWhenMissing)
{
    // The server's own time before the adds is the lower bound for every time it stamps below.
    const std::uint64_t before = std::stoull(admin().timestamp().body);
    const std::int64_t given = add(pharmacist(), "Recs", R"({"Created":135270533869,"Modified":135270533870,"Fam":"A"})");
    const std::int64_t stamped = add(pharmacist(), "Recs", R"({"Fam":"B"})");
    const json g = json::parse(pharmacist().get("root/Recs/" + std::to_string(given)).body);
    EXPECT_EQ(g["Created"], 135270533869);
    EXPECT_EQ(g["Modified"], 135270533870);
    const json s = json::parse(pharmacist().get("root/Recs/" + std::to_string(stamped)).body);
    // A stamped Created is no earlier than that bound, equal to Modified, and falls in the same
    // year as the server's timestamp according to packedYear.
    EXPECT_GE(s["Created"].get<std::uint64_t>(), before);
    EXPECT_EQ(s["Created"], s["Modified"]);
    EXPECT_EQ(packedYear(s["Created"].get<std::uint64_t>()), packedYear(before));

    // an update without Modified gets the server's time; Created stays
    ASSERT_EQ(pharmacist().put("root/Recs/" + std::to_string(given), R"({"Fam":"C"})").status, 200);
    const json u = json::parse(pharmacist().get("root/Recs/" + std::to_string(given)).body);
    // The update leaves the given Created as it was and stamps only Modified.
    EXPECT_EQ(u["Created"], 135270533869);
    EXPECT_GE(u["Modified"].get<std::uint64_t>(), before);
    EXPECT_EQ(u["Fam"], "C");
}

TEST_F(Records, UpdateChangesOnlyTheNamedFields)
{
    const std::int64_t id = add(pharmacist(), "Options", R"({"MO":3,"Name":"n","Value":"first"})");
    const std::string uri = "root/Options/" + std::to_string(id);
    Reply r = pharmacist().put(uri, R"({"Value":"second значение"})");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.empty());
    // MO and Name keep their added values; only Value, the one field sent, has changed.
    EXPECT_EQ(pharmacist().get(uri).body,
              "{\"ID\":" + std::to_string(id) + R"(,"MO":3,"Name":"n","Value":"second значение"})");
    // RowID in the body must be the record's own
    EXPECT_EQ(pharmacist().put(uri, R"({"RowID":)" + std::to_string(id) + R"(,"Value":"third"})").status, 200);
    // A RowID in an update body that differs from the ID in the URI is refused with 400, while the
    // record's own RowID is accepted.
    EXPECT_EQ(pharmacist().put(uri, R"({"RowID":999999,"Value":"x"})").status, 400);
}

TEST_F(Records, RefusedAndFailedWritesAnswerTheirStatus)
{
    // Each row sends one request as the pharmacist and expects one status. An unknown ID gives
    // 404. A bad body, table, ID, root or method gives 400. Writes beyond the pharmacists' group
    // rights give 403, and a GET on AuthGroup gives 405.
    struct Case {
        const char* method;
        const char* uri;
        const char* body;
        int status;
    } cases[] = {
        {"GET", "root/Options/999999", "", 404},
        {"PUT", "root/Options/999999", R"({"Value":"x"})", 404},
        {"DELETE", "root/Options/999999", "", 404},
        {"POST", "root/Options", R"({"NoSuchField":1})", 400},
        {"POST", "root/Options", R"({"Name":{"nested":1}})", 400},
        {"POST", "root/Options", "not json", 400},
        {"POST", "root/Options", "[1,2]", 400},
        {"POST", "root/NoSuchTable", "{}", 400},
        {"GET", "root/Options/abc", "", 400},
        {"GET", "root/Options/-1", "", 400},
        {"GET", "other/Options/1", "", 400},
        {"PATCH", "root/Options/1", "{}", 400},
        // rights of the pharmacists' group
        {"POST", "root/MO", R"({"Name":"x"})", 403},
        {"PUT", "root/Diagnose/501", R"({"Desc":"x"})", 403},
        {"DELETE", "root/LS/1", "", 403},
        {"GET", "root/AuthGroup/1", "", 405},
    };
    for (const Case& c : cases) {
        ProtocolClient& p = pharmacist();
        // The client has helpers only for GET, PUT, DELETE and POST. Any other method, such as
        // PATCH, is sent raw with a signed URI and a leading slash.
        const Reply r = std::string(c.method) == "GET"      ? p.get(c.uri)
                        : std::string(c.method) == "PUT"    ? p.put(c.uri, c.body)
                        : std::string(c.method) == "DELETE" ? p.del(c.uri)
                        : std::string(c.method) == "POST"   ? p.post(c.uri, c.body)
                                                            : p.raw(c.method, '/' + p.sign(c.uri), c.body);
        EXPECT_EQ(r.status, c.status) << c.method << ' ' << c.uri << ' ' << c.body;
        if (r.status >= 400) {
            // Error bodies must begin with this exact text, using CRLF line breaks and the same
            // errorCode as the status.
            EXPECT_TRUE(r.body.starts_with("{\r\n\"errorCode\":" + std::to_string(c.status) + ",\r\n\"errorText\":"))
                << r.body;
        }
    }
}

TEST_F(Records, BlobsAreWrittenButNotInRecords)
{
    const std::int64_t empty = add(admin(), "User", R"({"LogonName":"blob0","Data":""})");
    // The stored bytes are checked through SQL below, because record answers carry no Data field.
    const std::int64_t some = add(admin(), "User", "{\"LogonName\":\"blob2\",\"Data\":\"\xEF\xBF\xB0" "AP8Q\"}");
    EXPECT_EQ(admin().get("root/User/" + std::to_string(some)).body.find("Data"), std::string::npos);
    // hex() shows the stored bytes: nothing for the empty Data and 00FF10 for the other.
    EXPECT_EQ(list(admin(), "select ID, hex(Data) h from User where ID in (" + std::to_string(empty) + "," +
                                std::to_string(some) + ") order by ID"),
              json::parse("[{\"ID\":" + std::to_string(empty) + ",\"h\":\"\"},{\"ID\":" + std::to_string(some) +
                          ",\"h\":\"00FF10\"}]"));
    // Data that is not valid base64 refuses the whole add.
    EXPECT_EQ(admin().post("root/User", R"({"LogonName":"blob1","Data":"not base64"})").status, 400);
}

TEST_F(Records, DeleteRemovesTheRecordOnce)
{
    const std::int64_t id = add(pharmacist(), "RecsLS", R"({"Source":1,"Dest":1})");
    const std::string uri = "root/RecsLS/" + std::to_string(id);
    // A successful delete answers 200 with an empty body.
    const Reply r = pharmacist().del(uri);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(pharmacist().get(uri).status, 404);
    // A second delete of the same ID finds nothing and answers 404, just as the GET does.
    EXPECT_EQ(pharmacist().del(uri).status, 404);
}

TEST_F(Records, PasswordHashesAreOnlyInTheAdministratorsRecords)
{
    const json forAdmin = json::parse(admin().get("root/User/1").body);
    // The administrator sees the hash as 64 characters of text.
    EXPECT_EQ(forAdmin["PasswordHashHexa"].get<std::string>().size(), 64u);
    // The service account and the pharmacist may read the record, but the hash must be missing
    // both as a field and anywhere in the body text.
    for (ProtocolClient* c : {&service(), &pharmacist()}) {
        const Reply r = c->get("root/User/1");
        ASSERT_EQ(r.status, 200);
        const json j = json::parse(r.body);
        EXPECT_EQ(j["LogonName"], "Admin");
        EXPECT_FALSE(j.contains("PasswordHashHexa")) << r.body;
        EXPECT_EQ(r.body.find(forAdmin["PasswordHashHexa"].get<std::string>()), std::string::npos);
    }
}

} // namespace
} // namespace kantira::test
