/*
 * Reads and writes single records of schema tables through cached SQLite statements, checking the
 * caller's rights and writing an audit row for each effective add, update or delete. add and
 * update bind request values through bindValue; update also reads the assigned fields before and
 * after the write so the audit lists old and new values of only what changed. Statements are
 * cached under keys built from the operation, the table and the assigned field positions, so
 * statements of one shape share a key. The User table's password hash is kept out of non-admin
 * reads and out of every audit row.
 */
#include "server/record_store.h"

#include "common/date_value.h"
#include "server/audit_log.h"
#include "server/database_schema.h"
#include "server/json_text.h"
#include "server/sqlite_connection.h"

#include <cstring>

namespace kantira::server {
namespace {

// Field of the password hash, masked in audits and left out of reads that hide it.
constexpr std::string_view kHashField = "PasswordHashHexa";

// Double-quotes a name as an SQL identifier; every name passed here comes from the schema, not
// from the request.
std::string quoted(std::string_view name) { return '"' + std::string(name) + '"'; }

// Binds one value to a column of the given kind; false for text that is no
// blob where a blob is wanted.
bool bindValue(sqlite3_stmt* s, int index, const FieldDef& f, const FieldValue& v, std::string& scratch)
{
    using K = FieldValue::Kind;
    // Integer 45000 on a Date field is passed to dateValueToIso(45000.0) and bound as the text it
    // returns; Null binds empty text, not SQL NULL. Text on a Date field falls through and is
    // bound unchanged.
    if (f.kind == FieldKind::Date && v.kind != K::Text) {
        // no date is empty text; a number is a day-based date value
        scratch = v.kind == K::Null ? std::string() : dateValueToIso(v.kind == K::Integer ? double(v.integer) : v.real);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so scratch can be reused for the next
        // binding.
        sqlite3_bind_text(s, index, scratch.data(), int(scratch.size()), SQLITE_TRANSIENT);
        return true;
    }
    switch (v.kind) {
    case K::Null: sqlite3_bind_null(s, index); return true;
    case K::Integer: sqlite3_bind_int64(s, index, v.integer); return true;
    case K::Real: sqlite3_bind_double(s, index, v.real); return true;
    case K::Text:
        if (f.kind == FieldKind::Blob) {
            if (v.text.empty()) { // an empty blob
                sqlite3_bind_null(s, index);
                return true;
            }
            // A non-empty blob must begin with the three-byte marker and carry base64 after it;
            // otherwise the binding fails and the caller reports bad input.
            if (!v.text.starts_with("\xEF\xBF\xB0") || !base64Decode(v.text.substr(3), scratch))
                return false;
            sqlite3_bind_blob(s, index, scratch.data(), int(scratch.size()), SQLITE_TRANSIENT);
            return true;
        }
        // SQLITE_STATIC binds without a copy: the text lives in the request's parsed document,
        // which must stay alive until the statement has been stepped.
        sqlite3_bind_text(s, index, v.text.data(), int(v.text.size()), SQLITE_STATIC);
        return true;
    }
    return false;
}

// Copies the column out because SQLite's column pointers last only until the statement moves on;
// for NULL only the type is set and older numbers or bytes stay in place.
void storeValue(StoredValue& v, sqlite3_stmt* s, int col)
{
    v.type = sqlite3_column_type(s, col);
    switch (v.type) {
    case SQLITE_INTEGER: v.integer = sqlite3_column_int64(s, col); break;
    case SQLITE_FLOAT: v.real = sqlite3_column_double(s, col); break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* p = v.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, col))
                                              : sqlite3_column_blob(s, col);
        // A zero-length value may come back as a null pointer, hence the empty-string fallback.
        v.bytes.assign(p ? static_cast<const char*>(p) : "", std::size_t(sqlite3_column_bytes(s, col)));
        break;
    }
    default: break;
    }
}

// True when the column holds the kept value: same storage class, same
// number or the same bytes (text "5" is not the integer 5, "a" is not "A").
bool sameValue(const StoredValue& v, sqlite3_stmt* s, int col)
{
    // The storage class is compared first, so text "5" against integer 5 counts as changed.
    const int type = sqlite3_column_type(s, col);
    if (type != v.type)
        return false;
    switch (type) {
    case SQLITE_INTEGER: return sqlite3_column_int64(s, col) == v.integer;
    case SQLITE_FLOAT: return sqlite3_column_double(s, col) == v.real;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, col))
                                            : sqlite3_column_blob(s, col);
        const std::size_t n = std::size_t(sqlite3_column_bytes(s, col));
        return n == v.bytes.size() && (n == 0 || std::memcmp(p, v.bytes.data(), n) == 0);
    }
    // The types are equal here, so NULL against NULL counts as unchanged.
    default: return true;
    }
}

