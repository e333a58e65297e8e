#include "client/xls/range.h"

#include "client/xls/formula.h"
#include "client/xls/sheet.h"
#include "client/xls/styles.h"

#include <memory>

namespace kantira::reports {

XlsRange::XlsRange(XlsSheet* sheet, int firstRow, int firstColumn, int lastRow, int lastColumn)
    : sheet_(sheet), firstRow_(firstRow), firstColumn_(firstColumn), lastRow_(lastRow), lastColumn_(lastColumn)
{
}

template <typename F>
bool XlsRange::forEachCell(F&& f) const
{
    if (!sheet_)
        return false;
    bool ok = true;
    for (int r = firstRow_ - 1; r < lastRow_; ++r)
        for (int c = firstColumn_ - 1; c < lastColumn_; ++c)
            ok = f(r, c) && ok;
    return ok;
}

XlsRange XlsRange::column(int n) const
{
    if (!sheet_ || n < 1 || n > columnCount())
        return {};
    const int c = firstColumn_ + n - 1;
    return XlsRange(sheet_, firstRow_, c, lastRow_, c);
}

bool XlsRange::setValue(const QString& input)
{
    if (!sheet_)
        return false;
    QString text = input;
    bool literal = false;
    if (text.startsWith(u'\'')) {
        text.remove(0, 1);
        literal = true;
    }
    std::shared_ptr<const XlsFormula> formula;
    if (!literal && text.startsWith(u'='))
        if (auto parsed = XlsFormula::parse(text.mid(1)))
            formula = std::make_shared<const XlsFormula>(std::move(*parsed));
    const bool wrap = text.contains(u'\n');
    return forEachCell([&](int r, int c) {
        if (text.isEmpty())
            return sheet_->clearValue(r, c);
        // A formula too long for one record falls back to its text.
        const bool ok = (formula && sheet_->setFormula(r, c, formula)) || sheet_->setText(r, c, text);
        if (ok && wrap) {
            XlsStyles::Change change;
            change.wrap = true;
            return sheet_->changeFormat(r, c, change);
        }
        return ok;
    });
}

bool XlsRange::setValue(double value)
{
    return forEachCell([&](int r, int c) { return sheet_->setNumber(r, c, value); });
}

bool XlsRange::apply(const XlsStyles::Change& change)
{
    return forEachCell([&](int r, int c) { return sheet_->changeFormat(r, c, change); });
}

bool XlsRange::setWrapText(bool on)
{
    XlsStyles::Change change;
    change.wrap = on;
    return apply(change);
}

bool XlsRange::setFormulaHidden(bool on)
{
    XlsStyles::Change change;
    change.hidden = on;
    return apply(change);
}

bool XlsRange::setFontBold(bool on)
{
    XlsStyles::Change change;
    change.bold = on;
    return apply(change);
}

bool XlsRange::setInteriorColour(std::uint32_t colour)
{
    XlsStyles::Change change;
    change.fill = colour & 0xFFFFFF;
    return apply(change);
}

bool XlsRange::setColumnHidden(bool hidden)
{
    if (!sheet_)
        return false;
    bool ok = true;
    for (int c = firstColumn_ - 1; c < lastColumn_; ++c)
        ok = sheet_->setColumnHidden(c, hidden) && ok;
    return ok;
}

XlsValue XlsRange::value() const
{
    return sheet_ ? sheet_->value(firstRow_ - 1, firstColumn_ - 1) : XlsValue{};
}

bool XlsRange::isFormula() const
{
    return sheet_ && sheet_->isFormula(firstRow_ - 1, firstColumn_ - 1);
}

std::uint16_t XlsRange::format() const
{
    return sheet_->formatIndex(firstRow_ - 1, firstColumn_ - 1);
}

bool XlsRange::isBold() const
{
    return sheet_ && sheet_->styles().isBold(format());
}

bool XlsRange::isWrapped() const
{
    return sheet_ && sheet_->styles().isWrapped(format());
}

bool XlsRange::isFormulaHidden() const
{
    return sheet_ && sheet_->styles().isHidden(format());
}

std::optional<std::uint32_t> XlsRange::fillColour() const
{
    return sheet_ ? sheet_->styles().fillColour(format()) : std::nullopt;
}

bool XlsRange::isColumnHidden() const
{
    return sheet_ && sheet_->isColumnHidden(firstColumn_ - 1);
}

}  // namespace kantira::reports
