/*
 * Turns a table read's URL parameters into one SELECT. The select and sort names are trimmed and
 * checked against the table's simple fields, the where text is placed as given, and results and
 * startIndex become LIMIT and OFFSET. An unknown name or a bad number ends the build with the
 * protocol's error text instead of SQL.
 */
#include "server/storage/where_query.h"

#include <charconv>

namespace kantira::server {

// Rejects empty text, trailing characters such as '12a', and values outside the int64 range.
std::optional<std::int64_t> parseInt64(std::string_view s)
{
    std::int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

Result<std::string> whereQuerySql(const TableDef& table, const WhereQuery& query)
{
    // Either spelling of the row id maps to the ID column. Any other name comes back in the
    // table's own spelling, double-quoted, and only for simple fields.
    auto fieldName = [&](std::string_view name) -> std::optional<std::string> {
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        if (equalsIgnoreCase(name, "ID") || equalsIgnoreCase(name, "RowID"))
            return std::string("ID");
        const FieldDef* f = table.field(name);
        if (!f || !table.isSimple(*f))
            return std::nullopt;
        return '"' + std::string(f->name) + '"';
    };

    std::string columns;
    const std::string* select = query.select;
    if (!select || select->empty()) {
        columns = "ID";
    } else if (*select == "*") {
        columns = "ID";
        for (const FieldDef& f : table.fields)
            if (table.isSimple(f))
                columns += ",\"" + std::string(f.name) + '"';
    } else {
        std::string_view rest = *select;
        while (true) {
            const std::size_t comma = rest.find(',');
            const auto name = fieldName(rest.substr(0, comma));
            if (!name) {
                return Unexpected{std::string("unknown field in select")};
            }
            if (!columns.empty())
                columns += ',';
            columns += *name;
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    std::string sql = "SELECT " + columns + " FROM \"" + std::string(table.name) + '"';
    if (const std::string* where = query.where; where && !where->empty())
        sql += " WHERE (" + *where + ')';
    if (const std::string* sort = query.sort; sort && !sort->empty()) {
        const auto name = fieldName(*sort);
        if (!name) {
            return Unexpected{std::string("unknown sort field")};
        }
        sql += " ORDER BY " + *name;
        // dir counts only together with a sort, and only DESC, in any case, reverses the order.
        if (const std::string* dir = query.dir; dir && equalsIgnoreCase(*dir, "DESC"))
            sql += " DESC";
    }
    const std::string* results = query.results;
    const std::string* startIndex = query.startIndex;
    // When results is absent the limit is -1, which SQLite reads as no limit; this is needed
    // because OFFSET must follow a LIMIT. So startIndex '40' alone yields ' LIMIT -1 OFFSET 40'. A
    // negative offset is refused, but a negative results is not.
    if (results || startIndex) {
        const auto limit = results ? parseInt64(*results) : std::optional<std::int64_t>(-1);
        const auto offset = startIndex ? parseInt64(*startIndex) : std::optional<std::int64_t>(0);
        if (!limit || !offset || *offset < 0) {
            return Unexpected{std::string("bad paging parameters")};
        }
        sql += " LIMIT " + std::to_string(*limit) + " OFFSET " + std::to_string(*offset);
    }
    return sql;
}

} // namespace kantira::server