// A kept value in the encoding of appendSqlCell.
void appendStored(std::string& out, const StoredValue& v)
{
    switch (v.type) {
    case SQLITE_INTEGER: appendJsonInt(out, v.integer); break;
    case SQLITE_FLOAT: appendJsonDouble(out, v.real); break;
    case SQLITE_TEXT: appendJsonString(out, v.bytes); break;
    // Blobs get the same three-byte marker before their base64 that bindValue demands.
    case SQLITE_BLOB:
        out += "\"\xEF\xBF\xB0";
        out += base64Encode(v.bytes);
        out += '"';
        break;
    default: out += "null";
    }
}

// Statement-cache key: operation, table and the field positions used.
std::string statementKey(char op, const TableDef& table, const RecordFields* record, bool forcedId)
{
    // Each assigned field adds one char, 1 plus its position in table.fields: an update of the
    // fields at positions 2 and 0 of table 5 gives \x01, 'U', char 5, '-', char 3, char 1. The
    // same fields in another order give another key, as their SQL lists columns in another order.
    std::string key;
    key.reserve(4 + (record ? record->fields.size() : 0));
    key += '\x01';
    key += op;
    key += char(table.index);
    key += forcedId ? 'F' : '-';
    if (record)
        for (const FieldAssignment& a : record->fields)
            key += char(1 + (a.field - table.fields.data()));
    return key;
}

} // namespace

// Audit Fields of an update: {"Field":[old,new],...} for the fields whose
// stored value changed (storage class and bytes compared, after the
// column's affinity). Hashes and blobs show only whether they are set.
std::string RecordStore::changedFields(const RecordFields& record, sqlite3_stmt* updated) const
{
    // m_old[k] and column k of updated both follow record.fields order, since readOldValues and
    // the re-read in update both use the fieldValues statement.
    std::string out = "{";
    for (std::size_t k = 0; k < record.fields.size(); ++k) {
        const FieldDef& f = *record.fields[k].field;
        const StoredValue& old = m_old[k];
        const int col = int(k);
        if (sameValue(old, updated, col))
            continue;
        // a field named twice is set by its last assignment: report it once
        bool laterTwin = false;
        // A twin comes from a body that repeats a key; only its last occurrence is reported, and
        // both share the same old value.
        for (std::size_t j = k + 1; j < record.fields.size() && !laterTwin; ++j)
            laterTwin = record.fields[j].field == &f;
        if (laterTwin)
            continue;
        if (out.size() > 1)
            out += ',';
        appendJsonString(out, f.name);
        out += ":[";
        // a hash is as good as the password for the handshake: never logged
        const std::string_view mask = f.name == kHashField          ? "\"(hidden)\""
                                      : f.kind == FieldKind::Blob ? "\"(blob)\""
                                                                  : "";
        // A null side is printed as null even for masked fields, so setting a hash for the first
        // time logs [null,"(hidden)"].
        if (!mask.empty() && old.type != SQLITE_NULL)
            out += mask;
        else
            appendStored(out, old);
        out += ',';
        if (!mask.empty() && sqlite3_column_type(updated, col) != SQLITE_NULL)
            out += mask;
        else
            appendSqlCell(out, updated, col);
        out += ']';
    }
    out += '}';
    // With nothing changed the result is {}, two characters, which update tests before auditing.
    return out;
}

// The values of the fields `record` assigns, by ID (not yet stepped).
CachedStatement RecordStore::fieldValues(const TableDef& table, const RecordFields& record)
{
    // The SELECT lists the assigned fields in the record's order, which changedFields relies on
    // when it matches column k to record.fields[k].
    return m_db.cachedKeyed(statementKey('O', table, &record, false), [&] {
        std::string sql = "SELECT ";
        for (std::size_t k = 0; k < record.fields.size(); ++k) {
            if (k)
                sql += ',';
            sql += quoted(record.fields[k].field->name);
        }
        return sql + " FROM " + quoted(table.name) + " WHERE ID=?";
    });
}

// Keeps the current values of the fields `record` assigns; false when there
// is no such row.
bool RecordStore::readOldValues(const TableDef& table, std::int64_t id, const RecordFields& record)
{
    CachedStatement s = fieldValues(table, record);
    sqlite3_bind_int64(s, 1, id);
    if (sqlite3_step(s) != SQLITE_ROW)
        return false;
    // m_old only grows, so after a longer record its tail holds stale values; only the first
    // fields.size() entries are meaningful.
    if (m_old.size() < record.fields.size())
        m_old.resize(record.fields.size());
    for (std::size_t k = 0; k < record.fields.size(); ++k)
        storeValue(m_old[k], s, int(k));
    return true;
}

