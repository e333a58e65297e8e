/*
 * Builds a TableResult from a JSON list answer that arrives in pieces. feed lexes every token that
 * is whole in the text at hand and copies only the cut-off tail into m_pending. Each token goes
 * through handle, which checks JSON grammar with a stack of frames and passes values to
 * beginValue, endValue, key and scalar; these tell the form (an array of row objects, or an object
 * with fieldCount, values and rowCount) by the root's kind and read each value's role from the
 * stack depth. cell writes each cell's text into the table's buffer, and an array or object in a
 * cell is kept as minified text. finish must follow the last piece: it flushes the tail, checks
 * the compact form's counts and moves the table out.
 */
#include "table_stream_parser.h"

#include "text_case.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kantira {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Ends a number or literal token; '[', '{' and '"' are not in the set, so text such as 1[ lexes as
// one number token that numberText then rejects.
bool isDelimiter(char c)
{
    return isSpace(c) || c == ',' || c == ']' || c == '}' || c == ':';
}

// Reads the hex digits of s, four in every call here, into out; e.g. "00e9" gives 0xE9. False on
// any other character.
bool hex4(std::string_view s, std::uint32_t& out)
{
    out = 0;
    for (char c : s) {
        out <<= 4;
        if (c >= '0' && c <= '9')
            out |= std::uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            out |= std::uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            out |= std::uint32_t(c - 'A' + 10);
        else
            return false;
    }
    return true;
}

} // namespace

int TableStreamParser::rowsRead() const
{
    // Expanded rows count once their closing brace has been seen.
    if (m_expanded)
        return m_table.rowCount();
    // In the compact form the first fieldCount values are the names, so 2 fields and 5 values give
    // 5 / 2 - 1 = 1 whole row; while fieldCount is unread (it may come after values) this is 0.
    return m_fieldCount > 0 && m_valueCount >= std::size_t(m_fieldCount)
        ? int(m_valueCount / std::size_t(m_fieldCount)) - 1
        : 0;
}

std::optional<TableResult> TableStreamParser::firstRows(int rows) const
{
    // Only the expanded form knows its fields early, and only once the first row has closed, since
    // that row's keys are the names.
    if (!m_expanded || m_firstRow || m_table.rowCount() < rows)
        return std::nullopt;
    return m_table.head(rows);
}

bool TableStreamParser::feed(std::string_view piece)
{
    if (m_failed)
        return false;
    // Only a token cut off by the previous piece is kept; the rest is read
    // where it lies.
    if (m_pending.empty()) {
        // The piece is only viewed: run copies the unread tail into m_pending before returning, so
        // the caller's buffer need not outlive this call.
        m_data = piece;
    } else {
        m_pending.append(piece);
        m_data = m_pending;
    }
    run(false);
    return !m_failed;
}

std::optional<TableResult> TableStreamParser::finish()
{
    // The pending tail is read with last set, so a number or literal ending the text counts as
    // whole.
    m_data = m_pending;
    run(true);
    if (m_failed || !m_rootDone)
        return std::nullopt;
    if (!m_expanded) {
        // Compact cells were stored without a field count, which is applied only here, once the
        // whole values array is known to be a multiple of it. E.g. fieldCount 2 with 6 values
        // gives 2 rows; 5 values, or a rowCount other than 2, gives nullopt. A rowCount of -1
        // (absent or not an integer) is not checked.
        if (!m_seenFieldCount || m_fieldCount <= 0 || !m_seenValues || m_valueCount == 0 ||
            m_valueCount % std::size_t(m_fieldCount) != 0)
            return std::nullopt;
        m_table.m_fieldCount = std::size_t(m_fieldCount);
        m_table.m_rowCount = m_valueCount / std::size_t(m_fieldCount) - 1;
        if (m_rowCount >= 0 && std::size_t(m_rowCount) != m_table.m_rowCount)
            return std::nullopt;
    }
    // Releases the tail's storage.
    m_pending = std::string();
    return std::move(m_table);
}

