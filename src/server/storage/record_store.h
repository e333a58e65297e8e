// Records of the twelve tables by ID: retrieve, add, update, delete, with the
// caller's table rights checked and every change written to the audit log.
// The caller owns the transaction.
#pragma once

#include "common/schema.h"
#include "server/storage/record_fields.h"
#include "server/security/account.h"
#include "server/storage/sqlite_connection.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kantira::server {

class AuditRows;
class SqliteConnection;

enum class WriteStatus {
    Ok,
    Unchanged, // no such row: nothing was written
    BadInput,  // a value with no meaning for its field
    Forbidden, // the caller's group has no such right
    Failed,    // SQLite refused (constraint, busy...)
};

struct WriteOutcome {
    WriteStatus status = WriteStatus::Ok;
    std::int64_t id = 0;
    std::string error;
};

// A column value kept past the statement that read it.
struct StoredValue {
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes; // text or blob
};

class RecordStore {
public:
    RecordStore(SqliteConnection& db, const Account& caller) : m_db(db), m_caller(caller) {}

    // {"ID":..,<simple fields in declared order>}; nullopt when no such row.
    // Password hashes are left out for anyone but an administrator.
    std::optional<std::string> recordJson(const TableDef& table, std::int64_t id);

    // A non-zero record.id forces the new row's ID.
    WriteOutcome insert(const TableDef& table, RecordFields& record);
    // record.id, when given, must be `id`.
    WriteOutcome modify(const TableDef& table, std::int64_t id, RecordFields& record);
    WriteOutcome remove(const TableDef& table, std::int64_t id);

    // Audit rows go to `rows` (written when it is full and by the caller
    // before the commit) instead of one by one; nullptr: one by one.
    void keepAuditRows(AuditRows* rows) { m_kept = rows; }

private:
    void audit(const TableDef& table, std::int64_t id, std::string_view operation, std::string fields);
    bool escalates(const TableDef& table, const RecordFields& record);
    std::optional<std::string> retrieveRow(const TableDef& table, std::int64_t id, bool hideHash);
    CachedStatement fieldValues(const TableDef& table, const RecordFields& record);
    std::optional<std::string> changesAgainstBound(const RecordFields& record, sqlite3_stmt* before) const;
    std::string changedFields(const RecordFields& record, sqlite3_stmt* updated) const;

    SqliteConnection& m_db;
    const Account& m_caller;
    std::string m_scratch;
    std::vector<StoredValue> m_old; // the updated fields before the update
    AuditRows* m_kept = nullptr;
};

} // namespace kantira::server
