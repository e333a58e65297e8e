#pragma once

// The workbook's cell formats: FONT and XF records and the colour palette.
// Formats are never changed in place (other cells share them); a changed
// cell gets a derived XF, appended once and reused for equal changes.

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace kantira::xls {

class Styles {
public:
    struct Change {
        std::optional<bool> bold;
        std::optional<bool> wrap;
        std::optional<bool> hidden;
        std::optional<std::uint32_t> fill;  // colour number, red in the low byte
        using Tuple = std::tuple<std::optional<bool>, std::optional<bool>, std::optional<bool>,
                                 std::optional<std::uint32_t>>;
        Tuple asTuple() const { return {bold, wrap, hidden, fill}; }
    };
    static constexpr std::size_t kMaxXfs = 4050;

    void addFont(std::string data) { m_fonts.push_back(std::move(data)); }
    void addXf(std::string data) { m_xfs.push_back(std::move(data)); }
    void setPalette(std::string_view data);

    std::size_t originalFontCount() const { return m_originalFonts; }
    std::size_t originalXfCount() const { return m_originalXfs; }
    void markLoaded();

    // Index of an XF like xf with the change applied; nullopt when the
    // workbook's format table is full.
    std::optional<std::uint16_t> derive(std::uint16_t xf, const Change& change);

    bool isBold(std::uint16_t xf) const;
    bool isWrapped(std::uint16_t xf) const;
    bool isHidden(std::uint16_t xf) const;
    std::optional<std::uint32_t> fillColour(std::uint16_t xf) const;

    // Records appended since loading, and the palette if it changed.
    const std::vector<std::string>& fonts() const { return m_fonts; }
    const std::vector<std::string>& xfs() const { return m_xfs; }
    bool paletteChanged() const { return m_paletteChanged; }
    std::string paletteRecordData() const;

private:
    std::vector<std::string> m_fonts;
    std::vector<std::string> m_xfs;
    std::array<std::uint32_t, 56> m_palette{};
    bool m_paletteChanged = false;
    std::size_t m_originalFonts = 0;
    std::size_t m_originalXfs = 0;
    std::map<std::pair<std::uint16_t, Change::Tuple>, std::uint16_t> m_derived;
    std::map<std::uint16_t, std::uint16_t> m_boldFonts;

    const std::string* xfData(std::uint16_t xf) const;
    std::optional<std::uint16_t> boldFont(std::uint16_t font);
    std::uint8_t paletteIndex(std::uint32_t colour);
};

}  // namespace kantira::xls
