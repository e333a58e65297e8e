// Batches of one table: POST, SIMPLE, PUT and DELETE rows, committed every
// automaticTransactionPerRow rows (the whole batch when absent).
#pragma once

#include "common/schema.h"
#include "server/security/account.h"

#include <string>
#include <string_view>

namespace kantira::server {

class SqliteConnection;

struct BatchAnswer {
    int status = 200;
    std::string body;
};

// 200 with ["OK"] when every row answered 200, otherwise the per-row results
// (new ID or 0 for adds; 200, 304 for nothing changed or 400 for a refused
// value, for updates and deletes). A malformed batch (its shape, a row, a
// value) answers 400 saying what is wrong, before anything is written. A
// refused right answers 500 and rolls back the open chunk; chunks committed
// before it stay.
// `body` must be readable up to its capacity (the parser reads the padding).
BatchAnswer runBatch(SqliteConnection& db, const Account& caller, const TableDef& table,
                     const std::string& body);

} // namespace kantira::server
