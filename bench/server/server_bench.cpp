// Benchmark of kantira-server on loopback: a real server process with a
// temporary database, clients on keep-alive connections. Every figure is
// reported as a ratio to a floor measured in the same run on the same
// machine (the sqlite3 shell, the SQLite C API with the server's settings),
// so that a loaded, shared machine slows both sides alike; the absolute
// figures are printed beside the ratios for the record.
//
//   kantira_server_bench [CASES [CLIENTS [SECONDS]]] [--rounds N] [--threads N] [--link]
//   kantira_server_bench [CASES] --load CLIENTS SECONDS [--rounds N] [--threads N]
//   kantira_server_bench [CASES] --lanes SECONDS [--rounds N] [--threads N]
//   kantira_server_bench [CASES] --slow-readers [--rounds N] [--threads N]
#include "bench_support.h"
#include "case_generator.h"
#include "lane_run.h"
#include "load_run.h"
#include "shaped_link.h"
#include "sqlite_floor.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include "server/security/account.h"
#include "server/storage/sql_runner.h"
#include "server/storage/sqlite_connection.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

using namespace kantira::bench;
using kantira::test::ProtocolClient;
using kantira::test::Reply;
using kantira::test::TestServer;

// The client's patient list of one year, as the list page sends it.
const std::string kListSql =
    "select r.id, r.Fam, r.Im, r.Ot, r.SS, Date(r.Dr), m.Name, Date(r.DateMO), "
    "Date(r.DateLSLastNazn), Date(r.DateLSLastVipis), r.Status from Recs r left join MO m on "
    "m.ID = r.MO WHERE r.Created >> 6+6+5+5+4 & 4095  = 2018 ORDER BY r.id ASC";

// 100 Mbit/s in bytes per second.
constexpr double kLinkBytesPerSecond = 100e6 / 8;

// Command-line settings; the defaults stand when no argument sets them.
struct Options {
    int cases = 100000;
    int clients = 4;
    // Length of the retrieve-by-ID window in seconds; this is the third positional argument.
    double retrieveSeconds = 3;
    int rounds = 5;
    // 0 is passed to setThreads unchanged.
    unsigned threads = 0; // the server's own default
    bool load = false;
    bool link = false; // also measure the list over a shaped 100 Mbit/s link
    bool slowReaders = false; // the patient list while 16 clients read 200 MB lists slowly or not at all
    // Used only by the --load run.
    int loadClients = 50;
    double loadSeconds = 60;
    bool lanes = false;
    double laneSeconds = 5;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: kantira_server_bench [CASES [CLIENTS [SECONDS]]] [--rounds N] [--threads N] [--link]\n"
                 "       kantira_server_bench [CASES] --slow-readers [--rounds N] [--threads N]\n"
                 "       kantira_server_bench [CASES] --load CLIENTS SECONDS [--rounds N] [--threads N]\n"
                 "       kantira_server_bench [CASES] --lanes SECONDS [--rounds N] [--threads N]\n");
}

// Walks argv once. Flags take their values from the following arguments, and up to three bare
// arguments fill cases, clients and retrieveSeconds in that order. An unknown flag, a flag missing
// its value, or a fourth bare argument makes the result false.
bool parse(int argc, char** argv, Options& o)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        // Needs two more arguments: "--load 50 60" sets 50 clients for 60 s. "--load 50" at the
        // end fails this test, matches no other branch because it starts with '-', and so makes
        // parse return false.
        if (a == "--load" && i + 2 < argc) {
            o.load = true;
            o.loadClients = std::atoi(argv[++i]);
            o.loadSeconds = std::atof(argv[++i]);
        } else if (a == "--lanes" && hasValue) {
            o.lanes = true;
            o.laneSeconds = std::atof(argv[++i]);
        } else if (a == "--link") {
            o.link = true;
        } else if (a == "--slow-readers") {
            o.slowReaders = true;
        } else if (a == "--rounds" && hasValue) {
            o.rounds = std::atoi(argv[++i]);
        } else if (a == "--threads" && hasValue) {
            o.threads = unsigned(std::atoi(argv[++i]));
        } else if (!a.empty() && a[0] != '-' && positional < 3) {
            if (positional == 0)
                o.cases = std::atoi(a.c_str());
            else if (positional == 1)
                o.clients = std::atoi(a.c_str());
            else
                o.retrieveSeconds = std::atof(a.c_str());
            ++positional;
        } else {
            return false;
        }
    }
    // atoi and atof give 0 for non-numeric text, so this check also rejects arguments that are not
    // numbers.
    return o.cases > 0 && o.clients > 0 && o.retrieveSeconds > 0 && o.rounds > 0 && o.loadClients > 0 &&
           o.loadSeconds > 0 && o.laneSeconds > 0;
}

void printMemory(const char* after, pid_t pid)
{
    const ProcessMemory m = memoryOf(pid);
    std::printf("  server RSS after %s: %.0f MB (peak so far %.0f MB)\n", after, double(m.rssKb) / 1024,
                double(m.peakKb) / 1024);
}

// One line of the closing table: cost of the server over the cost of its
// floor (times, or inverse rates), so above 1 is what the server adds.
struct Ratio {
    // Label of the row in the closing table.
    std::string figure;
    // server and floor are display strings only; the ratio is computed separately from the raw
    // numbers.
    std::string server;
    std::string floor;
    // Server cost over floor cost: times divided directly, or rates inverted, so a value above 1
    // always means the server is slower.
    double ratio;
};

