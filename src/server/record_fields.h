// A record's fields as they arrived in a request body or a batch row:
// schema field and JSON scalar, in arrival order. Text values point into the
// parsed document, which must outlive this object.
#pragma once

#include "common/schema.h"

#include <nlohmann/json.hpp>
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

    // A JSON object of fields by name; false with `error` for an unknown
    // field or a value that is not a scalar.
    bool readObject(const TableDef& table, const nlohmann::json& object, std::string& error);
    bool readObject(const TableDef& table, simdjson::dom::object object, std::string& error);
    // Every simple field's value in declared order.
    bool readSimple(const TableDef& table, simdjson::dom::array values, std::string& error);
};

// Field of a table by name, trying position `hint` first (bodies usually
// list fields in declared order); advances the hint.
const FieldDef* findField(const TableDef& table, std::string_view name, std::size_t& hint);

} // namespace kantira::server
