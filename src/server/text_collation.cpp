/*
 * Registers two orders on a SQLite connection. SYSTEMNOCASE compares UTF-8 text code point by code
 * point after folding letters to one case. ISO8601 is a byte order that puts the shorter text
 * first when the prefix is shared. compareNoCase gives the same case-folded order to callers
 * outside SQL.
 */
#include "server/text_collation.h"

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
    // In the two-byte form, Cyrillic 'а' is D0 B0, which gives (0x10 << 6) | 0x30 = 0x430.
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
    ++i;
    return 0xDC00 + c0; // lone byte, kept distinct from real characters
}

char32_t foldCase(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (c < 0x80)
        return c;
    // 0xF7 is ÷, the one non-letter in à..þ, and ÿ at 0xFF is left as it is.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 32;             // Latin-1 lower to upper
    if (c >= 0x430 && c <= 0x44F)  // а..я
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)  // ё and the other Cyrillic extensions
        return c - 80;
    return c;
}

// SQLite hands over byte counts and texts that need not end in NUL, so the views are built from
// the given lengths.
int collateNoCase(void*, int lenA, const void* a, int lenB, const void* b)
{
    return compareNoCase(std::string_view(static_cast<const char*>(a), std::size_t(lenA)),
                         std::string_view(static_cast<const char*>(b), std::size_t(lenB)));
}

// When the prefixes are equal the length decides, so a text that is a prefix of the other sorts
// first.
int collateIso8601(void*, int lenA, const void* a, int lenB, const void* b)
{
    const int r = std::memcmp(a, b, std::size_t(std::min(lenA, lenB)));
    if (r != 0)
        return r;
    return lenA < lenB ? -1 : (lenA > lenB ? 1 : 0);
}

} // namespace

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
        // At least one side is non-ASCII here, so each side decodes a whole sequence, and i and j
        // can then move by different amounts.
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

void registerCollations(sqlite3* db)
{
    sqlite3_create_collation(db, "SYSTEMNOCASE", SQLITE_UTF8, nullptr, collateNoCase);
    sqlite3_create_collation(db, "ISO8601", SQLITE_UTF8, nullptr, collateIso8601);
}

} // namespace kantira::server
