// The register's tables in SQLite: DDL derived from the common schema, the
// append-only audit table, the default groups and the accounts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kantira::server {

class SqliteConnection;

inline constexpr std::string_view kAuditLogTable = "AuditLog";
inline constexpr std::string_view kAdminGroup = "Admin";
// One row per register table with the number of transactions that wrote
// it, raised in the writing transaction itself; kept list answers are
// checked against it.
inline constexpr std::string_view kWriteCountTable = "WriteCount";

// True when the file holds no table at all.
bool isDatabaseEmpty(SqliteConnection& db);

// Creates the twelve tables, the audit table and the four groups.
void createSchema(SqliteConnection& db);

// Rebuilds the register tables made before IDs were never reused with
// AUTOINCREMENT, in one transaction, keeping rows, indexes and triggers;
// the next ID of each goes above the highest it is known to have held.
// Returns how many tables were rebuilt; throws SqliteError (nothing changed).
int upgradeIds(SqliteConnection& db);

// Adds what an existing database of an earlier version lacks (indexes, the
// write counters); throws SqliteError.
void upgradeSchema(SqliteConnection& db);

// Default AccessRights of each group created by createSchema.
std::string defaultAccessRights(std::string_view group);

// Adds an account; throws SqliteError (unknown group, duplicate login).
std::int64_t addAccount(SqliteConnection& db, std::string_view login, std::string_view display,
                        std::string_view passwordHash, std::string_view groupIdent, int role,
                        std::int64_t mo);

} // namespace kantira::server
