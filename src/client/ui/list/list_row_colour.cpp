/*
 * Picks a patient-list row's background in a fixed order of precedence: status 1, status 2, a set
 * dateLastVipis, a set dateLastNazn, selection grey, then even-row shading.
 */
#include "client/ui/list/list_row_colour.h"

#include <charconv>

namespace kantira::ui {

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

long long statusOf(std::string_view text)
{
    text = trimmed(text);
    long long v = 0;
    // Text that does not parse leaves v at 0, so empty or non-numeric status counts as 0.
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Dates arrive as ISO text; a numeric 0 also means "no date".
bool dateSet(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Only wholly numeric text can mean "no date": "0" or "0.0" is unset, while an ISO date stops
    // parsing at its first '-' and counts as set.
    if (ec == std::errc() && end == text.data() + text.size())
        return v != 0;
    return true;
}

} // namespace

std::optional<QColor> ListRowColour(const ListRowFacts& row, int gridRow, bool selected)
{
    const long long status = statusOf(row.status);
    if (status == 1)
        return selected ? QColor(228, 120, 51) : QColor(244, 164, 96);
    if (status == 2)
        return selected ? QColor(105, 105, 105) : QColor(128, 128, 128);
    if (dateSet(row.dateLastVipis))
        return selected ? QColor(50, 200, 50) : QColor(100, 250, 100);
    if (dateSet(row.dateLastNazn))
        return selected ? QColor(242, 175, 0) : QColor(255, 220, 125);
    if (selected)
        return QColor(192, 192, 192);
    // gridRow counts from 1, so rows 2, 4, 6 are shaded and odd rows keep the default.
    if (gridRow % 2 == 0)
        return QColor(240, 240, 240);
    return std::nullopt;
}

} // namespace kantira::ui