// Both values are always passed, and a format with one conversion ignores the second. Output
// longer than 127 characters is cut by snprintf.
std::string format(const char* fmt, double a, double b = 0)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// Owns the server, the admin client, the floor databases and the collected ratios. run() fixes the
// phase order, because later phases read what earlier ones stored: identity body, warm median,
// shell median.
class ServerBench {
public:
    explicit ServerBench(const Options& o) : m_o(o) {}

    int run()
    {
        // Threads, address and serve options must be set before start() below.
        m_server.setThreads(m_o.threads);
        // The shaped link is made only for the full run, not for --load. Its server-side address
        // is given before start so that the server listens there.
        if (m_o.link && !m_o.load) {
            m_link = std::make_unique<ShapedLink>(100);
            m_server.setAddress(m_link->serverSideAddress());
        }
        std::string firstBatch = m_generator.caseBatch(m_o.cases, 1000, 2018, 50);
        // The lanes' batch is the larger: the server admits the larger of the two.
        if (m_o.lanes)
            m_laneBatch = m_generator.caseBatch(150000, 1000, 2020, 50);
        // Sized to the larger of the two batch bodies, so the server accepts either the first
        // batch or the lanes' batch.
        m_server.setServeOptions(batchOptions(std::max(firstBatch.size(), m_laneBatch.size())));
        // The account for the lanes' heavy queries is added before start, alongside the server's
        // other setup.
        m_server.addUser("heavy", "heavy-pw", "User", 4, 1);
        m_server.start();
        // Every admin() call shares this single keep-alive connection.
        m_adminClient = std::make_unique<ProtocolClient>(m_server.host(), m_server.port());
        if (!admin().login("Admin", m_server.adminPassword())) {
            std::fprintf(stderr, "cannot log in\n");
            return 1;
        }
        // Fills MO, the table the patient list left-joins, so the list has names to show.
        for (int i = 1; i <= 50; ++i)
            admin().post("root/MO", "{\"Name\":\"МО " + std::to_string(i) + "\",\"FullName\":\"Организация\"}");
        std::printf("kantira-server %s, %s worker threads, %d cases\n", TestServer::binary().c_str(),
                    m_o.threads ? std::to_string(m_o.threads).c_str() : "its default", m_o.cases);
        // The floor databases live in the server's folder, so both sides write to the same
        // filesystem.
        const std::string floorOne = (m_server.folder() / "floor-one-transaction.db").string();
        const std::string floorSame = (m_server.folder() / "floor-same-commits.db").string();
        m_floorOne = std::make_unique<FloorDatabase>(floorOne);
        m_floorSame = std::make_unique<FloorDatabase>(floorSame);

        // std::exchange empties firstBatch, so the body's memory is released once this call
        // returns rather than held through the later phases.
        if (!batch("cases, first batch", std::exchange(firstBatch, {}), 1000))
            return 1;
        // The modes exclude one another and are checked in order; each runs only after the first
        // batch.
        if (m_o.load)
            return loadRun();
        if (m_o.lanes)
            return laneRun();
        if (m_o.slowReaders)
            return slowReadersRun();
        // lists() must come first: codedList, readInProcess and measuredLink compare against the
        // body and medians it records.
        if (!lists() || !codedList())
            return 1;
        readCasesById();
        if (!batch("cases, second batch", m_generator.caseBatch(m_o.cases, 1000, 2019, 50), 1000))
            return 1;
        if (!batch("dictionary rows", dictionaryBatch(), 100))
            return 1;
        if (!singleAdds())
            return 1;
        summary();
        // m_failed collects only the failed reads by ID; every other phase returns 1 at once when
        // it fails.
        return m_failed == 0 ? 0 : 1;
    }

private:
    // Builds a Diagnose batch of m_o.cases rows with the per-row transaction option set to 100.
    // The reserve of about 90 bytes per row avoids repeated reallocation while the string grows.
    std::string dictionaryBatch() const
    {
        std::string body = "{\"Diagnose\":[\"automaticTransactionPerRow\",100";
        body.reserve(std::size_t(m_o.cases) * 90);
        for (int i = 0; i < m_o.cases; ++i)
            body += ",\"POST\",{\"Code\":\"Z" + std::to_string(i) +
                    "\",\"Desc\":\"ЗЛОКАЧЕСТВЕННОЕ НОВООБРАЗОВАНИЕ, ЗАПИСЬ " + std::to_string(i) + "\"}";
        return body + "]}";
    }