void TableStreamParser::run(bool last)
{
    // Stops at the first token that is cut off or wrong.
    while (!m_failed) {
        const Token token = lex(last);
        if (token == Token::None)
            break;
        handle(token);
    }
    // The tail is copied out before m_pending is assigned because in finish m_data views m_pending
    // itself.
    std::string rest(m_data.substr(std::min(m_pos, m_data.size())));
    m_pending = std::move(rest);
    m_data = {};
    m_pos = 0;
    // At the end no token can be cut off any more, so any non-space left over, e.g. an unclosed
    // string, fails.
    if (last && !m_failed) {
        for (char c : m_pending)
            if (!isSpace(c))
                fail();
    }
}

TableStreamParser::Token TableStreamParser::lex(bool last)
{
    const std::size_t size = m_data.size();
    while (m_pos < size && isSpace(m_data[m_pos]))
        ++m_pos;
    if (m_pos >= size)
        return Token::None;
    const char c = m_data[m_pos];
    switch (c) {
    case '{': ++m_pos; return Token::BeginObject;
    case '}': ++m_pos; return Token::EndObject;
    case '[': ++m_pos; return Token::BeginArray;
    case ']': ++m_pos; return Token::EndArray;
    case ':': ++m_pos; return Token::Colon;
    case ',': ++m_pos; return Token::Comma;
    // A string whose closing quote has not arrived gives None with m_pos left at the quote, so the
    // whole string waits in m_pending.
    case '"': return lexString() ? Token::String : Token::None;
    case 't':
    case 'f':
    case 'n': {
        const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
        // Before the last piece one byte past the word is needed to check the delimiter: "tru" or
        // "true" at the end of the data waits, while "tx" fails at once as no prefix of true.
        if (size - m_pos < word.size() + (last ? 0 : 1)) {
            if (last || m_data.substr(m_pos) != word.substr(0, size - m_pos))
                fail();
            return Token::None;
        }
        // The word must match and be followed by a delimiter or the end, so nullx fails.
        if (m_data.substr(m_pos, word.size()) != word ||
            (m_pos + word.size() < size && !isDelimiter(m_data[m_pos + word.size()]))) {
            fail();
            return Token::None;
        }
        // m_raw views the word's own literal, not m_data.
        m_raw = word;
        m_pos += word.size();
        return Token::Literal;
    }
    default:
        // Whether the text is a JSON number is checked later, in numberText.
        if (c == '-' || (c >= '0' && c <= '9'))
            return lexNumber(last) ? Token::Number : Token::None;
        fail();
        return Token::None;
    }
}

bool TableStreamParser::lexString()
{
    // Whole strings only: find the closing quote first.
    const char* data = m_data.data();
    const std::size_t size = m_data.size();
    std::size_t end = m_pos + 1;
    bool escaped = false;
    // The closing quote is the first one after an even run of backslashes, counted back no further
    // than the opening quote: in "a\"b" the inner quote follows one and is skipped; in "a\\" the
    // quote after two closes.
    for (;;) {
        const void* q = std::memchr(data + end, '"', size - end);
        // No closing quote yet: None, and the string is read again with the next piece.
        if (!q)
            return false;
        const std::size_t at = std::size_t(static_cast<const char*>(q) - data);
        std::size_t backslashes = 0;
        while (at - backslashes > m_pos + 1 && data[at - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes)
            escaped = true;
        if (backslashes % 2 == 0) {
            end = at;
            break;
        }
        end = at + 1;
    }
    const std::string_view body(data + m_pos + 1, end - m_pos - 1);
    // m_raw keeps the quotes and escapes as written, which a captured cell copies unchanged.
    m_raw = std::string_view(data + m_pos, end - m_pos + 1);
    // m_pos moves past the string before unescaping, so a bad escape below still ends the run
    // through m_failed.
    m_pos = end + 1;
    // Without any backslash m_string views the text itself and nothing is copied; otherwise the
    // body is unescaped into m_text.
    if (!escaped && !std::memchr(body.data(), '\\', body.size())) {
        m_string = body;
        return true;
    }
    m_text.clear();
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char ch = body[i];
        if (ch != '\\') {
            m_text += ch;
            continue;
        }
        if (++i >= body.size())
            return fail(), false;
        switch (body[i]) {
        case '"': m_text += '"'; break;
        case '\\': m_text += '\\'; break;
        case '/': m_text += '/'; break;
        case 'b': m_text += '\b'; break;
        case 'f': m_text += '\f'; break;
        case 'n': m_text += '\n'; break;
        case 'r': m_text += '\r'; break;
        case 't': m_text += '\t'; break;
        case 'u': {
            std::uint32_t cp = 0;
            // Needs four hex digits after the u inside the string.
            if (i + 4 >= body.size() || !hex4(body.substr(i + 1, 4), cp))
                return fail(), false;
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                std::uint32_t low = 0;
                if (i + 6 >= body.size() || body[i + 1] != '\\' || body[i + 2] != 'u' ||
                    !hex4(body.substr(i + 3, 4), low) || low < 0xDC00 || low > 0xDFFF)
                    return fail(), false;
                i += 6;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                return fail(), false;
            }
            appendUtf8(m_text, char32_t(cp));
            break;
        }
        // Any other escaped character fails.
        default: return fail(), false;
        }
    }
    m_string = m_text;
    return true;
}

