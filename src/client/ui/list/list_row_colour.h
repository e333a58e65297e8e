// Background colours of the patient list's data rows, by status and drug
// history.
#pragma once

#include <QColor>

#include <optional>
#include <string_view>

namespace kantira::ui {

// Cell texts of one list row that decide its colour.
struct ListRowFacts {
    std::string_view status;          // empty counts as 0
    std::string_view dateLastNazn;    // set when not empty and not 0
    std::string_view dateLastVipis;
};

// The background of a data row. gridRow counts data rows from 1, as the grid
// does below its header row. nullopt keeps the grid's default background.
std::optional<QColor> ListRowColour(const ListRowFacts& row, int gridRow, bool selected);

} // namespace kantira::ui
