// Batches of one table: POST, SIMPLE, PUT and DELETE rows, committed every
// automaticTransactionPerRow rows (the whole batch when absent).
#pragma once

#include "common/schema.h"
#include "server/security/account.h"
#include "server/storage/storage_error.h"

#include <string>
#include <string_view>

namespace kantira::server {

class SqliteConnection;

// The answer's body: ["OK"] when every row answered 200, otherwise the
// per-row results (new ID or 0 for adds; 200, 304 for nothing changed or 400
// for a refused value, for updates and deletes). A malformed batch (its
// shape, a row, a value) is Malformed saying what is wrong, before anything
// is written. A refused right is Aborted and rolls back the open chunk;
// chunks committed before it stay.
// `body` must be readable up to its capacity (the parser reads the padding).
StorageResult<std::string> runBatch(SqliteConnection& db, const Account& caller, const TableDef& table,
                                      const std::string& body);

} // namespace kantira::server
