// Values written into SQL text as :(value): become bound parameters, so the
// text a client sends never has its values spliced into the statement.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kantira::server {

struct SqlValue {
    enum class Type { Null, Integer, Real, Text, Blob };
    Type type = Type::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes; // text or blob
};

struct InlineParameters {
    std::string sql;              // the text with each parameter turned into '?'
    std::vector<SqlValue> values; // in order of appearance

    // Extracts every well-formed :(value): outside string literals; a
    // malformed one stays in the text as written.
    static InlineParameters extract(std::string_view sql);

    // Binds the values to `stmt` (1-based, in order). False when the
    // statement has a different number of parameters.
    bool bind(sqlite3_stmt* stmt) const;
};

void bindValue(sqlite3_stmt* stmt, int index, const SqlValue& v);

} // namespace kantira::server
