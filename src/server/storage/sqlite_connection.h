// One SQLite connection of the register database, owned by one thread.
// Registers the collations of the field's database files and keeps a cache of
// prepared statements so that hot requests skip the SQL compiler.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kantira::server {

class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Resets and unbinds a cached statement when the borrower is done with it.
class CachedStatement {
public:
    explicit CachedStatement(sqlite3_stmt* s) : m_stmt(s) {}
    // One the cache had no room for: finalized when the borrower is done.
    explicit CachedStatement(StatementPtr own) : m_own(std::move(own)), m_stmt(m_own.get()) {}
    ~CachedStatement()
    {
        if (m_own)
            return;
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    operator sqlite3_stmt*() const { return m_stmt; }

private:
    StatementPtr m_own;
    sqlite3_stmt* m_stmt;
};

class SqliteConnection {
public:
    // Opens (creating when `create`) the file, WAL mode, busy timeout,
    // collations SYSTEMNOCASE and ISO8601, extension loading off.
    explicit SqliteConnection(const std::string& path, bool create = false);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return m_db; }

    // Runs SQL without results; throws SqliteError.
    void exec(const std::string& sql);
    // Statement from the per-connection cache (the SQL must be trusted text).
    CachedStatement cached(const std::string& sql);
    // Statement cached under a short key; `makeSql()` is called only the
    // first time (saves building long SQL texts on hot paths). Keys may
    // follow what clients send (the fields of a record), so the cache is
    // bounded: past kMaxKeyed, a new key's statement is made for the one use.
    static constexpr std::size_t kMaxKeyed = 256;
    template <typename MakeSql>
    CachedStatement cachedKeyed(const std::string& key, MakeSql&& makeSql)
    {
        auto it = m_keyed.find(key);
        if (it == m_keyed.end()) {
            std::string error;
            StatementPtr s = prepare(makeSql(), error);
            if (!s)
                throw SqliteError(error);
            if (m_keyed.size() >= kMaxKeyed)
                return CachedStatement(std::move(s));
            it = m_keyed.emplace(key, std::move(s)).first;
        }
        return CachedStatement(it->second.get());
    }
    std::size_t keyedCount() const { return m_keyed.size(); }
    // A fresh statement; nullptr with `error` filled on failure.
    StatementPtr prepare(std::string_view sql, std::string& error, const char** tail = nullptr);

    std::string lastError() const { return sqlite3_errmsg(m_db); }
    // The file stores text as UTF-8 (as every register this server makes).
    bool storesUtf8() const { return m_utf8; }

    // Notes a table written in the open transaction; its write counter is
    // raised once when the transaction commits. Rows are noted by SQLite's
    // update hook; writes it does not report (a DELETE without WHERE that
    // SQLite empties the table with) are noted by whoever runs them.
    void noteWritten(std::string_view table);

private:
    friend class Transaction;
    static void onRowWritten(void* self, int op, const char* database, const char* table, sqlite3_int64 row);
    // Raises the counter of each noted table, in the open transaction.
    void raiseWriteCounts();

    sqlite3* m_db = nullptr;
    std::vector<std::string> m_written;
    bool m_counted = false; // the file has its write counters
    bool m_utf8 = false;
    std::unordered_map<std::string, StatementPtr> m_cache;
    std::unordered_map<std::string, StatementPtr> m_keyed;
};

// Tells whether SQLite read the clock on this thread ('now' in a date
// function) since the watch was made: such an answer is true only for the
// moment it was read. Works on connections opened by SqliteConnection.
class ClockWatch {
public:
    ClockWatch();
    bool clockRead() const;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed. The commit
// raises the write counter of every table the transaction wrote.
class Transaction {
public:
    explicit Transaction(SqliteConnection& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    SqliteConnection& m_db;
    bool m_open = true;
};

} // namespace kantira::server