bool TableStreamParser::lexNumber(bool last)
{
    const std::size_t size = m_data.size();
    std::size_t end = m_pos;
    while (end < size && !isDelimiter(m_data[end]))
        ++end;
    // A number reaching the end of a piece may go on in the next, e.g. 12 then 34, so it waits
    // unless this is the last text.
    if (end == size && !last)
        return false; // more digits may follow
    m_raw = m_data.substr(m_pos, end - m_pos);
    m_pos = end;
    return true;
}

bool TableStreamParser::numberText(std::string& out) const
{
    // JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    const std::string_view s = m_raw;
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - from;
    };
    // Rejects e.g. "-", "01", "1." and "1e", and any trailing character.
    if (i < s.size() && s[i] == '-')
        ++i;
    const std::size_t intStart = i;
    const std::size_t intDigits = digits();
    if (intDigits == 0 || (intDigits > 1 && s[intStart] == '0'))
        return false;
    bool integral = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        integral = false;
        if (digits() == 0)
            return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        integral = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    if (i != s.size())
        return false;

    // Written back in the shortest round-trip form, as the whole-answer
    // parser does.
    char num[32];
    const char* first = s.data();
    const char* lastChar = s.data() + s.size();
    // Integers are tried as int64, then, when not negative, as uint64 up to 18446744073709551615;
    // anything beyond fails.
    if (integral) {
        std::int64_t v = 0;
        if (std::from_chars(first, lastChar, v).ec == std::errc()) {
            out.append(num, std::to_chars(num, num + sizeof num, v).ptr);
            return true;
        }
        std::uint64_t u = 0;
        if (s[0] != '-' && std::from_chars(first, lastChar, u).ec == std::errc()) {
            out.append(num, std::to_chars(num, num + sizeof num, u).ptr);
            return true;
        }
        return false; // too big for the table's reader
    }
    double d = 0;
    // Out-of-range values such as 1e400 fail.
    if (std::from_chars(first, lastChar, d).ec != std::errc())
        return false;
    out.append(num, std::to_chars(num, num + sizeof num, d).ptr);
    return true;
}

