#include "server/answer/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kantira::server {
namespace {

#if defined(__SSE2__)
constexpr std::size_t kPlainRunWindow = 16;
#else
constexpr std::size_t kPlainRunWindow = 8;
#endif

// Length of the well-formed UTF-8 sequence at text[i] (a byte >= 0x80), or
// 0 when it is not one (stray continuation, overlong form, surrogate,
// beyond U+10FFFF, cut short).
std::size_t utf8SequenceAt(std::string_view text, std::size_t i)
{
    const auto at = [&](std::size_t k) {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const unsigned c = at(0);
    auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
        const unsigned b = at(k);
        return b >= lo && b <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// Writes the character at text[i], which does not pass unchanged, as JSON
// wants it: an escape, a whole UTF-8 sequence, or U+FFFD for a malformed
// byte. Returns how many bytes of text it took.
std::size_t writeSpecial(char*& out, std::string_view text, std::size_t i)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
        // Answers are always valid UTF-8: a malformed byte of stored text
        // becomes U+FFFD.
        if (const std::size_t len = utf8SequenceAt(text, i)) {
            std::memcpy(out, text.data() + i, len);
            out += len;
            return len;
        }
        std::memcpy(out, "\xEF\xBF\xBD", 3);
        out += 3;
        return 1;
    }
    *out++ = '\\';
    switch (c) {
    case '"': *out++ = '"'; break;
    case '\\': *out++ = '\\'; break;
    case '\n': *out++ = 'n'; break;
    case '\r': *out++ = 'r'; break;
    case '\t': *out++ = 't'; break;
    case '\b': *out++ = 'b'; break;
    case '\f': *out++ = 'f'; break;
    default:
        std::memcpy(out, "u00", 3);
        out[3] = kHex[c >> 4];
        out[4] = kHex[c & 15];
        out += 5;
        return 1;
    }
    return 1;
}

#if defined(__SSE2__)
// Copies to `out` the leading bytes of the next sixteen (or of the `avail`
// left, fewer) that pass unchanged: printable ASCII other than the quote and
// the backslash, and whole two-byte UTF-8 sequences (lead C2..DF, then a
// continuation), the bulk of a list: digits, dates, Cyrillic letters.
// Writes sixteen bytes whatever it returns.
std::size_t copyPlainRun(const char* text, std::size_t avail, char* out)
{
    __m128i v;
    if (avail >= 16) {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        avail = 16;
    } else {
        // The text may end at the end of a page: never read past it.
        alignas(16) char padded[16] = {};
        std::memcpy(padded, text, avail);
        v = _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const auto bytes = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
    // 0x20..0x7F as signed bytes are the ones above 0x1F.
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, bytes('"')), _mm_cmpeq_epi8(v, bytes('\\')));
    const __m128i ascii = _mm_andnot_si128(special, _mm_cmpgt_epi8(v, bytes(0x1F)));
    // Leads C2..DF: 110xxxxx, but not the overlong C0 and C1.
    const __m128i lead = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_and_si128(v, bytes(0xFE)), bytes(0xC0)),
                                          _mm_cmpeq_epi8(_mm_and_si128(v, bytes(0xE0)), bytes(0xC0)));
    const __m128i cont = _mm_cmpeq_epi8(_mm_and_si128(v, bytes(0xC0)), bytes(0x80));
    const unsigned leads = unsigned(_mm_movemask_epi8(lead));
    const unsigned conts = unsigned(_mm_movemask_epi8(cont));
    // A lead counts with the continuation after it, and only so.
    const unsigned pairLeads = leads & (conts >> 1);
    const unsigned window = avail == 16 ? 0xFFFFu : (1u << avail) - 1;
    const unsigned plain = (unsigned(_mm_movemask_epi8(ascii)) | pairLeads | (pairLeads << 1)) & window;
    return std::size_t(std::countr_one(plain));
}
#else
// Eight bytes as one word, the first in the lowest byte.
std::uint64_t loadWord(const char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// True when some byte of `w` is below `limit` (at most 0x80).
constexpr bool anyByteBelow(std::uint64_t w, unsigned limit)
{
    return ((w - kOnes * limit) & ~w & kHighBits) != 0;
}

// True when the eight bytes are copied to a JSON string as they are:
// printable ASCII other than the quote and the backslash, or four two-byte
// UTF-8 sequences (lead C2..DF, then a continuation byte).
constexpr bool passesUnchanged(std::uint64_t w)
{
    if ((w & kHighBits) == 0)
        return !anyByteBelow(w, 0x20) && !anyByteBelow(w ^ (kOnes * '"'), 1) &&
               !anyByteBelow(w ^ (kOnes * '\\'), 1);
    constexpr std::uint64_t kPairMask = 0xC0E0C0E0C0E0C0E0ull;
    constexpr std::uint64_t kPairBits = 0x80C080C080C080C0ull;
    if ((w & kPairMask) != kPairBits)
        return false;
    // C0 and C1 would be overlong: each lead needs a bit of 0x1E set.
    constexpr std::uint64_t kLaneTops = 0x8000800080008000ull;
    return (((w & 0x001E001E001E001Eull) + 0x7FFF7FFF7FFF7FFFull) & kLaneTops) == kLaneTops;
}

// Copies to `out` the leading bytes of the next eight (or of the `avail`
// left, fewer) that pass unchanged, a word at a time: printable ASCII other
// than the quote and the backslash, or four two-byte UTF-8 sequences.
std::size_t copyPlainRun(const char* text, std::size_t avail, char* out)
{
    if (avail >= 8 && passesUnchanged(loadWord(text))) {
        std::memcpy(out, text, 8);
        return 8;
    }
    std::size_t k = 0;
    for (; k < avail && k < 8; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
            break;
        out[k] = text[k];
    }
    return k;
}
#endif

// The inside of a JSON string literal; room as maxJsonStringBytes.
char* writeJsonChars(char* out, std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t window = std::min<std::size_t>(n - i, kPlainRunWindow);
        const std::size_t run = copyPlainRun(text.data() + i, n - i, out);
        out += run;
        i += run;
        if (run < window)
            i += writeSpecial(out, text, i);
    }
    return out;
}

} // namespace

