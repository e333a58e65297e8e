/*
 * Keeps fonts and XF formats as raw record bytes and a 56-entry colour palette, and derives new
 * formats without changing existing ones. derive copies an XF, applies a Change, reuses an
 * identical XF if one exists, and caches the result per (xf, change). To do this it may append
 * fonts through boldFont or overwrite a palette entry through paletteIndex. So derive changes
 * state that every later derivation and the palette output depend on. markLoaded is meant to run
 * after reading, to record the original counts and fill in a palette that nothing set.
 */
#include "client/xls/styles.h"

#include "client/xls/record.h"

#include <set>

namespace kantira::xls {
namespace {

// The BIFF8 default palette (indices 8 to 63), red in the low byte.
constexpr std::array<std::uint32_t, 56> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,
    0x000080, 0x008000, 0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080,
    0xFF9999, 0x663399, 0xCCFFFF, 0xFFFFCC, 0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC,
    0x800000, 0xFF00FF, 0x00FFFF, 0xFFFF00, 0x800080, 0x000080, 0x808000, 0xFF0000,
    0xFFCC00, 0xFFFFCC, 0xCCFFCC, 0x99FFFF, 0xFFCC99, 0xCC99FF, 0xFF99CC, 0x99CCFF,
    0xFF6633, 0xCCCC33, 0x00CC99, 0x00CCFF, 0x0099FF, 0x0066FF, 0x996666, 0x969696,
    0x663300, 0x669933, 0x003300, 0x003333, 0x003399, 0x663399, 0x993333, 0x333333,
};

constexpr std::size_t kXfSize = 20;

// Font index 4 has no record. Indices 0–3 map to the same position and higher ones to one lower,
// and fontIndex inverts this (position 4 → index 5).
std::uint16_t fontPosition(std::uint16_t index) { return index < 4 ? index : index - 1; }
std::uint16_t fontIndex(std::size_t position)
{
    return static_cast<std::uint16_t>(position < 4 ? position : position + 1);
}

}  // namespace

void Styles::setPalette(std::string_view data)
{
    // The count is capped at 56 so a large value cannot write past the array; entries beyond a
    // smaller count keep their colours.
    const std::size_t count = std::min<std::size_t>(xlsGet16(data, 0), m_palette.size());
    for (std::size_t i = 0; i < count; ++i)
        m_palette[i] = xlsGet32(data, 2 + 4 * i) & 0xFFFFFF;
}

void Styles::markLoaded()
{
    m_originalFonts = m_fonts.size();
    m_originalXfs = m_xfs.size();
    // A palette that no PALETTE record filled is still all zeros and gets the default colours.
    if (!m_paletteChanged && m_palette == std::array<std::uint32_t, 56>{})
        m_palette = kDefaultPalette;
}

const std::string* Styles::xfData(std::uint16_t xf) const
{
    // XFs shorter than 20 bytes count as absent, so the fixed-offset reads elsewhere stay in
    // bounds.
    if (xf >= m_xfs.size() || m_xfs[xf].size() < kXfSize)
        return nullptr;
    return &m_xfs[xf];
}

std::optional<std::uint16_t> Styles::boldFont(std::uint16_t font)
{
    if (auto it = m_boldFonts.find(font); it != m_boldFonts.end())
        return it->second;
    const std::uint16_t position = fontPosition(font);
    // The weight is read at offset 6, so shorter records and index 4 give nullopt.
    if (font == 4 || position >= m_fonts.size() || m_fonts[position].size() < 14)
        return std::nullopt;
    std::string bold = m_fonts[position];
    // A font already at weight 700 or more is returned as it is.
    if (xlsGet16(bold, 6) >= 700)
        return font;
    xlsSet16(bold, 6, 700);
    // An identical existing font is reused before a new one is appended, and either answer is
    // cached for this font.
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == bold)
            return m_boldFonts[font] = fontIndex(i);
    m_fonts.push_back(bold);
    return m_boldFonts[font] = fontIndex(m_fonts.size() - 1);
}

std::uint8_t Styles::paletteIndex(std::uint32_t colour)
{
    colour &= 0xFFFFFF;
    for (std::size_t i = 0; i < m_palette.size(); ++i)
        if (m_palette[i] == colour)
            return static_cast<std::uint8_t>(8 + i);
    // Replace a palette entry that nothing in the workbook refers to,
    // searching from the end, where the rarely used colours are.
    std::set<unsigned> used;
    // Gathers every 7-bit colour index that fonts and XF borders or fills refer to, so an entry in
    // use is never overwritten.
    for (const std::string& f : m_fonts)
        used.insert(xlsGet16(f, 4));
    for (const std::string& x : m_xfs) {
        const std::uint32_t border = xlsGet32(x, 10);
        const std::uint32_t border2 = xlsGet32(x, 14);
        const std::uint16_t fill = xlsGet16(x, 18);
        used.insert((border >> 16) & 0x7F);
        used.insert((border >> 23) & 0x7F);
        used.insert(border2 & 0x7F);
        used.insert((border2 >> 7) & 0x7F);
        used.insert((border2 >> 14) & 0x7F);
        used.insert(fill & 0x7F);
        used.insert((fill >> 7) & 0x7F);
    }
    // Walks positions 55 down to 8 (indices 63 to 16); the first eight entries are never replaced.
    for (std::size_t i = m_palette.size(); i-- > 8;) {
        if (!used.count(static_cast<unsigned>(8 + i))) {
            m_palette[i] = colour;
            m_paletteChanged = true;
            return static_cast<std::uint8_t>(8 + i);
        }
    }
    // Every entry is in use: take the nearest colour.
    auto distance = [](std::uint32_t a, std::uint32_t b) {
        long d = 0;
        for (int shift : {0, 8, 16}) {
            const long c = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
            d += c * c;
        }
        return d;
    };
    std::size_t best = 0;
    for (std::size_t i = 1; i < m_palette.size(); ++i)
        if (distance(m_palette[i], colour) < distance(m_palette[best], colour))
            best = i;
    return static_cast<std::uint8_t>(8 + best);
}

