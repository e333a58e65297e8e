#pragma once

// A rectangle of cells on a sheet, numbered from 1 like the spreadsheet's own
// rows and columns. Setters apply to every cell of the rectangle and return
// false (changing nothing) for a range outside the sheet's limits.

#include "client/xls/styles.h"
#include "client/xls/value.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kantira::reports {

class XlsSheet;

class XlsRange {
public:
    XlsRange() = default;
    XlsRange(XlsSheet* sheet, int firstRow, int firstColumn, int lastRow, int lastColumn);

    bool isValid() const { return sheet_ != nullptr; }
    int firstRow() const { return firstRow_; }
    int firstColumn() const { return firstColumn_; }
    int lastRow() const { return lastRow_; }
    int lastColumn() const { return lastColumn_; }
    int rowCount() const { return isValid() ? lastRow_ - firstRow_ + 1 : 0; }
    int columnCount() const { return isValid() ? lastColumn_ - firstColumn_ + 1 : 0; }

    // The n-th column of the range (from 1), over the range's rows.
    XlsRange column(int n) const;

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
    XlsValue value() const;
    bool isFormula() const;
    bool isBold() const;
    bool isWrapped() const;
    bool isFormulaHidden() const;
    std::optional<std::uint32_t> fillColour() const;
    bool isColumnHidden() const;

private:
    XlsSheet* sheet_ = nullptr;
    int firstRow_ = 0, firstColumn_ = 0, lastRow_ = 0, lastColumn_ = 0;

    template <typename F>
    bool forEachCell(F&& f) const;
    bool apply(const XlsStyles::Change& change);
    std::uint16_t format() const;
};

}  // namespace kantira::reports
