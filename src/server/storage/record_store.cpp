#include "server/storage/record_store.h"

#include "common/date_value.h"
#include "server/storage/audit_log.h"
#include "server/storage/database_schema.h"
#include "server/answer/json_text.h"
#include "server/storage/reference_coherence.h"
#include "server/storage/sqlite_connection.h"

#include <cstring>

namespace kantira::server {
namespace {

constexpr std::string_view kHashField = "PasswordHashHexa";

std::string quoted(std::string_view name) { return '"' + std::string(name) + '"'; }

// Binds one value to a column of the given kind; false for text that is no
// blob where a blob is wanted.
bool bindValue(sqlite3_stmt* s, int index, const FieldDef& f, const FieldValue& v, std::string& scratch)
{
    using K = FieldValue::Kind;
    if (f.kind == FieldKind::Date && v.kind != K::Text) {
        // no date is empty text; a number is a day-based date value
        scratch = v.kind == K::Null ? std::string() : dateValueToIso(v.kind == K::Integer ? double(v.integer) : v.real);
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
            if (!v.text.starts_with("\xEF\xBF\xB0") || !base64Decode(v.text.substr(3), scratch))
                return false;
            sqlite3_bind_blob(s, index, scratch.data(), int(scratch.size()), SQLITE_TRANSIENT);
            return true;
        }
        sqlite3_bind_text(s, index, v.text.data(), int(v.text.size()), SQLITE_STATIC);
        return true;
    }
    return false;
}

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

namespace {

// A hash is as good as the password for the handshake: never logged; blobs
// are only marked. Empty for a field whose values are logged.
std::string_view maskOf(const FieldDef& f)
{
    return f.name == kHashField ? "\"(hidden)\"" : f.kind == FieldKind::Blob ? "\"(blob)\"" : "";
}

// A field named twice is set by its last assignment: only that one counts.
bool hasLaterTwin(const RecordFields& record, std::size_t k)
{
    for (std::size_t j = k + 1; j < record.fields.size(); ++j)
        if (record.fields[j].field == record.fields[k].field)
            return true;
    return false;
}

void openPair(std::string& out, const FieldDef& f)
{
    if (out.size() > 1)
        out += ',';
    appendJsonString(out, f.name);
    out += ":[";
}

// How a bound value is stored when SQLite keeps it as bound: text in a text
// column, an integer in an integer column, NULL anywhere. Other pairs go
// through the column's conversion (and blobs are decoded first).
enum class Exact { No, Null, EmptyText, Text, Integer };

Exact exactStorage(const FieldDef& f, const FieldValue& v)
{
    using K = FieldValue::Kind;
    switch (f.kind) {
    case FieldKind::Blob: return Exact::No;
    case FieldKind::Date: // no date is bound as empty text
        return v.kind == K::Null ? Exact::EmptyText : v.kind == K::Text ? Exact::Text : Exact::No;
    case FieldKind::Text: return v.kind == K::Null ? Exact::Null : v.kind == K::Text ? Exact::Text : Exact::No;
    default: return v.kind == K::Null ? Exact::Null : v.kind == K::Integer ? Exact::Integer : Exact::No;
    }
}

bool storedAs(sqlite3_stmt* s, int col, Exact e, const FieldValue& v)
{
    const int type = sqlite3_column_type(s, col);
    switch (e) {
    case Exact::Null: return type == SQLITE_NULL;
    case Exact::Integer: return type == SQLITE_INTEGER && sqlite3_column_int64(s, col) == v.integer;
    case Exact::EmptyText:
    case Exact::Text: {
        if (type != SQLITE_TEXT)
            return false;
        const std::string_view text = e == Exact::Text ? v.text : std::string_view();
        const auto* p = sqlite3_column_text(s, col);
        const std::size_t n = std::size_t(sqlite3_column_bytes(s, col));
        return n == text.size() && (n == 0 || std::memcmp(p, text.data(), n) == 0);
    }
    case Exact::No: break;
    }
    return false;
}

} // namespace

// Audit Fields of an update: {"Field":[old,new],...} for the fields whose
// stored value changes (storage class and bytes compared, after the
// column's affinity). Hashes and blobs show only whether they are set.

// From the row before the update, when every value is stored as bound;
// nullopt when some value goes through a conversion.
std::optional<std::string> RecordStore::changesAgainstBound(const RecordFields& record, sqlite3_stmt* before) const
{
    for (const FieldAssignment& a : record.fields)
        if (exactStorage(*a.field, a.value) == Exact::No)
            return std::nullopt;
    std::string out = "{";
    for (std::size_t k = 0; k < record.fields.size(); ++k) {
        const FieldAssignment& a = record.fields[k];
        const int col = int(k);
        const Exact e = exactStorage(*a.field, a.value);
        if (storedAs(before, col, e, a.value) || hasLaterTwin(record, k))
            continue;
        openPair(out, *a.field);
        const std::string_view mask = maskOf(*a.field);
        if (!mask.empty() && sqlite3_column_type(before, col) != SQLITE_NULL)
            out += mask;
        else
            appendSqlCell(out, before, col);
        out += ',';
        if (e == Exact::Null)
            out += "null";
        else if (!mask.empty())
            out += mask;
        else if (e == Exact::Integer)
            appendJsonInt(out, a.value.integer);
        else
            appendJsonString(out, e == Exact::Text ? a.value.text : std::string_view());
        out += ']';
    }
    out += '}';
    return out;
}

// From the kept old values and the row after the update.
std::string RecordStore::changedFields(const RecordFields& record, sqlite3_stmt* updated) const
{
    std::string out = "{";
    for (std::size_t k = 0; k < record.fields.size(); ++k) {
        const FieldDef& f = *record.fields[k].field;
        const StoredValue& old = m_old[k];
        const int col = int(k);
        if (sameValue(old, updated, col) || hasLaterTwin(record, k))
            continue;
        openPair(out, f);
        const std::string_view mask = maskOf(f);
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
    return out;
}

// The values of the fields `record` assigns, by ID (not yet stepped).
CachedStatement RecordStore::fieldValues(const TableDef& table, const RecordFields& record)
{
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

void RecordStore::audit(const TableDef& table, std::int64_t id, std::string_view operation, std::string fields)
{
    if (!m_kept) {
        writeAuditRow(m_db, m_caller.logonName, table.name, id, operation, fields);
        return;
    }
    m_kept->add(table.name, id, operation, std::move(fields));
    if (m_kept->full())
        m_kept->write(m_db);
}

// Only administrators may put an account into the administrators' group.
bool RecordStore::escalates(const TableDef& table, const RecordFields& record)
{
    if (m_caller.isAdmin || table.name != tables::User)
        return false;
    for (const FieldAssignment& a : record.fields) {
        if (a.field->name != "GroupRights")
            continue;
        CachedStatement s = m_db.cached("SELECT \"Ident\" FROM \"AuthGroup\" WHERE ID = ?");
        if (!bindValue(s, 1, *a.field, a.value, m_scratch))
            return true;
        if (sqlite3_step(s) == SQLITE_ROW) {
            const auto* ident = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            if (ident && equalsIgnoreCase(ident, kAdminGroup))
                return true;
        }
    }
    return false;
}

std::optional<std::string> RecordStore::recordJson(const TableDef& table, std::int64_t id)
{
    return retrieveRow(table, id, !m_caller.isAdmin && table.name == tables::User);
}

std::optional<std::string> RecordStore::retrieveRow(const TableDef& table, std::int64_t id, bool hide)
{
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

WriteOutcome RecordStore::insert(const TableDef& table, RecordFields& record)
{
    if (!m_caller.rights.allows(Verb::Post, table.index))
        return {WriteStatus::Forbidden, 0, "no right to add to " + std::string(table.name)};
    if (escalates(table, record))
        return {WriteStatus::Forbidden, 0, "only administrators grant administration"};

    // Cases carry their creation and modification time; stamp what is missing.
    if (table.name == tables::Recs) {
        const bool hasCreated = record.has("Created"), hasModified = record.has("Modified");
        if (!hasCreated || !hasModified) {
            const auto now = FieldValue::ofInteger(std::int64_t(utcNowPacked()));
            if (!hasCreated)
                record.fields.push_back({table.field("Created"), now});
            if (!hasModified)
                record.fields.push_back({table.field("Modified"), now});
        }
    }
    const bool forced = record.id != 0;
    CachedStatement s = m_db.cachedKeyed(statementKey('I', table, &record, forced), [&] {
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
    int index = 1;
    if (forced)
        sqlite3_bind_int64(s, index++, record.id);
    for (const FieldAssignment& a : record.fields)
        if (!bindValue(s, index++, *a.field, a.value, m_scratch))
            return {WriteStatus::BadInput, 0, "bad value for " + std::string(a.field->name)};
    if (sqlite3_step(s) != SQLITE_DONE)
        return {WriteStatus::Failed, 0, m_db.lastError()};
    const std::int64_t id = sqlite3_last_insert_rowid(m_db.handle());
    // the row itself holds the values: the audit keeps who added which ID
    audit(table, id, "add", "{}");
    return {WriteStatus::Ok, id, {}};
}

WriteOutcome RecordStore::modify(const TableDef& table, std::int64_t id, RecordFields& record)
{
    if (!m_caller.rights.allows(Verb::Put, table.index))
        return {WriteStatus::Forbidden, id, "no right to update " + std::string(table.name)};
    if (record.id != 0 && record.id != id)
        return {WriteStatus::BadInput, id, "the ID in the body differs"};
    if (escalates(table, record))
        return {WriteStatus::Forbidden, id, "only administrators grant administration"};
    if (table.name == tables::Recs && !record.has("Modified"))
        record.fields.push_back({table.field("Modified"), FieldValue::ofInteger(std::int64_t(utcNowPacked()))});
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
    for (const FieldAssignment& a : record.fields)
        if (!bindValue(s, index++, *a.field, a.value, m_scratch))
            return {WriteStatus::BadInput, id, "bad value for " + std::string(a.field->name)};
    sqlite3_bind_int64(s, index, id);

    // The audit needs the fields' values before the update; when SQLite
    // stores every value as bound, they are compared at once, otherwise
    // they are kept and compared with the row as stored afterwards.
    std::optional<std::string> changed;
    {
        CachedStatement before = fieldValues(table, record);
        sqlite3_bind_int64(before, 1, id);
        if (sqlite3_step(before) != SQLITE_ROW)
            return {WriteStatus::Unchanged, id, {}};
        changed = changesAgainstBound(record, before);
        if (!changed) {
            if (m_old.size() < record.fields.size())
                m_old.resize(record.fields.size());
            for (std::size_t k = 0; k < record.fields.size(); ++k)
                storeValue(m_old[k], before, int(k));
        }
    }
    if (sqlite3_step(s) != SQLITE_DONE)
        return {WriteStatus::Failed, id, m_db.lastError()};
    if (sqlite3_changes(m_db.handle()) == 0)
        return {WriteStatus::Unchanged, id, {}};
    if (!changed) {
        CachedStatement after = fieldValues(table, record);
        sqlite3_bind_int64(after, 1, id);
        if (sqlite3_step(after) != SQLITE_ROW) // the caller's transaction must not keep the update
            throw SqliteError("cannot read the updated row: " + m_db.lastError());
        changed = changedFields(record, after);
    }
    // a write that changes no stored value leaves no audit row
    if (changed->size() > 2)
        audit(table, id, "update", std::move(*changed));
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
    if (sqlite3_changes(m_db.handle()) == 0)
        return {WriteStatus::Unchanged, id, {}};
    audit(table, id, "delete", std::move(*before));
    clearReferencesTo(m_db, table.name, id, [this](const TableDef& t, std::int64_t row, std::string fields) {
        audit(t, row, "update", std::move(fields));
    });
    return {WriteStatus::Ok, id, {}};
}

} // namespace kantira::server