    // The server's batch PUT against the same rows inserted through the C
    // API: in one transaction, and committing as often as the batch asks.
    bool batch(const std::string& what, const std::string& body, std::size_t commitEvery)
    {
        // BatchRows gives the table name and the row count; the same rows are later inserted into
        // the two floors.
        const BatchRows rows(body);
        const std::string uri = "root/" + rows.table() + "/Batch";
        const double cpu0 = processCpuSeconds(m_server.pid());
        const auto t0 = Clock::now();
        const Reply r = admin().put(uri, body);
        const double seconds = secondsSince(t0);
        const double cpu = processCpuSeconds(m_server.pid()) - cpu0;
        // Success needs both status 200 and one positive ID per row sent, so a batch that silently
        // drops rows fails.
        if (r.status != 200 || addedRows(r.body) != rows.rowCount()) {
            std::fprintf(stderr, "batch of %s failed: %d %s\n", what.c_str(), r.status, r.body.substr(0, 200).c_str());
            return false;
        }
        // 0 means a single transaction. commitEvery matches the batch's own per-row option, so the
        // second floor commits as often as the server does.
        const double one = m_floorOne->insert(rows, 0);
        const double same = m_floorSame->insert(rows, commitEvery);
        const double n = double(rows.rowCount());
        std::printf("\nbatch of %zu %s, %s: server %.3f s (%.0f rows/s, server CPU %.3f s); C API insert "
                    "loop %.3f s in one transaction, %.3f s committing every %zu\n",
                    rows.rowCount(), what.c_str(), megabytes(double(body.size())).c_str(), seconds,
                    n / seconds, cpu, one, same, commitEvery);
        printMemory(("the batch of " + what).c_str(), m_server.pid());
        // Example: the server takes 2.0 s and the one-transaction floor 0.5 s, giving a ratio of
        // 4.0.
        m_ratios.push_back({"batch " + what + " / one transaction", format("%.0f rows/s", n / seconds),
                            format("%.0f rows/s", n / one), seconds / one});
        m_ratios.push_back({"batch " + what + " / same commits", format("%.0f rows/s", n / seconds),
                            format("%.0f rows/s", n / same), seconds / same});
        return true;
    }

    // Rows a batch of adds answered with a new ID ([2,3,4]; 0 is a failed add).
    static std::size_t addedRows(const std::string& body)
    {
        // With no callback and exceptions off, bad JSON yields a discarded value, which is not an
        // array, so the result is 0.
        const auto j = nlohmann::json::parse(body, nullptr, false);
        if (!j.is_array())
            return 0;
        // Only positive integers count. For example, [2,0,4] gives 2.
        return std::size_t(std::count_if(j.begin(), j.end(),
                                         [](const auto& id) { return id.is_number_integer() && id.template get<long>() > 0; }));
    }

    // Rows of a list answer in either of the protocol's forms.
    static long rowCount(const std::string& body)
    {
        // A body that cannot be parsed, or that matches neither form, gives -1. That value never
        // equals a real count, so the shell check in lists() then fails.
        const auto j = nlohmann::json::parse(body, nullptr, false);
        if (j.is_array())
            return long(j.size());
        if (j.is_object() && j.contains("rowCount"))
            return j["rowCount"].get<long>();
        return -1;
    }

    // The list read by a lean client (bench_support.h).
    double leanList(bool gzip, std::size_t minBytes)
    {
        return kantira::bench::leanList(m_server.host(), m_server.port(), admin().sign("root"), kListSql, gzip,
                                        minBytes);
    }

    // The list read by this benchmark's build of the server's reading, on a
    // connection of its own to the server's file, without the list cache:
    // the thread's CPU for each reading. Steadier on a loaded machine than
    // the times through HTTP, which also count the client and waiting for a
    // core.
    bool readInProcess(Samples& cpu)
    {
        // A separate connection straight to the server's database file; the server process is not
        // involved.
        kantira::server::SqliteConnection db(m_server.dbPath());
        kantira::server::Account admin;
        admin.isAdmin = true;
        // Grants the Get right over the table range up to kMaxTables, so that runListQuery accepts
        // the admin account.
        admin.rights.allow(kantira::server::Verb::Get, 1, kantira::server::AccessRights::kMaxTables);
        // Runs 2 * rounds + 1 readings and discards the first. With rounds 5, that is 11 readings
        // and 10 samples.
        for (int round = 0; round <= 2 * m_o.rounds; ++round) {
            const double cpu0 = threadCpuSeconds();
            const auto answer = kantira::server::runListQuery(db, admin, kListSql);
            const double used = threadCpuSeconds() - cpu0;
            // Uses m_identityBytes, which lists() sets, so this must run after the first list has
            // been recorded.
            if (!answer || answer->blocks.size() != m_identityBytes) {
                std::fprintf(stderr, "the list read in process failed or differs\n");
                return false;
            }
            if (round > 0) // the first one warms the connection
                cpu.add(used);
        }
        return true;
    }

    // A write to a table the patient list reads, changing nothing it shows:
    // the next list is read afresh.
    bool touchCases()
    {
        // Sets Status to its own value: a write that the list must see, with the shown data
        // unchanged.
        const Reply w = admin().post("root", "UPDATE Recs SET Status = Status WHERE ID = 1");
        if (w.status != 200)
            std::fprintf(stderr, "touching a case failed: %d %s\n", w.status, w.body.c_str());
        return w.status == 200;
    }

