// The audit log's cost on a real kantira-server: file size of a register of
// generated cases against a copy without the audit rows (VACUUMed), and the
// time of batches of adds and updates. Other server builds given on the
// command line run the same batches, alternately, each on its own register,
// so that their times compare within one run.
//   kantira_audit_bench [cases] [updates] [rounds] [other-kantira-server...]
#include "../server/bench_support.h"
#include "../server/case_generator.h"
#include "server/storage/sqlite_connection.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kantira::server::CachedStatement;
using kantira::server::SqliteConnection;
using kantira::test::ProtocolClient;
using kantira::test::TestServer;
namespace fs = std::filesystem;

// Elapsed wall time on the monotonic steady clock, as a double in seconds.
double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Reads the process's user and system CPU time from /proc/<pid>/stat and converts clock ticks to
// seconds. For example, 250 ticks at 100 ticks per second gives 2.5. It returns 0 when the file
// cannot be opened, and callers subtract two readings.
double serverCpuSeconds(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    // The buffer is zeroed and filled to at most 1023 bytes, and then terminated at the count
    // actually read, so strrchr never runs past the data.
    char buf[1024] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The command name sits in parentheses and may itself contain ')' or spaces, so parsing starts
    // after the last ')'. Past ") " come the state character, five signed fields and five unsigned
    // fields, and then utime and stime.
    const char* p = std::strrchr(buf, ')');
    unsigned long utime = 0, stime = 0;
    // With no ')' found, both times stay 0.
    if (p)
        std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Decimal megabytes: 1,000,000 bytes, not 2^20.
double megabytes(std::uintmax_t bytes) { return double(bytes) / 1e6; }

// Gives 0 instead of throwing when the file is missing, so an absent -wal file adds nothing to a
// sum.
std::uintmax_t fileSize(const fs::path& p)
{
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// First column of the first row as int64, or -1 when the statement yields no row. In SQLite, sum()
// over no matching rows still yields one row holding NULL, and that reads as 0.
std::int64_t scalar(SqliteConnection& db, const std::string& sql)
{
    CachedStatement s = db.cached(sql);
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
}

// file is the database plus its WAL as the server left them; vacuumed is a compacted copy;
// withoutAudit is that copy after the audit rows are deleted and the copy is vacuumed again. The
// two dbstat figures stay -1 unless their queries run.
struct Sizes {
    std::uintmax_t file = 0, vacuumed = 0, withoutAudit = 0;
    std::int64_t auditBytes = -1, indexBytes = -1; // by dbstat, when built in
};

// Sizes of a stopped server's database: as left, VACUUMed, and VACUUMed
// without the audit table's rows.
Sizes measure(const fs::path& db)
{
    Sizes s;
    // Taken before any checkpoint, so it counts the WAL the server left behind.
    s.file = fileSize(db) + fileSize(db.string() + "-wal");
    const fs::path copy = db.parent_path() / "copy.db";
    {
        SqliteConnection c(db.string());
        // Moves the WAL's pages into the main file and truncates the WAL, so dbstat and the copy
        // see every page.
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        try {
            // If either query throws, the catch keeps whatever was already assigned and the other
            // figure stays -1. coalesce turns a missing index into 0 rather than NULL.
            s.auditBytes = scalar(c, "SELECT sum(pgsize) FROM dbstat WHERE name = 'AuditLog'");
            s.indexBytes = scalar(c, "SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name = 'IndexAuditLogRecord'");
        } catch (const std::exception&) {
        }
        // In SQLite, VACUUM INTO refuses a target that already exists with content, so a copy left
        // from an earlier run is removed first.
        fs::remove(copy);
        // The copy is made inside this scope so the connection closes before its size is read. The
        // server's own database is never changed.
        c.exec("VACUUM INTO '" + copy.string() + "'");
    }
    s.vacuumed = fileSize(copy);
    {
        SqliteConnection c(copy.string());
        // Only the copy loses its audit rows. The trigger is dropped before the DELETE, and the
        // closing VACUUM rebuilds the file so the freed pages leave it.
        c.exec("DROP TRIGGER \"AuditLogNoDelete\"; DELETE FROM \"AuditLog\"; VACUUM");
        // Folds any WAL on the copy back into its file, so the sum below measures the data rather
        // than journal growth.
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    s.withoutAudit = fileSize(copy) + fileSize(copy.string() + "-wal");
    // Removes the copy and its side files, so nothing extra is left in the server's database
    // folder.
    fs::remove(copy);
    fs::remove(copy.string() + "-wal");
    fs::remove(copy.string() + "-shm");
    return s;
}

// Parallel vectors: entry i of seconds and entry i of cpu come from the same timed run.
struct Timing {
    std::vector<double> seconds, cpu;
    void add(double s, double c)
    {
        seconds.push_back(s);
        cpu.push_back(c);
    }
};

// Takes its argument by value so the caller's order is kept. An even count averages the two middle
// values, so {3,1,4,2} sorts to 1,2,3,4 and gives 2.5. Empty gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Empty gives 0, matching median.
double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// One server build with its own register of the same generated cases.
struct Subject {
    Subject(std::string n, std::string b) : name(std::move(n)), binary(std::move(b)) {}

    std::string name;
    std::string binary; // empty: this build's server
    // Owned here. The client is bound to this server's host and port and is made anew by login
    // after each start.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ProtocolClient> client;
    Sizes sizes;
    // One entry, from the single add batch in fill.
    Timing adds;
    Timing history; // reads of one record's history
    std::vector<Timing> updates; // one per kind of update batch

    // Sets or clears the variable for the whole process, so it has to run right before this
    // subject's server is made, as fill does.
    void use() const
    {
        if (binary.empty())
            unsetenv("KANTIRA_SERVER_BINARY");
        else
            setenv("KANTIRA_SERVER_BINARY", binary.c_str(), 1);
    }
    // A new connection each time, because the previous one belonged to a server that has since
    // been stopped. A failed login ends the whole run with status 1.
    void login()
    {
        client = std::make_unique<ProtocolClient>(server->host(), server->port());
        if (!client->login("Admin", server->adminPassword())) {
            std::fprintf(stderr, "%s: cannot log in\n", name.c_str());
            std::exit(1);
        }
    }
    // Timed batch; exits on failure.
    void batch(const std::string& body, Timing& into)
    {
        // Server CPU is read just before and just after the request, so the difference also
        // includes anything else the server did in that span.
        const double cpu0 = serverCpuSeconds(server->pid());
        const auto t0 = Clock::now();
        const auto r = client->put("root/Recs/Batch", body);
        const double seconds = secondsSince(t0);
        // The run is recorded before the status check, but a failure exits anyway, so no result is
        // printed.
        into.add(seconds, serverCpuSeconds(server->pid()) - cpu0);
        if (r.status != 200) {
            std::fprintf(stderr, "%s: batch failed: %d %s\n", name.c_str(), r.status, r.body.substr(0, 200).c_str());
            std::exit(1);
        }
    }
    // Timed single saves, each its own request and transaction.
    void saves(const std::vector<std::pair<int, std::string>>& rows, Timing& into)
    {
        const double cpu0 = serverCpuSeconds(server->pid());
        const auto t0 = Clock::now();
        for (const auto& [id, body] : rows) {
            const auto r = client->put("root/Recs/" + std::to_string(id), body);
            if (r.status != 200) {
                std::fprintf(stderr, "%s: save failed: %d %s\n", name.c_str(), r.status, r.body.substr(0, 200).c_str());
                std::exit(1);
            }
        }
        // One entry for the whole loop: the total over every single save, not a per-save figure.
        into.add(secondsSince(t0), serverCpuSeconds(server->pid()) - cpu0);
    }
    // A fresh register filled with the cases; sizes measured with the server stopped.
    void fill(const std::string& cases)
    {
        use();
        server = std::make_unique<TestServer>(false);
        // The options are computed from the batch body's length in bytes.
        server->setServeOptions(kantira::bench::batchOptions(cases.size()));
        server->start();
        login();
        // 50 organisations, the same count main passes to the case generator.
        for (int i = 1; i <= 50; ++i)
            client->post("root/MO", "{\"Name\":\"МО " + std::to_string(i) + "\"}");
        batch(cases, adds);
        // The client is dropped before stop, so its connection is closed first; measure needs the
        // server stopped.
        client.reset();
        server->stop();
        sizes = measure(server->dbPath());
        // Restarted and logged in again on the same database for the update rounds.
        server->start();
        login();
    }
};

// Replaces only the first match. When from is absent, the text comes back as given, so that row is
// sent without that change.
std::string replaceOnce(std::string text, std::string_view from, std::string_view to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

void printSizes(const Subject& subject)
{
    const Sizes& s = subject.sizes;
    // The ratios divide by the size without audit rows. For example, 120 MB against 100 MB prints
    // 1.200.
    std::printf("%-6s file %7.1f MB, vacuumed %7.1f MB, without audit rows %7.1f MB: ratio %.3f (vacuumed %.3f)",
                subject.name.c_str(), megabytes(s.file), megabytes(s.vacuumed), megabytes(s.withoutAudit),
                double(s.file) / double(s.withoutAudit), double(s.vacuumed) / double(s.withoutAudit));
    // Printed only when dbstat answered.
    if (s.auditBytes >= 0)
        std::printf("; AuditLog %.1f MB, its record index %.1f MB", megabytes(std::uintmax_t(s.auditBytes)),
                    megabytes(std::uintmax_t(s.indexBytes)));
    std::printf("\n");
}

void printTiming(const char* what, const Subject& subject, const Timing& t)
{
    std::printf("  %-34s %-6s median %.3f s (min %.3f), server CPU median %.3f s (min %.3f)\n", what,
                subject.name.c_str(), median(t.seconds), minimum(t.seconds), median(t.cpu), minimum(t.cpu));
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, which the check below rejects. At least 2 cases
    // are needed so that both halves used later hold at least one case.
    const int cases = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int updates = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (cases < 2 || updates <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [cases] [updates] [rounds] [other-kantira-server...]\n", argv[0]);
        return 2;
    }

    std::vector<Subject> subjects;
    subjects.emplace_back("this", "");
    // A subject is named by its binary's parent folder, so /x/old/kantira-server becomes "old".
    for (int a = 4; a < argc; ++a) // named by their folder
        subjects.emplace_back(fs::path(argv[a]).parent_path().filename().string(), argv[a]);

    // the batch adds cases 1..N; the same generator gives each one's fields again
    std::vector<std::string> caseRows;
    {
        // caseRows[id - 1] holds the fields of case id, taken from a generator made the same way
        // as the one that builds the add batch.
        kantira::bench::CaseGenerator generator;
        caseRows.reserve(std::size_t(cases));
        for (int i = 0; i < cases; ++i)
            caseRows.push_back(generator.caseJson(2018, 50));
    }
    {
        // Every subject receives this same string, so their registers start alike.
        const std::string addBatch = kantira::bench::CaseGenerator().caseBatch(cases, 1000, 2018, 50);
        for (Subject& s : subjects)
            s.fill(addBatch);
    }
    for (const Subject& s : subjects)
        printSizes(s);

    // Indexes 0 to 3 are batches and index 4 is the single saves. batchKinds and the bodies array
    // must stay in step with this order.
    const char* kinds[] = {"two fields", "every field sent, two changed", "every field changed",
                           "every field sent, none changed", "single saves (every field, one changed)"};
    const std::size_t batchKinds = 4;
    // For example, 5000 updates give 200 single saves; fewer than 25 still give 1.
    const int singleSaves = std::max(1, updates / 25);
    for (Subject& s : subjects)
        s.updates.resize(std::size(kinds));
    // A second generator, seeded 7, supplies whole new cases with year 2019 for the "every field
    // changed" batch.
    kantira::bench::CaseGenerator fresh(7);
    // updates change the first half of the cases; the second half stays as added
    const int half = std::max(1, cases / 2);
    // A linear congruential generator, wrapping mod 2^32 through unsigned overflow. The low 8 bits
    // are dropped and the rest taken mod half, so ids fall in 1..half, for example 1..50000 for
    // 100,000 cases. The fixed seed repeats the same ids on every run.
    std::uint32_t pick = 12345;
    auto nextId = [&] {
        pick = pick * 1664525u + 1013904223u;
        return 1 + int((pick >> 8) % std::uint32_t(half));
    };
    // Bodies are built once per round, and every subject is sent the same strings.
    for (int round = 0; round < rounds; ++round) {
        std::string bodies[batchKinds];
        for (std::string& b : bodies)
            b = "{\"Recs\":[\"automaticTransactionPerRow\",1000";
        for (int i = 0; i < updates; ++i) {
            // k cycles through 0 to 3 and shifts with each round.
            const std::string k = std::to_string((round + i) % 4);
            bodies[0] += ",\"PUT\",{\"RowID\":" + std::to_string(nextId()) + ",\"Stad\":\"T" + k +
                         "N0M0\",\"LechHar\":" + k + "}";
            // what an editor's save sends: the whole case, two fields changed
            const int id = nextId();
            // The second replacement writes a counter unique within the run: round 1, 5000 updates
            // and i 3 give 5004.
            const std::string edited = replaceOnce(
                replaceOnce(caseRows[std::size_t(id - 1)], "\"Stad\":\"T1N0M0\"", "\"Stad\":\"T" + k + "N1M0\""),
                "\"LechMesto\":0", "\"LechMesto\":" + std::to_string(round * updates + i + 1));
            // substr(1) drops the case's opening brace, so RowID becomes the first member of the
            // same object.
            bodies[1] += ",\"PUT\",{\"RowID\":" + std::to_string(id) + ',' + edited.substr(1);
            bodies[2] += ",\"PUT\",{\"RowID\":" + std::to_string(nextId()) + ',' +
                         fresh.caseJson(2019, 50).substr(1);
            // a repeated import: the stored values again
            const int same = half + 1 + (round * updates + i) % std::max(1, cases - half);
            bodies[3] += ",\"PUT\",{\"RowID\":" + std::to_string(same) + ',' + caseRows[std::size_t(same - 1)].substr(1);
        }
        for (std::string& b : bodies)
            b += "]}";
        std::vector<std::pair<int, std::string>> singles;
        for (int i = 0; i < singleSaves; ++i) {
            const int id = nextId();
            // Offset by 1000000 from the batch counter above.
            singles.emplace_back(id, replaceOnce(caseRows[std::size_t(id - 1)], "\"LechMesto\":0",
                                                 "\"LechMesto\":" + std::to_string(1000000 + round * updates + i)));
        }
        // alternate which server goes first
        for (std::size_t n = 0; n < subjects.size(); ++n) {
            // The start rotates each round. With two subjects, round 0 runs this build first and
            // round 1 runs the other first.
            Subject& s = subjects[(n + std::size_t(round)) % subjects.size()];
            for (std::size_t k = 0; k < batchKinds; ++k)
                s.batch(bodies[k], s.updates[k]);
            s.saves(singles, s.updates[batchKinds]);
        }
    }

    // the history of a record, as an administrator reads it
    for (Subject& s : subjects) {
        // The same seed for every subject, so each one reads the same 100 histories. Each of the 5
        // passes adds one Timing entry.
        std::uint32_t at = 99;
        for (int q = 0; q < 5; ++q) {
            const double cpu0 = serverCpuSeconds(s.server->pid());
            const auto t0 = Clock::now();
            for (int i = 0; i < 100; ++i) {
                at = at * 1664525u + 1013904223u;
                // Ids come from 1..cases, so both updated and untouched records are read.
                const auto r = s.client->list("select Time, Account, Operation, Fields from AuditLog where TableName = 'Recs' and RecordID = " +
                                              std::to_string(1 + (at >> 8) % std::uint32_t(cases)) + " order by ID");
                if (r.status != 200) {
                    std::fprintf(stderr, "%s: history failed: %d\n", s.name.c_str(), r.status);
                    return 1;
                }
            }
            s.history.add(secondsSince(t0), serverCpuSeconds(s.server->pid()) - cpu0);
        }
    }

    std::printf("adds of %d cases (one batch each):\n", cases);
    for (const Subject& s : subjects)
        printTiming("add", s, s.adds);
    std::printf("batches of %d updates and %d single saves, %d rounds:\n", updates, singleSaves, rounds);
    for (std::size_t k = 0; k < std::size(kinds); ++k)
        for (const Subject& s : subjects)
            printTiming(kinds[k], s, s.updates[k]);
    std::printf("histories of 100 records, 5 times:\n");
    for (const Subject& s : subjects)
        printTiming("history", s, s.history);
    // Each figure is this build over the other; above 1 means this build took longer.
    for (std::size_t o = 1; o < subjects.size(); ++o) {
        std::printf("ratio this/%s of the medians (time, CPU):\n", subjects[o].name.c_str());
        std::printf("  %-34s %.2f, %.2f\n", "add", median(subjects[0].adds.seconds) / median(subjects[o].adds.seconds),
                    median(subjects[0].adds.cpu) / median(subjects[o].adds.cpu));
        std::printf("  %-34s %.2f, %.2f\n", "history", median(subjects[0].history.seconds) / median(subjects[o].history.seconds),
                    median(subjects[0].history.cpu) / median(subjects[o].history.cpu));
        for (std::size_t k = 0; k < std::size(kinds); ++k)
            std::printf("  %-34s %.2f, %.2f\n", kinds[k],
                        median(subjects[0].updates[k].seconds) / median(subjects[o].updates[k].seconds),
                        median(subjects[0].updates[k].cpu) / median(subjects[o].updates[k].cpu));
    }
    return 0;
}
