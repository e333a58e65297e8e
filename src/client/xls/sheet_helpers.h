#pragma once

// The small spreadsheet helpers every report uses on top of the workbook engine.

#include "client/xls/range.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kantira::xls {

class Sheet;
class Workbook;

// Opens the template at path into workbook. When the file cannot be read,
// showMessage receives "Ошибка при работе с excel файлом, возможно он открыть."
// with the path on the next line; any other failure is reported silently.
bool OpenTemplate(const QString& path, Workbook& workbook,
                  const std::function<void(const QString&)>& showMessage);

// Column letters counted from 1 (1 → A, 27 → AA); empty for n < 1.
QString ColumnLetters(int n);
// "C7" for row 7, column 3.
QString CellName(int row, int column);

// The value, with the formula hidden and the font bold.
bool WriteFormula(Range cell, const QString& text);
// "=function(a:b)" into (row, column): a range down the column from first to
// last, or along the row when horizontal.
bool WriteRangeFormula(Sheet& sheet, const QString& function, int row, int column, int first, int last,
                       bool horizontal);
bool SetFillColour(Range range, std::uint32_t colour);
bool SetBold(Range range, bool on);

}  // namespace kantira::xls
