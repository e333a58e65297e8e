// Load generator for kantira-server on loopback: a real server process with
// a temporary database, client threads on keep-alive connections.
//   retrieve by ID        target >= 20,000 requests/s
//   100,000-case list     target <= 0.5 s
//   batch insert          target >= 100,000 rows/s (cases of 41 fields; dictionary rows)
#include "case_generator.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kantira::test::ProtocolClient;
using kantira::test::TestServer;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// CPU seconds (user + system) the server process has used so far.
double serverCpuSeconds(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char buf[1024] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // fields after the command name in parentheses; utime and stime are 14 and 15
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return 0;
    unsigned long utime = 0, stime = 0;
    std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void verdict(const char* what, double measured, double target, bool higherIsBetter, const char* unit)
{
    const double ratio = higherIsBetter ? measured / target : target / measured;
    std::printf("%-34s %12.1f %-10s target %s %.1f  ratio %.2f %s\n", what, measured, unit,
                higherIsBetter ? ">=" : "<=", target, ratio, ratio >= 1 ? "ok" : "BELOW TARGET");
}

} // namespace

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 4;
    const double retrieveSeconds = argc > 3 ? std::atof(argv[3]) : 3.0;

    TestServer server;
    ProtocolClient admin(server.host(), server.port());
    if (!admin.login("Admin", server.adminPassword())) {
        std::fprintf(stderr, "cannot log in\n");
        return 1;
    }
    for (int i = 1; i <= 50; ++i)
        admin.post("root/MO", "{\"Name\":\"МО " + std::to_string(i) + "\",\"FullName\":\"Организация\"}");

    // 1. batch insert of the cases (also the data for the other two)
    kantira::bench::CaseGenerator generator;
    const std::string batch = generator.caseBatch(cases, 1000, 2018, 50);
    double cpu0 = serverCpuSeconds(server.pid());
    auto t0 = Clock::now();
    const auto inserted = admin.put("root/Recs/Batch", batch);
    const double batchSeconds = secondsSince(t0);
    const double batchCpu = serverCpuSeconds(server.pid()) - cpu0;
    if (inserted.status != 200) {
        std::fprintf(stderr, "batch failed: %d %s\n", inserted.status, inserted.body.substr(0, 200).c_str());
        return 1;
    }
    std::printf("batch of %d cases, %.1f MB, %.3f s (server CPU %.3f s)\n", cases,
                double(batch.size()) / 1e6, batchSeconds, batchCpu);

    // 2. the patient list over every case
    const std::string listSql =
        "select r.id, r.Fam, r.Im, r.Ot, r.SS, Date(r.Dr), m.Name, Date(r.DateMO), "
        "Date(r.DateLSLastNazn), Date(r.DateLSLastVipis), r.Status from Recs r left join MO m on "
        "m.ID = r.MO WHERE r.Created >> 6+6+5+5+4 & 4095  = 2018 ORDER BY r.id ASC";
    double bestList = 1e9, firstList = 0;
    std::size_t listBytes = 0;
    cpu0 = serverCpuSeconds(server.pid());
    for (int run = 0; run < 3; ++run) {
        t0 = Clock::now();
        const auto r = admin.list(listSql);
        const double s = secondsSince(t0);
        if (r.status != 200) {
            std::fprintf(stderr, "list failed: %d\n", r.status);
            return 1;
        }
        listBytes = r.body.size();
        bestList = std::min(bestList, s);
        if (run == 0)
            firstList = s;
    }
    const double listCpu = (serverCpuSeconds(server.pid()) - cpu0) / 3;
    std::printf("list of %d cases, %.1f MB, first %.3f s, best of 3 %.3f s (server CPU %.3f s each)\n",
                cases, double(listBytes) / 1e6, firstList, bestList, listCpu);

    // 3. retrieve by ID from several keep-alive clients
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            ProtocolClient c(server.host(), server.port());
            if (!c.login("Admin", server.adminPassword())) {
                ++failed;
                return;
            }
            std::uint32_t x = 12345u + std::uint32_t(t);
            long mine = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                x = x * 1664525u + 1013904223u;
                const auto r = c.get("root/Recs/" + std::to_string(1 + x % std::uint32_t(cases)));
                if (r.status == 200)
                    ++mine;
                else
                    ++failed;
            }
            done += mine;
        });
    }
    cpu0 = serverCpuSeconds(server.pid());
    t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(retrieveSeconds));
    stop = true;
    for (auto& th : threads)
        th.join();
    const double retrieveElapsed = secondsSince(t0);
    const double retrieveCpu = serverCpuSeconds(server.pid()) - cpu0;
    std::printf("retrieve by ID: %d clients, %ld requests, %ld failed, %.2f s (server CPU %.2f s)\n",
                clients, done.load(), failed.load(), retrieveElapsed, retrieveCpu);

    // 4. a second batch of as many cases, now that the server's buffers are warm
    const std::string batch2 = generator.caseBatch(cases, 1000, 2019, 50);
    cpu0 = serverCpuSeconds(server.pid());
    t0 = Clock::now();
    const auto inserted2 = admin.put("root/Recs/Batch", batch2);
    const double batch2Seconds = secondsSince(t0);
    if (inserted2.status != 200) {
        std::fprintf(stderr, "second batch failed: %d\n", inserted2.status);
        return 1;
    }
    std::printf("second batch of %d cases, %.3f s (server CPU %.3f s)\n", cases, batch2Seconds,
                serverCpuSeconds(server.pid()) - cpu0);

    // 5. a batch of as many dictionary rows, as the reference import sends them
    std::string dictionary = "{\"Diagnose\":[\"automaticTransactionPerRow\",100";
    dictionary.reserve(std::size_t(cases) * 90);
    for (int i = 0; i < cases; ++i)
        dictionary += ",\"POST\",{\"Code\":\"Z" + std::to_string(i) +
                      "\",\"Desc\":\"ЗЛОКАЧЕСТВЕННОЕ НОВООБРАЗОВАНИЕ, ЗАПИСЬ " + std::to_string(i) + "\"}";
    dictionary += "]}";
    cpu0 = serverCpuSeconds(server.pid());
    t0 = Clock::now();
    const auto insertedDictionary = admin.put("root/Diagnose/Batch", dictionary);
    const double dictionarySeconds = secondsSince(t0);
    if (insertedDictionary.status != 200) {
        std::fprintf(stderr, "dictionary batch failed: %d\n", insertedDictionary.status);
        return 1;
    }
    std::printf("batch of %d dictionary rows, %.1f MB, %.3f s (server CPU %.3f s)\n", cases,
                double(dictionary.size()) / 1e6, dictionarySeconds, serverCpuSeconds(server.pid()) - cpu0);

    // 6. single adds, one request and one commit each, as the editor saves
    const int adds = 1000;
    cpu0 = serverCpuSeconds(server.pid());
    t0 = Clock::now();
    for (int i = 0; i < adds; ++i) {
        if (admin.post("root/Options", "{\"MO\":1,\"Name\":\"add" + std::to_string(i) + "\",\"Value\":\"v\"}").status != 201) {
            std::fprintf(stderr, "single add failed\n");
            return 1;
        }
    }
    const double addSeconds = secondsSince(t0);
    std::printf("%d single adds, %.3f s (server CPU %.3f s)\n", adds, addSeconds,
                serverCpuSeconds(server.pid()) - cpu0);

    std::printf("\n");
    verdict("retrieve by ID (requests/s)", double(done.load()) / retrieveElapsed, 20000, true, "req/s");
    verdict("100,000-case list query (s)", bestList, 0.5, false, "s");
    verdict("batch insert, first (rows/s)", cases / batchSeconds, 100000, true, "rows/s");
    verdict("batch insert, second (rows/s)", cases / batch2Seconds, 100000, true, "rows/s");
    verdict("batch insert, dictionary (rows/s)", cases / dictionarySeconds, 100000, true, "rows/s");
    std::printf("%-34s %12.1f %-10s (one request and one commit each)\n",
                "single adds (adds/s)", adds / addSeconds, "adds/s");
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        std::printf("(machine load average %.1f on %ld cores during the run)\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
    return failed.load() == 0 ? 0 : 1;
}
