/*
 * A Range is a rectangle of a Sheet with 1-based inclusive bounds. Writes go cell by cell to the
 * sheet in 0-based coordinates, while reads look only at the top-left cell, or the first column
 * for column state. Each style setter fills one field of a Styles::Change and goes through apply.
 * A Range without a sheet, such as the one column returns for a bad index, fails every write.
 */
#include "client/xls/range.h"

#include "client/xls/formula.h"
#include "client/xls/sheet.h"
#include "client/xls/styles.h"

#include <memory>

namespace kantira::xls {

Range::Range(Sheet* sheet, int firstRow, int firstColumn, int lastRow, int lastColumn)
    : m_sheet(sheet), m_firstRow(firstRow), m_firstColumn(firstColumn), m_lastRow(lastRow), m_lastColumn(lastColumn)
{
}

// Visits every cell even after a failure, because f runs before the && and is never skipped, and
// reports whether all cells succeeded. Bounds 1 to 3 visit 0-based rows 0, 1 and 2.
template <typename F>
bool Range::forEachCell(F&& f) const
{
    if (!m_sheet)
        return false;
    bool ok = true;
    for (int r = m_firstRow - 1; r < m_lastRow; ++r)
        for (int c = m_firstColumn - 1; c < m_lastColumn; ++c)
            ok = f(r, c) && ok;
    return ok;
}

// n is 1-based within the range: with columns 3 to 6, column(2) is sheet column 4. An out-of-range
// n gives a Range with no sheet.
Range Range::column(int n) const
{
    if (!m_sheet || n < 1 || n > columnCount())
        return {};
    const int c = m_firstColumn + n - 1;
    return Range(m_sheet, m_firstRow, c, m_lastRow, c);
}

// A leading apostrophe is dropped and forces text, so "'=1" stores =1. Text starting with = that
// does not parse is stored as text, = included. One parsed Formula is shared by every cell. Empty
// text clears the cells, and a line feed also turns wrapping on.
bool Range::setValue(const QString& input)
{
    if (!m_sheet)
        return false;
    QString text = input;
    bool literal = false;
    if (text.startsWith(u'\'')) {
        text.remove(0, 1);
        literal = true;
    }
    std::shared_ptr<const Formula> formula;
    if (!literal && text.startsWith(u'='))
        if (auto parsed = Formula::parse(text.mid(1)))
            formula = std::make_shared<const Formula>(std::move(*parsed));
    const bool wrap = text.contains(u'\n');
    return forEachCell([&](int r, int c) {
        if (text.isEmpty())
            return m_sheet->clearValue(r, c);
        // A formula too long for one record falls back to its text.
        const bool ok = (formula && m_sheet->setFormula(r, c, formula)) || m_sheet->setText(r, c, text);
        if (ok && wrap) {
            Styles::Change change;
            change.wrap = true;
            return m_sheet->changeFormat(r, c, change);
        }
        return ok;
    });
}

bool Range::setValue(double value)
{
    return forEachCell([&](int r, int c) { return m_sheet->setNumber(r, c, value); });
}

bool Range::apply(const Styles::Change& change)
{
    return forEachCell([&](int r, int c) { return m_sheet->changeFormat(r, c, change); });
}

bool Range::setWrapText(bool on)
{
    Styles::Change change;
    change.wrap = on;
    return apply(change);
}

bool Range::setFormulaHidden(bool on)
{
    Styles::Change change;
    change.hidden = on;
    return apply(change);
}

bool Range::setFontBold(bool on)
{
    Styles::Change change;
    change.bold = on;
    return apply(change);
}

bool Range::setInteriorColour(std::uint32_t colour)
{
    Styles::Change change;
    // Only the low 24 bits of the colour are kept.
    change.fill = colour & 0xFFFFFF;
    return apply(change);
}

// Only the column bounds matter; the rows of the range are ignored.
bool Range::setColumnHidden(bool hidden)
{
    if (!m_sheet)
        return false;
    bool ok = true;
    for (int c = m_firstColumn - 1; c < m_lastColumn; ++c)
        ok = m_sheet->setColumnHidden(c, hidden) && ok;
    return ok;
}

CellValue Range::value() const
{
    return m_sheet ? m_sheet->value(m_firstRow - 1, m_firstColumn - 1) : CellValue{};
}

bool Range::isFormula() const
{
    return m_sheet && m_sheet->isFormula(m_firstRow - 1, m_firstColumn - 1);
}

std::uint16_t Range::format() const
{
    return m_sheet->formatIndex(m_firstRow - 1, m_firstColumn - 1);
}

bool Range::isBold() const
{
    return m_sheet && m_sheet->styleTable().isBold(format());
}

bool Range::isWrapped() const
{
    return m_sheet && m_sheet->styleTable().isWrapped(format());
}

bool Range::isFormulaHidden() const
{
    return m_sheet && m_sheet->styleTable().isHidden(format());
}

std::optional<std::uint32_t> Range::fillColour() const
{
    return m_sheet ? m_sheet->styleTable().fillColour(format()) : std::nullopt;
}

bool Range::isColumnHidden() const
{
    return m_sheet && m_sheet->isColumnHidden(m_firstColumn - 1);
}

}  // namespace kantira::xls
