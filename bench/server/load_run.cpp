/*
 * Runs many logged-in clients against a started server for a fixed window and reports
 * per-operation latency, error counts, CPU and memory. runLoad gives each client its own account
 * and thread. Each thread logs in, counts itself ready, waits for a shared go flag, then loops
 * picking a list, a read or a write from a per-thread pseudo-random number until stop is set. Each
 * thread writes only its own ThreadResult slot, so samples take no lock; only ErrorLog is shared
 * and locked. After the join, the slots are merged, printed, and the list latencies are set
 * against the single-client median passed in.
 */
#include "load_run.h"

#include "bench_support.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kantira::bench {
namespace {

using test::ProtocolClient;
using test::Reply;

// These values index the latency and error arrays and kKindNames; KindCount must stay last because
// it sizes those arrays.
enum Kind { List, Read, Write, KindCount };
constexpr const char* kKindNames[KindCount] = {"list", "read by ID", "update one field"};

// One per client thread, written only by that thread and read only after the join, which is why it
// needs no lock.
struct ThreadResult {
    Samples latency[KindCount]; // seconds
    long errors[KindCount] = {};
    long loginErrors = 0;
};

// Shared by all client threads: it counts every error but keeps the text of only the first ten, so
// a failing server cannot flood the output.
class ErrorLog {
public:
    void add(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        if (m_kept.size() < 10)
            m_kept.push_back(what);
    }
    // Takes no lock, so it is called only after every thread has joined. For example, 25 errors
    // print ten lines and then "... and 15 more".
    void print() const
    {
        for (const std::string& e : m_kept)
            std::printf("  error: %s\n", e.c_str());
        if (m_count > long(m_kept.size()))
            std::printf("  ... and %ld more\n", m_count - long(m_kept.size()));
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_kept;
    long m_count = 0;
};

// The reply body is cut to 120 characters so that a long error body still fits on one readable
// line.
std::string describe(const char* kind, const std::string& uri, const Reply& r)
{
    return std::string(kind) + " " + uri + ": status " + std::to_string(r.status) + " " +
           r.body.substr(0, 120);
}

} // namespace

long runLoad(test::TestServer& server, const LoadOptions& options)
{
    const LoadMix& mix = options.mix;
    std::printf("\n%d clients (pharmacists, an account each) for %.0f s, keep-alive, each looping over: %d%% the whole list (gzip, as the "
                "client asks; read by a lean client on a connection of its own), %d%% a case by ID, %d%% an update of one field of a case (PUT Recs/<id> "
                "{\"Status\":n})\n",
                options.clients, options.seconds, mix.listPercent, mix.readPercent, mix.writePercent);

    // Each client a pharmacist of its own, as in the field: one account's
    // long requests are bounded (2 running, 4 waiting), so 50 clients of one
    // account would measure that bound, not the server.
    for (int t = 0; t < options.clients; ++t)
        server.addUser("load" + std::to_string(t), "load-pw", "User", 4, 1);
    // Sized before any thread starts, so each thread's reference into it stays valid; the vector
    // is never resized afterwards.
    std::vector<ThreadResult> results(std::size_t(options.clients));
    // ready counts threads that finished their login attempt. go releases them all at once, so
    // logins fall outside the timed window and the CPU baselines. stop ends the loops.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, stop{false};
    ErrorLog errors;
    std::vector<std::thread> threads;
    for (int t = 0; t < options.clients; ++t) {
        threads.emplace_back([&, t] {
            ThreadResult& mine = results[std::size_t(t)];
            ProtocolClient c(server.host(), server.port());
            c.setAcceptEncoding("gzip");
            const bool loggedIn = c.login("load" + std::to_string(t), "load-pw");
            // A failed login still increments ready below, so the main thread's wait cannot hang;
            // that thread then returns without sending anything.
            if (!loggedIn) {
                ++mine.loginErrors;
                errors.add("login: status " + std::to_string(c.lastLogon().status));
            }
            ++ready;
            while (!go.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!loggedIn)
                return;
            // The seed differs per thread. It uses t + 1 so that no seed is zero, because a zero
            // state stays zero under the shifts below.
            std::uint32_t x = 0x9e3779b9u * std::uint32_t(t + 1);
            // An xorshift step: three shifts and XORs on 32 bits give each thread its own cheap,
            // repeatable sequence.
            const auto next = [&x] {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                return x;
            };
            while (!stop.load(std::memory_order_relaxed)) {
                const int dice = int(next() % 100);
                // dice is 0..99. With the default mix 5/80/15, values 0-4 pick List, 5-84 pick
                // Read, and whatever is left falls to Write.
                const Kind kind = dice < mix.listPercent ? List
                                  : dice < mix.listPercent + mix.readPercent ? Read
                                                                             : Write;
                // Requires options.cases > 0, because the modulo gives IDs 1..cases. The ID is
                // drawn on every iteration, even when the list is chosen.
                const std::string uri = "root/Recs/" + std::to_string(1 + next() % std::uint32_t(options.cases));
                if (kind == List) {
                    // Read and thrown away as it arrives, as the load of
                    // the measurement did: a client that kept each
                    // 5 MB answer would spend the cores the server needs.
                    const double s = leanList(server.host(), server.port(), c.sign("root"), options.listSql, true, 1);
                    if (s < 0) {
                        ++mine.errors[kind];
                        errors.add("list root: not a 200 with a body");
                    } else {
                        mine.latency[kind].add(s);
                    }
                    // Skips the request below, since the lean read has already been timed and
                    // checked.
                    continue;
                }
                const auto t0 = Clock::now();
                // Writes set Status to 0, 1 or 2.
                const Reply r = kind == Read ? c.get(uri) : c.put(uri, "{\"Status\":" + std::to_string(next() % 3) + "}");
                const double s = secondsSince(t0);
                mine.latency[kind].add(s);
                // A write needs only status 200; a read also needs a non-empty body.
                const bool ok = r.status == 200 && (kind == Write || !r.body.empty());
                if (!ok) {
                    ++mine.errors[kind];
                    errors.add(describe(kKindNames[kind], uri, r));
                }
            }
        });
    }
    // Waiting for every thread keeps the logins out of the window and the CPU baselines taken
    // next.
    while (ready.load() < options.clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const double serverCpu0 = processCpuSeconds(server.pid());
    const double benchCpu0 = processCpuSeconds(getpid());
    const auto t0 = Clock::now();
    go = true;
    long maxRssKb = 0;
    // RSS is sampled every 250 ms, so maxRssKb can miss a spike shorter than that; VmHWM is
    // printed later to cover it.
    while (secondsSince(t0) < options.seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        maxRssKb = std::max(maxRssKb, memoryOf(server.pid()).rssKb);
    }
    // Requests already in flight still complete after stop, so elapsed, taken after the join,
    // exceeds options.seconds and is the divisor for the per-second rates.
    stop = true;
    for (auto& th : threads)
        th.join();
    const double elapsed = secondsSince(t0);
    const double serverCpu = processCpuSeconds(server.pid()) - serverCpu0;
    const double benchCpu = processCpuSeconds(getpid()) - benchCpu0;

    Samples all[KindCount];
    long errorCount[KindCount] = {};
    long loginErrors = 0;
    for (const ThreadResult& r : results) {
        for (int k = 0; k < KindCount; ++k) {
            all[k].append(r.latency[k]);
            errorCount[k] += r.errors[k];
        }
        loginErrors += r.loginErrors;
    }
    std::printf("ran %.1f s (the last operations finish after the %.0f s window); CPU: server %.1f s, these "
                "clients %.1f s\n",
                elapsed, options.seconds, serverCpu, benchCpu);
    std::printf("%-18s %8s %7s %9s %10s %10s %10s\n", "operation", "count", "errors", "per s", "p50 ms",
                "p99 ms", "max ms");
    // Login failures count as failed operations, together with each kind's errors.
    long failed = loginErrors;
    for (int k = 0; k < KindCount; ++k) {
        std::printf("%-18s %8zu %7ld %9.1f %10.1f %10.1f %10.1f\n", kKindNames[k], all[k].count(),
                    errorCount[k], double(all[k].count()) / elapsed, all[k].median() * 1e3,
                    all[k].percentile(99) * 1e3, all[k].max() * 1e3);
        failed += errorCount[k];
    }
    if (loginErrors)
        std::printf("%ld clients could not log in\n", loginErrors);
    const ProcessMemory mem = memoryOf(server.pid());
    // Prints 0 when no single-client median was given, which avoids a division by zero. For
    // example, a p99 of 1.2 s over 0.4 s gives 3.0.
    std::printf("\nratio  list p99 under load / single-client list median (%.3f s)   %.1f\n",
                options.warmListSeconds,
                options.warmListSeconds > 0 ? all[List].percentile(99) / options.warmListSeconds : 0.0);
    std::printf("ratio  list p50 under load / single-client list median            %.1f\n",
                options.warmListSeconds > 0 ? all[List].median() / options.warmListSeconds : 0.0);
    std::printf("       read by ID p50 under load                                      %.1f ms\n",
                all[Read].median() * 1e3);
    std::printf("       server RSS after the load %.0f MB, highest sampled during it %.0f MB, peak (VmHWM) "
                "%.0f MB\n",
                double(mem.rssKb) / 1024, double(maxRssKb) / 1024, double(mem.peakKb) / 1024);
    std::printf("errors: %ld\n", failed);
    errors.print();
    return failed;
}

} // namespace kantira::bench
