#include "client/xls/styles.h"

#include "client/xls/record.h"

#include <set>

namespace kantira::reports {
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

std::uint16_t fontPosition(std::uint16_t index) { return index < 4 ? index : index - 1; }
std::uint16_t fontIndex(std::size_t position)
{
    return static_cast<std::uint16_t>(position < 4 ? position : position + 1);
}

}  // namespace

void XlsStyles::setPalette(std::string_view data)
{
    const std::size_t count = std::min<std::size_t>(xlsGet16(data, 0), palette_.size());
    for (std::size_t i = 0; i < count; ++i)
        palette_[i] = xlsGet32(data, 2 + 4 * i) & 0xFFFFFF;
}

void XlsStyles::markLoaded()
{
    originalFonts_ = fonts_.size();
    originalXfs_ = xfs_.size();
    if (!paletteChanged_ && palette_ == std::array<std::uint32_t, 56>{})
        palette_ = kDefaultPalette;
}

const std::string* XlsStyles::xfData(std::uint16_t xf) const
{
    if (xf >= xfs_.size() || xfs_[xf].size() < kXfSize)
        return nullptr;
    return &xfs_[xf];
}

std::optional<std::uint16_t> XlsStyles::boldFont(std::uint16_t font)
{
    if (auto it = boldFonts_.find(font); it != boldFonts_.end())
        return it->second;
    const std::uint16_t position = fontPosition(font);
    if (font == 4 || position >= fonts_.size() || fonts_[position].size() < 14)
        return std::nullopt;
    std::string bold = fonts_[position];
    if (xlsGet16(bold, 6) >= 700)
        return font;
    xlsSet16(bold, 6, 700);
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == bold)
            return boldFonts_[font] = fontIndex(i);
    fonts_.push_back(bold);
    return boldFonts_[font] = fontIndex(fonts_.size() - 1);
}

std::uint8_t XlsStyles::paletteIndex(std::uint32_t colour)
{
    colour &= 0xFFFFFF;
    for (std::size_t i = 0; i < palette_.size(); ++i)
        if (palette_[i] == colour)
            return static_cast<std::uint8_t>(8 + i);
    // Replace a palette entry that nothing in the workbook refers to,
    // searching from the end, where the rarely used colours are.
    std::set<unsigned> used;
    for (const std::string& f : fonts_)
        used.insert(xlsGet16(f, 4));
    for (const std::string& x : xfs_) {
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
    for (std::size_t i = palette_.size(); i-- > 8;) {
        if (!used.count(static_cast<unsigned>(8 + i))) {
            palette_[i] = colour;
            paletteChanged_ = true;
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
    for (std::size_t i = 1; i < palette_.size(); ++i)
        if (distance(palette_[i], colour) < distance(palette_[best], colour))
            best = i;
    return static_cast<std::uint8_t>(8 + best);
}

std::optional<std::uint16_t> XlsStyles::derive(std::uint16_t xf, const Change& change)
{
    const auto key = std::pair(xf, change.key());
    if (auto it = derived_.find(key); it != derived_.end())
        return it->second;
    const std::string* base = xfData(xf);
    if (!base)
        return std::nullopt;
    std::string x = *base;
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
            if (!bold)
                return std::nullopt;
            xlsSet16(x, 0, *bold);
        } else {
            // Back to the regular weight of the same face.
            const std::uint16_t position = fontPosition(font);
            if (position < fonts_.size() && xlsGet16(fonts_[position], 6) >= 700) {
                std::string regular = fonts_[position];
                xlsSet16(regular, 6, 400);
                std::size_t i = 0;
                while (i < fonts_.size() && fonts_[i] != regular)
                    ++i;
                if (i == fonts_.size())
                    fonts_.push_back(regular);
                xlsSet16(x, 0, fontIndex(i));
            }
        }
        used |= 0x08;
    }
    if (change.wrap) {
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
        patterns = (patterns & 0x03FFFFFF) | (1u << 26);  // solid
        xlsSet32(x, 14, patterns);
        xlsSet16(x, 18, static_cast<std::uint16_t>(index | (65 << 7)));
        used |= 0x40;
    }
    x[9] = static_cast<char>(used);

    std::optional<std::uint16_t> result;
    for (std::size_t i = 0; i < xfs_.size(); ++i)
        if (xfs_[i] == x) {
            result = static_cast<std::uint16_t>(i);
            break;
        }
    if (!result) {
        if (xfs_.size() >= kMaxXfs)
            return std::nullopt;
        xfs_.push_back(x);
        result = static_cast<std::uint16_t>(xfs_.size() - 1);
    }
    derived_[key] = *result;
    return result;
}

bool XlsStyles::isBold(std::uint16_t xf) const
{
    const std::string* x = xfData(xf);
    if (!x)
        return false;
    const std::uint16_t position = fontPosition(xlsGet16(*x, 0));
    return position < fonts_.size() && xlsGet16(fonts_[position], 6) >= 700;
}

bool XlsStyles::isWrapped(std::uint16_t xf) const
{
    const std::string* x = xfData(xf);
    return x && ((*x)[6] & 0x08);
}

bool XlsStyles::isHidden(std::uint16_t xf) const
{
    const std::string* x = xfData(xf);
    return x && (xlsGet16(*x, 4) & 0x0002);
}

std::optional<std::uint32_t> XlsStyles::fillColour(std::uint16_t xf) const
{
    const std::string* x = xfData(xf);
    if (!x || (xlsGet32(*x, 14) >> 26) == 0)
        return std::nullopt;
    const unsigned index = xlsGet16(*x, 18) & 0x7F;
    if (index < 8 || index >= 64)
        return std::nullopt;
    return palette_[index - 8];
}

std::string XlsStyles::paletteRecordData() const
{
    std::string d;
    xlsPut16(d, static_cast<std::uint16_t>(palette_.size()));
    for (std::uint32_t c : palette_)
        xlsPut32(d, c);
    return d;
}

}  // namespace kantira::reports