char* writeJsonString(char* out, std::string_view text)
{
    *out++ = '"';
    out = writeJsonChars(out, text);
    *out++ = '"';
    return out;
}

void appendJsonString(std::string& out, std::string_view text)
{
    // Room for the worst case is six times the text: a long text is
    // written a piece at a time, cut where no UTF-8 sequence is split.
    constexpr std::size_t kPiece = std::size_t(64) << 10;
    out += '"';
    while (!text.empty()) {
        std::size_t cut = std::min(text.size(), kPiece);
        if (cut < text.size()) {
            // Back to the lead of the sequence that text[cut] continues, if
            // any: a sequence has at most three continuation bytes.
            const auto continuation = [&](std::size_t k) { return (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
            std::size_t start = cut;
            while (start > cut - 3 && continuation(start))
                --start;
            if (!continuation(start))
                cut = start;
        }
        const std::size_t at = out.size();
        out.resize(at + maxJsonStringBytes(cut));
        out.resize(std::size_t(writeJsonChars(out.data() + at, text.substr(0, cut)) - out.data()));
        text.remove_prefix(cut);
    }
    out += '"';
}

void appendJsonDouble(std::string& out, double v)
{
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // The fewest significant digits (at most 15) that read back as v.
    char buf[64];
    int precision = 1;
    for (; precision < 15; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
    int len = std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
    const char* e = std::strchr(buf, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    // Plain decimals for everyday magnitudes, the exponent form beyond them.
    if (exponent >= -5 && exponent < 15) {
        const int decimals = std::max(0, precision - 1 - exponent);
        len = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    }
    out.append(buf, std::size_t(len));
}

void appendJsonInt(std::string& out, std::int64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

SqlCell::SqlCell(sqlite3_stmt* stmt, int col, bool utf8Database)
{
    // One call into the statement per cell; the value's own accessors are
    // cheaper than a sqlite3_column_* call each (their connections are
    // used by one thread at a time, so no lock is wanted).
    sqlite3_value* v = sqlite3_column_value(stmt, col);
    m_type = sqlite3_value_type(v);
    switch (m_type) {
    case SQLITE_INTEGER: m_int = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT:
        appendJsonDouble(m_formatted, sqlite3_value_double(v));
        m_text = m_formatted;
        break;
    case SQLITE_TEXT: {
        // A UTF-8 database's text is read as it is stored:
        // sqlite3_value_text would first copy it to add a terminating NUL.
        const auto* p = static_cast<const char*>(utf8Database ? sqlite3_value_blob(v) : sqlite3_value_text(v));
        m_text = std::string_view(p ? p : "", p ? std::size_t(sqlite3_value_bytes(v)) : 0);
        break;
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
        const std::string_view bytes(p ? p : "", p ? std::size_t(sqlite3_value_bytes(v)) : 0);
        m_formatted = "\"\xEF\xBF\xB0";
        m_formatted += base64Encode(bytes);
        m_formatted += '"';
        m_text = m_formatted;
        break;
    }
    default: m_type = SQLITE_NULL;
    }
}

std::size_t SqlCell::maxJsonBytes() const
{
    switch (m_type) {
    case SQLITE_INTEGER: return 20;
    case SQLITE_TEXT: return maxJsonStringBytes(m_text.size());
    case SQLITE_NULL: return 4;
    default: return m_text.size();
    }
}

char* SqlCell::writeJson(char* out) const
{
    switch (m_type) {
    case SQLITE_INTEGER: return std::to_chars(out, out + 20, m_int).ptr;
    case SQLITE_TEXT: return writeJsonString(out, m_text);
    case SQLITE_NULL:
        std::memcpy(out, "null", 4);
        return out + 4;
    default:
        std::memcpy(out, m_text.data(), m_text.size());
        return out + m_text.size();
    }
}

void SqlCell::appendJson(std::string& out) const
{
    if (m_type == SQLITE_TEXT) {
        appendJsonString(out, m_text);
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + maxJsonBytes());
    out.resize(std::size_t(writeJson(out.data() + at) - out.data()));
}

void appendSqlCell(std::string& out, sqlite3_stmt* stmt, int col, bool utf8Database)
{
    SqlCell(stmt, col, utf8Database).appendJson(out);
}

std::string base64Encode(std::string_view bytes)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16) |
                                (std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                                std::uint32_t(static_cast<unsigned char>(bytes[i + 2]));
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2)
            n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool base64Decode(std::string_view text, std::string& out)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    out.clear();
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0)
            return false;
        acc = (acc << 6) | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return bits < 6; // a single leftover symbol cannot encode a byte
}

std::string errorBody(int code, std::string_view text)
{
    std::string out = "{\r\n\"errorCode\":";
    appendJsonInt(out, code);
    out += ",\r\n\"errorText\":";
    appendJsonString(out, text);
    out += "\r\n}";
    return out;
}

JsonObjectWriter::JsonObjectWriter(std::string& out) : m_out(out)
{
    m_out += '{';
}

void JsonObjectWriter::name(std::string_view name)
{
    if (!m_first)
        m_out += ',';
    m_first = false;
    appendJsonString(m_out, name);
    m_out += ':';
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view name, std::string_view value)
{
    this->name(name);
    appendJsonString(m_out, value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::field(std::string_view name, std::int64_t value)
{
    this->name(name);
    appendJsonInt(m_out, value);
    return *this;
}

void JsonObjectWriter::close()
{
    m_out += '}';
}

} // namespace kantira::server
