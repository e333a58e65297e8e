// gzip content coding of large answers: only for clients that ask, and the
// decoded answer is the plain one byte for byte.
#include "register_fixture.h"

#include <zlib.h>

namespace kantira::test {
namespace {

std::string gunzip(const std::string& coded)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return {};
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
    z.avail_in = uInt(coded.size());
    char chunk[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && z.avail_in == 0 ? out : std::string("<broken gzip stream>");
}

class ContentCoding : public RegisterFixture {
protected:
    static void SetUpTestSuite()
    {
        RegisterFixture::SetUpTestSuite();
        ProtocolClient c(s_server->host(), s_server->port());
        ASSERT_TRUE(c.login("Admin", s_server->adminPassword()));
        // Enough rows for an answer well above the size worth coding.
        std::string batch = R"({"Recs":[)";
        for (int i = 0; i < 1500; ++i)
            batch += std::string(i ? "," : "") + R"("POST",{"Fam":"Кодированная-)" + std::to_string(i) +
                     R"(","Im":"Анна","DateMO":"2019-04-0)" + std::to_string(1 + i % 9) + R"("})";
        batch += "]}";
        const Reply r = c.put("root/Recs/Batch", batch);
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
    }
    static constexpr const char* kQuery = "select r.id, Fam, Im, DateMO from Recs r where Fam like 'Кодированная-%' order by r.id";
};

TEST_F(ContentCoding, LargeAnswerIsGzipCodedOnlyForClientsThatAsk)
{
    const Reply plain = pharmacist().list(kQuery); // no Accept-Encoding of ours
    ASSERT_EQ(plain.status, 200);
    ASSERT_GT(plain.body.size(), std::size_t(64 << 10));

    struct Case {
        const char* acceptEncoding;
        bool coded;
    };
    for (const Case& c : {Case{"gzip", true}, Case{"deflate, gzip;q=0.5", true}, Case{"br;q=1, *", true},
                          Case{"identity", false}, Case{"gzip;q=0", false}, Case{"*, gzip;q=0", false}}) {
        SCOPED_TRACE(c.acceptEncoding);
        ProtocolClient client(s_server->host(), s_server->port());
        ASSERT_TRUE(client.login("prov", "prov-pw"));
        client.setAcceptEncoding(c.acceptEncoding);
        const Reply r = client.list(kQuery);
        ASSERT_EQ(r.status, 200);
        if (c.coded) {
            EXPECT_EQ(r.contentEncoding, "gzip");
            EXPECT_LT(r.body.size(), plain.body.size() / 3);
            EXPECT_EQ(gunzip(r.body), plain.body);
        } else {
            EXPECT_EQ(r.contentEncoding, "");
            EXPECT_EQ(r.body, plain.body);
        }
    }
}

TEST_F(ContentCoding, ListsPastFourMegabytesAreSentWhileReadAndArriveWhole)
{
    // About 9 MB: sent block by block while the rows are still read.
    constexpr int kRows = 60000;
    const std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(kRows) + ") SELECT i, printf('%0140d', i) AS p, 'Ёлка' AS f FROM n";
    std::string expected = "[";
    char payload[160];
    for (int i = 1; i <= kRows; ++i) {
        std::snprintf(payload, sizeof payload, "%0140d", i);
        expected += std::string(i > 1 ? "," : "") + "{\"i\":" + std::to_string(i) + ",\"p\":\"" + payload +
                    "\",\"f\":\"Ёлка\"}";
    }
    expected += "]\n";
    // Read plain, then coded from the kept answer; and read coded (sent
    // while it is read and coded beside the reading, and kept in both
    // forms), then both kept forms. A list that calls random() is never
    // kept: coded, it is sent while it is read all the same.
    struct Order {
        std::string text;
        std::vector<const char*> codings;
    };
    for (const Order& order : {Order{sql, {"identity", "gzip"}},
                               Order{sql + " -- coded first", {"gzip", "gzip", "identity"}},
                               Order{sql + " WHERE random() IS NOT NULL", {"gzip", "identity"}}})
    for (const char* acceptEncoding : order.codings) {
        SCOPED_TRACE(order.text.substr(order.text.size() - 10) + " " + acceptEncoding);
        ProtocolClient client(s_server->host(), s_server->port());
        ASSERT_TRUE(client.login("prov", "prov-pw"));
        client.setAcceptEncoding(acceptEncoding);
        const Reply r = client.list(order.text);
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
        const std::string body = r.contentEncoding == "gzip" ? gunzip(r.body) : r.body;
        EXPECT_EQ(r.contentEncoding, std::string(acceptEncoding) == "gzip" ? "gzip" : "");
        ASSERT_EQ(body.size(), expected.size());
        EXPECT_TRUE(body == expected);
    }
}

TEST_F(ContentCoding, SmallAnswersTravelPlainEvenWhenGzipIsAccepted)
{
    ProtocolClient client(s_server->host(), s_server->port());
    ASSERT_TRUE(client.login("prov", "prov-pw"));
    client.setAcceptEncoding("gzip");
    const Reply r = client.list("select r.id from Recs r order by r.id limit 3");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.contentEncoding, "");
    EXPECT_EQ(r.body, "[{\"ID\":1},{\"ID\":2},{\"ID\":3}]\n");
}

} // namespace
} // namespace kantira::test