void TableStreamParser::handle(Token token)
{
    // Only whitespace may follow the root value, since lex skips it.
    if (m_rootDone)
        return fail(); // nothing may follow the answer
    // Every token inside a captured container is appended before the grammar checks below, the
    // closing bracket included; numbers are normalized, strings keep their escapes.
    if (m_captureDepth != 0) {
        // Inside a cell holding an array or object: its text, minified.
        switch (token) {
        case Token::Number:
            if (!numberText(m_capture))
                return fail();
            break;
        case Token::String:
        case Token::Literal: m_capture.append(m_raw); break;
        case Token::BeginObject: m_capture += '{'; break;
        case Token::EndObject: m_capture += '}'; break;
        case Token::BeginArray: m_capture += '['; break;
        case Token::EndArray: m_capture += ']'; break;
        case Token::Colon: m_capture += ':'; break;
        case Token::Comma: m_capture += ','; break;
        case Token::None: break;
        }
    }
    // Each frame's expect state enforces commas and colons; after a comma only Key or Value is
    // accepted, so a trailing comma as in [1,] or {"a":1,} fails.
    if (m_stack.empty())
        return beginValue(token);
    Frame& top = m_stack.back();
    switch (top.expect) {
    case Expect::ValueOrEnd:
        if (token == Token::EndArray)
            return endValue();
        return beginValue(token);
    case Expect::Value: return beginValue(token);
    case Expect::KeyOrEnd:
        if (token == Token::EndObject)
            return endValue();
        [[fallthrough]];
    case Expect::Key:
        if (token != Token::String)
            return fail();
        top.expect = Expect::Colon;
        return key();
    case Expect::Colon:
        if (token != Token::Colon)
            return fail();
        top.expect = Expect::Value;
        return;
    case Expect::CommaOrEnd:
        if (token == Token::Comma) {
            top.expect = top.object ? Expect::Key : Expect::Value;
            return;
        }
        if (token == (top.object ? Token::EndObject : Token::EndArray))
            return endValue();
        return fail();
    }
}

void TableStreamParser::beginValue(Token token)
{
    const std::size_t depth = m_stack.size();
    // The parent now waits for a comma or its end; set before the scalar case returns.
    if (depth > 0)
        m_stack.back().expect = Expect::CommaOrEnd;
    const bool object = token == Token::BeginObject;
    if (!object && token != Token::BeginArray)
        return scalar(token);
    m_stack.push_back({object, object ? Expect::KeyOrEnd : Expect::ValueOrEnd});
    if (m_captureDepth != 0)
        return;
    // depth is the stack size before the push: 0 the root, 1 a row or a root key's value, 2 a
    // cell.
    if (depth == 0) {
        // The root's kind picks the form: an array is the expanded form, an object the compact
        // one.
        m_expanded = !object;
    } else if (m_expanded && depth == 1) {
        if (!object)
            return fail(); // each row is an object
        m_column = 0;
    } else if (m_expanded ? depth == 2 : (depth == 2 && m_inValues)) {
        // The capture depth is the stack size after the push, which endValue compares with to end
        // the capture.
        m_captureDepth = depth + 1;
        m_capture.assign(1, object ? '{' : '[');
    } else if (!m_expanded && depth == 1) {
        // Among compact root keys, values must be an array and fieldCount can't be a container;
        // any other container is walked but ignored.
        if (m_key == Key::Values) {
            if (object)
                return fail();
            m_inValues = true;
        } else if (m_key == Key::FieldCount) {
            return fail();
        }
        // rowCount that is no integer reads as absent; other keys are skipped.
    }
}

void TableStreamParser::endValue()
{
    const std::size_t depth = m_stack.size(); // of the closed container
    m_stack.pop_back();
    // The closed capture becomes one cell holding m_capture.
    if (m_captureDepth == depth) {
        m_captureDepth = 0;
        cell(Token::None);
        return;
    }
    if (m_captureDepth != 0)
        return;
    // Closing the root ends the answer; handle fails anything after.
    if (depth == 1) {
        m_rootDone = true;
        return;
    }
    if (m_expanded && depth == 2) {
        // The first row's values were held apart because the header cells must come first in both
        // the buffer and the cell list; they are appended here after the names.
        if (m_firstRow) {
            // The first row names the fields.
            m_table.m_fieldCount = m_firstNames.size();
            for (const std::string& name : m_firstNames)
                m_table.addCell(name, false);
            for (const auto& v : m_firstValues)
                m_table.addCell(v ? std::string_view(*v) : std::string_view(), !v);
            m_firstNames = {};
            m_firstValues = {};
            m_firstRow = false;
        } else if (m_column != m_table.m_fieldCount) {
            return fail(); // rows must share the first row's fields
        }
        ++m_table.m_rowCount;
        return;
    }
    if (!m_expanded && depth == 2 && m_inValues)
        m_inValues = false;
}

