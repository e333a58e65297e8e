#include "server/storage/sqlite_connection.h"

#include "server/storage/database_schema.h"
#include "server/storage/text_collation.h"

#include <mutex>
#include <string>

namespace kantira::server {
namespace {

thread_local bool t_clockRead = false;

// The system's VFS with its clock calls noted: SQLite reads the time only
// through these, and only for 'now' in its date and time functions.
sqlite3_vfs g_clockVfs;
int (*g_currentTime)(sqlite3_vfs*, double*) = nullptr;
int (*g_currentTimeInt64)(sqlite3_vfs*, sqlite3_int64*) = nullptr;

int noteCurrentTime(sqlite3_vfs* vfs, double* now)
{
    t_clockRead = true;
    return g_currentTime(vfs, now);
}

int noteCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now)
{
    t_clockRead = true;
    return g_currentTimeInt64(vfs, now);
}

const char* clockVfsName()
{
    static std::once_flag once;
    static const char* name = nullptr;
    std::call_once(once, [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (!base || !base->xCurrentTime)
            return;
        g_clockVfs = *base;
        g_clockVfs.zName = "kantira-clock";
        g_clockVfs.pNext = nullptr;
        g_currentTime = base->xCurrentTime;
        g_clockVfs.xCurrentTime = &noteCurrentTime;
        if (base->iVersion >= 2 && base->xCurrentTimeInt64) {
            g_currentTimeInt64 = base->xCurrentTimeInt64;
            g_clockVfs.xCurrentTimeInt64 = &noteCurrentTimeInt64;
        }
        if (sqlite3_vfs_register(&g_clockVfs, 0) == SQLITE_OK)
            name = g_clockVfs.zName;
    });
    return name;
}

} // namespace

ClockWatch::ClockWatch() { t_clockRead = false; }

bool ClockWatch::clockRead() const { return t_clockRead || !clockVfsName(); }

SqliteConnection::SqliteConnection(const std::string& path, bool create)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, clockVfsName()) != SQLITE_OK) {
        std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError("cannot open database " + path + ": " + msg);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // No SQL text may load code into the server.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Nor register a tokenizer at an address of its choosing.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_busy_timeout(m_db, 10000);
    registerCollations(m_db);
    // Larger pages for a new file: fewer write calls for wide case rows.
    // (No effect on an existing database.)
    if (create)
        exec("PRAGMA page_size=16384");
    exec("PRAGMA journal_mode=WAL");
    // Every acknowledged commit is on disk before the answer: WAL with
    // NORMAL may lose the last commits on a power cut or an OS crash.
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=OFF");
    // A small private page cache per connection; the rest comes from the
    // system's file cache, shared by all. No memory mapping: every worker
    // would map the whole file for itself, and a worker that had read the
    // table once would count it in the server's memory for good.
    exec("PRAGMA cache_size=-2048"); // 2 MB
    exec("PRAGMA mmap_size=0");
    // The tables each transaction writes, for their write counters: the
    // hook is a call that compares a name, where a trigger per row ran an
    // UPDATE of the counter for every row written.
    sqlite3_update_hook(m_db, &SqliteConnection::onRowWritten, this);
    CachedStatement encoding = cached("PRAGMA encoding");
    if (sqlite3_step(encoding) == SQLITE_ROW)
        if (const auto* name = sqlite3_column_text(encoding, 0))
            m_utf8 = std::string_view(reinterpret_cast<const char*>(name)) == "UTF-8";
}

SqliteConnection::~SqliteConnection()
{
    m_cache.clear();
    m_keyed.clear();
    sqlite3_close_v2(m_db);
}

void SqliteConnection::exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(m_db);
        sqlite3_free(err);
        throw SqliteError(msg);
    }
}

CachedStatement SqliteConnection::cached(const std::string& sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        std::string error;
        StatementPtr s = prepare(sql, error);
        if (!s)
            throw SqliteError(error);
        it = m_cache.emplace(sql, std::move(s)).first;
    }
    return CachedStatement(it->second.get());
}

void SqliteConnection::onRowWritten(void* self, int, const char*, const char* table, sqlite3_int64)
{
    static_cast<SqliteConnection*>(self)->noteWritten(table ? table : "");
}

void SqliteConnection::noteWritten(std::string_view table)
{
    // The audit log, written with every write, has no counter: lists that
    // read it are never kept.
    if (table.empty() || table == kAuditLogTable)
        return;
    for (const std::string& t : m_written)
        if (t == table)
            return;
    m_written.emplace_back(table);
}

void SqliteConnection::raiseWriteCounts()
{
    if (m_written.empty())
        return;
    if (!m_counted) {
        // A file of an earlier version, before the server upgraded it:
        // nothing is kept for it, so there is nothing to count.
        CachedStatement has = cached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        sqlite3_bind_text(has, 1, kWriteCountTable.data(), int(kWriteCountTable.size()), SQLITE_STATIC);
        if (sqlite3_step(has) != SQLITE_ROW) {
            m_written.clear();
            return;
        }
        m_counted = true;
    }
    for (const std::string& table : m_written) {
        CachedStatement s = cachedKeyed("raise write count", [] {
            return "UPDATE \"" + std::string(kWriteCountTable) +
                   "\" SET \"Count\" = \"Count\" + 1 WHERE \"TableName\" = ?";
        });
        sqlite3_bind_text(s, 1, table.data(), int(table.size()), SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE)
            throw SqliteError("cannot count the write: " + lastError());
    }
    m_written.clear();
}

StatementPtr SqliteConnection::prepare(std::string_view sql, std::string& error, const char** tail)
{
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &s, tail);
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(m_db);
        sqlite3_finalize(s);
        return nullptr;
    }
    if (!s)
        error = "empty statement";
    return StatementPtr(s);
}

Transaction::Transaction(SqliteConnection& db) : m_db(db)
{
    CachedStatement begin = m_db.cached("BEGIN IMMEDIATE");
    if (sqlite3_step(begin) != SQLITE_DONE)
        throw SqliteError("cannot begin a transaction: " + m_db.lastError());
    m_db.m_written.clear();
}

Transaction::~Transaction()
{
    if (m_open) {
        m_db.m_written.clear();
        CachedStatement rollback = m_db.cached("ROLLBACK");
        sqlite3_step(rollback);
    }
}

void Transaction::commit()
{
    m_db.raiseWriteCounts();
    CachedStatement commitStmt = m_db.cached("COMMIT");
    if (sqlite3_step(commitStmt) != SQLITE_DONE)
        throw SqliteError("cannot commit: " + m_db.lastError());
    m_open = false;
}

} // namespace kantira::server
