// Writing JSON straight into a std::string: strings, numbers and SQLite cells
// in the protocol's cell encoding.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kantira::server {

// Appends a JSON string literal; UTF-8 stays raw, control characters escaped.
void appendJsonString(std::string& out, std::string_view text);

// The room writeJsonString may use for `bytes` bytes of text: the quotes,
// six bytes per byte at worst (\u00XX), and slack for writing sixteen
// bytes at a time.
constexpr std::size_t maxJsonStringBytes(std::size_t bytes)
{
    return 6 * bytes + 2 + 16;
}
// appendJsonString into room made beforehand; returns the end of the literal.
char* writeJsonString(char* out, std::string_view text);

// Shortest text (at most 15 significant digits) that reads back as `v`,
// or the 15-digit form when none does; "null" for NaN and infinities.
void appendJsonDouble(std::string& out, double v);

void appendJsonInt(std::string& out, std::int64_t v);

// One result cell by its storage class: null, digits, shortest real, string,
// or a blob as U+FFF0 followed by base64. `utf8Database`: the statement's
// database stores text as UTF-8, so a string is read as it is stored
// (sqlite3_column_text would first copy it to add a terminating NUL).
void appendSqlCell(std::string& out, sqlite3_stmt* stmt, int col, bool utf8Database = false);

// One result cell read once from its statement, to be written where room
// was made for it: a row of cells is sized first and written without a
// size check per quote and digit.
class SqlCell {
public:
    SqlCell(sqlite3_stmt* stmt, int col, bool utf8Database);
    // Cells above this size are appended rather than written into room:
    // the room a string needs at worst is six times its bytes.
    static constexpr std::size_t kLargeBytes = std::size_t(64) << 10;
    std::size_t maxJsonBytes() const;
    // Writes the cell as appendSqlCell would; returns the end of it.
    char* writeJson(char* out) const;
    void appendJson(std::string& out) const;

private:
    int m_type;
    std::int64_t m_int = 0;
    std::string_view m_text; // a string's bytes, or a real's or a blob's JSON
    std::string m_formatted;  // owns m_text for a real or a blob
};

std::string base64Encode(std::string_view bytes);
// nullopt-free: returns false on malformed input.
bool base64Decode(std::string_view text, std::string& out);

// One JSON object written field by field into `out`: {"name":value,...}.
class JsonObjectWriter {
public:
    explicit JsonObjectWriter(std::string& out);
    JsonObjectWriter& field(std::string_view name, std::string_view value);
    JsonObjectWriter& field(std::string_view name, std::int64_t value);
    // Writes the closing brace.
    void close();

private:
    void name(std::string_view name);

    std::string& m_out;
    bool m_first = true;
};

// The protocol's error body: {"errorCode":N,<CR LF>"errorText":"..."}.
std::string errorBody(int code, std::string_view text);

} // namespace kantira::server
