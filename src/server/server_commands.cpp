/*
 * Runs the init, hash-password, backup and serve commands; each returns the process exit status, 0
 * on success or 1 after printing the reason to standard error. init and hash-password take the
 * password through readPasswordFile, backup copies the database with SQLite's online backup API,
 * and serve checks and upgrades the database, configures the router and HTTP server from the
 * command line, then blocks until a stop signal.
 */
#include "server/server_commands.h"

#include "common/protocol_crypto.h"
#include "common/schema.h"
#include "server/storage/database_schema.h"
#include "server/http/http_server.h"
#include "server/http/request_router.h"
#include "server/storage/sqlite_connection.h"

#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <pthread.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <thread>

namespace kantira::server {

std::optional<std::string> readPasswordFile(const std::string& path, std::string& error)
{
    std::string text;
    // "-" reads standard input to its end.
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "cannot read the password file " + path;
            return std::nullopt;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Only one line end is removed: "pw\r\n" gives "pw", while "pw\n\n" gives "pw\n".
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    else if (text.ends_with('\n'))
        text.pop_back();
    if (text.empty()) {
        error = "the password is empty";
        return std::nullopt;
    }
    return text;
}

int runInit(const CommandLine& c)
{
    std::string error;
    const auto password = readPasswordFile(c.passwordFile, error);
    if (!password) {
        std::cerr << "kantira-server: " << error << '\n';
        return 1;
    }
    try {
        SqliteConnection db(c.db, true);
        // Schema and account are created only in an empty database; any existing one is left as it
        // is.
        if (!isDatabaseEmpty(db)) {
            std::cerr << "kantira-server: " << c.db << " already holds a database; not initialised\n";
            return 1;
        }
        createSchema(db);
        // The first account, "Admin", in the admin group with the administrator role and the hash
        // of the given password.
        addAccount(db, "Admin", "Admin", protocol::passwordHashHexa(*password), kAdminGroup,
                   int(UserRole::Admin), 0);
    } catch (const std::exception& e) {
        std::cerr << "kantira-server: " << e.what() << '\n';
        return 1;
    }
    std::cout << "kantira-server: initialised " << c.db << '\n';
    return 0;
}

int runHashPassword(const CommandLine& c)
{
    std::string error;
    const auto password = readPasswordFile(c.passwordFile, error);
    if (!password) {
        std::cerr << "kantira-server: " << error << '\n';
        return 1;
    }
    // Prints only the hash to standard output; the password itself is never printed.
    std::cout << protocol::passwordHashHexa(*password) << '\n';
    return 0;
}

int runBackup(const CommandLine& c)
{
    try {
        SqliteConnection source(c.db);
        sqlite3* out = nullptr;
        if (sqlite3_open_v2(c.backupOut.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            std::cerr << "kantira-server: cannot create " << c.backupOut << '\n';
            // open_v2 may return a handle even when it fails; sqlite3_close takes it, or NULL.
            sqlite3_close(out);
            return 1;
        }
        // From here the target is closed on every return path.
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> target(out, sqlite3_close);
        sqlite3_backup* b = sqlite3_backup_init(out, "main", source.handle(), "main");
        if (!b) {
            std::cerr << "kantira-server: backup failed: " << sqlite3_errmsg(out) << '\n';
            return 1;
        }
        int rc;
        do {
            // Copies 256 pages per step; on busy or locked it sleeps 50 ms and tries again, and
            // the loop ends on SQLITE_DONE or any other error code.
            rc = sqlite3_backup_step(b, 256);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(50);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        // Finished before rc is checked, so the backup object is released on both outcomes.
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE) {
            std::cerr << "kantira-server: backup failed: " << sqlite3_errstr(rc) << '\n';
            return 1;
        }
        // The copy is one self-contained file, readable without its WAL.
        if (sqlite3_exec(out, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::cerr << "kantira-server: backup failed: " << sqlite3_errmsg(out) << '\n';
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "kantira-server: " << e.what() << '\n';
        return 1;
    }
    std::cout << "kantira-server: backup written to " << c.backupOut << '\n';
    return 0;
}

namespace {

bool readWholeFile(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int runServe(const CommandLine& c)
{
    // No global allocation statistics: they take a mutex on every malloc.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // A fixed threshold: blocks of 1 MB and more (list answers, uploads)
    // are mapped on their own and unmapped when freed. The default one grows
    // after each such free, and the heap then keeps tens of MB per thread.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Block the stop signals here so every worker inherits the mask and the
    // main thread alone receives them through sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    struct stat st {};
    // A missing file is reported with the init command to run, before any connection is opened.
    if (stat(c.db.c_str(), &st) != 0) {
        std::cerr << "kantira-server: no database " << c.db
                  << " (create it with: kantira-server init --db " << c.db
                  << " --admin-password-file FILE)\n";
        return 1;
    }
    try {
        SqliteConnection check(c.db); // fail early on a file that is not a database
        if (isDatabaseEmpty(check)) {
            std::cerr << "kantira-server: " << c.db << " is empty; run init first\n";
            return 1;
        }
        try {
            // A failed ID upgrade stops the start, while a failed schema upgrade below only warns.
            if (const int rebuilt = upgradeIds(check))
                std::cerr << "kantira-server: " << rebuilt << " tables of " << c.db
                          << " upgraded: their IDs are never given again\n";
        } catch (const SqliteError& e) {
            std::cerr << "kantira-server: cannot upgrade " << c.db << " (not started): " << e.what() << '\n';
            return 1;
        }
        try {
            upgradeSchema(check);
        } catch (const SqliteError& e) {
            // a file that cannot take them still serves; history reads then
            // scan the log, and list answers are never reused
            std::cerr << "kantira-server: cannot add the audit log's record index or the write counters: "
                      << e.what() << '\n';
        }
    } catch (const std::exception& e) {
        std::cerr << "kantira-server: " << e.what() << '\n';
        return 1;
    }

    RequestRouter router(c.db);
    QueryLimits queryLimits;
    queryLimits.maxTime = std::chrono::seconds(c.querySeconds);
    // Megabytes to bytes by shifting 20 bits: 16 gives 16,777,216.
    queryLimits.maxAnswerBytes = std::size_t(c.answerMegabytes) << 20;
    router.setQueryLimits(queryLimits);
    router.setMaxBatchBytes(std::size_t(c.batchMegabytes) << 20);
    // handle answers complete requests; admit is given only the request head.
    HttpServer http([&router](const HttpRequest& r) { return router.handle(r); },
                    [&router](const RequestHead& h) { return router.admit(h); });
    HttpServer::Limits limits;
    limits.perAddress = c.connectionsPerAddress;
    limits.longRunningPerAccount = c.maxLongRunning;
    limits.longQueuedPerAccount = c.maxLongQueued;
    limits.headerSeconds = c.headerSeconds;
    limits.stallSeconds = c.stallSeconds;
    http.setLimits(limits);
    if (!c.tlsCert.empty()) {
        std::string cert, key, problem;
        // The key is read only if the certificate was, and problem names the first file that could
        // not be read.
        if (!readWholeFile(c.tlsCert, cert, problem) || !readWholeFile(c.tlsKey, key, problem)) {
            std::cerr << "kantira-server: " << problem << '\n';
            return 1;
        }
        http.setTls(std::move(cert), std::move(key));
    }
    if (const Result<void> started = http.start(c.address, c.port, c.threads); !started) {
        std::cerr << "kantira-server: " << started.error() << '\n';
        return 1;
    }
    std::cout << "kantira-server: listening on " << c.address << ':' << http.port()
              << (c.tlsCert.empty() ? "" : " over TLS") << " (database " << c.db << ")" << std::endl;
    // Only now does systemd (Type=notify) count the service as started, so
    // an address that cannot be bound fails the start. Without systemd
    // (no NOTIFY_SOCKET) these calls do nothing.
    sd_notify(0, "READY=1");
    int sig = 0;
    // Blocks until SIGINT or SIGTERM arrives; the signal's number is not used.
    sigwait(&stopSignals, &sig);
    sd_notify(0, "STOPPING=1");
    // Stopped after STOPPING=1, so systemd sees the shutdown begin before the server winds down.
    http.stop();
    std::cout << "kantira-server: stopped" << std::endl;
    return 0;
}

} // namespace kantira::server
