/*
 * Turns each :(value): in a client's SQL text into a '?' placeholder plus a typed SqlValue, then
 * binds those values to the prepared statement in order. extract scans the text once and copies
 * single-quoted SQL literals verbatim, so markers inside them stay text. It hands each ':(' to
 * parseParameter, which reads a quoted form (Text or Blob) or an unquoted one that unquotedValue
 * classifies. The statement must be prepared from the rewritten sql before bind is called.
 */
#include "server/storage/inline_parameters.h"

#include "server/answer/json_text.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>

namespace kantira::server {
namespace {

constexpr std::string_view kDateMarker = "\xEF\xBF\xB1"; // U+FFF1
constexpr std::string_view kBlobMarker = "\xEF\xBF\xB0"; // U+FFF0

// Tries case-insensitive null first, then a blob after its marker, then an integer, then a real;
// anything else gives nullopt, so the parameter stays in the text.
std::optional<SqlValue> unquotedValue(std::string_view t)
{
    SqlValue v;
    if (t.size() == 4 && (t[0] | 0x20) == 'n' && (t[1] | 0x20) == 'u' && (t[2] | 0x20) == 'l' &&
        (t[3] | 0x20) == 'l')
        return v;
    if (t.starts_with(kBlobMarker)) {
        v.type = SqlValue::Type::Blob;
        if (!base64Decode(t.substr(kBlobMarker.size()), v.bytes))
            return std::nullopt;
        return v;
    }
    if (t.empty())
        return std::nullopt;
    std::size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size())
        return std::nullopt;
    bool allDigits = true;
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9')
            allDigits = false;
    // Digits too large for 64 bits fail from_chars and fall through to the real path, so
    // 99999999999999999999 becomes a Real rather than being refused.
    if (allDigits) {
        auto r = std::from_chars(t.data(), t.data() + t.size(), v.integer);
        if (r.ec == std::errc() && r.ptr == t.data() + t.size()) {
            v.type = SqlValue::Type::Integer;
            return v;
        }
    }
    // A fraction or an exponent: digits, '.', 'e', signs only.
    for (std::size_t k = i; k < t.size(); ++k) {
        const char c = t[k];
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return std::nullopt;
    }
    // After the sign the text must begin with a digit, or with '.' followed by a digit: -.5
    // passes, while e5, .e1 and a lone '.' do not.
    if (t[i] < '0' || t[i] > '9')
        if (!(t[i] == '.' && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9'))
            return std::nullopt;
    const std::string copy(t);
    char* end = nullptr;
    errno = 0;
    v.real = std::strtod(copy.c_str(), &end);
    // strtod must consume the whole copy; for 1e it stops at the e, and 1.2.3 stops at the second
    // dot, so both are refused.
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    v.type = SqlValue::Type::Real;
    return v;
}

// Parses a parameter that starts at `pos` (pointing at ":("); on success sets
// `end` just past the closing "):".
std::optional<SqlValue> parseParameter(std::string_view sql, std::size_t pos, std::size_t& end)
{
    // Skips ':('. In the quoted form a doubled quote stands for one, so :('it''s'): gives it's,
    // and the closing quote must be followed directly by '):'.
    std::size_t i = pos + 2;
    if (i < sql.size() && (sql[i] == '\'' || sql[i] == '"')) {
        const char quote = sql[i++];
        std::string text;
        for (;;) {
            if (i >= sql.size())
                return std::nullopt;
            if (sql[i] == quote) {
                if (i + 1 < sql.size() && sql[i + 1] == quote) {
                    text += quote;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            text += sql[i++];
        }
        if (sql.substr(i, 2) != "):")
            return std::nullopt;
        end = i + 2;
        SqlValue v;
        std::string_view tv = text;
        if (tv.starts_with(kBlobMarker)) {
            v.type = SqlValue::Type::Blob;
            if (!base64Decode(tv.substr(kBlobMarker.size()), v.bytes))
                return std::nullopt;
            return v;
        }
        // The date marker is only stripped; the date stays Text and is bound as written.
        if (tv.starts_with(kDateMarker))
            tv.remove_prefix(kDateMarker.size());
        v.type = SqlValue::Type::Text;
        v.bytes.assign(tv);
        return v;
    }
    // An unquoted value runs to the first '):', so it cannot contain that pair; `end` is left
    // untouched when the value is refused.
    const std::size_t close = sql.find("):", i);
    if (close == std::string_view::npos)
        return std::nullopt;
    auto v = unquotedValue(sql.substr(i, close - i));
    if (v)
        end = close + 2;
    return v;
}

} // namespace

InlineParameters InlineParameters::extract(std::string_view sql)
{
    InlineParameters out;
    out.sql.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'') { // an SQL string literal is copied untouched
            std::size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == '\'') {
                    if (j + 1 < sql.size() && sql[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal copies the rest of the text and ends the scan.
            const std::size_t stop = std::min(sql.size(), j + 1);
            out.sql.append(sql.substr(i, stop - i));
            i = stop;
            continue;
        }
        if (c == ':' && i + 1 < sql.size() && sql[i + 1] == '(') {
            std::size_t end = 0;
            if (auto v = parseParameter(sql, i, end)) {
                out.sql += '?';
                out.values.push_back(std::move(*v));
                i = end;
                continue;
            }
        }
        // A ':(' that does not parse is copied character by character, so the malformed parameter
        // stays in the text as written.
        out.sql += c;
        ++i;
    }
    return out;
}

void bindValue(sqlite3_stmt* stmt, int index, const SqlValue& v)
{
    switch (v.type) {
    case SqlValue::Type::Null: sqlite3_bind_null(stmt, index); break;
    case SqlValue::Type::Integer: sqlite3_bind_int64(stmt, index, v.integer); break;
    case SqlValue::Type::Real: sqlite3_bind_double(stmt, index, v.real); break;
    case SqlValue::Type::Text:
        // SQLITE_TRANSIENT makes SQLite keep its own copy, so the statement does not depend on
        // this SqlValue staying alive.
        sqlite3_bind_text(stmt, index, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    case SqlValue::Type::Blob:
        sqlite3_bind_blob(stmt, index, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
}

bool InlineParameters::bind(sqlite3_stmt* stmt) const
{
    // Checked before anything is bound, so on a mismatch the statement is left with no values
    // bound.
    if (sqlite3_bind_parameter_count(stmt) != int(values.size()))
        return false;
    for (std::size_t k = 0; k < values.size(); ++k)
        bindValue(stmt, int(k) + 1, values[k]);
    return true;
}

} // namespace kantira::server
