// The append-only AuditLog table: one row per change, written by the caller
// inside the transaction of the change itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kantira::server {

class SqliteConnection;

// Throws SqliteError when the row cannot be written (the caller's
// transaction then rolls back with it).
void writeAuditRow(SqliteConnection& db, std::string_view account, std::string_view table,
                   std::int64_t recordId, std::string_view operation, std::string_view fieldsJson);

// The audit rows of a long write transaction (a batch), written together
// before its commit: under IDs in the order of the changes, but inserted in
// the order of their record, so that the index of a record's history takes
// them page by page instead of one random page per row. Table and operation
// texts must outlive the rows (schema names, literals).
class AuditRows {
public:
    // Bounds the rows kept between writes.
    static constexpr std::size_t kMaxKept = 4096;

    explicit AuditRows(std::string_view account) : m_account(account) {}

    void add(std::string_view table, std::int64_t recordId, std::string_view operation, std::string fieldsJson);
    bool full() const { return m_rows.size() >= kMaxKept; }
    // Writes and forgets the kept rows; throws SqliteError like writeAuditRow.
    void write(SqliteConnection& db);
    // Forgets them (their transaction rolled back).
    void clear() { m_rows.clear(); }

private:
    struct Row {
        std::string time;
        std::string_view table;
        std::int64_t recordId;
        std::string_view operation;
        std::string fields;
        std::int64_t id = 0;
    };
    std::string_view m_account;
    std::vector<Row> m_rows;
};

// Current UTC time as "YYYY-MM-DDTHH:MM:SS" and as the protocol's packed time.
std::string utcNowIso();
std::uint64_t utcNowPacked();

} // namespace kantira::server
