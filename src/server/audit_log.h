// The append-only AuditLog table: one row per change, written by the caller
// inside the transaction of the change itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kantira::server {

class SqliteConnection;

// Throws SqliteError when the row cannot be written (the caller's
// transaction then rolls back with it).
void writeAuditRow(SqliteConnection& db, std::string_view account, std::string_view table,
                   std::int64_t recordId, std::string_view operation, std::string_view fieldsJson);

// Current UTC time as "YYYY-MM-DDTHH:MM:SS" and as the protocol's packed time.
std::string utcNowIso();
std::uint64_t utcNowPacked();

} // namespace kantira::server
