// The SELECT of a table read with a where clause, built from the URL's
// parameters: names are checked against the table, the where text goes
// through the same guard as any list query when it is run.
#pragma once

#include "common/result.h"
#include "common/schema.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kantira::server {

// The URL's parameters, null when absent.
struct WhereQuery {
    const std::string* select = nullptr;
    const std::string* where = nullptr;
    const std::string* sort = nullptr;
    const std::string* dir = nullptr;
    const std::string* results = nullptr;
    const std::string* startIndex = nullptr;
};

// The SQL, or the protocol's error text.
Result<std::string> whereQuerySql(const TableDef& table, const WhereQuery& query);

// Plain decimal digits with an optional sign, as paging and IDs are written.
std::optional<std::int64_t> parseInt64(std::string_view text);

} // namespace kantira::server
