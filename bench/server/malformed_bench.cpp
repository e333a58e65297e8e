// A fuzz run of malformed record and batch requests under a mixed load:
// CLIENTS keep-alive clients send REQUESTS malformed requests of every kind
// (tests/support/malformed_requests) to every table, while WRITERS clients
// add records and small batches that are well formed. Prints the answers by
// status, the latency of the malformed ones (p50, p99, max, how many took
// longer than 5 s) and of the writers; exits non-zero when a malformed
// request was answered 500, not at all, or after more than 5 s. TABLES (a
// comma list, default all) limits the tables fuzzed: a server that stores
// malformed values in AuthGroup may end every session, its own run's too.
//
//   kantira_malformed_bench [REQUESTS [CLIENTS [WRITERS [TABLES]]]]   (22000 32 4)
#include "bench_support.h"
#include "support/malformed_requests.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using kantira::bench::Clock;
using kantira::bench::Samples;
using kantira::bench::secondsSince;
using kantira::test::MalformedRequest;
using kantira::test::ProtocolClient;
using kantira::test::Reply;
using kantira::test::TestServer;

namespace {

constexpr double kAnswerBound = 5.0; // seconds

struct Tally {
    std::mutex mutex;
    std::map<int, long> byStatus;
    std::vector<std::string> examples; // of answers that are not 400
    Samples latency;
    long overBound = 0;

    void add(const MalformedRequest& m, const Reply& r, double seconds)
    {
        std::lock_guard lock(mutex);
        ++byStatus[r.status];
        latency.add(seconds);
        overBound += seconds > kAnswerBound;
        if ((r.status != 400 || seconds > kAnswerBound) && examples.size() < 10)
            examples.push_back(std::to_string(r.status) + " after " + std::to_string(seconds) + " s: " + m.method +
                               ' ' + m.uri + ' ' + m.body.substr(0, 100) + " -> " + r.body.substr(0, 100));
    }
};

Reply send(ProtocolClient& c, const std::string& method, const std::string& uri, const std::string& body)
{
    return method == "POST" ? c.post(uri, body) : c.put(uri, body);
}

} // namespace

int main(int argc, char** argv)
{
    const long requests = argc > 1 ? std::atol(argv[1]) : 22000;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 32;
    const int writers = argc > 3 ? std::atoi(argv[3]) : 4;
    if (requests <= 0 || clients <= 0 || writers < 0) {
        std::fprintf(stderr, "usage: %s [REQUESTS [CLIENTS [WRITERS [TABLES]]]]\n", argv[0]);
        return 2;
    }

    // ",A,B," so that a table is found as ",A,"
    auto listed = [](std::string_view names) {
        std::string out(1, ',');
        out += names;
        out += ',';
        return out;
    };
    const std::string only = argc > 4 ? listed(argv[4]) : std::string();
    std::vector<MalformedRequest> pool;
    std::size_t tables = 0;
    for (const kantira::TableDef& t : kantira::registerTables()) {
        if (!only.empty() && only.find(listed(t.name)) == std::string::npos)
            continue;
        ++tables;
        for (MalformedRequest& m : kantira::test::malformedRequests(t))
            pool.push_back(std::move(m));
    }
    if (pool.empty()) {
        std::fprintf(stderr, "no such tables: %s\n", argv[4]);
        return 2;
    }
    // Tables and kinds mixed, the same order in every run.
    std::shuffle(pool.begin(), pool.end(), std::mt19937(26));

    TestServer server(false);
    server.setThreads(0); // the server's own default, as a service runs it
    server.start();
    std::printf("kantira-server %s; %ld malformed requests (%zu kinds over %zu tables) from %d clients, "
                "%d writers beside them\n",
                TestServer::binary().c_str(), requests, pool.size(), tables, clients,
                writers);

    Tally tally;
    std::atomic<long> next{0};
    std::atomic<bool> done{false};
    std::atomic<long> loginFailures{0};
    Samples writerLatency;
    long writerErrors = 0;
    std::mutex writerMutex;

    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            ProtocolClient c(server.host(), server.port());
            if (!c.login("Admin", server.adminPassword())) {
                ++loginFailures;
                return;
            }
            for (long k = next++; k < requests; k = next++) {
                const MalformedRequest& m = pool[std::size_t(k) % pool.size()];
                const auto start = Clock::now();
                const Reply r = send(c, m.method, m.uri, m.body);
                tally.add(m, r, secondsSince(start));
            }
        });
    std::vector<std::thread> writerThreads;
    for (int i = 0; i < writers; ++i)
        writerThreads.emplace_back([&, i] {
            ProtocolClient c(server.host(), server.port());
            if (!c.login("Admin", server.adminPassword())) {
                ++loginFailures;
                return;
            }
            Samples mine;
            long errors = 0;
            for (int round = 0; !done; ++round) {
                std::string name = "w";
                name += std::to_string(i);
                name += '-';
                name += std::to_string(round);
                std::string body = "{\"Options\":[\"automaticTransactionPerRow\",50";
                for (int r = 0; r < 100; ++r)
                    body += ",\"POST\",{\"Name\":\"" + name + "\",\"Value\":\"" + std::to_string(r) + "\"}";
                body += "]}";
                const bool batch = round % 4 == 0;
                const auto start = Clock::now();
                const Reply r = batch ? c.put("root/Options/Batch", body)
                                      : c.post("root/Options", "{\"Name\":\"" + name + "\",\"Value\":\"1\"}");
                mine.add(secondsSince(start));
                errors += r.status != (batch ? 200 : 201);
            }
            std::lock_guard lock(writerMutex);
            writerLatency.append(mine);
            writerErrors += errors;
        });
    for (std::thread& t : threads)
        t.join();
    const double elapsed = secondsSince(t0);
    done = true;
    for (std::thread& t : writerThreads)
        t.join();

    std::printf("\n%ld requests in %.1f s (%.0f/s)\n", long(tally.latency.count()), elapsed,
                double(tally.latency.count()) / elapsed);
    for (const auto& [status, n] : tally.byStatus)
        std::printf("  status %d%s: %ld\n", status, status == 0 ? " (no answer)" : "", n);
    std::printf("  latency p50 %.1f ms, p99 %.1f ms, max %.1f ms; %ld over %.0f s\n", tally.latency.median() * 1e3,
                tally.latency.percentile(99) * 1e3, tally.latency.max() * 1e3, tally.overBound, kAnswerBound);
    std::printf("writers: %zu requests, %ld errors, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", writerLatency.count(),
                writerErrors, writerLatency.median() * 1e3, writerLatency.percentile(99) * 1e3,
                writerLatency.max() * 1e3);
    const kantira::bench::ProcessMemory memory = kantira::bench::memoryOf(server.pid());
    std::printf("server RSS %ld kB, peak %ld kB\n", memory.rssKb, memory.peakKb);
    for (const std::string& e : tally.examples)
        std::printf("  not 400: %s\n", e.c_str());
    const long failures = tally.byStatus[500] + tally.byStatus[0] + loginFailures;
    const bool bounded = tally.overBound == 0;
    std::printf("%s: %ld answers 500 or none, longest answer %.3f s (bound %.0f s)\n",
                failures == 0 && bounded ? "PASS" : "FAIL", failures, tally.latency.max(), kAnswerBound);
    return failures == 0 && bounded ? 0 : 1;
}
