/*
 * Writes AuditLog rows stamped with the current UTC time. writeAuditRow inserts one row at once.
 * AuditRows collects a batch's rows with their times and inserts them together, numbered in the
 * order of the changes. Both throw SqliteError on a failed insert, so the caller's transaction
 * rolls back.
 */
#include "server/storage/audit_log.h"

#include "common/packed_time.h"
#include "server/storage/database_schema.h"
#include "server/storage/sqlite_connection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace kantira::server {
namespace {

CalendarTime utcNow()
{
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    // A leap second (tm_sec 60) is clamped to 59 so that the value stays a valid calendar time.
    return CalendarTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                        tm.tm_hour,        tm.tm_min,     std::min(tm.tm_sec, 59)};
}

} // namespace

std::string utcNowIso()
{
    const CalendarTime c = utcNow();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}

std::uint64_t utcNowPacked() { return packTime(utcNow()); }

void writeAuditRow(SqliteConnection& db, std::string_view account, std::string_view table,
                   std::int64_t recordId, std::string_view operation, std::string_view fieldsJson)
{
    const std::string now = utcNowIso();
    CachedStatement s = db.cached(
        "INSERT INTO \"AuditLog\" (\"Time\",\"Account\",\"TableName\",\"RecordID\",\"Operation\","
        "\"Fields\") VALUES (?,?,?,?,?,?)");
    // The SQLITE_STATIC bindings require now and the views to stay alive until the step below,
    // which they do within this call.
    sqlite3_bind_text(s, 1, now.data(), int(now.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 2, account.data(), int(account.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 3, table.data(), int(table.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 4, recordId);
    sqlite3_bind_text(s, 5, operation.data(), int(operation.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 6, fieldsJson.data(), int(fieldsJson.size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE)
        throw SqliteError("cannot write the audit log: " + db.lastError());
}

void AuditRows::add(std::string_view table, std::int64_t recordId, std::string_view operation,
                    std::string fieldsJson)
{
    // The time is taken here, at the change, not when the rows are written.
    m_rows.push_back({utcNowIso(), table, recordId, operation, std::move(fieldsJson)});
}

void AuditRows::write(SqliteConnection& db)
{
    if (m_rows.empty())
        return;
    // On an empty table max(ID) is NULL, which reads as 0, so numbering starts at 1; otherwise it
    // continues after the highest ID.
    std::int64_t next = 1;
    {
        CachedStatement last = db.cached("SELECT max(ID) FROM \"AuditLog\"");
        if (sqlite3_step(last) == SQLITE_ROW)
            next = sqlite3_column_int64(last, 0) + 1;
    }
    for (Row& r : m_rows)
        r.id = next++;
    // IDs are fixed before sorting. After a max ID of 4, rows added as (T,7),(T,3),(T,7) get IDs
    // 5, 6 and 7 and are inserted as 3→6, 7→5, 7→7; the stable sort keeps one record's changes in
    // their order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
        return a.table != b.table ? a.table < b.table : a.recordId < b.recordId;
    });
    for (const Row& r : m_rows) {
        CachedStatement s = db.cached(
            "INSERT INTO \"AuditLog\" (ID,\"Time\",\"Account\",\"TableName\",\"RecordID\",\"Operation\","
            "\"Fields\") VALUES (?,?,?,?,?,?,?)");
        sqlite3_bind_int64(s, 1, r.id);
        sqlite3_bind_text(s, 2, r.time.data(), int(r.time.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 3, m_account.data(), int(m_account.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 4, r.table.data(), int(r.table.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 5, r.recordId);
        sqlite3_bind_text(s, 6, r.operation.data(), int(r.operation.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 7, r.fields.data(), int(r.fields.size()), SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE)
            throw SqliteError("cannot write the audit log: " + db.lastError());
    }
    // If an insert throws, the rows stay kept for the caller to clear.
    m_rows.clear();
}

} // namespace kantira::server