void TableStreamParser::key()
{
    if (m_captureDepth != 0)
        return;
    const std::size_t depth = m_stack.size();
    // Later rows must repeat the first row's keys exactly, in the same order and case:
    // {"Name":...,"ID":...} after {"ID":...,"Name":...} fails.
    if (m_expanded && depth == 2) {
        if (m_firstRow) {
            m_firstNames.emplace_back(m_string);
        } else if (m_column >= m_table.m_fieldCount || m_table.fieldName(int(m_column)) != m_string) {
            fail();
        }
        return;
    }
    if (!m_expanded && depth == 1) {
        // The first of each key counts.
        m_key = Key::Other;
        // A repeat of a known key stays Other, so its value is skipped and the first value stands.
        if (m_string == "fieldCount" && !m_seenFieldCount) {
            m_key = Key::FieldCount;
            m_seenFieldCount = true;
        } else if (m_string == "values" && !m_seenValues) {
            m_key = Key::Values;
            m_seenValues = true;
        } else if (m_string == "rowCount" && !m_seenRowCount) {
            m_key = Key::RowCount;
            m_seenRowCount = true;
        }
    }
}

void TableStreamParser::scalar(Token token)
{
    // A colon, comma or closing bracket where a value belongs fails here.
    if (token != Token::String && token != Token::Number && token != Token::Literal)
        return fail();
    if (m_captureDepth != 0)
        return;
    const std::size_t depth = m_stack.size();
    if (depth == 0)
        return fail(); // the answer is an array or an object
    // In the expanded form a scalar row fails and a scalar in a row is a cell; deeper scalars lie
    // inside a capture.
    if (m_expanded) {
        if (depth == 1)
            return fail();
        if (depth == 2)
            cell(token);
        return;
    }
    if (depth == 2 && m_inValues)
        return cell(token);
    // Scalars nested under other root keys are ignored.
    if (depth != 1)
        return;
    std::int64_t v = 0;
    // Integer means a Number token without '.', 'e' or 'E' that from_chars reads into an int64; a
    // quoted "2" is not one.
    const bool integer = token == Token::Number && m_raw.find_first_of(".eE") == std::string_view::npos &&
                         std::from_chars(m_raw.data(), m_raw.data() + m_raw.size(), v).ec == std::errc();
    // fieldCount must be such an integer; a rowCount that is not becomes -1, which finish treats
    // as absent; a scalar values fails.
    if (m_key == Key::FieldCount) {
        if (!integer)
            return fail();
        m_fieldCount = v;
    } else if (m_key == Key::RowCount) {
        m_rowCount = integer ? v : -1;
    } else if (m_key == Key::Values) {
        fail();
    }
}

void TableStreamParser::cell(Token token)
{
    std::optional<std::string> firstValue;
    std::string* target = nullptr;
    // The first expanded row goes into its own string, kept in m_firstValues until endValue, since
    // the names must precede it in the buffer; the offset computed here is then unused.
    if (m_expanded && m_firstRow) {
        firstValue.emplace();
        target = &*firstValue;
    }
    TableResult::Cell c;
    std::string& buffer = target ? *target : m_table.m_buffer;
    c.offset = buffer.size();
    c.null = false;
    switch (token) {
    case Token::None: buffer.append(m_capture); break;
    case Token::String: buffer.append(m_string); break;
    case Token::Number:
        if (!numberText(buffer))
            return fail();
        break;
    default:
        // null gives a null cell of length 0; true and false keep their words as text.
        if (m_raw == "null")
            c.null = true;
        else
            buffer.append(m_raw);
        break;
    }
    c.length = std::uint32_t(buffer.size() - c.offset);
    // Compact values are counted, names included, and split into rows only in finish.
    if (m_expanded) {
        ++m_column;
        if (m_firstRow) {
            m_firstValues.push_back(c.null ? std::nullopt : std::move(firstValue));
            return;
        }
    } else {
        ++m_valueCount;
    }
    m_table.m_cells.push_back(c);
}

} // namespace kantira
