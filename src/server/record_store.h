// Records of the twelve tables by ID: retrieve, add, update, delete, with the
// caller's table rights checked and every change written to the audit log.
// The caller owns the transaction.
#pragma once

#include "common/schema.h"
#include "server/session_manager.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kantira::server {

class SqliteConnection;

enum class WriteStatus {
    Ok,
    Unchanged, // no such row: nothing was written
    BadInput,  // unknown field, wrong value shape
    Forbidden, // the caller's group has no such right
    Failed,    // SQLite refused (constraint, busy...)
};

struct WriteOutcome {
    WriteStatus status = WriteStatus::Ok;
    std::int64_t id = 0;
    std::string error;
};

class RecordStore {
public:
    RecordStore(SqliteConnection& db, const Account& caller) : m_db(db), m_caller(caller) {}

    // {"ID":..,<simple fields in declared order>}; nullopt when no such row.
    // Password hashes are left out for anyone but an administrator.
    std::optional<std::string> retrieve(const TableDef& table, std::int64_t id);

    // Fields by name ("ID" or "RowID" may force the new row's ID).
    WriteOutcome add(const TableDef& table, const nlohmann::json& fields);
    // Every simple field's value in declared order.
    WriteOutcome addSimple(const TableDef& table, const nlohmann::json& values);
    WriteOutcome update(const TableDef& table, std::int64_t id, const nlohmann::json& fields);
    WriteOutcome remove(const TableDef& table, std::int64_t id);

private:
    struct Assignment {
        const FieldDef* field;
        const nlohmann::json* value;
    };
    WriteOutcome insert(const TableDef& table, std::int64_t forcedId,
                        std::vector<Assignment>& assignments);
    bool mayWrite(const TableDef& table, Verb verb) const;
    bool escalates(const TableDef& table, const std::vector<Assignment>& assignments);
    bool hidesHash(const TableDef& table) const;
    std::optional<std::string> retrieveRow(const TableDef& table, std::int64_t id, bool hideHash);

    SqliteConnection& m_db;
    const Account& m_caller;
};

} // namespace kantira::server
