// The audit log's cost on a real kantira-server: file size of a register of
// generated cases against a copy without the audit rows (VACUUMed), and the
// time of batches of adds and updates. Given a second server binary, runs
// both alternately in the same process so their times compare.
//   kantira_audit_bench [cases] [updates] [rounds] [other-kantira-server]
#include "../server/case_generator.h"
#include "server/sqlite_connection.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kantira::server::CachedStatement;
using kantira::server::SqliteConnection;
using kantira::test::ProtocolClient;
using kantira::test::TestServer;
namespace fs = std::filesystem;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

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
    const char* p = std::strrchr(buf, ')');
    unsigned long utime = 0, stime = 0;
    if (p)
        std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double megabytes(std::uintmax_t bytes) { return double(bytes) / 1e6; }

std::uintmax_t fileSize(const fs::path& p)
{
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

std::int64_t scalar(SqliteConnection& db, const std::string& sql)
{
    CachedStatement s = db.cached(sql);
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
}

struct Sizes {
    std::uintmax_t file = 0, vacuumed = 0, withoutAudit = 0;
    std::int64_t auditBytes = -1, indexBytes = -1; // by dbstat, when built in
};

// Sizes of a stopped server's database: as left, VACUUMed, and VACUUMed
// without the audit table's rows.
Sizes measure(const fs::path& db)
{
    Sizes s;
    s.file = fileSize(db) + fileSize(db.string() + "-wal");
    const fs::path copy = db.parent_path() / "copy.db";
    {
        SqliteConnection c(db.string());
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        try {
            s.auditBytes = scalar(c, "SELECT sum(pgsize) FROM dbstat WHERE name = 'AuditLog'");
            s.indexBytes = scalar(c, "SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name = 'IndexAuditLogRecord'");
        } catch (const std::exception&) {
        }
        fs::remove(copy);
        c.exec("VACUUM INTO '" + copy.string() + "'");
    }
    s.vacuumed = fileSize(copy);
    {
        SqliteConnection c(copy.string());
        c.exec("DROP TRIGGER \"AuditLogNoDelete\"; DELETE FROM \"AuditLog\"; VACUUM");
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    s.withoutAudit = fileSize(copy) + fileSize(copy.string() + "-wal");
    fs::remove(copy);
    fs::remove(copy.string() + "-wal");
    fs::remove(copy.string() + "-shm");
    return s;
}

struct Run {
    Sizes sizes;
    double addSeconds = 0, addCpu = 0;
    double twoFieldSeconds = 0, twoFieldCpu = 0;
    double fullSeconds = 0, fullCpu = 0;
};

// Timed batch; exits on failure.
void timedBatch(ProtocolClient& c, pid_t pid, const std::string& body, double& seconds, double& cpu)
{
    const double cpu0 = serverCpuSeconds(pid);
    const auto t0 = Clock::now();
    const auto r = c.put("root/Recs/Batch", body);
    seconds = secondsSince(t0);
    cpu = serverCpuSeconds(pid) - cpu0;
    if (r.status != 200) {
        std::fprintf(stderr, "batch failed: %d %s\n", r.status, r.body.substr(0, 200).c_str());
        std::exit(1);
    }
}

Run runOnce(const std::string& binary, int cases, int updates)
{
    if (binary.empty())
        unsetenv("KANTIRA_SERVER_BINARY");
    else
        setenv("KANTIRA_SERVER_BINARY", binary.c_str(), 1);
    Run run;
    TestServer server;
    {
        ProtocolClient admin(server.host(), server.port());
        if (!admin.login("Admin", server.adminPassword())) {
            std::fprintf(stderr, "cannot log in\n");
            std::exit(1);
        }
        for (int i = 1; i <= 50; ++i)
            admin.post("root/MO", "{\"Name\":\"МО " + std::to_string(i) + "\"}");
        kantira::bench::CaseGenerator generator;
        timedBatch(admin, server.pid(), generator.caseBatch(cases, 1000, 2018, 50), run.addSeconds, run.addCpu);
    }
    server.stop();
    run.sizes = measure(server.dbPath());
    server.start();

    ProtocolClient admin(server.host(), server.port());
    if (!admin.login("Admin", server.adminPassword()))
        std::exit(1);
    kantira::bench::CaseGenerator generator(7);
    std::uint32_t pick = 12345;
    auto nextId = [&] {
        pick = pick * 1664525u + 1013904223u;
        return 1 + int(pick % std::uint32_t(cases));
    };
    // two fields of a case, as the editor's pages change them
    std::string two = "{\"Recs\":[\"automaticTransactionPerRow\",1000";
    for (int i = 0; i < updates; ++i)
        two += ",\"PUT\",{\"RowID\":" + std::to_string(nextId()) + ",\"Stad\":\"T" + std::to_string(i % 4) +
               "N0M0\",\"LechHar\":" + std::to_string(i % 5) + "}";
    two += "]}";
    timedBatch(admin, server.pid(), two, run.twoFieldSeconds, run.twoFieldCpu);
    // every field of a case, most of them unchanged or new
    std::string full = "{\"Recs\":[\"automaticTransactionPerRow\",1000";
    for (int i = 0; i < updates; ++i) {
        std::string row = generator.caseJson(2018, 50);
        full += ",\"PUT\",{\"RowID\":" + std::to_string(nextId()) + ',' + row.substr(1);
    }
    full += "]}";
    timedBatch(admin, server.pid(), full, run.fullSeconds, run.fullCpu);
    return run;
}

void print(const char* name, const Run& r, int cases)
{
    const Sizes& s = r.sizes;
    std::printf("%-6s file %7.1f MB, vacuumed %7.1f MB, without audit rows %7.1f MB: ratio %.3f (vacuumed %.3f)",
                name, megabytes(s.file), megabytes(s.vacuumed), megabytes(s.withoutAudit),
                double(s.file) / double(s.withoutAudit), double(s.vacuumed) / double(s.withoutAudit));
    if (s.auditBytes >= 0)
        std::printf("; AuditLog %.1f MB, its record index %.1f MB", megabytes(std::uintmax_t(s.auditBytes)),
                    megabytes(std::uintmax_t(s.indexBytes)));
    std::printf("\n       add %d: %.3f s (server CPU %.3f s); updates of 2 fields %.3f s (CPU %.3f s); "
                "of every field %.3f s (CPU %.3f s)\n",
                cases, r.addSeconds, r.addCpu, r.twoFieldSeconds, r.twoFieldCpu, r.fullSeconds, r.fullCpu);
}

} // namespace

int main(int argc, char** argv)
{
    const int cases = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int updates = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
    const std::string other = argc > 4 ? argv[4] : "";
    if (cases <= 0 || updates < 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [cases] [updates] [rounds] [other-kantira-server]\n", argv[0]);
        return 2;
    }

    std::vector<Run> mine, theirs;
    for (int round = 0; round < rounds; ++round) {
        // alternate which goes first
        const bool otherFirst = !other.empty() && round % 2 == 1;
        if (otherFirst)
            theirs.push_back(runOnce(other, cases, updates));
        mine.push_back(runOnce({}, cases, updates));
        if (!other.empty() && !otherFirst)
            theirs.push_back(runOnce(other, cases, updates));
        print("this", mine.back(), cases);
        if (!other.empty())
            print("other", theirs.back(), cases);
    }
    if (!other.empty()) {
        auto total = [](const std::vector<Run>& runs, double Run::*field) {
            double t = 0;
            for (const Run& r : runs)
                t += r.*field;
            return t;
        };
        std::printf("time ratio this/other over %d rounds: add %.2f, 2-field updates %.2f, every-field updates %.2f\n",
                    rounds, total(mine, &Run::addSeconds) / total(theirs, &Run::addSeconds),
                    total(mine, &Run::twoFieldSeconds) / total(theirs, &Run::twoFieldSeconds),
                    total(mine, &Run::fullSeconds) / total(theirs, &Run::fullSeconds));
        std::printf("server CPU ratio this/other:             add %.2f, 2-field updates %.2f, every-field updates %.2f\n",
                    total(mine, &Run::addCpu) / total(theirs, &Run::addCpu),
                    total(mine, &Run::twoFieldCpu) / total(theirs, &Run::twoFieldCpu),
                    total(mine, &Run::fullCpu) / total(theirs, &Run::fullCpu));
    }
    return 0;
}
