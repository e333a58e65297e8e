#include "server/record_store.h"

#include "common/date_value.h"
#include "server/audit_log.h"
#include "server/database_schema.h"
#include "server/json_text.h"
#include "server/sqlite_connection.h"

namespace kantira::server {
namespace {

using json = nlohmann::json;

constexpr std::string_view kHashField = "PasswordHashHexa";

std::string quoted(std::string_view name) { return '"' + std::string(name) + '"'; }

bool isIdName(std::string_view key) { return equalsIgnoreCase(key, "ID") || equalsIgnoreCase(key, "RowID"); }

// Binds one JSON value to a column of the given kind; false for a value
// that has no meaning there (objects, arrays).
bool bindJson(sqlite3_stmt* s, int index, const FieldDef& f, const json& v, std::string& scratch)
{
    switch (v.type()) {
    case json::value_t::null:
        if (f.kind == FieldKind::Date)
            sqlite3_bind_text(s, index, "", 0, SQLITE_STATIC); // no date is empty text
        else
            sqlite3_bind_null(s, index);
        return true;
    case json::value_t::boolean:
        sqlite3_bind_int(s, index, v.get<bool>() ? 1 : 0);
        return true;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        if (f.kind == FieldKind::Date) {
            scratch = dateValueToIso(double(v.get<std::int64_t>()));
            sqlite3_bind_text(s, index, scratch.data(), int(scratch.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(s, index, v.get<std::int64_t>());
        }
        return true;
    case json::value_t::number_float:
        if (f.kind == FieldKind::Date) {
            scratch = dateValueToIso(v.get<double>());
            sqlite3_bind_text(s, index, scratch.data(), int(scratch.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_double(s, index, v.get<double>());
        }
        return true;
    case json::value_t::string: {
        const std::string& text = v.get_ref<const std::string&>();
        if (f.kind == FieldKind::Blob) {
            if (!std::string_view(text).starts_with("\xEF\xBF\xB0") ||
                !base64Decode(std::string_view(text).substr(3), scratch))
                return false;
            sqlite3_bind_blob(s, index, scratch.data(), int(scratch.size()), SQLITE_TRANSIENT);
            return true;
        }
        sqlite3_bind_text(s, index, text.data(), int(text.size()), SQLITE_STATIC);
        return true;
    }
    default:
        return false;
    }
}

std::string auditFields(const std::vector<std::pair<const FieldDef*, const json*>>& fields)
{
    std::string out = "{";
    for (const auto& [f, v] : fields) {
        if (out.size() > 1)
            out += ',';
        appendJsonString(out, f->name);
        out += ':';
        // a hash is as good as the password for the handshake: never logged
        if (f->name == kHashField)
            out += "\"(changed)\"";
        else if (f->kind == FieldKind::Blob)
            out += "\"(blob)\"";
        else
            out += v->dump();
    }
    out += '}';
    return out;
}

} // namespace

bool RecordStore::hidesHash(const TableDef& table) const
{
    return !m_caller.isAdmin && table.name == tables::User;
}

bool RecordStore::mayWrite(const TableDef& table, Verb verb) const
{
    return m_caller.rights.allows(verb, table.index);
}

// Only administrators may put an account into the administrators' group.
bool RecordStore::escalates(const TableDef& table, const std::vector<Assignment>& assignments)
{
    if (m_caller.isAdmin || table.name != tables::User)
        return false;
    for (const Assignment& a : assignments) {
        if (a.field->name != "GroupRights")
            continue;
        CachedStatement s = m_db.cached("SELECT \"Ident\" FROM \"AuthGroup\" WHERE ID = ?");
        std::string scratch;
        if (!bindJson(s, 1, *a.field, *a.value, scratch))
            return true;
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
    return retrieveRow(table, id, hidesHash(table));
}

std::optional<std::string> RecordStore::retrieveRow(const TableDef& table, std::int64_t id,
                                                    bool hide)
{
    std::string sql = "SELECT ID";
    for (const FieldDef& f : table.fields)
        if (table.isSimple(f))
            sql += ',' + quoted(f.name);
    sql += " FROM " + quoted(table.name) + " WHERE ID = ?";
    CachedStatement s = m_db.cached(sql);
    sqlite3_bind_int64(s, 1, id);
    if (sqlite3_step(s) != SQLITE_ROW)
        return std::nullopt;
    std::string out = "{\"ID\":";
    appendJsonInt(out, sqlite3_column_int64(s, 0));
    int col = 1;
    for (const FieldDef& f : table.fields) {
        if (!table.isSimple(f))
            continue;
        const int c = col++;
        if (hide && f.name == kHashField)
            continue;
        out += ',';
        appendJsonString(out, f.name);
        out += ':';
        appendSqlCell(out, s, c);
    }
    out += '}';
    return out;
}

WriteOutcome RecordStore::add(const TableDef& table, const json& fields)
{
    if (!fields.is_object())
        return {WriteStatus::BadInput, 0, "a record is a JSON object"};
    std::int64_t forcedId = 0;
    std::vector<Assignment> assignments;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (isIdName(it.key())) {
            if (!it.value().is_number_integer())
                return {WriteStatus::BadInput, 0, "bad ID"};
            forcedId = it.value().get<std::int64_t>();
            continue;
        }
        const FieldDef* f = table.field(it.key());
        if (!f)
            return {WriteStatus::BadInput, 0, "unknown field " + it.key()};
        assignments.push_back({f, &it.value()});
    }
    return insert(table, forcedId, assignments);
}

WriteOutcome RecordStore::addSimple(const TableDef& table, const json& values)
{
    if (!values.is_array())
        return {WriteStatus::BadInput, 0, "SIMPLE needs an array of values"};
    std::vector<Assignment> assignments;
    std::size_t k = 0;
    for (const FieldDef& f : table.fields) {
        if (!table.isSimple(f))
            continue;
        if (k >= values.size())
            return {WriteStatus::BadInput, 0, "too few values"};
        assignments.push_back({&f, &values[k++]});
    }
    if (k != values.size())
        return {WriteStatus::BadInput, 0, "too many values"};
    return insert(table, 0, assignments);
}

WriteOutcome RecordStore::insert(const TableDef& table, std::int64_t forcedId,
                                 std::vector<Assignment>& assignments)
{
    if (!mayWrite(table, Verb::Post))
        return {WriteStatus::Forbidden, 0, "no right to add to " + std::string(table.name)};
    if (escalates(table, assignments))
        return {WriteStatus::Forbidden, 0, "only administrators grant administration"};

    // Cases carry their creation and modification time; stamp what is missing.
    json stamp;
    if (table.name == tables::Recs) {
        bool hasCreated = false, hasModified = false;
        for (const Assignment& a : assignments) {
            hasCreated |= a.field->name == "Created";
            hasModified |= a.field->name == "Modified";
        }
        if (!hasCreated || !hasModified) {
            stamp = utcNowPacked();
            if (!hasCreated)
                assignments.push_back({table.field("Created"), &stamp});
            if (!hasModified)
                assignments.push_back({table.field("Modified"), &stamp});
        }
    }

    std::string sql = "INSERT INTO " + quoted(table.name) + " (";
    std::string values;
    if (forcedId != 0) {
        sql += "ID";
        values += '?';
    }
    for (const Assignment& a : assignments) {
        if (!values.empty()) {
            sql += ',';
            values += ',';
        }
        sql += quoted(a.field->name);
        values += '?';
    }
    if (values.empty())
        sql = "INSERT INTO " + quoted(table.name) + " DEFAULT VALUES";
    else
        sql += ") VALUES (" + values + ')';

    CachedStatement s = m_db.cached(sql);
    int index = 1;
    if (forcedId != 0)
        sqlite3_bind_int64(s, index++, forcedId);
    std::string scratch;
    for (const Assignment& a : assignments)
        if (!bindJson(s, index++, *a.field, *a.value, scratch))
            return {WriteStatus::BadInput, 0, "bad value for " + std::string(a.field->name)};
    if (sqlite3_step(s) != SQLITE_DONE)
        return {WriteStatus::Failed, 0, m_db.lastError()};
    const std::int64_t id = sqlite3_last_insert_rowid(m_db.handle());

    std::vector<std::pair<const FieldDef*, const json*>> logged;
    logged.reserve(assignments.size());
    for (const Assignment& a : assignments)
        logged.emplace_back(a.field, a.value);
    writeAuditRow(m_db, m_caller.logonName, table.name, id, "add", auditFields(logged));
    return {WriteStatus::Ok, id, {}};
}

WriteOutcome RecordStore::update(const TableDef& table, std::int64_t id, const json& fields)
{
    if (!fields.is_object())
        return {WriteStatus::BadInput, id, "a record is a JSON object"};
    if (!mayWrite(table, Verb::Put))
        return {WriteStatus::Forbidden, id, "no right to update " + std::string(table.name)};
    std::vector<Assignment> assignments;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (isIdName(it.key())) {
            if (!it.value().is_number_integer() || it.value().get<std::int64_t>() != id)
                return {WriteStatus::BadInput, id, "the ID in the body differs"};
            continue;
        }
        const FieldDef* f = table.field(it.key());
        if (!f)
            return {WriteStatus::BadInput, id, "unknown field " + it.key()};
        assignments.push_back({f, &it.value()});
    }
    if (escalates(table, assignments))
        return {WriteStatus::Forbidden, id, "only administrators grant administration"};
    json stamp;
    if (table.name == tables::Recs) {
        bool hasModified = false;
        for (const Assignment& a : assignments)
            hasModified |= a.field->name == "Modified";
        if (!hasModified) {
            stamp = utcNowPacked();
            assignments.push_back({table.field("Modified"), &stamp});
        }
    }
    if (assignments.empty())
        return {WriteStatus::Unchanged, id, {}};

    std::string sql = "UPDATE " + quoted(table.name) + " SET ";
    for (std::size_t k = 0; k < assignments.size(); ++k) {
        if (k)
            sql += ',';
        sql += quoted(assignments[k].field->name) + "=?";
    }
    sql += " WHERE ID=?";
    CachedStatement s = m_db.cached(sql);
    std::string scratch;
    int index = 1;
    for (const Assignment& a : assignments)
        if (!bindJson(s, index++, *a.field, *a.value, scratch))
            return {WriteStatus::BadInput, id, "bad value for " + std::string(a.field->name)};
    sqlite3_bind_int64(s, index, id);
    if (sqlite3_step(s) != SQLITE_DONE)
        return {WriteStatus::Failed, id, m_db.lastError()};
    if (sqlite3_changes(m_db.handle()) == 0)
        return {WriteStatus::Unchanged, id, {}};
    std::vector<std::pair<const FieldDef*, const json*>> logged;
    for (const Assignment& a : assignments)
        logged.emplace_back(a.field, a.value);
    writeAuditRow(m_db, m_caller.logonName, table.name, id, "update", auditFields(logged));
    return {WriteStatus::Ok, id, {}};
}

WriteOutcome RecordStore::remove(const TableDef& table, std::int64_t id)
{
    if (!mayWrite(table, Verb::Delete))
        return {WriteStatus::Forbidden, id, "no right to delete from " + std::string(table.name)};
    // The audit keeps what was deleted (without the password hash).
    std::optional<std::string> before = retrieveRow(table, id, table.name == tables::User);
    if (!before)
        return {WriteStatus::Unchanged, id, {}};
    CachedStatement s = m_db.cached("DELETE FROM " + quoted(table.name) + " WHERE ID=?");
    sqlite3_bind_int64(s, 1, id);
    if (sqlite3_step(s) != SQLITE_DONE)
        return {WriteStatus::Failed, id, m_db.lastError()};
    if (sqlite3_changes(m_db.handle()) == 0)
        return {WriteStatus::Unchanged, id, {}};
    writeAuditRow(m_db, m_caller.logonName, table.name, id, "delete", *before);
    return {WriteStatus::Ok, id, {}};
}

} // namespace kantira::server