// Only administrators may put an account into the administrators' group.
bool RecordStore::escalates(const TableDef& table, const RecordFields& record)
{
    // Admins, and writes to any table but User, never count as escalating.
    if (m_caller.isAdmin || table.name != tables::User)
        return false;
    for (const FieldAssignment& a : record.fields) {
        if (a.field->name != "GroupRights")
            continue;
        CachedStatement s = m_db.cached("SELECT \"Ident\" FROM \"AuthGroup\" WHERE ID = ?");
        // A GroupRights value that cannot be bound is treated as escalation, so the write is
        // refused.
        if (!bindValue(s, 1, *a.field, a.value, m_scratch))
            return true;
        // A group that does not exist, or a null GroupRights that matches no row, is not
        // escalation; the admin group's Ident matches without regard to case.
        if (sqlite3_step(s) == SQLITE_ROW) {
            const auto* ident = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            if (ident && equalsIgnoreCase(ident, kAdminGroup))
                return true;
        }
    }
    return false;
}

std::optional<std::string> RecordStore::retrieve(const TableDef& table, std::int64_t id)
{
    // Non-admins reading User never see the hash; admins do.
    return retrieveRow(table, id, !m_caller.isAdmin && table.name == tables::User);
}

std::optional<std::string> RecordStore::retrieveRow(const TableDef& table, std::int64_t id, bool hide)
{
    // Column 0 is ID, then one column per simple field in schema order, which the loop below
    // follows.
    CachedStatement s = m_db.cachedKeyed(statementKey('R', table, nullptr, false), [&] {
        std::string sql = "SELECT ID";
        for (const FieldDef& f : table.fields)
            if (table.isSimple(f))
                sql += ',' + quoted(f.name);
        return sql + " FROM " + quoted(table.name) + " WHERE ID = ?";
    });
    sqlite3_bind_int64(s, 1, id);
    if (sqlite3_step(s) != SQLITE_ROW)
        return std::nullopt;
    std::string out;
    out.reserve(1024);
    out = "{\"ID\":";
    appendJsonInt(out, sqlite3_column_int64(s, 0));
    int col = 1;
    for (const FieldDef& f : table.fields) {
        if (!table.isSimple(f))
            continue;
        // The column index advances even for a hidden hash, keeping later fields on their own
        // columns.
        const int c = col++;
        if (hide && f.name == kHashField)
            continue;
        out += ",\"";
        out += f.name; // schema names need no escaping
        out += "\":";
        appendSqlCell(out, s, c);
    }
    out += '}';
    return out;
}

WriteOutcome RecordStore::add(const TableDef& table, RecordFields& record)
{
    if (!m_caller.rights.allows(Verb::Post, table.index))
        return {WriteStatus::Forbidden, 0, "no right to add to " + std::string(table.name)};
    if (escalates(table, record))
        return {WriteStatus::Forbidden, 0, "only administrators grant administration"};

    // Cases carry their creation and modification time; stamp what is missing.
    if (table.name == tables::Recs) {
        // When both stamps are missing they get one shared now value, so Created equals Modified.
        const bool hasCreated = record.has("Created"), hasModified = record.has("Modified");
        if (!hasCreated || !hasModified) {
            const auto now = FieldValue::ofInteger(std::int64_t(utcNowPacked()));
            if (!hasCreated)
                record.fields.push_back({table.field("Created"), now});
            if (!hasModified)
                record.fields.push_back({table.field("Modified"), now});
        }
    }
    // A non-zero body ID forces that rowid; otherwise SQLite picks one, which last_insert_rowid
    // returns.
    const bool forced = record.id != 0;
    // The key is built after the stamps are appended, so the stamped fields belong to the
    // statement's shape.
    CachedStatement s = m_db.cachedKeyed(statementKey('I', table, &record, forced), [&] {
        // With no columns and no forced ID, DEFAULT VALUES is the only valid INSERT form.
        if (!forced && record.fields.empty())
            return "INSERT INTO " + quoted(table.name) + " DEFAULT VALUES";
        std::string sql = "INSERT INTO " + quoted(table.name) + " (";
        std::string values;
        if (forced) {
            sql += "ID";
            values += '?';
        }
        for (const FieldAssignment& a : record.fields) {
            if (!values.empty()) {
                sql += ',';
                values += ',';
            }
            sql += quoted(a.field->name);
            values += '?';
        }
        return sql + ") VALUES (" + values + ')';
    });
    // Placeholders are numbered from 1 in the order the SQL lists them: the forced ID first, then
    // the fields.
    int index = 1;
    if (forced)
        sqlite3_bind_int64(s, index++, record.id);
    for (const FieldAssignment& a : record.fields)
        if (!bindValue(s, index++, *a.field, a.value, m_scratch))
            return {WriteStatus::BadInput, 0, "bad value for " + std::string(a.field->name)};
    // A constraint failure, such as a forced ID already in use, returns Failed with SQLite's
    // message and writes no audit row.
    if (sqlite3_step(s) != SQLITE_DONE)
        return {WriteStatus::Failed, 0, m_db.lastError()};
    const std::int64_t id = sqlite3_last_insert_rowid(m_db.handle());
    // the row itself holds the values: the audit keeps who added which ID
    writeAuditRow(m_db, m_caller.logonName, table.name, id, "add", "{}");
    return {WriteStatus::Ok, id, {}};
}

