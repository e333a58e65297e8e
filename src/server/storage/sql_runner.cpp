#include "server/storage/sql_runner.h"

#include "server/storage/audit_log.h"
#include "server/storage/database_schema.h"
#include "server/storage/inline_parameters.h"
#include "server/answer/json_text.h"
#include "server/storage/reference_coherence.h"
#include "server/storage/sql_guard.h"
#include "server/storage/sqlite_connection.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace kantira::server {

namespace {

using K = StorageErrorKind;

// Watches a running list query through SQLite's progress handler: stops it
// at its time limit, when its client has gone away, or when the server
// stops. Also bounds the length of any one value it builds.
class QueryWatch {
public:
    QueryWatch(sqlite3* db, const QueryLimits& limits)
        : m_db(db), m_limits(limits), m_deadline(std::chrono::steady_clock::now() + limits.maxTime)
    {
        const int cap = int(std::min<std::size_t>(limits.maxAnswerBytes, 1000000000));
        m_oldLength = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, cap);
        sqlite3_progress_handler(db, kInstructions, &QueryWatch::onProgress, this);
    }
    ~QueryWatch()
    {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_oldLength);
    }
    QueryWatch(const QueryWatch&) = delete;
    QueryWatch& operator=(const QueryWatch&) = delete;

    enum class StopCause { None, Time, CallerLeft };
    StopCause stopped() const { return m_stop; }

private:
    // Roughly a millisecond of work between checks.
    static constexpr int kInstructions = 20000;

    static int onProgress(void* self) { return static_cast<QueryWatch*>(self)->check(); }
    int check()
    {
        if (std::chrono::steady_clock::now() > m_deadline)
            m_stop = StopCause::Time;
        else if (m_limits.abandoned && *m_limits.abandoned && (*m_limits.abandoned)())
            m_stop = StopCause::CallerLeft;
        return m_stop != StopCause::None;
    }

    sqlite3* m_db;
    const QueryLimits& m_limits;
    std::chrono::steady_clock::time_point m_deadline;
    int m_oldLength = 0;
    StopCause m_stop = StopCause::None;
};

// A read transaction around a list: the write counts read first describe
// exactly the rows the list then reads, since both come from one snapshot.
class ReadSnapshot {
public:
    explicit ReadSnapshot(SqliteConnection& db) : m_db(db)
    {
        CachedStatement begin = db.cached("BEGIN");
        m_open = sqlite3_step(begin) == SQLITE_DONE;
        if (!m_open)
            return;
        try {
            CachedStatement counts =
                db.cached("SELECT \"TableName\", \"Count\" FROM \"" + std::string(kWriteCountTable) + '"');
            while (sqlite3_step(counts) == SQLITE_ROW) {
                const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(counts, 0));
                m_counts.push_back({name ? name : "", sqlite3_column_int64(counts, 1)});
            }
        } catch (const SqliteError&) {
            m_counts.clear(); // a file without counters: nothing is kept
        }
    }
    ~ReadSnapshot()
    {
        if (m_open) {
            CachedStatement end = m_db.cached("COMMIT");
            sqlite3_step(end);
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    // The counts of these tables (sorted names); nullopt when one has none.
    std::optional<ListCache::Counts> countsOf(const std::vector<std::string>& tables) const
    {
        ListCache::Counts out;
        for (const std::string& t : tables) {
            auto it = std::find_if(m_counts.begin(), m_counts.end(), [&](const auto& c) { return c.first == t; });
            if (it == m_counts.end())
                return std::nullopt;
            out.push_back(it->second);
        }
        return out;
    }

private:
    SqliteConnection& m_db;
    bool m_open = false;
    std::vector<std::pair<std::string, std::int64_t>> m_counts;
};

// The exact bytes of the statement as sent, parameters included, and who
// reads it (only administrators see some columns: password hashes). Never
// a parsed or printed form: two texts that differ anywhere, after a NUL or
// in the last digit of a number, are two lists.
std::string listKey(const Account& caller, std::string_view sql)
{
    std::string key = caller.isAdmin ? "admin " : "user ";
    key += std::to_string(sql.size());
    key += '\n';
    key += sql;
    return key;
}

std::string mebibytes(std::size_t bytes)
{
    return std::to_string((bytes + (std::size_t(1) << 20) - 1) >> 20) + " MB";
}

} // namespace

