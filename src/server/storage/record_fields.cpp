/*
 * Turns JSON from a request body or a batch row into RecordFields. Each key is matched to a schema
 * field, while ID and RowID set the record's id instead. Each scalar becomes a FieldValue that is
 * then checked and normalised against its field's kind. readBody parses with simdjson and hands
 * the object to readObject; readSimple takes the simple fields by position. Text values are views
 * into the parser's document and go stale once that parser parses again.
 */
#include "server/storage/record_fields.h"

#include "common/date_value.h"
#include "server/answer/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace kantira::server {
namespace {

bool isIdName(std::string_view key)
{
    return equalsIgnoreCase(key, "ID") || equalsIgnoreCase(key, "RowID");
}

// A BOOL becomes 0 or 1 and a UINT64 becomes a Real, which checkNumber then range-checks; arrays
// and objects are not scalars and give false.
bool fromSimdjson(simdjson::dom::element v, FieldValue& out)
{
    using T = simdjson::dom::element_type;
    switch (v.type()) {
    case T::NULL_VALUE: out = {}; return true;
    case T::BOOL: out = FieldValue::ofInteger(bool(v) ? 1 : 0); return true;
    case T::INT64: out = FieldValue::ofInteger(std::int64_t(v)); return true;
    case T::UINT64: out = {FieldValue::Kind::Real, 0, double(std::uint64_t(v)), {}}; return true;
    case T::DOUBLE: out = {FieldValue::Kind::Real, 0, double(v), {}}; return true;
    case T::STRING: out = {FieldValue::Kind::Text, 0, 0, std::string_view(v)}; return true;
    default: return false;
    }
}

// Fields named twice would leave it to the database which value counts.
// Tables of up to 64 fields (all of the register's) need no allocation.
class SeenFields {
public:
    explicit SeenFields(const TableDef& table) : m_table(table)
    {
        if (table.fields.size() > 64)
            m_wide.resize(table.fields.size());
    }
    // False when `f` was seen before.
    bool add(const FieldDef& f)
    {
        // The index comes from the field's address, so `f` must be an element of this table's
        // fields, as findField returns.
        const auto i = std::size_t(&f - m_table.fields.data());
        if (m_wide.empty()) {
            const std::uint64_t bit = std::uint64_t(1) << i;
            const bool fresh = (m_bits & bit) == 0;
            m_bits |= bit;
            return fresh;
        }
        const bool fresh = !m_wide[i];
        m_wide[i] = true;
        return fresh;
    }

private:
    const TableDef& m_table;
    std::uint64_t m_bits = 0;
    std::vector<bool> m_wide;
};

bool refuse(std::string& error, const FieldDef& f, std::string_view why)
{
    error = std::string(f.name) + ' ' + std::string(why);
    return false;
}

// Integer fields are 32-bit; IDs and packed times 64-bit.
bool checkNumber(const FieldDef& f, FieldValue& v, std::string& error)
{
    using K = FieldValue::Kind;
    const bool narrow = f.kind == FieldKind::Integer || f.kind == FieldKind::Enumeration;
    const std::int64_t lo = narrow ? INT32_MIN : INT64_MIN, hi = narrow ? INT32_MAX : INT64_MAX;
    switch (v.kind) {
    case K::Null: return true;
    case K::Text: {
        // Digits sent as text are stored as the number by SQLite: take them
        // as one; any other text has no place in a number column.
        std::int64_t n = 0;
        // from_chars accepts no leading '+' or spaces, so only text like 42 or -7 passes; it then
        // re-enters as an Integer for the range check.
        const char* end = v.text.data() + v.text.size();
        const auto r = std::from_chars(v.text.data(), end, n);
        if (v.text.empty() || r.ec != std::errc() || r.ptr != end)
            return refuse(error, f, r.ec == std::errc::result_out_of_range ? "is out of range" : "is a number, not this text");
        v = FieldValue::ofInteger(n);
        return checkNumber(f, v, error);
    }
    // Example: 3e9 in an Integer field is whole and below 2^63, so it converts to 3000000000 and
    // is then refused as above INT32_MAX.
    case K::Real:
        if (!std::isfinite(v.real) || v.real != std::trunc(v.real))
            return refuse(error, f, "is an integer");
        // 2^63 itself is out of range; every double below it converts exactly
        if (!(v.real >= double(lo) && v.real < -double(INT64_MIN)) || std::int64_t(v.real) > hi)
            return refuse(error, f, "is out of range");
        v = FieldValue::ofInteger(std::int64_t(v.real));
        return true;
    case K::Integer:
        return v.integer >= lo && v.integer <= hi ? true : refuse(error, f, "is out of range");
    }
    return true;
}

} // namespace

