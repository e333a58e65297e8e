#pragma once

// A cell formula: parsed from the text a report writes ("=SUM(C2:C25)"),
// compiled to BIFF8 parsed tokens, and evaluated so that the saved file
// carries a cached result for readers that do not recalculate.
//
// Supported: numbers, strings, TRUE/FALSE, cell references and ranges (with
// $), + - * / ^ & % and unary signs, comparisons, parentheses, and the
// functions SUM, COUNT, MIN, MAX, AVERAGE, IF.

#include "client/xls/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kantira::xls {

class Formula {
public:
    // What a formula reads: cell values (0-based row and column) of its sheet.
    class CellSource {
    public:
        virtual ~CellSource() = default;
        virtual CellValue value(int row, int column) const = 0;
        // Every non-empty cell of the rectangle, in any order.
        virtual void forEachValue(int firstRow, int firstColumn, int lastRow, int lastColumn,
                                  const std::function<void(const CellValue&)>& visit) const = 0;
    };

    // text without the leading "="; nullopt when it is not a formula we can write.
    static std::optional<Formula> parse(const QString& text);

    const std::string& tokens() const { return m_tokens; }
    CellValue evaluate(const CellSource& cells) const;

private:
    enum class Kind { Number, Text, Bool, Ref, Area, Unary, Binary, Percent, Paren, Function };
    struct Node {
        Kind kind = Kind::Number;
        double number = 0;
        QString text;        // string literal
        int row = 0, column = 0, row2 = 0, column2 = 0;
        bool rowAbs = false, columnAbs = false, row2Abs = false, column2Abs = false;
        int op = 0;          // operator token or function number
        std::vector<int> children;
    };
    class Parser;

    std::vector<Node> m_nodes;
    int m_root = -1;
    std::string m_tokens;  // compiled once, when parsed

    void compile(int node, bool referenceArgument, std::string& out) const;
    CellValue eval(int node, const CellSource& cells) const;
    CellValue aggregate(const Node& fn, const CellSource& cells) const;
};

}  // namespace kantira::xls
