/*
 * Upper-cases UTF-8 without a locale by decoding only two-byte sequences, mapping each code point
 * through upper() and re-encoding it with appendUtf8; ASCII bytes are mapped directly and every
 * other byte is copied. hasLowerCase compares the text with its upper case, so ß, which becomes
 * SS, counts as lower case.
 */
#include "common/text_case.h"

namespace kantira {
namespace {

// Upper case of one code point; ß has no single one and is handled apart.
char32_t upper(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if (c < 0x80)
        return c;
    if (c == 0xB5)
        return 0x39C; // micro sign -> capital mu
    // Latin-1 small letters sit 0x20 above their capitals, except the division sign 0xF7; ÿ's
    // capital lies outside Latin-1.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) { // Latin Extended-A: pairs
        if (c == 0x131)
            return U'I';
        // Most pairs here have the capital at the even code, e.g. U+0101 -> U+0100; in these two
        // ranges it is at the odd one, e.g. U+013A -> U+0139.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x17F)
            return U'S';
        // These have no pair here and stay as they are.
        if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178)
            return c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 0x20;
    if (c == 0x3C2)
        return 0x3A3; // final sigma
    if (c >= 0x3AC && c <= 0x3AF) { // Greek with tonos
        static constexpr char32_t kTonos[] = {0x386, 0x388, 0x389, 0x38A};
        return kTonos[c - 0x3AC];
    }
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    // U+0450..U+045F map 0x50 down, e.g. U+0451 -> U+0401.
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c % 2 == 1) ? c - 1 : c;
    if (c >= 0x4C1 && c <= 0x4CE)
        return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x4CF)
        return 0x4C0;
    return c;
}


} // namespace

std::string upperCaseUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // two-byte sequences hold every letter changed here but ASCII
        if (b >= 0xC2 && b <= 0xDF && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // E.g. bytes C3 A9 give 0xE9, upper-cased to 0xC9 and re-encoded as C3 89.
            const char32_t c = char32_t((b & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            if (c == 0xDF)
                out += "SS";
            else
                appendUtf8(out, upper(c));
            i += 2;
            continue;
        }
        out += b < 0x80 ? char(upper(b)) : char(b);
        ++i;
    }
    return out;
}

bool hasLowerCase(std::string_view text) { return upperCaseUtf8(text) != text; }

void appendUtf8(std::string& out, char32_t c)
{
    // The sequence length follows the code point: 1 byte below 0x80, 2 below 0x800, 3 below
    // 0x10000, else 4.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace kantira
