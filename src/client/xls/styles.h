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

namespace kantira::reports {

class XlsStyles {
public:
    struct Change {
        std::optional<bool> bold;
        std::optional<bool> wrap;
        std::optional<bool> hidden;
        std::optional<std::uint32_t> fill;  // colour number, red in the low byte
        using Key = std::tuple<std::optional<bool>, std::optional<bool>, std::optional<bool>,
                               std::optional<std::uint32_t>>;
        Key key() const { return {bold, wrap, hidden, fill}; }
    };
    static constexpr std::size_t kMaxXfs = 4050;

    void addFont(std::string data) { fonts_.push_back(std::move(data)); }
    void addXf(std::string data) { xfs_.push_back(std::move(data)); }
    void setPalette(std::string_view data);

    std::size_t originalFontCount() const { return originalFonts_; }
    std::size_t originalXfCount() const { return originalXfs_; }
    void markLoaded();

    // Index of an XF like xf with the change applied; nullopt when the
    // workbook's format table is full.
    std::optional<std::uint16_t> derive(std::uint16_t xf, const Change& change);

    bool isBold(std::uint16_t xf) const;
    bool isWrapped(std::uint16_t xf) const;
    bool isHidden(std::uint16_t xf) const;
    std::optional<std::uint32_t> fillColour(std::uint16_t xf) const;

    // Records appended since loading, and the palette if it changed.
    const std::vector<std::string>& fonts() const { return fonts_; }
    const std::vector<std::string>& xfs() const { return xfs_; }
    bool paletteChanged() const { return paletteChanged_; }
    std::string paletteRecordData() const;

private:
    std::vector<std::string> fonts_;
    std::vector<std::string> xfs_;
    std::array<std::uint32_t, 56> palette_{};
    bool paletteChanged_ = false;
    std::size_t originalFonts_ = 0;
    std::size_t originalXfs_ = 0;
    std::map<std::pair<std::uint16_t, Change::Key>, std::uint16_t> derived_;
    std::map<std::uint16_t, std::uint16_t> boldFonts_;

    const std::string* xfData(std::uint16_t xf) const;
    std::optional<std::uint16_t> boldFont(std::uint16_t font);
    std::uint8_t paletteIndex(std::uint32_t colour);
};

}  // namespace kantira::reports