    // Single-client warm list, interleaved with the sqlite3 shell running
    // the same SELECT on the same file, and a first list on new connections.
    bool lists()
    {
        std::printf("\nthe patient list of 2018 (%d cases), %d rounds: server warm, sqlite3 -json, "
                    "server on a new connection\n",
                    m_o.cases, m_o.rounds);
        auto t0 = Clock::now();
        // Timed once: the first list right after the batch, on the existing connection.
        const Reply first = admin().list(kListSql);
        m_firstAfterBatch = secondsSince(t0);
        if (first.status != 200) {
            std::fprintf(stderr, "list failed: %d %s\n", first.status, first.body.substr(0, 200).c_str());
            return false;
        }
        // Kept so later reads can be compared byte for byte. codedList clears it when it is done
        // with it.
        m_identityBytes = first.body.size();
        m_identityBody = first.body;
        const long serverRows = rowCount(first.body);

        // The server registers its own collations; the plain shell still
        // runs this SELECT (it compares integers only: keys, Created's bits),
        // though not inside a subquery, which wants the text columns'
        // collations. So its answer is counted here, not by SQL.
        std::string out, err;
        const int rc = runProgram({"sqlite3", "-json", m_server.dbPath(), kListSql}, &out, &err);
        const long shellRows = rc == 0 ? rowCount(out) : -1;
        // The shell counts as a floor only if it exits 0 and returns the same row count as the
        // server; otherwise every shell ratio is left out.
        m_shellRuns = rc == 0 && shellRows == serverRows;
        if (!m_shellRuns)
            std::printf("  the sqlite3 shell cannot serve as the floor: exit %d, %ld rows (server %ld): %s\n", rc,
                        shellRows, serverRows, err.c_str());
        else
            std::printf("  both return %ld rows; first list after the batch, same connection %.3f s\n",
                        serverRows, m_firstAfterBatch);

        Samples shellCpu, serverCpu, freshCpu;
        // Each round runs, in order: a fresh server list, a warm one, the shell, a fresh and a
        // warm lean read, and a list on a new connection. Touching the cases first makes each
        // "fresh" reading real.
        for (int round = 0; round < m_o.rounds; ++round) {
            // A fresh reading: a write to a table the list reads comes first.
            if (!touchCases())
                return false;
            double cpu0 = processCpuSeconds(m_server.pid());
            t0 = Clock::now();
            const Reply f = admin().list(kListSql);
            m_fresh.add(secondsSince(t0));
            freshCpu.add(processCpuSeconds(m_server.pid()) - cpu0);
            if (f.status != 200 || f.body != m_identityBody) {
                std::fprintf(stderr, "fresh list differs: %d, %zu bytes\n", f.status, f.body.size());
                return false;
            }
            // The same list again, nothing written in between.
            cpu0 = processCpuSeconds(m_server.pid());
            t0 = Clock::now();
            const Reply r = admin().list(kListSql);
            m_warm.add(secondsSince(t0));
            serverCpu.add(processCpuSeconds(m_server.pid()) - cpu0);
            if (r.status != 200 || r.body != m_identityBody) {
                std::fprintf(stderr, "warm list differs: %d, %zu bytes\n", r.status, r.body.size());
                return false;
            }
            if (m_shellRuns) {
                t0 = Clock::now();
                // Children's CPU covers only children that have been waited for, so this
                // difference is the CPU of the shell run alone.
                const double childCpu0 = childrenCpuSeconds();
                err.clear();
                // Passing nullptr as the output discards the shell's JSON; the output was already
                // counted once above.
                if (runProgram({"sqlite3", "-json", m_server.dbPath(), kListSql}, nullptr, &err) != 0) {
                    std::fprintf(stderr, "sqlite3 failed: %s\n", err.c_str());
                    return false;
                }
                m_shell.add(secondsSince(t0));
                shellCpu.add(childrenCpuSeconds() - childCpu0);
            }
            // The same two by the lean client.
            if (!touchCases())
                return false;
            // The first read follows the touch and is fresh; the second, with nothing written in
            // between, is warm. Both must deliver at least the identity body's size.
            const double leanFresh = leanList(false, m_identityBytes);
            const double leanWarm = leanList(false, m_identityBytes);
            if (leanFresh < 0 || leanWarm < 0) {
                std::fprintf(stderr, "the lean client's list failed\n");
                return false;
            }
            m_leanFresh.add(leanFresh);
            m_leanWarm.add(leanWarm);
            // A new client each round, so the login and the first list on a new connection are
            // included in the measurement.
            ProtocolClient fresh(m_server.host(), m_server.port());
            if (!fresh.login("Admin", m_server.adminPassword())) {
                std::fprintf(stderr, "cannot log in\n");
                return false;
            }
            t0 = Clock::now();
            const Reply n = fresh.list(kListSql);
            m_newConnection.add(secondsSince(t0));
            // Only the size is compared here, not the full body.
            if (n.status != 200 || n.body.size() != m_identityBytes) {
                std::fprintf(stderr, "list on a new connection differs: %d, %zu bytes\n", n.status, n.body.size());
                return false;
            }
        }
        std::printf("  server fresh reading  median %.3f s, best %.3f s (server CPU median %.3f s)\n",
                    m_fresh.median(), m_fresh.best(), freshCpu.median());
        std::printf("  server warm list      median %.3f s, best %.3f s (server CPU median %.3f s), %s\n",
                    m_warm.median(), m_warm.best(), serverCpu.median(), megabytes(double(m_identityBytes)).c_str());
        std::printf("  lean client: fresh    median %.3f s, best %.3f s; warm median %.3f s, best %.3f s\n",
                    m_leanFresh.median(), m_leanFresh.best(), m_leanWarm.median(), m_leanWarm.best());
        if (m_shellRuns)
            std::printf("  sqlite3 -json         median %.3f s, best %.3f s (a new process each time)\n",
                        m_shell.median(), m_shell.best());
        Samples readingCpu;
        if (!readInProcess(readingCpu))
            return false;
        std::printf("  reading in process    median %.3f s, best %.3f s (CPU of the list reading alone, this "
                    "benchmark's build, no HTTP)\n",
                    readingCpu.median(), readingCpu.best());
        if (m_shellRuns)
            std::printf("  sqlite3 -json CPU     median %.3f s, best %.3f s\n", shellCpu.median(), shellCpu.best());
        std::printf("  new connection, first median %.3f s, best %.3f s, first of all %.3f s, worst %.3f s\n",
                    m_newConnection.median(), m_newConnection.best(), m_newConnection.first(),
                    m_newConnection.max());
        printMemory("the lists", m_server.pid());
        // Shell ratios are added only when the shell served as the floor; otherwise m_shell would
        // have no samples.
        if (m_shellRuns) {
            m_ratios.push_back({"list, fresh reading / sqlite3 -json (medians)", format("%.3f s", m_fresh.median()),
                                format("%.3f s", m_shell.median()), m_fresh.median() / m_shell.median()});
            m_ratios.push_back({"list, warm / sqlite3 -json (medians)", format("%.3f s", m_warm.median()),
                                format("%.3f s", m_shell.median()), m_warm.median() / m_shell.median()});
            m_ratios.push_back({"list, fresh, lean client / sqlite3 -json", format("%.3f s", m_leanFresh.median()),
                                format("%.3f s", m_shell.median()), m_leanFresh.median() / m_shell.median()});
            m_ratios.push_back({"list, warm, lean client / sqlite3 -json", format("%.3f s", m_leanWarm.median()),
                                format("%.3f s", m_shell.median()), m_leanWarm.median() / m_shell.median()});
            m_ratios.push_back({"list reading CPU in process / sqlite3 -json CPU", format("%.3f s", readingCpu.median()),
                                format("%.3f s", shellCpu.median()), readingCpu.median() / shellCpu.median()});
        }
        m_ratios.push_back({"list, new connection / warm (medians)", format("%.3f s", m_newConnection.median()),
                            format("%.3f s", m_warm.median()), m_newConnection.median() / m_warm.median()});
        m_ratios.push_back({"list, worst new connection / warm median", format("%.3f s", m_newConnection.max()),
                            format("%.3f s", m_warm.median()), m_newConnection.max() / m_warm.median()});
        return true;
    }