bool checkFieldValue(const TableDef& table, const FieldDef& f, FieldValue& v, std::string& error)
{
    using K = FieldValue::Kind;
    switch (f.kind) {
    // Text fields accept any scalar unchanged, numbers included.
    case FieldKind::Text:
        return true;
    case FieldKind::Date:
        // Date text must parse as ISO 8601 and a number must be an in-range date value; null
        // passes.
        if (v.kind == K::Text ? !isoToDateValue(v.text).has_value()
                              : v.kind != K::Null &&
                                    !isDateValueInRange(v.kind == K::Integer ? double(v.integer) : v.real))
            return refuse(error, f, "is not a date of the years 1 to 9999");
        return true;
    case FieldKind::Blob: {
        std::string bytes;
        // Null and empty text pass. Anything else must be text that starts with the three-byte
        // blob marker and has valid base64 after it. The bytes are only checked; the value stays
        // text.
        if (v.kind == K::Null || (v.kind == K::Text && v.text.empty()))
            return true;
        if (v.kind != K::Text || !v.text.starts_with("\xEF\xBF\xB0") || !base64Decode(v.text.substr(3), bytes))
            return refuse(error, f, "is not a base64 blob");
        return true;
    }
    // For User.GroupRights even 1.0 or the text 1 is refused, although checkNumber would turn
    // either into an integer in other fields.
    default:
        // A group is named by its integer ID: 1.0000000000000002 would be
        // reported as group 1 while joining no group at all.
        if (table.name == tables::User && f.name == "GroupRights" && v.kind != K::Integer && v.kind != K::Null)
            return refuse(error, f, "is a group ID (an integer)");
        return checkNumber(f, v, error);
    }
}

const FieldDef* findField(const TableDef& table, std::string_view name, std::size_t& hint)
{
    // When fields arrive in declared order, each lookup hits at the hint and moves it on;
    // otherwise fieldIndex searches by name and the hint restarts just after the match.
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
    // Compares with the declared name exactly, so pass the name as the schema spells it.
    for (const FieldAssignment& a : fields)
        if (a.field->name == fieldName)
            return true;
    return false;
}

bool RecordFields::readObject(const TableDef& table, simdjson::dom::object object, std::string& error)
{
    // Reading stops at the first error; `fields` then holds what was read before the bad key.
    fields.clear();
    fields.reserve(object.size());
    std::size_t hint = 0;
    bool hasId = false;
    SeenFields seen(table);
    for (auto [key, value] : object) {
        // ID and RowID share one slot, so sending both counts as given twice; a fractional or
        // non-numeric ID is refused.
        if (isIdName(key)) {
            if (hasId) {
                error = "the ID is given twice";
                return false;
            }
            if (!value.is_int64()) {
                error = std::string(key) + " is not a 64-bit integer";
                return false;
            }
            id = std::int64_t(value);
            hasId = true;
            continue;
        }
        const FieldDef* f = findField(table, key, hint);
        if (!f) {
            error = "unknown field " + std::string(key) + " of " + std::string(table.name);
            return false;
        }
        // SeenFields compares schema fields, so keys differing only in case count as the same
        // field.
        if (!seen.add(*f))
            return refuse(error, *f, "is given twice");
        FieldValue v;
        if (!fromSimdjson(value, v))
            return refuse(error, *f, "is not a scalar value");
        if (!checkFieldValue(table, *f, v, error))
            return false;
        fields.push_back({f, v});
    }
    return true;
}

bool RecordFields::readSimple(const TableDef& table, simdjson::dom::array values, std::string& error)
{
    fields.clear();
    auto it = values.begin();
    std::size_t simple = 0;
    for (const FieldDef& f : table.fields)
        simple += table.isSimple(f) ? 1 : 0;
    // The array must hold exactly one value per simple field: a table with three simple fields
    // among five needs an array of three, matched in declared order.
    if (values.size() != simple) {
        error = std::string(table.name) + " has " + std::to_string(simple) + " simple fields, not " +
                std::to_string(values.size());
        return false;
    }
    for (const FieldDef& f : table.fields) {
        if (!table.isSimple(f))
            continue;
        FieldValue v;
        if (!fromSimdjson(*it, v))
            return refuse(error, f, "is not a scalar value");
        if (!checkFieldValue(table, f, v, error))
            return false;
        fields.push_back({&f, v});
        ++it;
    }
    return true;
}

Result<void> RecordFields::readBody(const TableDef& table, simdjson::dom::parser& parser, const std::string& body)
{
    // The last parse argument has simdjson copy into a padded buffer only when the string's
    // capacity lacks SIMDJSON_PADDING spare bytes; otherwise it parses in place, reading into that
    // spare capacity.
    simdjson::dom::element doc;
    // The request buffer usually has the parser's padding already.
    if (const auto e = parser.parse(body.data(), body.size(), body.capacity() < body.size() + simdjson::SIMDJSON_PADDING)
                           .get(doc))
        return Unexpected{std::string("the body is not JSON: ") + simdjson::error_message(e)};
    simdjson::dom::object object;
    // A top-level array or scalar is refused before any field is read.
    if (doc.get_object().get(object) != simdjson::SUCCESS)
        return Unexpected{std::string("a record is a JSON object")};
    std::string error;
    if (!readObject(table, object, error))
        return Unexpected{std::move(error)};
    return {};
}

} // namespace kantira::server
