/*
 * Turns one JSON record, parsed by nlohmann or by simdjson, into RecordFields: an ID taken aside,
 * then each field matched to the table's schema and its scalar converted to a FieldValue.
 * readObject takes fields by name, while readSimple takes one value per simple field by position.
 * Every path runs the same checkValue, so the group-ID rule holds whichever parser read the body.
 * A failure returns false with a short message in error and may leave fields partly filled.
 */
#include "server/record_fields.h"

namespace kantira::server {
namespace {

// Compared without regard to case, so "id" and "ROWID" both name the record's ID rather than a
// field.
bool isIdName(std::string_view key)
{
    return equalsIgnoreCase(key, "ID") || equalsIgnoreCase(key, "RowID");
}

// Booleans become the integers 0 or 1; arrays and objects return false and are reported as bad
// values.
bool fromNlohmann(const nlohmann::json& v, FieldValue& out)
{
    using T = nlohmann::json::value_t;
    switch (v.type()) {
    case T::null: out = {}; return true;
    case T::boolean: out = FieldValue::ofInteger(v.get<bool>() ? 1 : 0); return true;
    case T::number_integer: out = FieldValue::ofInteger(v.get<std::int64_t>()); return true;
    case T::number_unsigned: {
        // An unsigned value above INT64_MAX cannot be held as an Integer, so it is kept as a Real;
        // 5 stays Integer 5 while 2^63 becomes a double.
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(INT64_MAX))
            out = {FieldValue::Kind::Real, 0, double(u), {}};
        else
            out = FieldValue::ofInteger(std::int64_t(u));
        return true;
    }
    case T::number_float: out = {FieldValue::Kind::Real, 0, v.get<double>(), {}}; return true;
    // The Text value views the string inside the JSON document without copying it.
    case T::string: out = {FieldValue::Kind::Text, 0, 0, v.get_ref<const std::string&>()}; return true;
    default: return false;
    }
}

// Same mapping as fromNlohmann for a simdjson element, except that a UINT64 is always kept as a
// Real.
bool fromSimdjson(simdjson::dom::element v, FieldValue& out)
{
    using T = simdjson::dom::element_type;
    switch (v.type()) {
    case T::NULL_VALUE: out = {}; return true;
    case T::BOOL: out = FieldValue::ofInteger(bool(v) ? 1 : 0); return true;
    case T::INT64: out = FieldValue::ofInteger(std::int64_t(v)); return true;
    case T::UINT64: out = {FieldValue::Kind::Real, 0, double(std::uint64_t(v)), {}}; return true;
    case T::DOUBLE: out = {FieldValue::Kind::Real, 0, double(v), {}}; return true;
    // The view points into simdjson's parsed buffer, which must outlive the record.
    case T::STRING: out = {FieldValue::Kind::Text, 0, 0, std::string_view(v)}; return true;
    default: return false;
    }
}

// A group is named by its integer ID: a value such as 1.0000000000000002
// would be reported as group 1 while joining no group at all.
bool checkValue(const TableDef& table, const FieldDef& f, const FieldValue& v, std::string& error)
{
    // Null is allowed so an account can be left without a group; reals and text are refused.
    if (table.name == tables::User && f.name == "GroupRights" && v.kind != FieldValue::Kind::Integer &&
        v.kind != FieldValue::Kind::Null) {
        error = "GroupRights is a group ID (an integer)";
        return false;
    }
    return true;
}

} // namespace

// For fields A, B, C and a body naming A then B, A matches at hint 0 and B at hint 1 with no
// search; a name out of order falls back to fieldIndex, and the hint resumes after the field
// found.
const FieldDef* findField(const TableDef& table, std::string_view name, std::size_t& hint)
{
    if (hint < table.fields.size() && equalsIgnoreCase(table.fields[hint].name, name))
        return &table.fields[hint++];
    const int i = table.fieldIndex(name);
    if (i < 0)
        return nullptr;
    hint = std::size_t(i) + 1;
    return &table.fields[std::size_t(i)];
}

bool RecordFields::has(std::string_view fieldName) const
{
    for (const FieldAssignment& a : fields)
        if (a.field->name == fieldName)
            return true;
    return false;
}

bool RecordFields::readObject(const TableDef& table, const nlohmann::json& object, std::string& error)
{
    if (!object.is_object()) {
        error = "a record is a JSON object";
        return false;
    }
    // id is not reset here, so an object without an ID key keeps whatever id the record held
    // before.
    fields.clear();
    fields.reserve(object.size());
    std::size_t hint = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (isIdName(it.key())) {
            // The ID must be a JSON integer; anything else, a real such as 3.0 included, fails as
            // a bad ID.
            if (!it.value().is_number_integer()) {
                error = "bad ID";
                return false;
            }
            id = it.value().get<std::int64_t>();
            continue;
        }
        const FieldDef* f = findField(table, it.key(), hint);
        FieldValue v;
        if (!f) {
            error = "unknown field " + it.key();
            return false;
        }
        if (!fromNlohmann(it.value(), v)) {
            error = "bad value for " + it.key();
            return false;
        }
        if (!checkValue(table, *f, v, error))
            return false;
        // The pointer into table.fields ties the assignment to the schema, which must outlive the
        // record.
        fields.push_back({f, v});
    }
    return true;
}

bool RecordFields::readObject(const TableDef& table, simdjson::dom::object object, std::string& error)
{
    fields.clear();
    fields.reserve(object.size());
    std::size_t hint = 0;
    // A simdjson object can repeat a key: each occurrence is appended, so a field may be assigned
    // twice, and a repeated ID key leaves the last one in id.
    for (auto [key, value] : object) {
        if (isIdName(key)) {
            if (!value.is_int64()) {
                error = "bad ID";
                return false;
            }
            id = std::int64_t(value);
            continue;
        }
        const FieldDef* f = findField(table, key, hint);
        FieldValue v;
        if (!f) {
            error = "unknown field " + std::string(key);
            return false;
        }
        if (!fromSimdjson(value, v)) {
            error = "bad value for " + std::string(key);
            return false;
        }
        if (!checkValue(table, *f, v, error))
            return false;
        fields.push_back({f, v});
    }
    return true;
}

bool RecordFields::readSimple(const TableDef& table, simdjson::dom::array values, std::string& error)
{
    fields.clear();
    auto it = values.begin();
    // Walks the schema, not the array, so values match simple fields by position; with three
    // simple fields, two values fail as too few and four as too many.
    for (const FieldDef& f : table.fields) {
        if (!table.isSimple(f))
            continue;
        if (it == values.end()) {
            error = "too few values";
            return false;
        }
        FieldValue v;
        if (!fromSimdjson(*it, v)) {
            error = "bad value for " + std::string(f.name);
            return false;
        }
        if (!checkValue(table, f, v, error))
            return false;
        fields.push_back({&f, v});
        ++it;
    }
    if (it != values.end()) {
        error = "too many values";
        return false;
    }
    return true;
}

} // namespace kantira::server
