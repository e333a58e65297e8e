/*
 * Sets to 0 every reference field listed in kCleared whose value names a row that is gone, and
 * reports each cleared row through a callback with its audit text. clearReferencesTo handles one
 * known deleted ID, while clearDanglingReferences sweeps every reference into tables that an SQL
 * statement wrote. Both build a SELECT of (ID, old value) and pass it to clearRows, which does the
 * updates. Any failing step throws SqliteError, leaving the rollback to the caller's transaction.
 */
#include "server/storage/reference_coherence.h"

#include "common/schema.h"
#include "server/answer/json_text.h"
#include "server/storage/sqlite_connection.h"

#include <utility>
#include <vector>

namespace kantira::server {
namespace {

// Each entry is a referring table, its field and the table whose IDs it holds; both clearing
// functions visit every entry and skip those with another target.
constexpr ReferenceField kCleared[] = {
    {tables::RecsLS, "Source", tables::Recs},
    {tables::RecsLS, "Dest", tables::LS},
};

std::string quoted(std::string_view name) { return '"' + std::string(name) + '"'; }

// For a Source that held 42 this gives {"Source":[42,0]}, the same [old,new] form as an update's
// audit.
std::string auditFields(const ReferenceField& r, std::int64_t old)
{
    std::string out = "{";
    appendJsonString(out, r.field);
    out += ":[";
    appendJsonInt(out, old);
    out += ",0]}";
    return out;
}

// Case-insensitive search of a comma-separated list: "Recs,LS" contains "ls"; an empty list
// contains nothing.
bool listed(std::string_view list, std::string_view name)
{
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (equalsIgnoreCase(list.substr(0, comma), name))
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// Clears `r` in the rows that `select` (ID, old value) finds: read first,
// since a table changed under a running SELECT gives undefined results.
void clearRows(SqliteConnection& db, const ReferenceField& r, CachedStatement& select,
               const ClearedRow& cleared)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW)
        rows.emplace_back(sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1));
    if (rc != SQLITE_DONE)
        throw SqliteError(db.lastError());
    if (rows.empty())
        return;
    const TableDef& table = *findTable(r.table);
    CachedStatement update =
        db.cached("UPDATE " + quoted(r.table) + " SET " + quoted(r.field) + "=0 WHERE ID=?");
    for (const auto& [id, old] : rows) {
        sqlite3_bind_int64(update, 1, id);
        if (sqlite3_step(update) != SQLITE_DONE)
            throw SqliteError("cannot clear " + std::string(r.table) + '.' + std::string(r.field) + ": " +
                              db.lastError());
        // The cached update is reset so it can be bound again for the next row.
        sqlite3_reset(update);
        cleared(table, id, auditFields(r, old));
    }
}

} // namespace

std::span<const ReferenceField> clearedReferences() { return kCleared; }

void clearReferencesTo(SqliteConnection& db, std::string_view target, std::int64_t id,
                       const ClearedRow& cleared)
{
    for (const ReferenceField& r : kCleared) {
        // Exact, case-sensitive comparison, unlike the list match of the sweep.
        if (r.target != target)
            continue;
        CachedStatement select = db.cached("SELECT ID, " + quoted(r.field) + " FROM " + quoted(r.table) +
                                           " WHERE " + quoted(r.field) + "=?");
        sqlite3_bind_int64(select, 1, id);
        clearRows(db, r, select, cleared);
    }
}

void clearDanglingReferences(SqliteConnection& db, std::string_view writtenTables, const ClearedRow& cleared)
{
    for (const ReferenceField& r : kCleared) {
        if (!listed(writtenTables, r.target))
            continue;
        const std::string field = quoted(r.field);
        // Only nonzero integers with no row of that ID in the target are cleared, so text values
        // and existing 0s stay as they are.
        CachedStatement select = db.cached(
            "SELECT ID, " + field + " FROM " + quoted(r.table) + " WHERE typeof(" + field +
            ")='integer' AND " + field + "<>0 AND NOT EXISTS (SELECT 1 FROM " + quoted(r.target) +
            " t WHERE t.ID=" + quoted(r.table) + '.' + field + ')');
        clearRows(db, r, select, cleared);
    }
}

} // namespace kantira::server
