// References between rows kept coherent on delete: a field that holds the ID
// of a deleted row is set to 0, in the transaction of the delete, and each
// cleared field leaves an audit row. No table of this model deletes the rows
// that refer to a deleted one.
#pragma once

#include "common/schema.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kantira::server {

class SqliteConnection;

// A field of `table` holding an ID of `target` that is cleared when that row goes.
struct ReferenceField {
    std::string_view table;
    std::string_view field;
    std::string_view target;
};

// The link table's Source (a case) and Dest (a drug).
std::span<const ReferenceField> clearedReferences();

// Receives each cleared row: its table, ID and the audit text of the change.
using ClearedRow = std::function<void(const TableDef& table, std::int64_t id, std::string fields)>;

// After the row `id` of `target` was deleted; throws SqliteError.
void clearReferencesTo(SqliteConnection& db, std::string_view target, std::int64_t id,
                       const ClearedRow& cleared);

// After an SQL statement that wrote `writtenTables` (comma-separated):
// clears every reference to a row of those tables that no longer exists.
// Throws SqliteError.
void clearDanglingReferences(SqliteConnection& db, std::string_view writtenTables,
                             const ClearedRow& cleared);

} // namespace kantira::server
