#include "server/storage/sql_guard.h"

#include "common/schema.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kantira::server {
namespace {

// The SQL functions client text may call: what the client's lists, searches
// and reports use and what a reasonable report needs. Everything else is
// refused, so that internals such as fts3_tokenizer (a raw pointer of the
// process), load_extension, zeroblob and randomblob (memory on demand) or
// sqlite_* introspection stay out of reach. Sorted, lower case.
constexpr auto kAllowedFunctions = std::to_array<std::string_view>({
    "->", "->>",
    "abs", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "avg",
    "ceil", "ceiling", "char", "coalesce", "cos", "cosh", "count", "cume_dist",
    "date", "datetime", "degrees", "dense_rank",
    "exp",
    "first_value", "floor", "format",
    "glob", "group_concat",
    "hex",
    "ifnull", "iif", "instr",
    "json", "json_array", "json_array_length", "json_extract", "json_group_array",
    "json_group_object", "json_object", "json_quote", "json_type", "json_valid", "julianday",
    "lag", "last_value", "lead", "length", "like", "likelihood", "likely", "ln", "log",
    "log10", "log2", "lower", "ltrim",
    "max", "min", "mod",
    "nth_value", "ntile", "nullif",
    "percent_rank", "pi", "pow", "power", "printf",
    "quote",
    "radians", "random", "rank", "replace", "round", "row_number", "rtrim",
    "sign", "sin", "sinh", "sqrt", "strftime", "substr", "substring", "sum",
    "tan", "tanh", "time", "total", "trim", "trunc", "typeof",
    "unicode", "unixepoch", "unlikely", "upper",
});
static_assert(std::is_sorted(kAllowedFunctions.begin(), kAllowedFunctions.end()));

bool isAllowedFunction(std::string_view name)
{
    if (name.size() > 32)
        return false;
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return std::binary_search(kAllowedFunctions.begin(), kAllowedFunctions.end(), lower);
}

} // namespace

SqlGuard::SqlGuard(sqlite3* db, const AccessRights& rights, bool isAdmin, GuardMode mode)
    : m_db(db), m_rights(rights), m_isAdmin(isAdmin), m_mode(mode)
{
    sqlite3_set_authorizer(m_db, &SqlGuard::authorize, this);
}

SqlGuard::~SqlGuard() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }

int SqlGuard::authorize(void* self, int action, const char* a, const char* b, const char*, const char*)
{
    return static_cast<SqlGuard*>(self)->check(action, a, b);
}

void SqlGuard::noteRead(std::string_view table)
{
    const auto at = std::lower_bound(m_read.begin(), m_read.end(), table);
    if (at == m_read.end() || *at != table)
        m_read.insert(at, std::string(table));
}

int SqlGuard::deny(std::string why)
{
    if (m_refusal.empty())
        m_refusal = std::move(why);
    return SQLITE_DENY;
}

int SqlGuard::check(int action, const char* a, const char* b)
{
    const std::string_view arg1 = a ? a : "";
    const std::string_view arg2 = b ? b : "";
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (!isAllowedFunction(arg2))
            return deny("function not allowed: " + std::string(arg2));
        if (equalsIgnoreCase(arg2, "random"))
            m_callsRandom = true;
        return SQLITE_OK;
    case SQLITE_READ: {
        const TableDef* table = findTable(arg1);
        noteRead(table ? table->name : arg1);
        if (!table) {
            if (m_isAdmin) // the audit log and the schema tables
                return SQLITE_OK;
            m_refusedRead = true;
            return deny("table not readable: " + std::string(arg1));
        }
        if (!m_rights.allows(Verb::Get, table->index)) {
            m_refusedRead = true;
            return deny("table not readable: " + std::string(table->name));
        }
        // Password hashes are credentials: they read as NULL for anyone but
        // an administrator.
        if (!m_isAdmin && table->name == tables::User && equalsIgnoreCase(arg2, "PasswordHashHexa"))
            return SQLITE_IGNORE;
        return SQLITE_OK;
    }
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE: {
        if (m_mode != GuardMode::Statement)
            return deny("a list query cannot change data");
        const TableDef* table = findTable(arg1);
        if (!table)
            return deny("table not writable: " + std::string(arg1));
        // Accounts and groups change only through records, where the
        // administrator's rights are checked field by field.
        if (!m_isAdmin && (table->name == tables::User || table->name == tables::AuthGroup))
            return deny("table not writable: " + std::string(table->name));
        const Verb verb = action == SQLITE_INSERT   ? Verb::Post
                          : action == SQLITE_UPDATE ? Verb::Put
                                                    : Verb::Delete;
        if (!m_rights.allows(verb, table->index))
            return deny("table not writable: " + std::string(table->name));
        const std::string name(table->name);
        if (("," + m_written + ",").find("," + name + ",") == std::string::npos)
            m_written += (m_written.empty() ? "" : ",") + name;
        return SQLITE_OK;
    }
    default:
        // PRAGMA, ATTACH, DETACH, DDL, transactions, savepoints, ANALYZE...
        return deny("statement kind not allowed");
    }
}

} // namespace kantira::server