WriteOutcome RecordStore::update(const TableDef& table, std::int64_t id, RecordFields& record)
{
    if (!m_caller.rights.allows(Verb::Put, table.index))
        return {WriteStatus::Forbidden, id, "no right to update " + std::string(table.name)};
    // A body ID of 0 means absent; any other must equal the ID being updated.
    if (record.id != 0 && record.id != id)
        return {WriteStatus::BadInput, id, "the ID in the body differs"};
    if (escalates(table, record))
        return {WriteStatus::Forbidden, id, "only administrators grant administration"};
    if (table.name == tables::Recs && !record.has("Modified"))
        record.fields.push_back({table.field("Modified"), FieldValue::ofInteger(std::int64_t(utcNowPacked()))});
    // Recs never returns here, because Modified has just been added.
    if (record.fields.empty())
        return {WriteStatus::Unchanged, id, {}};

    CachedStatement s = m_db.cachedKeyed(statementKey('U', table, &record, false), [&] {
        std::string sql = "UPDATE " + quoted(table.name) + " SET ";
        for (std::size_t k = 0; k < record.fields.size(); ++k) {
            if (k)
                sql += ',';
            sql += quoted(record.fields[k].field->name) + "=?";
        }
        return sql + " WHERE ID=?";
    });
    int index = 1;
    // Every value is bound before the old values are read, so a bad value returns before the row
    // is read or written.
    for (const FieldAssignment& a : record.fields)
        if (!bindValue(s, index++, *a.field, a.value, m_scratch))
            return {WriteStatus::BadInput, id, "bad value for " + std::string(a.field->name)};
    sqlite3_bind_int64(s, index, id);
    // A missing row is reported as Unchanged, not as an error.
    if (!readOldValues(table, id, record))
        return {WriteStatus::Unchanged, id, {}};
    if (sqlite3_step(s) != SQLITE_DONE)
        return {WriteStatus::Failed, id, m_db.lastError()};
    // sqlite3_changes counts matched rows, so a write that stores equal values still gets past
    // this check; changedFields then filters such fields out.
    if (sqlite3_changes(m_db.handle()) == 0)
        return {WriteStatus::Unchanged, id, {}};
    // the values as stored (after the columns' affinity), for the audit
    CachedStatement now = fieldValues(table, record);
    sqlite3_bind_int64(now, 1, id);
    if (sqlite3_step(now) != SQLITE_ROW)
        return {WriteStatus::Failed, id, m_db.lastError()};
    const std::string changed = changedFields(record, now);
    // a write that changes no stored value leaves no audit row
    if (changed.size() > 2)
        writeAuditRow(m_db, m_caller.logonName, table.name, id, "update", changed);
    return {WriteStatus::Ok, id, {}};
}

WriteOutcome RecordStore::remove(const TableDef& table, std::int64_t id)
{
    if (!m_caller.rights.allows(Verb::Delete, table.index))
        return {WriteStatus::Forbidden, id, "no right to delete from " + std::string(table.name)};
    // The audit keeps what was deleted (without the password hash).
    std::optional<std::string> before = retrieveRow(table, id, table.name == tables::User);
    if (!before)
        return {WriteStatus::Unchanged, id, {}};
    CachedStatement s = m_db.cachedKeyed(statementKey('D', table, nullptr, false), [&] {
        return "DELETE FROM " + quoted(table.name) + " WHERE ID=?";
    });
    sqlite3_bind_int64(s, 1, id);
    if (sqlite3_step(s) != SQLITE_DONE)
        return {WriteStatus::Failed, id, m_db.lastError()};
    // Zero changes reports Unchanged and writes no audit row.
    if (sqlite3_changes(m_db.handle()) == 0)
        return {WriteStatus::Unchanged, id, {}};
    // The audit's fields hold the deleted row's JSON as retrieveRow gave it.
    writeAuditRow(m_db, m_caller.logonName, table.name, id, "delete", *before);
    return {WriteStatus::Ok, id, {}};
}

} // namespace kantira::server
