/*
 * Thin helpers over the workbook engine. OpenTemplate opens a file and turns a read failure or a
 * thrown exception into a message with the path. ColumnLetters and CellName build A1-style
 * references from 1-based numbers, and WriteRangeFormula uses them to write a range formula
 * through WriteFormula. The remaining helpers pass straight to Range setters and return whether
 * the setter succeeded.
 */
#include "client/xls/sheet_helpers.h"

#include "client/xls/sheet.h"
#include "client/xls/workbook.h"

#include <exception>

namespace kantira::xls {

bool OpenTemplate(const QString& path, Workbook& workbook,
                  const std::function<void(const QString&)>& showMessage)
{
    // Appends the path on a new line; with no callback set, nothing is shown.
    auto show = [&](const QString& text) {
        if (showMessage)
            showMessage(text + QStringLiteral("\r\n") + path);
    };
    try {
        const int result = workbook.open(path);
        // Only CannotRead produces a message; any result other than Opened still returns false,
        // silently.
        if (result == Workbook::CannotRead) {
            show(QStringLiteral("Ошибка при работе с excel файлом, возможно он открыть."));
            return false;
        }
        return result == Workbook::Opened;
    } catch (const std::exception& e) {
        show(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

QString ColumnLetters(int n)
{
    // Bijective base 26: A..Z, AA..ZZ, AAA...
    QString letters;
    while (n > 0) {
        // Subtracting 1 first leaves no zero digit. For example, n=27 gives digit 0 ('A') and n=1,
        // then digit 0 ('A') and n=0, so "AA"; n=26 gives 'Z' and then n=0.
        const int digit = (n - 1) % 26;
        letters.prepend(QChar(u'A' + digit));
        n = (n - 1) / 26;
    }
    return letters;
}

QString CellName(int row, int column)
{
    return ColumnLetters(column) + QString::number(row);
}

bool WriteFormula(Range cell, const QString& text)
{
    // Each setter is stored separately, so all three run even when an earlier one fails; a &&
    // chain would skip the rest.
    const bool written = cell.setValue(text);
    const bool hidden = cell.setFormulaHidden(true);
    const bool bold = cell.setFontBold(true);
    return written && hidden && bold;
}

bool WriteRangeFormula(Sheet& sheet, const QString& function, int row, int column, int first, int last,
                       bool horizontal)
{
    // For example, row 10, column 3, first 2, last 9, not horizontal, writes "=SUM(C2:C9)" into
    // C10 when function is "SUM".
    const QString a = horizontal ? CellName(row, first) : CellName(first, column);
    const QString b = horizontal ? CellName(row, last) : CellName(last, column);
    return WriteFormula(sheet.cell(row, column), QStringLiteral("=%1(%2:%3)").arg(function, a, b));
}

bool SetFillColour(Range range, std::uint32_t colour)
{
    return range.setInteriorColour(colour);
}

bool SetBold(Range range, bool on)
{
    return range.setFontBold(on);
}

}  // namespace kantira::xls