    // The same list coded with gzip: its size, and the time over a
    // 100 Mbit/s link, computed as server time + size / link + decoding.
    bool codedList()
    {
        // A client of its own asking for gzip, so the admin connection keeps receiving identity
        // bodies.
        ProtocolClient coded(m_server.host(), m_server.port());
        coded.setAcceptEncoding("gzip");
        if (!coded.login("Admin", m_server.adminPassword()))
            return false;
        Samples total, decode, fresh, leanFresh, leanWarm;
        std::size_t codedBytes = 0;
        for (int round = 0; round < m_o.rounds; ++round) {
            if (!touchCases())
                return false;
            auto t0 = Clock::now();
            const Reply f = coded.list(kListSql);
            fresh.add(secondsSince(t0));
            // Requires the gzip coding, so a reply the server left uncompressed cannot pass as a
            // coded one.
            if (f.status != 200 || f.contentEncoding != "gzip") {
                std::fprintf(stderr, "fresh gzip list failed: %d\n", f.status);
                return false;
            }
            t0 = Clock::now();
            const Reply r = coded.list(kListSql);
            total.add(secondsSince(t0));
            std::string plain;
            t0 = Clock::now();
            // Decoding is timed separately so it can be added to the computed link time.
            const bool decoded = gunzip(r.body, plain);
            decode.add(secondsSince(t0));
            if (r.status != 200 || r.contentEncoding != "gzip" || !decoded || plain != m_identityBody) {
                std::fprintf(stderr, "gzip list differs: %d, coding '%s', %zu bytes\n", r.status,
                             r.contentEncoding.c_str(), r.body.size());
                return false;
            }
            // The size from the last round is used for the printed figures and the link
            // computation.
            codedBytes = r.body.size();
            if (!touchCases())
                return false;
            // The lean reads accept half of the coded size as the least bytes delivered.
            const double f2 = leanList(true, codedBytes / 2), w2 = leanList(true, codedBytes / 2);
            if (f2 < 0 || w2 < 0) {
                std::fprintf(stderr, "the lean client's gzip list failed\n");
                return false;
            }
            leanFresh.add(f2);
            leanWarm.add(w2);
        }
        // Example: a 50 MB identity body at 12.5 MB/s adds 4 s to the warm median.
        const double identityLink = m_warm.median() + double(m_identityBytes) / kLinkBytesPerSecond;
        const double codedLink = total.median() + double(codedBytes) / kLinkBytesPerSecond + decode.median();
        std::printf("\nthe list coded: identity %s, gzip %s (%.1f%%); gzip list median %.3f s (%.2f of the "
                    "identity one), client gunzip median %.3f s\n",
                    megabytes(double(m_identityBytes)).c_str(), megabytes(double(codedBytes)).c_str(),
                    100.0 * double(codedBytes) / double(m_identityBytes), total.median(),
                    total.median() / m_warm.median(), decode.median());
        std::printf("  over 100 Mbit/s (computed: server time on loopback + size / 12.5 MB/s + decoding): "
                    "identity %.2f s, gzip %.2f s\n",
                    identityLink, codedLink);
        std::printf("  gzip fresh reading median %.3f s; lean client: fresh median %.3f s, warm median %.3f s\n",
                    fresh.median(), leanFresh.median(), leanWarm.median());
        if (m_shellRuns) {
            m_ratios.push_back({"list gzip, fresh reading / sqlite3 -json", format("%.3f s", fresh.median()),
                                format("%.3f s", m_shell.median()), fresh.median() / m_shell.median()});
            m_ratios.push_back({"list gzip, warm / sqlite3 -json", format("%.3f s", total.median()),
                                format("%.3f s", m_shell.median()), total.median() / m_shell.median()});
            m_ratios.push_back({"list gzip, fresh, lean client / sqlite3 -json", format("%.3f s", leanFresh.median()),
                                format("%.3f s", m_shell.median()), leanFresh.median() / m_shell.median()});
            m_ratios.push_back({"list gzip, warm, lean client / sqlite3 -json", format("%.3f s", leanWarm.median()),
                                format("%.3f s", m_shell.median()), leanWarm.median() / m_shell.median()});
        }
        m_ratios.push_back({"list gzip / identity, size", megabytes(double(codedBytes)),
                            megabytes(double(m_identityBytes)), double(codedBytes) / double(m_identityBytes)});
        m_ratios.push_back({"list gzip / identity, server time", format("%.3f s", total.median()),
                            format("%.3f s", m_warm.median()), total.median() / m_warm.median()});
        m_ratios.push_back({"list at 100 Mbit/s computed, gzip / identity", format("%.2f s", codedLink),
                            format("%.2f s", identityLink), codedLink / identityLink});
        // The measured link runs only when the link was made, and before m_identityBody is
        // cleared, because it compares against that body.
        if (m_link && !measuredLink(identityLink, codedLink))
            return false;
        // The identity body is no longer needed after this point, so its memory is freed.
        m_identityBody.clear();
        printMemory("the coded lists", m_server.pid());
        return true;
    }

