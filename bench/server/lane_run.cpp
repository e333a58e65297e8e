/*
 * Measures how the server's latency holds up under competing load, in two lanes run on one test
 * server, with runLanes summing their failure counts. The first lane times point reads and
 * repeated logins on a quiet server, then beside single-row writers, then beside writers plus one
 * large batch PUT, printing each phase against the quiet figures. The second times one account's
 * list query alone and again while eight heavy self-join queries of another account run. Worker
 * threads gather samples locally, stop on an atomic flag and merge their results under a mutex.
 */
#include "lane_run.h"

#include "bench_support.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kantira::bench {
namespace {

using test::ProtocolClient;
using test::Reply;

// Reader threads; measureReaders starts one more for logins.
constexpr int kReaders = 4;

struct ReaderFigures {
    Samples reads, logins; // seconds
    // Failed logins and non-200 reads together.
    long errors = 0;
};

// Readers of cases by ID and one client logging in again and again, until
// `done()`; each keeps its own keep-alive connection.
ReaderFigures measureReaders(test::TestServer& server, int cases, const std::function<bool()>& done)
{
    ReaderFigures figures;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // t runs up to kReaders inclusive: threads 0..kReaders-1 read, the last one logs in again and
    // again.
    for (int t = 0; t <= kReaders; ++t)
        threads.emplace_back([&, t] {
            ProtocolClient c(server.host(), server.port());
            Samples mine;
            long errors = 0;
            // A failed first login is counted and the thread still runs its loop.
            if (!c.login("Admin", server.adminPassword()))
                ++errors;
            // A per-thread seed, so readers walk different ID sequences; each step is a linear
            // congruential update modulo 2^32, and the ID lands in 1..cases.
            std::uint32_t x = 7919u * std::uint32_t(t + 1);
            while (!stop.load()) {
                const auto t0 = Clock::now();
                bool ok = true;
                if (t == kReaders) {
                    ok = c.login("Admin", server.adminPassword());
                } else {
                    x = x * 1664525u + 1013904223u;
                    ok = c.get("root/Recs/" + std::to_string(1 + x % std::uint32_t(cases))).status == 200;
                }
                // Failed requests are timed too, so error answers are part of the latency figures.
                mine.add(secondsSince(t0));
                errors += !ok;
            }
            // Merged once at the end, which keeps the mutex out of the timed loop.
            std::lock_guard lock(mutex);
            (t == kReaders ? figures.logins : figures.reads).append(mine);
            figures.errors += errors;
        });
    // done() is polled every 20 ms on the calling thread, so a phase can run up to that much past
    // its end.
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    for (std::thread& th : threads)
        th.join();
    return figures;
}

// Single-row writers, each a durable commit, until stopped.
class Writers {
public:
    // The threads start at once and use this object's atomics; stop() or the destructor joins them
    // before those members go away.
    Writers(test::TestServer& server, int count, int cases)
    {
        for (int t = 0; t < count; ++t)
            m_threads.emplace_back([&, t] {
                ProtocolClient c(server.host(), server.port());
                // A writer that cannot log in counts one error and ends; the others go on.
                if (!c.login("Admin", server.adminPassword())) {
                    ++m_errors;
                    return;
                }
                std::uint32_t x = 104729u * std::uint32_t(t + 1);
                while (!m_stop.load()) {
                    x = x * 1664525u + 1013904223u;
                    // Each PUT changes only Status, to 0, 1 or 2.
                    const Reply r = c.put("root/Recs/" + std::to_string(1 + x % std::uint32_t(cases)),
                                          "{\"Status\":" + std::to_string(x % 3) + "}");
                    if (r.status == 200)
                        ++m_writes;
                    else
                        ++m_errors;
                }
            });
    }
    ~Writers() { stop(); }
    // A second call finds no joinable thread and returns, which the destructor relies on after an
    // explicit stop.
    void stop()
    {
        m_stop = true;
        for (std::thread& th : m_threads)
            if (th.joinable())
                th.join();
    }
    long writes() const { return m_writes; }
    long errors() const { return m_errors; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_writes{0}, m_errors{0};
    std::vector<std::thread> m_threads;
};

void printReaders(const char* phase, const ReaderFigures& f, const ReaderFigures& quiet)
{
    // A zero baseline, as from an empty sample set, gives a ratio of 0.
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("  %-34s reads %6zu  p50 %6.1f ms  p99 %6.1f ms  max %7.1f ms | logins %4zu  p99 %6.1f ms  max "
                "%7.1f ms | errors %ld\n",
                phase, f.reads.count(), f.reads.median() * 1e3, f.reads.percentile(99) * 1e3, f.reads.max() * 1e3,
                f.logins.count(), f.logins.percentile(99) * 1e3, f.logins.max() * 1e3, f.errors);
    // Compared by address: passing quiet as f prints only its own line.
    if (&f != &quiet)
        std::printf("  %-34s ratio to quiet: read p99 %.1f, login max %.1f\n", "", ratio(f.reads.percentile(99),
                    quiet.reads.percentile(99)), ratio(f.logins.max(), quiet.logins.max()));
}

long readersBesideWriters(test::TestServer& server, const LaneOptions& o)
{
    std::printf("\npoint reads (%d clients) and logins (one client, again and again) beside writers; targets: "
                "read p99 <= 50 ms, logins <= 100 ms\n",
                kReaders);
    long failed = 0;
    // Each predicate takes its start time when forSeconds is called, right before its phase.
    auto forSeconds = [&](double seconds) {
        const auto t0 = Clock::now();
        return [t0, seconds] { return secondsSince(t0) >= seconds; };
    };
    const ReaderFigures quiet = measureReaders(server, o.cases, forSeconds(o.seconds));
    printReaders("quiet", quiet, quiet);
    failed += quiet.errors;

    {
        // The writers start before the readers, so the whole busy phase runs beside them.
        Writers writers(server, o.writers, o.cases);
        const ReaderFigures busy = measureReaders(server, o.cases, forSeconds(o.seconds));
        writers.stop();
        printReaders((std::to_string(o.writers) + " single-row writers").c_str(), busy, quiet);
        std::printf("  %-34s %ld durable single-row writes in %.0f s, %ld failed\n", "", writers.writes(),
                    o.seconds, writers.errors());
        failed += busy.errors + writers.errors();
    }
    {
        Writers writers(server, o.writers, o.cases);
        std::atomic<bool> batchDone{false};
        Reply batchAnswer;
        double batchSeconds = 0;
        // batchAnswer and batchSeconds are read only after join, so they need no lock.
        std::thread batch([&] {
            ProtocolClient c(server.host(), server.port());
            if (c.login("Admin", server.adminPassword())) {
                const auto t0 = Clock::now();
                batchAnswer = c.put(o.batchUri, o.batchBody);
                batchSeconds = secondsSince(t0);
            }
            batchDone = true;
        });
        // Readers run until the batch answers, so this phase lasts as long as the batch does.
        const ReaderFigures busy = measureReaders(server, o.cases, [&] { return batchDone.load(); });
        batch.join();
        writers.stop();
        printReaders((std::to_string(o.writers) + " writers and a batch").c_str(), busy, quiet);
        std::printf("  %-34s the batch (%s) took %.1f s, status %d; %ld single-row writes meanwhile, %ld failed\n", "",
                    megabytes(double(o.batchBody.size())).c_str(), batchSeconds, batchAnswer.status, writers.writes(),
                    writers.errors());
        // The batch adds one failure unless it answered 200.
        failed += busy.errors + writers.errors() + (batchAnswer.status != 200);
    }
    return failed;
}

long listBesideHeavyQueries(test::TestServer& server, const LaneOptions& o)
{
    // Seconds of work for one core each: pairs of the first cases.
    const std::string first = std::to_string(std::min(o.cases, 6000));
    const std::string heavy = "SELECT count(*) AS n FROM Recs a, Recs b WHERE a.ID <= " + first + " AND b.ID <= " +
                              first + " AND a.Status = b.Status";
    constexpr int kHeavy = 8;
    std::printf("\nthe patient list of one account beside %d heavy permitted queries of another; target: within "
                "2x its time alone\n",
                kHeavy);
    long failed = 0;
    ProtocolClient lister(server.host(), server.port());
    // Without the lister there is nothing to time, which counts as one failure.
    if (!lister.login("Admin", server.adminPassword()))
        return 1;
    // An untimed warm-up call before the baseline.
    lister.list(o.listSql);
    Samples alone;
    for (int i = 0; i < o.rounds; ++i) {
        const auto t0 = Clock::now();
        failed += lister.list(o.listSql).status != 200;
        alone.add(secondsSince(t0));
    }

    std::atomic<int> ran{0}, refused{0}, other{0};
    Samples heavyTimes;
    std::string failure; // the first other answer
    std::mutex mutex;
    std::vector<std::thread> heavies;
    for (int i = 0; i < kHeavy; ++i)
        heavies.emplace_back([&] {
            ProtocolClient c(server.host(), server.port());
            Reply r;
            const auto t0 = Clock::now();
            // If login fails, the login's own reply is classified instead, so a refused logon
            // still lands in one of the three counts.
            if (c.login(o.heavyUser, o.heavyPassword))
                r = c.list(heavy);
            else
                r = c.lastLogon();
            const double took = secondsSince(t0);
            (r.status == 200 ? ran : r.status == 503 ? refused : other)++;
            std::lock_guard lock(mutex);
            if (r.status == 200)
                heavyTimes.add(took);
            else if (r.status != 503 && failure.empty())
                failure = std::to_string(r.status) + " " + r.body.substr(0, 200);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // they are running and queued
    Samples beside;
    for (int i = 0; i < o.rounds; ++i) {
        const auto t0 = Clock::now();
        failed += lister.list(o.listSql).status != 200;
        beside.add(secondsSince(t0));
    }
    for (std::thread& th : heavies)
        th.join();
    std::printf("  the list alone: median %.3f s; beside the heavy queries: median %.3f s, max %.3f s\n",
                alone.median(), beside.median(), beside.max());
    std::printf("  heavy queries: %d answered (longest %.1f s), %d refused with 503 (the account's bound), %d "
                "failed otherwise\n",
                ran.load(), heavyTimes.max(), refused.load(), other.load());
    if (!failure.empty())
        std::printf("  first failure: %s\n", failure.c_str());
    std::printf("ratio  list beside heavy queries / list alone (medians)                %.2f\n",
                alone.median() > 0 ? beside.median() / alone.median() : 0.0);
    return failed + other;
}

} // namespace

long runLanes(test::TestServer& server, const LaneOptions& options)
{
    // Both lanes run on the same server; C++ leaves the order of these two calls unspecified.
    return readersBesideWriters(server, options) + listBesideHeavyQueries(server, options);
}

} // namespace kantira::bench
