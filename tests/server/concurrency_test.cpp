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
    // Eight clients times forty adds gives 320 records, the figure that the ID set, the row count
    // and the audit count at the end must each reach.
    constexpr int kClients = 8, kAdds = 40;
    // One account each: eight lists at once of one account are more than
    // the server lets an account run and queue, and are refused with 503.
    for (int t = 0; t < kClients; ++t)
        s_server->addUser("prov-" + std::to_string(t), "prov-pw", "User", 4, 1, "Провизор");
    // Each thread writes only its own slot, indexed by t, so these vectors need no lock; they are
    // sized before any thread starts, so nothing reallocates while threads write.
    std::vector<std::vector<std::int64_t>> ids(kClients);
    std::vector<int> failures(kClients, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        // t is captured by value so that each thread keeps its own index after the loop moves on;
        // everything else is shared by reference.
        threads.emplace_back([&, t] {
            ProtocolClient c(s_server->host(), s_server->port());
            // A failed login counts one failure and ends the thread, which also leaves that
            // client's IDs short of forty.
            if (!c.login("prov-" + std::to_string(t), "prov-pw")) {
                ++failures[std::size_t(t)];
                return;
            }
            for (int i = 0; i < kAdds; ++i) {
                // The body looks like {"Fam":"T3","Status":7}; the T prefix plus client number
                // marks whose row it is for the per-client count and the final like 'T%' count.
                const Reply r = c.post("root/Recs", R"({"Fam":"T)" + std::to_string(t) + R"(","Status":)" + std::to_string(i) + "}");
                if (r.status != 201) {
                    ++failures[std::size_t(t)];
                    continue;
                }
                // Drops the first five characters of the Location value and parses the rest as the
                // new record's ID.
                ids[std::size_t(t)].push_back(std::stoll(r.location.substr(5)));
                // A read after every add makes lists and writes of different clients overlap; only
                // the status is checked here.
                if (c.list("select count(*) from Recs where Fam = 'T" + std::to_string(t) + "'").status != 200)
                    ++failures[std::size_t(t)];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    // The set drops duplicates, so a size of 320 shows that no two adds were given the same ID.
    std::set<std::int64_t> unique;
    for (int t = 0; t < kClients; ++t) {
        EXPECT_EQ(failures[std::size_t(t)], 0) << "client " << t;
        unique.insert(ids[std::size_t(t)].begin(), ids[std::size_t(t)].end());
    }
    EXPECT_EQ(unique.size(), std::size_t(kClients * kAdds));
    EXPECT_EQ(count("select count(*) from Recs where Fam like 'T%'"), kClients * kAdds);
    // Expects exactly one audit row per add to Recs.
    EXPECT_EQ(count("select count(*) from AuditLog where TableName = 'Recs'"), kClients * kAdds);
}

TEST_F(Concurrency, ListsReadWhileOthersWaitAlwaysShowTheReadersOwnWrites)
{
    ProtocolClient admin(s_server->host(), s_server->port());
    ASSERT_TRUE(admin.login("Admin", s_server->adminPassword()));
    // Builds one batch of 1200 adds, each given as a "POST" marker followed by the row object, so
    // the setup is a single PUT.
    std::string batch = R"({"Options":[)";
    for (int i = 0; i < 1200; ++i)
        batch += std::string(i ? "," : "") + R"("POST",{"Name":"rw-)" + std::to_string(i) + R"(","Value":"0"})";
    batch += "]}";
    ASSERT_EQ(admin.put("root/Options/Batch", batch).status, 200);
    // Rows come back ordered by ID; client t later takes row t as its own, so no two clients
    // update the same record.
    const json rows = json::parse(admin.list("select ID from Options where Name like 'rw-%' order by ID").body);
    // Over a megabyte, so that requests for it share readings.
    const std::string sql = "select ID, Value, printf('%0900d', ID) AS Pad from Options where Name like 'rw-%' order by ID";

    constexpr int kClients = 4, kRounds = 12;
    std::vector<std::string> problems(kClients);
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            ProtocolClient c(s_server->host(), s_server->port());
            if (!c.login("Admin", s_server->adminPassword())) {
                problems[std::size_t(t)] = "no login";
                return;
            }
            // Assumes the list held at least kClients rows.
            const std::int64_t mine = rows[std::size_t(t)]["ID"];
            // A non-empty entry in problems ends this client's rounds.
            for (int k = 1; k <= kRounds && problems[std::size_t(t)].empty(); ++k) {
                // The value is unique per client and round, for example "2-5" for client 2 in
                // round 5, so a stale read shows up as an earlier round's value.
                const std::string value = std::to_string(t) + "-" + std::to_string(k);
                if (c.put("root/Options/" + std::to_string(mine), R"({"Value":")" + value + R"("})").status != 200) {
                    problems[std::size_t(t)] = "update refused";
                    break;
                }
                // 1200 rows, each carrying a 900-character Pad.
                const Reply r = c.list(sql);
                // Parsing with exceptions turned off yields a discarded value for a broken body;
                // is_array() is false for it, and nothing is thrown inside the thread.
                const json list = json::parse(r.body, nullptr, false);
                if (r.status != 200 || !list.is_array() || list.size() != 1200) {
                    problems[std::size_t(t)] = "list failed: " + std::to_string(r.status);
                    break;
                }
                // Only the client's own row is checked, since the other rows change under it; if
                // several rows mismatch, the last message is kept.
                for (const json& row : list)
                    if (row["ID"] == mine && row["Value"] != value)
                        problems[std::size_t(t)] = "round " + std::to_string(k) + " saw " + row["Value"].dump();
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kClients; ++t)
        EXPECT_EQ(problems[std::size_t(t)], "") << "client " << t;
}

} // namespace
} // namespace kantira::test