    // The same lists from a client behind the shaped link, gunzip included.
    bool measuredLink(double identityComputed, double codedComputed)
    {
        Samples identity, coded;
        bool ok = true;
        // The lambda runs with its clients behind the shaped link. ok, identity and coded are
        // captured by reference and read after it returns.
        m_link->runInside([&] {
            ProtocolClient plain(m_server.host(), m_server.port());
            ProtocolClient gz(m_server.host(), m_server.port());
            gz.setAcceptEncoding("gzip");
            if (!plain.login("Admin", m_server.adminPassword()) || !gz.login("Admin", m_server.adminPassword())) {
                ok = false;
                return;
            }
            // Stops at the first failed or differing round.
            for (int round = 0; round < m_o.rounds && ok; ++round) {
                auto t0 = Clock::now();
                const Reply r = plain.list(kListSql);
                identity.add(secondsSince(t0));
                t0 = Clock::now();
                const Reply c = gz.list(kListSql);
                std::string decoded;
                const bool unpacked = gunzip(c.body, decoded);
                // The coded time includes gunzip, matching the decoding term in the computed
                // figure.
                coded.add(secondsSince(t0));
                ok = r.status == 200 && r.body == m_identityBody && unpacked && decoded == m_identityBody;
            }
        });
        if (!ok) {
            std::fprintf(stderr, "the list over the shaped link failed or differs\n");
            return false;
        }
        std::printf("  over 100 Mbit/s (measured: a network namespace behind a veth pair shaped by tc tbf, "
                    "%d rounds, medians): identity %.2f s (best %.2f), gzip with gunzip %.2f s (best %.2f)\n",
                    m_o.rounds, identity.median(), identity.best(), coded.median(), coded.best());
        m_ratios.push_back({"list at 100 Mbit/s measured, gzip / identity", format("%.2f s", coded.median()),
                            format("%.2f s", identity.median()), coded.median() / identity.median()});
        m_ratios.push_back({"list at 100 Mbit/s, identity measured / computed", format("%.2f s", identity.median()),
                            format("%.2f s", identityComputed), identity.median() / identityComputed});
        m_ratios.push_back({"list at 100 Mbit/s, gzip measured / computed", format("%.2f s", coded.median()),
                            format("%.2f s", codedComputed), coded.median() / codedComputed});
        return true;
    }

