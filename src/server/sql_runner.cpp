/*
 * Runs caller-supplied SQL against SQLite under the caller's rights. runListQuery answers one
 * read-only query as JSON. runStatement executes one statement inside a transaction and writes an
 * audit row only when something changed. Both extract inline parameters first and prepare the
 * rewritten text under a SqlGuard, whose refusal explains a failed prepare. Both then refuse any
 * second statement left after the prepared one.
 */
#include "server/sql_runner.h"

#include "server/audit_log.h"
#include "server/buffer_pool.h"
#include "server/inline_parameters.h"
#include "server/json_text.h"
#include "server/sql_guard.h"
#include "server/sqlite_connection.h"

#include <vector>

namespace kantira::server {

// True when the text after a prepared statement holds only whitespace, semicolons and comments, so
// nothing more would run: " ;  -- done" passes, while "; DELETE ..." does not.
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

SqlAnswer runListQuery(SqliteConnection& db, const Account& caller, std::string_view sql)
{
    const InlineParameters params = InlineParameters::extract(sql);
    // The guard exists before prepare so that it judges the statement as it is compiled. A read it
    // refused answers 405; other refusals or syntax errors answer 400.
    SqlGuard guard(db.handle(), caller.rights, caller.isAdmin, GuardMode::Query);
    std::string error;
    const char* tail = nullptr;
    StatementPtr stmt = db.prepare(params.sql, error, &tail);
    if (!stmt) {
        if (guard.readRefused())
            return {405, errorBody(405, guard.refusal())};
        return {400, errorBody(400, guard.refusal().empty() ? error : guard.refusal())};
    }
    const std::size_t used = std::size_t(tail - params.sql.data());
    if (!isOnlyTrailer(std::string_view(params.sql).substr(used)))
        return {400, errorBody(400, "a list query is one statement")};
    if (!sqlite3_stmt_readonly(stmt.get()))
        return {400, errorBody(400, "a list query cannot change data")};
    if (!params.bind(stmt.get()))
        return {400, errorBody(400, "parameters do not match the statement")};

    const int columns = sqlite3_column_count(stmt.get());
    std::vector<std::string> keys; // "name": ready to paste
    keys.reserve(std::size_t(columns));
    // Each column name is JSON-quoted once with its colon and reused for every row: column id
    // becomes "id":.
    for (int c = 0; c < columns; ++c) {
        std::string k;
        const char* name = sqlite3_column_name(stmt.get(), c);
        appendJsonString(k, name ? name : "");
        k += ':';
        keys.push_back(std::move(k));
    }
    std::string out = buffer_pool::take();
    int rc;
    std::size_t rows = 0;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        out += rows++ == 0 ? "[{" : ",{";
        for (int c = 0; c < columns; ++c) {
            if (c)
                out += ',';
            out += keys[std::size_t(c)];
            appendSqlCell(out, stmt.get(), c);
        }
        out += '}';
    }
    if (rc != SQLITE_DONE)
        return {400, errorBody(400, db.lastError())};
    // With no rows the answer switches to a field list. Columns a and b give
    // {"fieldCount":2,"values":["a","b"],"rowCount":0}, and the size - 1 drops each key's trailing
    // colon.
    if (rows == 0) {
        out = "{\"fieldCount\":";
        appendJsonInt(out, columns);
        out += ",\"values\":[";
        for (int c = 0; c < columns; ++c) {
            if (c)
                out += ',';
            out.append(keys[std::size_t(c)], 0, keys[std::size_t(c)].size() - 1);
        }
        out += "],\"rowCount\":0}";
    } else {
        out += ']';
    }
    out += '\n';
    return {200, std::move(out)};
}

SqlAnswer runStatement(SqliteConnection& db, const Account& caller, std::string_view sql)
{
    // Statements need the kSqlStatements execute right, whatever the guard would allow.
    if (!(caller.rights.executeBits() & AccessRights::kSqlStatements))
        return {403, errorBody(403, "SQL statements are not allowed for this account")};
    std::size_t first = 0;
    while (first < sql.size() && (sql[first] == ' ' || sql[first] == '\t' || sql[first] == '\r' ||
                                  sql[first] == '\n'))
        ++first;
    // A body that begins with [ or {, after leading whitespace, is refused as JSON instead of
    // being passed to SQLite.
    if (first < sql.size() && (sql[first] == '[' || sql[first] == '{'))
        return {400, errorBody(400, "not an SQL statement")};

    const InlineParameters params = InlineParameters::extract(sql);
    Transaction tx(db); // begun before the guard so that its own SQL is not judged
    // The difference in total changes before and after gives the rows this statement changed,
    // whatever earlier work the connection did.
    const int before = sqlite3_total_changes(db.handle());
    int changes = 0;
    std::string tables;
    {
        SqlGuard guard(db.handle(), caller.rights, caller.isAdmin, GuardMode::Statement);
        std::string error;
        const char* tail = nullptr;
        StatementPtr stmt = db.prepare(params.sql, error, &tail);
        // Any early return leaves tx uncommitted, so nothing the statement did is kept.
        if (!stmt)
            return {403, errorBody(403, guard.refusal().empty() ? error : guard.refusal())};
        const std::size_t used = std::size_t(tail - params.sql.data());
        if (!isOnlyTrailer(std::string_view(params.sql).substr(used)))
            return {403, errorBody(403, "a statement is one statement")};
        if (!params.bind(stmt.get()))
            return {403, errorBody(403, "parameters do not match the statement")};
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            return {403, errorBody(403, db.lastError())};
        changes = sqlite3_total_changes(db.handle()) - before;
        tables = guard.writtenTables();
    }
    // The guard's block has ended, so the audit INSERT below is not judged. A statement that
    // changed nothing commits with no audit row.
    if (changes == 0) {
        tx.commit();
        return {200, {}};
    }
    // The audit fields hold the statement as sent, before parameter extraction, and the change
    // count. writeAuditRow throws on failure, which skips the commit.
    std::string fields = "{\"sql\":";
    appendJsonString(fields, sql);
    fields += ",\"changes\":";
    appendJsonInt(fields, changes);
    fields += '}';
    writeAuditRow(db, caller.logonName, tables, 0, "execute", fields);
    tx.commit();
    return {200, {}};
}

} // namespace kantira::server
