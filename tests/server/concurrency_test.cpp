// Several clients at once, each with its own session and connection.
#include "register_fixture.h"

#include <set>
#include <thread>

namespace kantira::test {
namespace {

using nlohmann::json;

class Concurrency : public RegisterFixture {};

TEST_F(Concurrency, ParallelWritersAndReadersLoseNothing)
{
    constexpr int kClients = 8, kAdds = 40;
    std::vector<std::vector<std::int64_t>> ids(kClients);
    std::vector<int> failures(kClients, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            ProtocolClient c(s_server->host(), s_server->port());
            if (!c.login("prov", "prov-pw")) {
                ++failures[std::size_t(t)];
                return;
            }
            for (int i = 0; i < kAdds; ++i) {
                const Reply r = c.post("root/Recs", R"({"Fam":"T)" + std::to_string(t) + R"(","Status":)" + std::to_string(i) + "}");
                if (r.status != 201) {
                    ++failures[std::size_t(t)];
                    continue;
                }
                ids[std::size_t(t)].push_back(std::stoll(r.location.substr(5)));
                if (c.list("select count(*) from Recs where Fam = 'T" + std::to_string(t) + "'").status != 200)
                    ++failures[std::size_t(t)];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    std::set<std::int64_t> unique;
    for (int t = 0; t < kClients; ++t) {
        EXPECT_EQ(failures[std::size_t(t)], 0) << "client " << t;
        unique.insert(ids[std::size_t(t)].begin(), ids[std::size_t(t)].end());
    }
    EXPECT_EQ(unique.size(), std::size_t(kClients * kAdds));
    EXPECT_EQ(count("select count(*) from Recs where Fam like 'T%'"), kClients * kAdds);
    EXPECT_EQ(count("select count(*) from AuditLog where TableName = 'Recs'"), kClients * kAdds);
}

} // namespace
} // namespace kantira::test
