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

namespace kantira::reports {

class XlsFormula {
public:
    // What a formula reads: cell values (0-based row and column) of its sheet.
    class CellSource {
    public:
        virtual ~CellSource() = default;
        virtual XlsValue value(int row, int column) const = 0;
        // Every non-empty cell of the rectangle, in any order.
        virtual void forEachValue(int firstRow, int firstColumn, int lastRow, int lastColumn,
                                  const std::function<void(const XlsValue&)>& visit) const = 0;
    };

    // text without the leading "="; nullopt when it is not a formula we can write.
    static std::optional<XlsFormula> parse(const QString& text);

    const std::string& tokens() const { return tokens_; }
    XlsValue evaluate(const CellSource& cells) const;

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

    std::vector<Node> nodes_;
    int root_ = -1;
    std::string tokens_;  // compiled once, when parsed

    void compile(int node, bool referenceArgument, std::string& out) const;
    XlsValue eval(int node, const CellSource& cells) const;
    XlsValue aggregate(const Node& fn, const CellSource& cells) const;
};

}  // namespace kantira::reports
