/*
 * Holds one BIFF8 record as an identifier and payload, and supplies the byte-level helpers the
 * workbook engine uses on record payloads. Readers take a string_view and a position and treat
 * bytes past the end as zero instead of reading them. Writers either append to a buffer (Put) or
 * overwrite bytes already there (Set). The string helpers read and write the flags-plus-characters
 * body that several record types share, choosing 8-bit or 16-bit characters for each string.
 */
#pragma once

// One BIFF8 record and the little-endian helpers the workbook engine uses to
// read and write record payloads.

#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kantira::xls {

struct Record {
    std::uint16_t id = 0;
    std::string data;

    // Record identifiers used by the engine.
    enum : std::uint16_t {
        Formula = 0x0006,
        Eof = 0x000A,
        FilePass = 0x002F,
        Continue = 0x003C,
        Font = 0x0031,
        ColInfo = 0x007D,
        Palette = 0x0092,
        DefColWidth = 0x0055,
        BoundSheet = 0x0085,
        MulRk = 0x00BD,
        MulBlank = 0x00BE,
        RString = 0x00D6,
        DbCell = 0x00D7,
        Xf = 0x00E0,
        Sst = 0x00FC,
        LabelSst = 0x00FD,
        ExtSst = 0x00FF,
        Dimensions = 0x0200,
        Blank = 0x0201,
        Number = 0x0203,
        Label = 0x0204,
        BoolErr = 0x0205,
        String = 0x0207,
        Row = 0x0208,
        Index = 0x020B,
        Array = 0x0221,
        DefaultRowHeight = 0x0225,
        Table = 0x0236,
        Rk = 0x027E,
        Style = 0x0293,
        ShrFmla = 0x04BC,
        Bof = 0x0809,
    };
    // Largest payload one record carries; longer data such as the shared string table is split
    // into CONTINUE records by its writer.
    static constexpr std::size_t kMaxData = 8224;
};

inline std::uint16_t xlsGet16(std::string_view d, std::size_t pos)
{
    // Both bytes must be present, so a read starting at the last byte yields 0 rather than half a
    // value.
    if (pos + 2 > d.size())
        return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[pos])
                                      | (static_cast<unsigned char>(d[pos + 1]) << 8));
}

inline std::uint32_t xlsGet32(std::string_view d, std::size_t pos)
{
    // Built from two 16-bit reads, so each half falls back to 0 on its own: with only 2 bytes
    // left, the low half is read and the high half is 0.
    return xlsGet16(d, pos) | (static_cast<std::uint32_t>(xlsGet16(d, pos + 2)) << 16);
}

inline double xlsGetDouble(std::string_view d, std::size_t pos)
{
    double v = 0;
    // With fewer than 8 bytes the result stays 0.0; the raw copy relies on the host storing
    // doubles little-endian, like the file.
    if (pos + 8 <= d.size())
        std::memcpy(&v, d.data() + pos, 8);  // little-endian host
    return v;
}

inline void xlsPut16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

inline void xlsPut32(std::string& out, std::uint32_t v)
{
    xlsPut16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    xlsPut16(out, static_cast<std::uint16_t>(v >> 16));
}

inline void xlsPutDouble(std::string& out, double v)
{
    char b[8];
    std::memcpy(b, &v, 8);
    out.append(b, 8);
}

inline void xlsSet16(std::string& d, std::size_t pos, std::uint16_t v)
{
    // Overwrites in place with no bounds check, so pos + 2 must not exceed d.size(); used to patch
    // fields written earlier as placeholders.
    d[pos] = static_cast<char>(v & 0xFF);
    d[pos + 1] = static_cast<char>(v >> 8);
}

inline void xlsSet32(std::string& d, std::size_t pos, std::uint32_t v)
{
    xlsSet16(d, pos, static_cast<std::uint16_t>(v & 0xFFFF));
    xlsSet16(d, pos + 2, static_cast<std::uint16_t>(v >> 16));
}

inline void xlsAppendRecord(std::string& out, std::uint16_t id, std::string_view data)
{
    xlsPut16(out, id);
    // The size field is 16 bits wide, so callers keep data within kMaxData.
    xlsPut16(out, static_cast<std::uint16_t>(data.size()));
    out.append(data);
}

// Characters of a BIFF8 string body: flag bit 0 chooses 16-bit units over
// compressed 8-bit ones. Returns false when the payload is too short.
inline bool xlsReadChars(std::string_view d, std::size_t& pos, std::size_t count, bool wide, QString& out)
{
    if (wide) {
        // Checked before anything is read, so on failure pos and out are left untouched.
        if (pos + 2 * count > d.size())
            return false;
        out.resize(static_cast<qsizetype>(count));
        for (std::size_t i = 0; i < count; ++i)
            out[static_cast<qsizetype>(i)] = QChar(xlsGet16(d, pos + 2 * i));
        pos += 2 * count;
    } else {
        if (pos + count > d.size())
            return false;
        out = QString::fromLatin1(d.data() + pos, static_cast<qsizetype>(count));
        pos += count;
    }
    return true;
}

// An unformatted string (XLUnicodeString with a 16-bit count, or the short
// form with an 8-bit count), as used by LABEL, BOUNDSHEET and FONT.
inline bool xlsReadString(std::string_view d, std::size_t& pos, bool shortCount, QString& out)
{
    // The count comes before the flags byte: one byte when shortCount is set, two otherwise, and a
    // missing count byte counts as 0.
    std::size_t count = shortCount ? (pos < d.size() ? static_cast<unsigned char>(d[pos]) : 0) : xlsGet16(d, pos);
    pos += shortCount ? 1 : 2;
    // With no flags byte left, only an empty string is acceptable. Example: 03 00 00 61 62 63
    // reads count 3 and flags 0, then three compressed characters, leaving pos at 6.
    if (pos >= d.size())
        return count == 0;
    const unsigned flags = static_cast<unsigned char>(d[pos++]);
    std::size_t skipAfter = 0;
    // The run count and phonetic size come before the characters, but their blocks come after
    // them, so the total is remembered and skipped once the characters are read.
    if (flags & 0x08) {  // formatting runs
        skipAfter += 4u * xlsGet16(d, pos);
        pos += 2;
    }
    if (flags & 0x04) {  // phonetic block
        skipAfter += xlsGet32(d, pos);
        pos += 4;
    }
    if (!xlsReadChars(d, pos, count, flags & 0x01, out))
        return false;
    pos += skipAfter;
    return true;
}

inline bool xlsFitsLatin1(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Appends flags and characters, compressed when every character fits.
inline void xlsPutChars(std::string& out, const QString& s)
{
    // Writes no count, so callers put the character count first. A flags byte of 0 is followed by
    // 8-bit units and a flags byte of 1 by 16-bit units.
    if (xlsFitsLatin1(s)) {
        out.push_back('\0');
        for (QChar c : s)
            out.push_back(static_cast<char>(c.unicode()));
    } else {
        out.push_back('\1');
        for (QChar c : s)
            xlsPut16(out, c.unicode());
    }
}

}  // namespace kantira::xls
