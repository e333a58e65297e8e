// Malformed records and batches: a 400 that says what is wrong, never a
// 500, and nothing written.
#include "register_fixture.h"

#include "support/malformed_requests.h"

namespace kantira::test {
namespace {

using nlohmann::json;

// Sends every malformed request that malformedRequests builds for six tables to the suite's server
// and checks that each one is refused with status 400. Each refusal must carry a JSON object whose
// errorCode is 400 and whose errorText is longer than ten characters. Row counts of those tables
// and of AuditLog are taken before and after as one comma-joined text, so a refused request that
// left a row or an audit entry behind fails the test. A second test sends hand-written bodies and
// checks that the errorText contains a phrase naming the field, the batch row or the batch setting
// at fault.
class MalformedInput : public RegisterFixture {};

TEST_F(MalformedInput, IsRefusedWith400SayingWhyAndWritesNothing)
{
    const char* const tables[] = {"Options", "Recs", "RecsLS", "LS", "MO", "User"};
    // Builds one select whose single column n joins the counts with commas, for example
    // "12,3,0,5,1,2,4". Dumping the whole answer to text lets before and after be compared as
    // plain strings.
    auto rows = [&] {
        std::string sql = "select (select count(*) from AuditLog)";
        for (const char* t : tables)
            sql += std::string(" || ',' || (select count(*) from \"") + t + "\")";
        return list(admin(), sql + " as n").dump();
    };
    const std::string before = rows();
    std::size_t sent = 0;
    for (const char* name : tables) {
        for (const MalformedRequest& m : malformedRequests(*findTable(name))) {
            SCOPED_TRACE(std::string(name) + ", " + m.kind + ": " + m.body.substr(0, 160));
            // The generator gives each request its own method and URI; any method other than POST
            // is sent as PUT.
            const Reply r = m.method == "POST" ? admin().post(m.uri, m.body) : admin().put(m.uri, m.body);
            ++sent;
            ASSERT_EQ(r.status, 400) << r.body;
            // Parsing without exceptions turns a body that is not JSON into a discarded value, so
            // it fails is_object with the body shown instead of throwing.
            const json error = json::parse(r.body, nullptr, false);
            ASSERT_TRUE(error.is_object()) << r.body;
            EXPECT_EQ(error.value("errorCode", 0), 400);
            EXPECT_GT(error.value("errorText", std::string()).size(), 10u) << r.body;
        }
    }
    // Checks that the generator produced more than 600 requests, so an empty or shrunken generator
    // cannot pass unnoticed.
    EXPECT_GT(sent, 600u);
    EXPECT_EQ(rows(), before);
}

TEST_F(MalformedInput, ErrorTextNamesTheFaultAndTheRow)
{
    // Each case pairs a body with a phrase the errorText must contain. 4294967296 is 2^32, one
    // past the 32-bit range of Count, and 18446744073709551616 is 2^64, which the batch parser
    // refuses outright.
    const struct {
        const char* uri;
        const char* body;
        const char* text; // part of the errorText
    } cases[] = {
        {"root/LS", R"({"Name":"x","DateB":1e300})", "DateB is not a date of the years 1 to 9999"},
        {"root/LS", R"({"Name":"x","name":"y"})", "Name is given twice"},
        {"root/RecsLS", R"({"Count":4294967296})", "Count is out of range"},
        {"root/LS/Batch", R"({"LS":["POST",{"Name":"a"},"POST",[[{"Name":"b"}]]]})",
         "batch row 2 POST needs an object of fields"},
        {"root/Options/Batch", R"({"Options":["automaticTransactionPerRow",18446744073709551616]})",
         "the batch is not JSON"},
        {"root/Options/Batch", R"({"Options":["automaticTransactionPerRow",-1,"DELETE",1]})",
         "automaticTransactionPerRow needs a row count"},
    };
    for (const auto& c : cases) {
        // Batch URIs are sent with PUT and record URIs with POST, as the other tests do.
        const bool batch = std::string_view(c.uri).ends_with("Batch");
        const Reply r = batch ? admin().put(c.uri, c.body) : admin().post(c.uri, c.body);
        EXPECT_EQ(r.status, 400) << c.body;
        EXPECT_NE(r.body.find(c.text), std::string::npos) << c.body << "\n" << r.body;
    }
}

} // namespace
} // namespace kantira::test