bool isOnlyTrailer(std::string_view tail)
{
    std::size_t i = 0;
    while (i < tail.size()) {
        const char c = tail[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == '\f' || c == '\v') {
            ++i;
        } else if (tail.substr(i, 2) == "--") {
            const std::size_t nl = tail.find('\n', i);
            i = nl == std::string_view::npos ? tail.size() : nl + 1;
        } else if (tail.substr(i, 2) == "/*") {
            const std::size_t end = tail.find("*/", i + 2);
            if (end == std::string_view::npos)
                return true; // an unterminated comment runs to the end
            i = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

namespace {

// One reading of the list. `again`: the request waited for a reading of its
// list begun before it arrived; it is to look again from a new snapshot.
StorageResult<ListAnswer> readList(SqliteConnection& db, const Account& caller, std::string_view sql,
                                   const InlineParameters& params, const QueryLimits& limits, bool mayWait,
                                   bool& again)
{
    // Begun before the guard, whose authorizer would judge its SQL.
    const auto readFrom = std::chrono::steady_clock::now(); // the snapshot is taken after this
    std::optional<ReadSnapshot> snapshot;
    if (limits.cache)
        snapshot.emplace(db);
    SqlGuard guard(db.handle(), caller.rights, caller.isAdmin, GuardMode::Query);
    std::string error;
    const char* tail = nullptr;
    StatementPtr stmt = db.prepare(params.sql, error, &tail);
    if (!stmt) {
        if (guard.refusedRead())
            return storageFailure(K::ReadRefused, guard.refusalText());
        return storageFailure(K::Malformed, guard.refusalText().empty() ? error : guard.refusalText());
    }
    const std::size_t used = std::size_t(tail - params.sql.data());
    if (!isOnlyTrailer(std::string_view(params.sql).substr(used)))
        return storageFailure(K::Malformed, "a list query is one statement");
    if (!sqlite3_stmt_readonly(stmt.get()))
        return storageFailure(K::Malformed, "a list query cannot change data");
    if (!params.bind(stmt.get()))
        return storageFailure(K::Malformed, "parameters do not match the statement");

    const int columns = sqlite3_column_count(stmt.get());
    std::vector<std::string> keys; // "name": ready to paste
    keys.reserve(std::size_t(columns));
    for (int c = 0; c < columns; ++c) {
        std::string k;
        const char* name = sqlite3_column_name(stmt.get(), c);
        appendJsonString(k, name ? name : "");
        k += ':';
        keys.push_back(std::move(k));
    }
    // The list as read for another request, when the tables it reads have
    // taken no write since.
    std::optional<ListCache::Counts> counts;
    if (snapshot && !guard.callsRandom())
        counts = snapshot->countsOf(guard.readTables());
    // Requests for the same list that see the same counts, or that arrive
    // before its snapshot, wait for this reading instead of making their own.
    std::optional<ListCache::Ticket> ticket;
    if (counts) {
        ListCache::LookupOutcome found =
            limits.cache->lookup(listKey(caller, sql), *counts, limits.arrival, readFrom, mayWait);
        if (found.again) {
            again = true;
            return ListAnswer{};
        }
        if (found.answer) {
            ListAnswer shared;
            shared.cached = std::move(found.answer);
            return shared;
        }
        if (found.ticket)
            ticket.emplace(std::move(*found.ticket));
    }
    bool keeping = ticket.has_value();
    // An answer that read the clock holds only for its moment.
    const ClockWatch clock;
    // Those waiting for this reading read for themselves at once.
    const auto stopKeeping = [&] {
        keeping = false;
        ticket.reset();
        if (limits.stream)
            limits.stream->keep(false);
    };
    // Nor do they wait while a slow client holds this reading back.
    struct OnWaitSet {
        AnswerStream* stream = nullptr;
        ~OnWaitSet()
        {
            if (stream) {
                stream->onWait(nullptr);
                stream->keep(false);
            }
        }
    } onWaitSet;
    if (keeping && limits.stream) {
        onWaitSet.stream = limits.stream;
        limits.stream->onWait(stopKeeping);
        // A streamed answer is kept from the very blocks sent: nothing is
        // copied.
        limits.stream->keep(true);
    }
    BlockBody out;
    const bool utf8 = db.storesUtf8();
    std::size_t sent = 0; // bytes already streamed
    int rc;
    std::size_t rows = 0;
    bool tooLarge = false;
    QueryWatch watch(db.handle(), limits);
    // Each row is written into room made for it and appended to the block
    // in one piece: no size check per key, quote and digit.
    std::string row(std::size_t(64) << 10, '\0');
    const auto roomFor = [&row](std::size_t at, std::size_t bytes) {
        if (at + bytes > row.size())
            row.resize(std::max(2 * row.size(), at + bytes));
        return row.data() + at;
    };
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        row[0] = rows == 0 ? '[' : ',';
        row[1] = '{';
        std::size_t at = 2;
        for (int c = 0; c < columns; ++c) {
            const SqlCell cell(stmt.get(), c, utf8);
            const std::string& key = keys[std::size_t(c)];
            const std::size_t cellBytes = cell.maxJsonBytes();
            char* p = roomFor(at, 1 + key.size() + std::min(cellBytes, SqlCell::kLargeBytes));
            if (c)
                *p++ = ',';
            std::memcpy(p, key.data(), key.size());
            p += key.size();
            if (cellBytes <= SqlCell::kLargeBytes) {
                at = std::size_t(cell.writeJson(p) - row.data());
            } else {
                row.resize(std::size_t(p - row.data()));
                cell.appendJson(row);
                at = row.size();
            }
        }
        *roomFor(at, 1) = '}';
        ++rows;
        out.tail().append(row.data(), at + 1);
        if (sent + out.size() > limits.maxAnswerBytes) {
            tooLarge = true;
            break;
        }
        out.breakIfFull();
        if (limits.stream && out.blocks().size() > 1 && (sent > 0 || out.size() >= kStreamFromBytes)) {
            BlockBody ready = out.takeSealed();
            sent += ready.size();
            if (keeping && (sent > ListCache::kMaxEntryBytes || clock.clockRead()))
                stopKeeping(); // it will not be kept: nothing held back
            limits.stream->send(std::move(ready));
        }
    }
    if (tooLarge || rc != SQLITE_DONE) {
        out.clear();
        if (sent > 0) {
            limits.stream->finish(false);
            ListAnswer cut;
            cut.streamed = true;
            return cut;
        }
        if (tooLarge || rc == SQLITE_TOOBIG)
            return storageFailure(K::OverLimit, "list query stopped: its answer exceeds the limit of " +
                                                    mebibytes(limits.maxAnswerBytes));
        switch (watch.stopped()) {
        case QueryWatch::StopCause::Time:
            return storageFailure(K::OverLimit, "list query stopped: it ran longer than the limit of " +
                                                    std::to_string(limits.maxTime.count() / 1000) + " s");
        case QueryWatch::StopCause::CallerLeft:
            return storageFailure(K::Cancelled, "list query cancelled");
        default: return storageFailure(K::Malformed, db.lastError());
        }
    }
    ListAnswer answer;
    if (rows == 0) {
        std::string& text = answer.body;
        text = "{\"fieldCount\":";
        appendJsonInt(text, columns);
        text += ",\"values\":[";
        for (int c = 0; c < columns; ++c) {
            if (c)
                text += ',';
            text.append(keys[std::size_t(c)], 0, keys[std::size_t(c)].size() - 1);
        }
        text += "],\"rowCount\":0}\n";
        return answer;
    }
    out.tail() += "]\n";
    if (sent > 0) {
        if (keeping && (sent + out.size() > ListCache::kMaxEntryBytes || clock.clockRead()))
            stopKeeping();
        limits.stream->send(std::move(out));
        limits.stream->finish(true);
        // A coded answer is kept with its gzip form: coded once, beside
        // the reading, for all who take it.
        if (keeping)
            if (std::optional<KeptAnswer> kept = limits.stream->takeKept())
                ticket->finish(std::move(kept->plain), true, std::move(kept->coded));
        answer.streamed = true;
        return answer;
    }
    if (keeping) {
        answer.cached = ticket->finish(std::move(out), !clock.clockRead());
        return answer;
    }
    answer.blocks = std::move(out);
    return answer;
}

} // namespace

StorageResult<ListAnswer> runListQuery(SqliteConnection& db, const Account& caller, std::string_view sql,
                                       const QueryLimits& limits)
{
    const InlineParameters params = InlineParameters::extract(sql);
    // A request waits behind at most a few readings begun before it arrived.
    for (int attempt = 0;; ++attempt) {
        bool again = false;
        StorageResult<ListAnswer> answer = readList(db, caller, sql, params, limits, attempt < 3, again);
        if (!again)
            return answer;
    }
}

StorageResult<void> runStatement(SqliteConnection& db, const Account& caller, std::string_view sql)
{
    if (!(caller.rights.executeBits() & AccessRights::kSqlStatements))
        return storageFailure(K::Refused, "SQL statements are not allowed for this account");
    std::size_t first = 0;
    while (first < sql.size() && (sql[first] == ' ' || sql[first] == '\t' || sql[first] == '\r' ||
                                  sql[first] == '\n'))
        ++first;
    if (first < sql.size() && (sql[first] == '[' || sql[first] == '{'))
        return storageFailure(K::Malformed, "not an SQL statement");

    const InlineParameters params = InlineParameters::extract(sql);
    Transaction tx(db); // begun before the guard so that its own SQL is not judged
    const int before = sqlite3_total_changes(db.handle());
    int changes = 0;
    std::string tables;
    {
        SqlGuard guard(db.handle(), caller.rights, caller.isAdmin, GuardMode::Statement);
        std::string error;
        const char* tail = nullptr;
        StatementPtr stmt = db.prepare(params.sql, error, &tail);
        if (!stmt)
            return storageFailure(K::Refused, guard.refusalText().empty() ? error : guard.refusalText());
        const std::size_t used = std::size_t(tail - params.sql.data());
        if (!isOnlyTrailer(std::string_view(params.sql).substr(used)))
            return storageFailure(K::Refused, "a statement is one statement");
        if (!params.bind(stmt.get()))
            return storageFailure(K::Refused, "parameters do not match the statement");
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            return storageFailure(K::Refused, db.lastError());
        // A statement that changed nothing leaves the count of an earlier
        // one in sqlite3_changes().
        changes = sqlite3_total_changes(db.handle()) == before ? 0 : sqlite3_changes(db.handle());
        tables = guard.writtenTables();
    }
    // As the authorizer saw them: SQLite empties a table for a DELETE
    // without WHERE without reporting its rows to the update hook.
    for (std::size_t at = 0; changes != 0 && at < tables.size();) {
        const std::size_t comma = std::min(tables.find(',', at), tables.size());
        db.noteWritten(std::string_view(tables).substr(at, comma - at));
        at = comma + 1;
    }
    if (changes == 0) {
        tx.commit();
        return {};
    }
    std::string fields = "{\"sql\":";
    appendJsonString(fields, sql);
    fields += ",\"changes\":";
    appendJsonInt(fields, changes);
    fields += '}';
    writeAuditRow(db, caller.logonName, tables, 0, "execute", fields);
    clearDanglingReferences(db, tables, [&](const TableDef& t, std::int64_t row, std::string cleared) {
        writeAuditRow(db, caller.logonName, t.name, row, "update", cleared);
    });
    tx.commit();
    return {};
}

} // namespace kantira::server
