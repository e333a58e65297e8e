/*
 * Turns the bytes of a register reference file into UTF-8 text, cuts that text into data lines and
 * fields, and lists the dictionary files with the table each one fills and the columns a row is
 * looked up by. decodeText picks a decoder from the leading byte-order mark. Each private decoder
 * writes code points through appendUtf8 and replaces what cannot be decoded. splitLines returns
 * views into the decoded text, so that text must be decoded first and must stay alive while the
 * views are used.
 */
#include "common/reference_files.h"
#include "common/text_case.h"

namespace kantira::reference {
namespace {

constexpr std::string_view kName[] = {"Name"};
constexpr std::string_view kCode[] = {"Code"};
// Doses are told apart by form and dose together.
constexpr std::string_view kFormAndDose[] = {"Form", "Doz"};

// Listed in import order. Each lookupFields span refers to one of the static name arrays above.
constexpr DictionaryFile kDictionaries[] = {
    {"MO.csv", tables::MO, kName},
    {"MKB10.csv", tables::Diagnose, kCode},
    {"ls.csv", tables::LS, kName},
    {"doz.csv", tables::LSDoz, kFormAndDose},
    {"podtv.csv", tables::Podtv, kName},
    {"naprav.csv", tables::Naprav, kName},
};

// windows-1251, bytes 0x80..0xFF (0x98 is unassigned).
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr char32_t kReplacement = 0xFFFD;

// Copies valid UTF-8 through byte for byte. Each invalid byte becomes U+FFFD, and decoding moves
// on by one byte so it picks up again at the next lead byte.
std::string fromUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // n is the sequence length taken from the lead byte. It is 0 for a stray continuation byte
        // or a byte of 0xF8 and above.
        std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = n != 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            ok = (cont & 0xC0) == 0x80;
            c = (c << 6) | (cont & 0x3F);
        }
        // overlong forms, surrogates and values past Unicode are invalid
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // least[n] is read only when ok holds, so n is at least 1 there. Example: C3 A9 gives c =
        // (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so both bytes are copied. C0 80 gives
        // c = 0, which is below 0x80, so U+FFFD is written and the 80 then yields a second U+FFFD
        // as a lone continuation byte.
        if (ok && (c < least[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF))
            ok = false;
        if (!ok) {
            appendUtf8(out, kReplacement);
            ++i;
            continue;
        }
        out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

// Reads 16-bit units in the given byte order and joins surrogate pairs. A high surrogate needs
// four bytes left (i + 3 < size) before its partner is read.
std::string fromUtf16(std::string_view s, bool bigEndian)
{
    std::string out;
    out.reserve(s.size());
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        return char32_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    std::size_t i = 0;
    for (; i + 1 < s.size(); i += 2) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // step of 2 skips the low unit.
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A high surrogate without a valid partner, or a lone low surrogate, becomes U+FFFD.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    if (i < s.size()) // an odd byte at the end
        appendUtf8(out, kReplacement);
    return out;
}

std::string fromCp1251(std::string_view s)
{
    std::string out;
    // Twice the input is enough for ASCII and two-byte characters. The few three-byte ones simply
    // grow the string.
    out.reserve(s.size() * 2);
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x80 are the same in both encodings. The rest are looked up at index b -
        // 0x80.
        appendUtf8(out, b < 0x80 ? char32_t(b) : char32_t(kCp1251High[b - 0x80]));
    }
    return out;
}

} // namespace

std::span<const DictionaryFile> dictionaryFiles() { return kDictionaries; }

CellRule ruleOfCell(std::string_view fileName, const FieldDef& field, std::size_t column)
{
    // Only the exact name matches. Example: column 2 of ls.csv is LocalDate whatever its field
    // kind, while column 6 of MO.csv (DateB, a Date) is IsoDate.
    if (fileName == "ls.csv" && column >= 2)
        return CellRule::LocalDate;
    return field.kind == FieldKind::Date ? CellRule::IsoDate : CellRule::Text;
}

std::string decodeText(std::string_view bytes)
{
    // The UTF-8 byte-order mark is dropped before decoding. Bytes with no mark are taken as
    // windows-1251, which never fails.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return fromUtf8(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return fromUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return fromUtf16(bytes.substr(2), true);
    return fromCp1251(bytes);
}

// Example: "a\r\nb\n\nc" gives "a", "b", "", "c". CR LF counts as one break, and the unterminated
// c is added after the loop.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<DataLine> dataLines(std::string_view text)
{
    const std::vector<std::string_view> lines = splitLines(text);
    std::vector<DataLine> out;
    out.reserve(lines.size());
    // i starts at 1 to skip the header, and number = i + 1 makes the count 1-based, so the first
    // data line is number 2. Only lines with no characters at all are skipped; a line holding
    // spaces is kept.
    for (std::size_t i = 1; i < lines.size(); ++i) { // line 1 is the header
        if (lines[i].empty())
            continue;
        DataLine line;
        line.number = int(i + 1);
        std::string_view rest = lines[i];
        for (;;) {
            // Every ";" splits, so "a;;b;" gives four fields: "a", "", "b", "". The last piece is
            // taken when find returns npos.
            const std::size_t semicolon = rest.find(';');
            line.fields.emplace_back(rest.substr(0, semicolon));
            if (semicolon == std::string_view::npos)
                break;
            rest.remove_prefix(semicolon + 1);
        }
        out.push_back(std::move(line));
    }
    return out;
}

// Example: "a""b" inside quotes becomes a"b. A quote not followed by another is kept. Text shorter
// than two characters, or not quoted at both ends, comes back unchanged.
std::string dequoted(std::string_view text)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return std::string(text);
    std::string inner;
    const std::string_view body = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < body.size(); ++i) {
        inner += body[i];
        if (body[i] == '"' && i + 1 < body.size() && body[i + 1] == '"')
            ++i;
    }
    return inner;
}

} // namespace kantira::reference
