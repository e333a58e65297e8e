#pragma once

// A rectangle of cells on a sheet, numbered from 1 like the spreadsheet's own
// rows and columns. Setters apply to every cell of the rectangle and return
// false (changing nothing) for a range outside the sheet's limits.

#include "client/xls/styles.h"
#include "client/xls/value.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kantira::xls {

class Sheet;

class Range {
public:
    Range() = default;
    Range(Sheet* sheet, int firstRow, int firstColumn, int lastRow, int lastColumn);

    bool isValid() const { return m_sheet != nullptr; }
    int firstRow() const { return m_firstRow; }
    int firstColumn() const { return m_firstColumn; }
    int lastRow() const { return m_lastRow; }
    int lastColumn() const { return m_lastColumn; }
    int rowCount() const { return isValid() ? m_lastRow - m_firstRow + 1 : 0; }
    int columnCount() const { return isValid() ? m_lastColumn - m_firstColumn + 1 : 0; }

    // The n-th column of the range (from 1), over the range's rows.
    Range column(int n) const;

    // Text rules: the empty text leaves the cell empty; a leading apostrophe
    // is dropped and keeps the rest as text; a text beginning with "=" that
    // parses becomes a formula; a line feed turns wrapping on.
    bool setValue(const QString& text);
    bool setValue(const char* text) { return setValue(QString::fromUtf8(text)); }
    bool setValue(int value) { return setValue(static_cast<double>(value)); }
    bool setValue(qint64 value) { return setValue(static_cast<double>(value)); }
    bool setValue(double value);

    bool setWrapText(bool on);
    bool setFormulaHidden(bool on);
    bool setFontBold(bool on);
    bool setInteriorColour(std::uint32_t colour);  // red in the low byte
    bool setColumnHidden(bool hidden);

    // Of the top-left cell.
    CellValue value() const;
    bool isFormula() const;
    bool isBold() const;
    bool isWrapped() const;
    bool isFormulaHidden() const;
    std::optional<std::uint32_t> fillColour() const;
    bool isColumnHidden() const;

private:
    Sheet* m_sheet = nullptr;
    int m_firstRow = 0, m_firstColumn = 0, m_lastRow = 0, m_lastColumn = 0;

    template <typename F>
    bool forEachCell(F&& f) const;
    bool apply(const Styles::Change& change);
    std::uint16_t format() const;
};

}  // namespace kantira::xls
