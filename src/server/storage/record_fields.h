// A record's fields as they arrived in a request body or a batch row:
// schema field and JSON scalar, in arrival order. Text values point into the
// parsed document, which must outlive this object.
#pragma once

#include "common/result.h"
#include "common/schema.h"

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kantira::server {

struct FieldValue {
    enum class Kind { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text;

    static FieldValue ofInteger(std::int64_t v) { return {Kind::Integer, v, 0, {}}; }
};

struct FieldAssignment {
    const FieldDef* field;
    FieldValue value;
};

struct RecordFields {
    std::int64_t id = 0; // "ID" or "RowID" of the body, 0 when absent
    std::vector<FieldAssignment> fields;

    bool has(std::string_view fieldName) const;

    // A JSON object of fields by name; false with `error` saying what is
    // wrong: an unknown field, one named twice, a value that is not a
    // scalar or has no meaning for its field (see checkFieldValue).
    bool readObject(const TableDef& table, simdjson::dom::object object, std::string& error);
    // Every simple field's value in declared order.
    bool readSimple(const TableDef& table, simdjson::dom::array values, std::string& error);
    // A request body holding one such object, parsed by `parser`, which
    // must outlive the values.
    Result<void> readBody(const TableDef& table, simdjson::dom::parser& parser, const std::string& body);
};

// False with `error` when the value cannot be stored in the field: a number
// out of the field's range or with a fraction, text other than digits in a
// number field, a date that is no ISO 8601 text or date value of the years
// 1 to 9999, a blob that is no base64. An integral real or digits in a
// number field become an integer.
bool checkFieldValue(const TableDef& table, const FieldDef& f, FieldValue& v, std::string& error);

// Field of a table by name, trying position `hint` first (bodies usually
// list fields in declared order); advances the hint.
const FieldDef* findField(const TableDef& table, std::string_view name, std::size_t& hint);

} // namespace kantira::server
