/*
 * Gives SQLite connections a case-insensitive UTF-8 order, a plain byte order for date text, and a
 * LIKE that ignores case the same way. Each comparison decodes both texts one code point at a time
 * with nextCodePoint, maps each code point through foldCase and compares the results, so sorting,
 * equality and LIKE agree on which letters are the same. registerCollations has to run on a
 * connection before SQL that uses these names is prepared there. It also replaces that
 * connection's like for two and three arguments.
 */
#include "server/storage/text_collation.h"

#include <algorithm>
#include <cstring>

namespace kantira::server {
namespace {

// Decodes one UTF-8 sequence; malformed bytes come back one by one as
// themselves so that any text still has a total order.
char32_t nextCodePoint(std::string_view s, std::size_t& i)
{
    const auto c0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto byteAt = [&](std::size_t k) { return char32_t(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    if ((c0 & 0xE0) == 0xC0 && cont(1)) {
        const char32_t cp = (char32_t(c0 & 0x1F) << 6) | byteAt(1);
        i += 2;
        return cp;
    }
    if ((c0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        const char32_t cp = (char32_t(c0 & 0x0F) << 12) | (byteAt(1) << 6) | byteAt(2);
        i += 3;
        return cp;
    }
    if ((c0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        const char32_t cp =
            (char32_t(c0 & 0x07) << 18) | (byteAt(1) << 12) | (byteAt(2) << 6) | byteAt(3);
        i += 4;
        return cp;
    }
    // Reached for a byte that starts no sequence, or whose continuation bytes are wrong or cut off
    // by the end of the text: it advances one byte and maps into 0xDC80..0xDCFF, a range that
    // well-formed UTF-8 never encodes.
    ++i;
    return 0xDC00 + c0; // lone byte, kept distinct from real characters
}

// Folds lower case onto upper. a..z, Latin-1 à..þ except ÷, and а..я each drop 32, while
// 0x450..0x45F drop 0x50, so ё 0x451 meets Ё 0x401. Anything else comes back unchanged.
char32_t foldCase(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (c < 0x80)
        return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 32;             // Latin-1 lower to upper
    if (c >= 0x430 && c <= 0x44F)  // а..я
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)  // ё and the other Cyrillic extensions
        return c - 80;
    return c;
}

int collateNoCase(void*, int lenA, const void* a, int lenB, const void* b)
{
    return compareNoCase(std::string_view(static_cast<const char*>(a), std::size_t(lenA)),
                         std::string_view(static_cast<const char*>(b), std::size_t(lenB)));
}

int collateIso8601(void*, int lenA, const void* a, int lenB, const void* b)
{
    const int r = std::memcmp(a, b, std::size_t(std::min(lenA, lenB)));
    if (r != 0)
        return r;
    return lenA < lenB ? -1 : (lenA > lenB ? 1 : 0);
}

// LIKE with '%', '_' and an optional escape character, ignoring case the
// same way as SYSTEMNOCASE so that "ИВ%" finds "Иванов".
bool likeMatch(std::string_view pattern, std::string_view text, char32_t escape)
{
    // starP is the pattern position just past the latest '%', and starT is the text position that
    // '%' has swallowed up to; npos means no '%' has been seen yet.
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            std::size_t next = p;
            char32_t pc = nextCodePoint(pattern, next);
            bool literal = false;
            if (escape && pc == escape && next < pattern.size()) {
                pc = nextCodePoint(pattern, next);
                literal = true;
            }
            if (!literal && pc == '%') {
                starP = next;
                starT = t;
                p = next;
                continue;
            }
            std::size_t tNext = t;
            const char32_t tc = nextCodePoint(text, tNext);
            if ((!literal && pc == '_') || foldCase(pc) == foldCase(tc)) {
                p = next;
                t = tNext;
                continue;
            }
        }
        // On a mismatch, or a pattern used up while text remains, matching fails if there was no
        // '%'; otherwise the latest '%' takes one more character. 'А%Я' on 'АБЯЯ' fails at Б and
        // lets % hold Б. It then matches the first Я with text still left, so % takes that Я too
        // and the pattern's Я meets the last one.
        if (starP == std::string_view::npos)
            return false;
        nextCodePoint(text, starT); // let the last '%' swallow one more character
        t = starT;
        p = starP;
    }
    while (p < pattern.size()) {
        std::size_t next = p;
        if (nextCodePoint(pattern, next) != '%')
            return false;
        p = next;
    }
    return true;
}

// Gets SQLite's like(pattern, text[, escape]). sqlite3_value_bytes is read after
// sqlite3_value_text so that it counts the UTF-8 form just produced.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int textBytes = sqlite3_value_bytes(argv[1]);
    // An unset result is SQL NULL, which is what LIKE gives when either side is NULL.
    if (!pattern || !text)
        return; // NULL
    char32_t escape = 0;
    if (argc == 3) {
        const auto* esc = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
        const std::string_view e = esc ? esc : "";
        std::size_t i = 0;
        // The escape must decode to exactly one code point. An empty text or 'ab' is an error,
        // while a two-byte letter such as 'Ж' is accepted.
        if (e.empty() || (escape = nextCodePoint(e, i), i != e.size())) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    sqlite3_result_int(ctx, likeMatch(std::string_view(pattern, std::size_t(patternBytes)),
                                      std::string_view(text, std::size_t(textBytes)), escape));
}

} // namespace

bool likeNoCase(std::string_view pattern, std::string_view text)
{
    return likeMatch(pattern, text, 0);
}

// The byte step is taken only when both current bytes are ASCII; otherwise each side advances by
// its own sequence length. A folded prefix sorts first, so 'иван' against 'ИВАНОВ' gives -1.
int compareNoCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // ASCII fast path
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            const char32_t fa = foldCase(ca), fb = foldCase(cb);
            if (fa != fb)
                return fa < fb ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        const char32_t fa = foldCase(nextCodePoint(a, i));
        const char32_t fb = foldCase(nextCodePoint(b, j));
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Registering like twice covers LIKE both with and without ESCAPE. SQLITE_DETERMINISTIC tells
// SQLite that equal arguments always give equal results.
void registerCollations(sqlite3* db)
{
    sqlite3_create_collation(db, "SYSTEMNOCASE", SQLITE_UTF8, nullptr, collateNoCase);
    sqlite3_create_collation(db, "ISO8601", SQLITE_UTF8, nullptr, collateIso8601);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr);
}

} // namespace kantira::server