std::optional<std::uint16_t> Styles::derive(std::uint16_t xf, const Change& change)
{
    const auto key = std::pair(xf, change.asTuple());
    if (auto it = m_derived.find(key); it != m_derived.end())
        return it->second;
    const std::string* base = xfData(xf);
    if (!base)
        return std::nullopt;
    std::string x = *base;
    // Byte 9 holds the attribute-used flags. Each change below adds its flag, and the byte is
    // written back at the end.
    std::uint8_t used = static_cast<std::uint8_t>(x[9]);
    const std::uint16_t type = xlsGet16(x, 4);
    if (type & 0x0004) {
        // A cell format made from a style: the style becomes its parent and,
        // as the style's flags mean the opposite, every attribute is its own.
        xlsSet16(x, 4, static_cast<std::uint16_t>((type & 0x0003) | (xf << 4)));
        used = 0xFC;
    }
    if (change.bold) {
        const std::uint16_t font = xlsGet16(x, 0);
        if (*change.bold) {
            const auto bold = boldFont(font);
            // When no bold font can be made, the whole derivation fails with nullopt.
            if (!bold)
                return std::nullopt;
            xlsSet16(x, 0, *bold);
        } else {
            // Back to the regular weight of the same face.
            const std::uint16_t position = fontPosition(font);
            // Only a bold font is switched to weight 400; a font that is already regular stays,
            // but the flag is still set.
            if (position < m_fonts.size() && xlsGet16(m_fonts[position], 6) >= 700) {
                std::string regular = m_fonts[position];
                xlsSet16(regular, 6, 400);
                std::size_t i = 0;
                while (i < m_fonts.size() && m_fonts[i] != regular)
                    ++i;
                if (i == m_fonts.size())
                    m_fonts.push_back(regular);
                xlsSet16(x, 0, fontIndex(i));
            }
        }
        used |= 0x08;
    }
    if (change.wrap) {
        // Bit 0x08 of byte 6 is the wrap flag: it is cleared, then set when wrapping is asked for.
        x[6] = static_cast<char>((x[6] & ~0x08) | (*change.wrap ? 0x08 : 0));
        used |= 0x10;
    }
    if (change.hidden) {
        xlsSet16(x, 4, static_cast<std::uint16_t>((xlsGet16(x, 4) & ~0x0002) | (*change.hidden ? 0x0002 : 0)));
        used |= 0x80;
    }
    if (change.fill) {
        const std::uint8_t index = paletteIndex(*change.fill);
        std::uint32_t patterns = xlsGet32(x, 14);
        // Keeps the low 26 bits and sets the top six to pattern 1.
        patterns = (patterns & 0x03FFFFFF) | (1u << 26);  // solid
        xlsSet32(x, 14, patterns);
        // The palette index goes in the low 7 bits; the next 7 hold a fixed second index.
        xlsSet16(x, 18, static_cast<std::uint16_t>(index | (65 << 7)));
        used |= 0x40;
    }
    x[9] = static_cast<char>(used);

    std::optional<std::uint16_t> result;
    // An equal XF already in the table is reused, so the same change from different bases can
    // share one record.
    for (std::size_t i = 0; i < m_xfs.size(); ++i)
        if (m_xfs[i] == x) {
            result = static_cast<std::uint16_t>(i);
            break;
        }
    if (!result) {
        // At the kMaxXfs limit nothing is cached, so a later call tries again.
        if (m_xfs.size() >= kMaxXfs)
            return std::nullopt;
        m_xfs.push_back(x);
        result = static_cast<std::uint16_t>(m_xfs.size() - 1);
    }
    m_derived[key] = *result;
    return result;
}

bool Styles::isBold(std::uint16_t xf) const
{
    const std::string* x = xfData(xf);
    if (!x)
        return false;
    const std::uint16_t position = fontPosition(xlsGet16(*x, 0));
    // Bold means weight 700 or more, the same test boldFont uses.
    return position < m_fonts.size() && xlsGet16(m_fonts[position], 6) >= 700;
}

bool Styles::isWrapped(std::uint16_t xf) const
{
    const std::string* x = xfData(xf);
    return x && ((*x)[6] & 0x08);
}

bool Styles::isHidden(std::uint16_t xf) const
{
    const std::string* x = xfData(xf);
    return x && (xlsGet16(*x, 4) & 0x0002);
}

std::optional<std::uint32_t> Styles::fillColour(std::uint16_t xf) const
{
    const std::string* x = xfData(xf);
    // Pattern bits of zero mean no fill.
    if (!x || (xlsGet32(*x, 14) >> 26) == 0)
        return std::nullopt;
    const unsigned index = xlsGet16(*x, 18) & 0x7F;
    // Indices outside 8–63 are not palette entries, so no colour is reported.
    if (index < 8 || index >= 64)
        return std::nullopt;
    return m_palette[index - 8];
}

std::string Styles::paletteRecordData() const
{
    std::string d;
    // The data is a 16-bit count followed by four bytes per colour.
    xlsPut16(d, static_cast<std::uint16_t>(m_palette.size()));
    for (std::uint32_t c : m_palette)
        xlsPut32(d, c);
    return d;
}

}  // namespace kantira::xls
