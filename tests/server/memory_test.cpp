// The server's memory after large answers: buffers and caches are given
// back, not kept per worker thread or per connection.
#include "register_fixture.h"

#include <fstream>

namespace kantira::test {
namespace {

// Resident set of a process in kB, from /proc; -1 when unreadable.
long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class MemoryBound : public RegisterFixture {};

TEST_F(MemoryBound, LargeListsOnManyConnectionsLeaveNoLastingMemory)
{
    const long before = residentKb(s_server->pid());
    ASSERT_GT(before, 0);
    // About 30 MB of JSON per answer, served on eight connections (which
    // the server spreads over its worker threads), plain and gzip-coded.
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150000) "
        "SELECT i AS ID, printf('%0170d', i) AS Payload, 'Фамилия' AS Fam FROM n";
    long peak = before;
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        ProtocolClient client(s_server->host(), s_server->port());
        ASSERT_TRUE(client.login("Admin", s_server->adminPassword()));
        client.setAcceptEncoding(c % 2 ? "gzip" : "identity");
        const Reply r = client.list(sql);
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
        EXPECT_EQ(r.contentEncoding, c % 2 ? "gzip" : "");
        if (c % 2 == 0) {
            EXPECT_GT(r.body.size(), std::size_t(28) << 20);
        }
        peak = std::max(peak, residentKb(s_server->pid()));
    }
    const long after = residentKb(s_server->pid());
    // Kept per worker, one answer's buffer would be 32 MB or more each;
    // the bound leaves room for the allocator's and SQLite's own keeping.
    EXPECT_LT(after - before, 96 * 1024) << "before " << before << " kB, after " << after << " kB, peak "
                                         << peak << " kB";
}

TEST_F(MemoryBound, LargeBatchesLeaveNoLastingMemory)
{
    ProtocolClient client(s_server->host(), s_server->port());
    ASSERT_TRUE(client.login("Admin", s_server->adminPassword()));
    const long before = residentKb(s_server->pid());
    // Three batches of about 16 MB each: a parser kept for their size would
    // hold several times that.
    for (int b = 0; b < 3; ++b) {
        std::string batch = "{\"Options\":[";
        for (int i = 0; i < 200000; ++i)
            batch += std::string(i ? "," : "") + "\"POST\",{\"Name\":\"mem" + std::to_string(b) + "-" +
                     std::to_string(i) + "\",\"Value\":\"значение параметра\"}";
        batch += "]}";
        const Reply r = client.put("root/Options/Batch", batch);
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 200);
    }
    const long after = residentKb(s_server->pid());
    EXPECT_LT(after - before, 40 * 1024) << "before " << before << " kB, after " << after << " kB";
}

} // namespace
} // namespace kantira::test