    // Cases by ID from several keep-alive clients, against point SELECTs
    // through the C API on the server's file (one thread).
    void readCasesById()
    {
        // done and failed are shared by all reader threads; done is added once per thread when the
        // loop ends.
        std::atomic<long> done{0}, failed{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < m_o.clients; ++t) {
            threads.emplace_back([&, t] {
                ProtocolClient c(m_server.host(), m_server.port());
                if (!c.login("Admin", m_server.adminPassword())) {
                    ++failed;
                    return;
                }
                // A linear congruential step, seeded per thread, so each thread requests its own
                // sequence of IDs 1..cases.
                std::uint32_t x = 12345u + std::uint32_t(t);
                long mine = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    x = x * 1664525u + 1013904223u;
                    const auto r = c.get("root/Recs/" + std::to_string(1 + x % std::uint32_t(m_o.cases)));
                    if (r.status == 200)
                        ++mine;
                    else
                        ++failed;
                }
                done += mine;
            });
        }
        const double cpu0 = processCpuSeconds(m_server.pid());
        const auto t0 = Clock::now();
        // The main thread only sleeps for the window, then sets stop. Requests in flight finish
        // before the join, so elapsed is a little longer than retrieveSeconds.
        std::this_thread::sleep_for(std::chrono::duration<double>(m_o.retrieveSeconds));
        stop = true;
        for (auto& th : threads)
            th.join();
        const double elapsed = secondsSince(t0);
        const double cpu = processCpuSeconds(m_server.pid()) - cpu0;
        const double rate = double(done.load()) / elapsed;
        // At least 20000 floor reads, or as many as the server served. A server count of 8000
        // gives 20000 floor reads; 90000 gives 90000.
        const int reads = int(std::max(20000L, done.load()));
        const double floorSeconds = pointReads(m_server.dbPath(), m_o.cases, reads, 777);
        // Inverse rates: a floor at 200000/s against a server at 50000/s gives 4.0.
        const double floorRate = reads / floorSeconds;
        std::printf("\nretrieve by ID: %d clients, %ld requests, %ld failed, %.2f s, %.0f requests/s (server "
                    "CPU %.2f s, %.0f us per request); C API point SELECTs, one thread: %d in %.3f s, %.0f/s\n",
                    m_o.clients, done.load(), failed.load(), elapsed, rate, cpu,
                    done.load() ? cpu / double(done.load()) * 1e6 : 0.0, reads, floorSeconds, floorRate);
        printMemory("retrieving by ID", m_server.pid());
        m_failed += failed.load();
        m_ratios.push_back({"retrieve by ID / C API point SELECT", format("%.0f req/s", rate),
                            format("%.0f reads/s", floorRate), floorRate / rate});
    }

    // Single adds, one request and one commit each, as the editor saves,
    // against single-row transactions through the C API.
    bool singleAdds()
    {
        // The combined body is built only so the floor gets the same rows; the server receives
        // them as 1000 separate POSTs.
        const int adds = 1000;
        std::string body = "{\"Options\":[";
        for (int i = 0; i < adds; ++i)
            body += std::string(i ? "," : "") + "\"POST\",{\"MO\":1,\"Name\":\"add" + std::to_string(i) +
                    "\",\"Value\":\"v\"}";
        body += "]}";
        const BatchRows rows(body);
        const auto t0 = Clock::now();
        for (int i = 0; i < adds; ++i) {
            if (admin().post("root/Options", "{\"MO\":1,\"Name\":\"add" + std::to_string(i) + "\",\"Value\":\"v\"}")
                    .status != 201) {
                std::fprintf(stderr, "single add failed\n");
                return false;
            }
        }
        const double seconds = secondsSince(t0);
        // commitEvery 1: one transaction per row, as each POST gets.
        const double floorSeconds = m_floorSame->insert(rows, 1);
        std::printf("\n%d single adds: server %.3f s (%.0f adds/s); C API, one transaction each %.3f s (%.0f/s)\n",
                    adds, seconds, adds / seconds, floorSeconds, adds / floorSeconds);
        printMemory("the single adds", m_server.pid());
        m_ratios.push_back({"single adds / C API one commit each", format("%.0f adds/s", adds / seconds),
                            format("%.0f adds/s", adds / floorSeconds), seconds / floorSeconds});
        return true;
    }

    // Prints every collected Ratio row, then the server's memory and the machine load.
    void summary()
    {
        std::printf("\nratios (server cost over its floor, same run; 1 = as fast as the floor):\n");
        std::printf("%-46s %16s %16s %8s\n", "figure", "server", "floor", "ratio");
        for (const Ratio& r : m_ratios)
            std::printf("%-46s %16s %16s %8.2f\n", r.figure.c_str(), r.server.c_str(), r.floor.c_str(), r.ratio);
        const ProcessMemory m = memoryOf(m_server.pid());
        std::printf("server RSS at the end %.0f MB, peak (VmHWM) %.0f MB\n", double(m.rssKb) / 1024,
                    double(m.peakKb) / 1024);
        printLoad();
    }

    // getloadavg returns the number of averages read, or -1; only the one-minute average is
    // printed.
    static void printLoad()
    {
        double load[3] = {};
        if (getloadavg(load, 3) > 0)
            std::printf("(machine load average %.1f on %ld cores during the run)\n", load[0],
                        sysconf(_SC_NPROCESSORS_ONLN));
    }

    // Builds the baseline for runLoad: a fresh lean gzip list, as the load's clients read it. The
    // first call is an untimed warm-up.
    int loadRun()
    {
        // The single-client list just before, coded and read as the load's
        // clients do.
        leanList(true, 1);
        Samples warm;
        for (int round = 0; round < m_o.rounds; ++round) {
            // Read afresh, as nearly every list under the load's writes is.
            if (!touchCases())
                return 1;
            const double seconds = leanList(true, 1);
            if (seconds < 0) {
                std::fprintf(stderr, "list failed\n");
                return 1;
            }
            warm.add(seconds);
        }
        std::printf("single-client fresh list (gzip), %d rounds: median %.3f s, best %.3f s\n", m_o.rounds,
                    warm.median(), warm.best());
        printMemory("the single-client lists", m_server.pid());
        LoadOptions o;
        o.clients = m_o.loadClients;
        o.seconds = m_o.loadSeconds;
        o.cases = m_o.cases;
        o.listSql = kListSql;
        // This median is the denominator of runLoad's list ratios.
        o.warmListSeconds = warm.median();
        const long failed = runLoad(m_server, o);
        printLoad();
        return failed == 0 ? 0 : 1;
    }

    int laneRun()
    {
        LaneOptions o;
        o.cases = m_o.cases;
        o.seconds = m_o.laneSeconds;
        // Moves the lanes' batch out, leaving the member empty.
        o.batchBody = std::exchange(m_laneBatch, {});
        o.batchUri = "root/Recs/Batch";
        o.listSql = kListSql;
        o.rounds = m_o.rounds;
        o.heavyUser = "heavy";
        o.heavyPassword = "heavy-pw";
        const long failed = runLanes(m_server, o);
        std::printf("errors: %ld\n", failed);
        printLoad();
        return failed == 0 ? 0 : 1;
    }

    // The patient list of one client, read afresh, alone and then while 8
    // clients that never read and 8 that read 16 KB/s each ask for a list of
    // some 200 MB.
    int slowReadersRun()
    {
        ProtocolClient plain(m_server.host(), m_server.port());
        if (!plain.login("Admin", m_server.adminPassword()))
            return 1;
        // Returns false on a failed touch or a non-200 list; each list is read fresh after a
        // touch.
        const auto patientLists = [&](Samples& times) {
            for (int round = 0; round < m_o.rounds; ++round) {
                if (!touchCases())
                    return false;
                const auto t0 = Clock::now();
                const Reply r = plain.list(kListSql);
                times.add(secondsSince(t0));
                if (r.status != 200) {
                    std::fprintf(stderr, "list failed: %d\n", r.status);
                    return false;
                }
            }
            return true;
        };
        Samples alone, beside;
        if (!patientLists(alone))
            return 1;
        // A cross join of MO and Recs, limited to one million rows of 200-digit text, gives an
        // answer of some 200 MB.
        const std::string big = "select printf('%0200d', b.ID) from MO a, Recs b limit 1000000";
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        // Each reader a pharmacist of its own: one account's long requests
        // are bounded (2 running, 4 waiting), and the patient list's
        // account must not be the one they fill.
        std::vector<std::unique_ptr<ProtocolClient>> accounts;
        // Accounts are made and logged in before any reader starts, so a login failure ends the
        // run before sockets are opened.
        for (int i = 0; i < 16; ++i) {
            const std::string login = "slow" + std::to_string(i);
            m_server.addUser(login, "slow-pw", "User", 4, 1);
            accounts.push_back(std::make_unique<ProtocolClient>(m_server.host(), m_server.port()));
            if (!accounts.back()->login(login, "slow-pw"))
                return 1;
        }
        for (int i = 0; i < 16; ++i) {
            // A raw HTTP GET with the SQL as its body, sent to the account's signed root URI, so
            // the reader controls exactly how fast it reads the answer.
            const std::string request = "GET /" + accounts[std::size_t(i)]->sign("root") +
                                        " HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(big.size()) +
                                        "\r\n\r\n" + big;
            // Odd i read and even i never read: eight of each.
            readers.emplace_back([&, request, reads = i % 2 == 1] {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(m_server.port());
                inet_pton(AF_INET, m_server.host().c_str(), &a.sin_addr);
                // If connect or the full send fails, the thread skips the wait and closes the
                // socket at once.
                if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
                    char buf[16384];
                    // A reader takes at most 16384 bytes per second, without blocking. A recv of 0
                    // means the server closed or the answer ended. Non-readers hold the socket
                    // open until stop.
                    while (!stop.load()) {
                        std::this_thread::sleep_for(std::chrono::seconds(1));
                        if (reads && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) == 0)
                            break; // dropped or ended
                    }
                }
                ::close(fd);
            });
        }
        // Two seconds give the server time to start producing the large answers before the timing
        // begins.
        std::this_thread::sleep_for(std::chrono::seconds(2)); // let them start
        long peakKb = 0;
        std::atomic<bool> measuring{true};
        // Samples RSS every 100 ms. peakKb is read only after the join, so there is no race with
        // the printf.
        std::thread sampler([&] {
            while (measuring.load()) {
                peakKb = std::max(peakKb, memoryOf(m_server.pid()).rssKb);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        const bool ok = patientLists(beside);
        measuring = false;
        sampler.join();
        // The readers are stopped only after the measured lists, so they stay active for the whole
        // measurement.
        stop = true;
        for (std::thread& t : readers)
            t.join();
        std::printf("\nthe patient list afresh, %d rounds: alone median %.3f s; beside 16 clients reading "
                    "200 MB lists slowly or not at all median %.3f s, worst %.3f s; server RSS peak meanwhile %.0f MB\n",
                    m_o.rounds, alone.median(), beside.median(), beside.max(), double(peakKb) / 1024);
        std::printf("ratio  patient list beside slow readers / alone (medians)   %.2f\n",
                    beside.median() / alone.median());
        printLoad();
        return ok ? 0 : 1;
    }

    Options m_o;
    // Members are destroyed in reverse declaration order; declaring this before m_server is what
    // makes the link outlive the server.
    std::unique_ptr<ShapedLink> m_link; // made before, removed after the server
    TestServer m_server{false};
    std::unique_ptr<ProtocolClient> m_adminClient;
    // Valid only after run() has created m_adminClient.
    ProtocolClient& admin() { return *m_adminClient; }
    CaseGenerator m_generator;
    std::string m_laneBatch; // --lanes: its batch body, made before the server starts
    // Created in run() after the server starts, inside its folder.
    std::unique_ptr<FloorDatabase> m_floorOne, m_floorSame;
    std::vector<Ratio> m_ratios;
    // Filled by lists(); codedList also uses m_warm and m_shell.
    Samples m_warm, m_fresh, m_shell, m_newConnection;
    Samples m_leanWarm, m_leanFresh; // the same lists read by a client that throws them away
    double m_firstAfterBatch = 0;
    std::size_t m_identityBytes = 0;
    std::string m_identityBody;
    bool m_shellRuns = false;
    // Counts only the failed reads by ID; run() returns 1 if it is non-zero.
    long m_failed = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Line buffering makes each finished line appear at once, even when stdout is a file or pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // progress shows when piped to a file
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    // An exception from any phase is printed and ends the run with exit code 1.
    try {
        return ServerBench(o).run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kantira_server_bench: %s\n", e.what());
        return 1;
    }
}
