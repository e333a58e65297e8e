/*
 * Turns formula text into a tree, then into BIFF8 token bytes, and also evaluates it to a cached
 * value. Parser is a recursive descent whose levels, from loosest to tightest, are comparison, &,
 * + and -, * and /, ^, unary sign, % and primary. Each level returns the index of the node it
 * appended to m_nodes, or -1; every caller passes -1 upward, so one failure fails the whole parse.
 * parse runs the Parser and, only on success, compiles the tree from m_root into m_tokens once.
 * evaluate walks the same tree against a CellSource, and aggregate handles every function except
 * IF.
 */
#include "client/xls/formula.h"

#include "client/xls/record.h"

#include <cmath>
#include <limits>

namespace kantira::xls {
namespace {

// Parsed-token identifiers.
enum : int {
    PtgAdd = 0x03, PtgSub = 0x04, PtgMul = 0x05, PtgDiv = 0x06, PtgPower = 0x07, PtgConcat = 0x08,
    // The six comparison tokens are contiguous from PtgLt to PtgNe; eval tests that span to send a
    // binary node to compare.
    PtgLt = 0x09, PtgLe = 0x0A, PtgEq = 0x0B, PtgGe = 0x0C, PtgGt = 0x0D, PtgNe = 0x0E,
    PtgUplus = 0x12, PtgUminus = 0x13, PtgPercent = 0x14, PtgParen = 0x15,
    PtgStr = 0x17, PtgBool = 0x1D, PtgInt = 0x1E, PtgNum = 0x1F,
    // The R tokens are the reference-class forms written for references given directly to SUM,
    // COUNT, MIN, MAX or AVERAGE; the V tokens are the value-class forms used everywhere else.
    PtgFuncVarV = 0x42, PtgRefR = 0x24, PtgRefV = 0x44, PtgAreaR = 0x25, PtgAreaV = 0x45,
};

// Function numbers of the built-in function table.
enum : int { FnCount = 0, FnIf = 1, FnSum = 4, FnAverage = 5, FnMin = 6, FnMax = 7 };

// These limits are 0-based; cellRef accepts 1-based rows 1 to 65536 and columns 1 to 256 and
// rejects anything beyond them.
constexpr int kMaxRow = 65535;
constexpr int kMaxColumn = 255;

// Whitespace around the text is ignored, so " 3 " gives 3, while "3x" or a blank text gives
// nullopt.
std::optional<double> textToNumber(const QString& s)
{
    bool ok = false;
    const double v = s.trimmed().toDouble(&ok);
    if (!ok || s.trimmed().isEmpty())
        return std::nullopt;
    return v;
}

// Scalar to number for arithmetic; an error value passes through.
CellValue toNumber(const CellValue& v)
{
    switch (v.type) {
    case CellValue::Type::Empty: return CellValue::fromNumber(0);
    case CellValue::Type::Number: return v;
    // A boolean converts through its number field, so TRUE+1 gives 2.
    case CellValue::Type::Bool: return CellValue::fromNumber(v.number);
    case CellValue::Type::Error: return v;
    // Text that does not read as a number, such as "abc", becomes the Value error rather than 0.
    case CellValue::Type::Text:
        if (auto n = textToNumber(v.text))
            return CellValue::fromNumber(*n);
        return CellValue::fromError(CellValue::Value);
    }
    return CellValue::fromError(CellValue::Value);
}

// Whole numbers below 1e15 in magnitude print without a fraction, so 3.0 gives "3". Other numbers
// use 15 significant digits, so 0.1 gives "0.1" and 1e20 gives "1e+20".
QString numberText(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

// Only concatenation calls this, and it returns errors first, so an empty cell adds nothing:
// "a"&A1 with A1 empty is "a".
QString toText(const CellValue& v)
{
    switch (v.type) {
    case CellValue::Type::Empty: return {};
    case CellValue::Type::Number: return numberText(v.number);
    case CellValue::Type::Bool: return v.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellValue::Type::Text: return v.text;
    case CellValue::Type::Error: return {};
    }
    return {};
}

// Order of types when compared: numbers < texts < booleans.
int typeRank(const CellValue& v)
{
    // Empty and Error also fall into rank 0, but compare has already replaced empties and returned
    // on errors, so only numbers reach that rank.
    switch (v.type) {
    case CellValue::Type::Text: return 1;
    case CellValue::Type::Bool: return 2;
    default: return 0;
    }
}

// Errors win, the left one first. Values of different types order by rank, so "1">5 is TRUE
// because text ranks above numbers. Texts compare case-insensitively, so "abc"="ABC" is TRUE. Two
// empty cells both become 0 and compare equal.
CellValue compare(int op, CellValue a, CellValue b)
{
    if (a.isError())
        return a;
    if (b.isError())
        return b;
    // An empty cell compares as the other side's empty value.
    if (a.type == CellValue::Type::Empty)
        a = b.type == CellValue::Type::Text ? CellValue::fromText({}) : b.type == CellValue::Type::Bool ? CellValue::fromBool(false) : CellValue::fromNumber(0);
    if (b.type == CellValue::Type::Empty)
        b = a.type == CellValue::Type::Text ? CellValue::fromText({}) : a.type == CellValue::Type::Bool ? CellValue::fromBool(false) : CellValue::fromNumber(0);
    int c = 0;
    if (typeRank(a) != typeRank(b))
        c = typeRank(a) < typeRank(b) ? -1 : 1;
    else if (a.type == CellValue::Type::Text)
        c = QString::compare(a.text, b.text, Qt::CaseInsensitive);
    else
        c = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    // The default arm serves PtgNe, the only other operator eval sends here.
    switch (op) {
    case PtgLt: return CellValue::fromBool(c < 0);
    case PtgLe: return CellValue::fromBool(c <= 0);
    case PtgEq: return CellValue::fromBool(c == 0);
    case PtgGe: return CellValue::fromBool(c >= 0);
    case PtgGt: return CellValue::fromBool(c > 0);
    default: return CellValue::fromBool(c != 0);
    }
}

// Infinities and NaN, as from 1e308*10 or (-8)^0.5, become the Num error.
CellValue finite(double v)
{
    return std::isfinite(v) ? CellValue::fromNumber(v) : CellValue::fromError(CellValue::Num);
}

}  // namespace

// Builds its nodes straight into the target Formula, always appending children before their
// parent, so a child's index is lower than its parent's. m_depth counts nested primaries to bound
// recursion.
class Formula::Parser {
public:
    Parser(const QString& text, Formula& f) : m_text(text), m_formula(f) {}

    // Text left over after the top expression, as in "1 2", fails the parse; m_root is set only on
    // success.
    bool run()
    {
        const int root = comparison();
        skipSpaces();
        if (root < 0 || m_pos != m_text.size())
            return false;
        m_formula.m_root = root;
        return true;
    }

private:
    const QString& m_text;
    Formula& m_formula;
    qsizetype m_pos = 0;
    int m_depth = 0;

    // Past the end this returns a null QChar, which matches none of the characters the parser
    // tests for.
    QChar peek(qsizetype ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : QChar(); }
    void skipSpaces()
    {
        // Only space, line feed and carriage return are skipped; any other whitespace is left for
        // the grammar to reject.
        while (m_pos < m_text.size() && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\n' || m_text[m_pos] == u'\r'))
            ++m_pos;
    }
    // Consumes spaces even when the character does not match, so callers can try several operators
    // in turn.
    bool eat(QChar c)
    {
        skipSpaces();
        if (peek() == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    int add(Node n)
    {
        m_formula.m_nodes.push_back(std::move(n));
        return static_cast<int>(m_formula.m_nodes.size()) - 1;
    }
    // A failed operand yields -1, which stops the caller's loop and propagates upward.
    int binaryNode(int op, int a, int b)
    {
        if (a < 0 || b < 0)
            return -1;
        Node n;
        n.kind = Kind::Binary;
        n.op = op;
        n.children = {a, b};
        return add(std::move(n));
    }

    // Two-character operators are tried first, so "<=" is not read as "<" followed by "=".
    // Comparisons chain to the left: 1<2<3 is (1<2)<3.
    int comparison()
    {
        int left = concat();
        while (left >= 0) {
            skipSpaces();
            int op = 0;
            if (m_text.mid(m_pos, 2) == u"<=") op = PtgLe, m_pos += 2;
            else if (m_text.mid(m_pos, 2) == u">=") op = PtgGe, m_pos += 2;
            else if (m_text.mid(m_pos, 2) == u"<>") op = PtgNe, m_pos += 2;
            else if (peek() == u'<') op = PtgLt, ++m_pos;
            else if (peek() == u'>') op = PtgGt, ++m_pos;
            else if (peek() == u'=') op = PtgEq, ++m_pos;
            else break;
            left = binaryNode(op, left, concat());
        }
        return left;
    }
    // & binds looser than arithmetic, so 1+2&3 gives "33".
    int concat()
    {
        int left = additive();
        while (left >= 0 && eat(u'&'))
            left = binaryNode(PtgConcat, left, additive());
        return left;
    }
    // Left-associative: 10-3-2 is (10-3)-2 = 5.
    int additive()
    {
        int left = multiplicative();
        while (left >= 0) {
            if (eat(u'+')) left = binaryNode(PtgAdd, left, multiplicative());
            else if (eat(u'-')) left = binaryNode(PtgSub, left, multiplicative());
            else break;
        }
        return left;
    }
    int multiplicative()
    {
        int left = power();
        while (left >= 0) {
            if (eat(u'*')) left = binaryNode(PtgMul, left, power());
            else if (eat(u'/')) left = binaryNode(PtgDiv, left, power());
            else break;
        }
        return left;
    }
    // Operands come from unaryLevel, so a sign binds tighter than ^ and -2^2 is (-2)^2 = 4. ^
    // chains to the left, so 2^3^2 is 64.
    int power()
    {
        int left = unaryLevel();
        while (left >= 0 && eat(u'^'))
            left = binaryNode(PtgPower, left, unaryLevel());
        return left;
    }
    // Signs nest by recursion, so "--1" builds two Unary nodes around the number.
    int unaryLevel()
    {
        int op = 0;
        if (eat(u'-')) op = PtgUminus;
        else if (eat(u'+')) op = PtgUplus;
        if (op) {
            const int operand = unaryLevel();
            if (operand < 0)
                return -1;
            Node n;
            n.kind = Kind::Unary;
            n.op = op;
            n.children = {operand};
            return add(std::move(n));
        }
        return percentLevel();
    }
    // % may repeat: 50%% is 50/100/100 = 0.005.
    int percentLevel()
    {
        int operand = primary();
        while (operand >= 0 && eat(u'%')) {
            Node n;
            n.kind = Kind::Percent;
            n.children = {operand};
            operand = add(std::move(n));
        }
        return operand;
    }

    // [$]letters[$]digits, 0-based; false when the text there is no reference.
    bool cellRef(int& row, int& column, bool& rowAbs, bool& columnAbs)
    {
        // Scans with a local cursor and moves m_pos only on success, so a failed attempt leaves
        // the text for the name and function branch.
        qsizetype p = m_pos;
        columnAbs = p < m_text.size() && m_text[p] == u'$';
        if (columnAbs)
            ++p;
        int col = 0;
        qsizetype letters = 0;
        // Letters are read in base 26 with A as 1: "AB" gives 1*26+2 = 28, which is column 27 once
        // made 0-based. A fourth letter is read only so that it can be rejected.
        while (p < m_text.size() && m_text[p].toUpper() >= u'A' && m_text[p].toUpper() <= u'Z' && letters < 4) {
            col = col * 26 + (m_text[p].toUpper().unicode() - u'A' + 1);
            ++p, ++letters;
        }
        if (letters == 0 || letters > 3)
            return false;
        rowAbs = p < m_text.size() && m_text[p] == u'$';
        if (rowAbs)
            ++p;
        qint64 r = 0;
        qsizetype digits = 0;
        // Only ASCII digits count, at most eight, so an overlong row leaves a digit behind and is
        // rejected below.
        while (p < m_text.size() && m_text[p].isDigit() && m_text[p].unicode() < 128 && digits < 8) {
            r = r * 10 + (m_text[p].unicode() - u'0');
            ++p, ++digits;
        }
        // A reference must not run into a letter, digit, underscore or '(', so "A1B" and "A1(" are
        // not references.
        if (digits == 0 || (p < m_text.size() && (m_text[p].isLetterOrNumber() || m_text[p] == u'_' || m_text[p] == u'(')))
            return false;
        if (r < 1 || r > kMaxRow + 1 || col < 1 || col > kMaxColumn + 1)
            return false;
        row = static_cast<int>(r - 1);
        column = col - 1;
        m_pos = p;
        return true;
    }

    // Depth is raised on entry and lowered by the guard on every later return, which caps nesting
    // through parentheses and functions at 200 levels.
    int primary()
    {
        skipSpaces();
        if (++m_depth > 200)
            return -1;
        struct DepthGuard { int& d; ~DepthGuard() { --d; } } guard{m_depth};
        const QChar c = peek();
        // The Paren node is kept so that compile can emit PtgParen.
        if (c == u'(') {
            ++m_pos;
            const int inner = comparison();
            if (inner < 0 || !eat(u')'))
                return -1;
            Node n;
            n.kind = Kind::Paren;
            n.children = {inner};
            return add(std::move(n));
        }
        // A doubled quote stands for one quote, so "a""b" gives a"b, and a missing closing quote
        // fails. More than 255 characters also fails, since compile writes the length in one byte.
        if (c == u'"') {
            ++m_pos;
            QString text;
            while (true) {
                if (m_pos >= m_text.size())
                    return -1;
                if (m_text[m_pos] == u'"') {
                    if (peek(1) == u'"') {
                        text += u'"';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                text += m_text[m_pos++];
            }
            if (text.size() > 255)
                return -1;
            Node n;
            n.kind = Kind::Text;
            n.text = text;
            return add(std::move(n));
        }
        if (c.isDigit() || c == u'.') {
            const qsizetype start = m_pos;
            while (peek().isDigit() || peek() == u'.')
                ++m_pos;
            if ((peek() == u'e' || peek() == u'E')
                && (peek(1).isDigit() || ((peek(1) == u'+' || peek(1) == u'-') && peek(2).isDigit()))) {
                m_pos += 2;
                while (peek().isDigit())
                    ++m_pos;
            }
            bool ok = false;
            const double v = m_text.mid(start, m_pos - start).toDouble(&ok);
            if (!ok || !std::isfinite(v))
                return -1;
            Node n;
            n.number = v;
            return add(std::move(n));
        }
        // Area corners are normalised separately for rows and for columns, each keeping its $
        // flag: B5:A1 and A5:B1 both become A1:B5.
        Node ref;
        if (cellRef(ref.row, ref.column, ref.rowAbs, ref.columnAbs)) {
            ref.kind = Kind::Ref;
            if (peek() == u':') {
                ++m_pos;
                if (!cellRef(ref.row2, ref.column2, ref.row2Abs, ref.column2Abs))
                    return -1;
                ref.kind = Kind::Area;
                if (ref.row2 < ref.row) {
                    std::swap(ref.row, ref.row2);
                    std::swap(ref.rowAbs, ref.row2Abs);
                }
                if (ref.column2 < ref.column) {
                    std::swap(ref.column, ref.column2);
                    std::swap(ref.columnAbs, ref.column2Abs);
                }
            }
            return add(std::move(ref));
        }
        // Names are letters only and are upper-cased, so "sum(" works and "LOG10(" fails.
        // Arguments may be separated by , or ;. SUM() parses its list but fails the count check:
        // IF takes 2 or 3 arguments, the others 1 to 30.
        if (c.isLetter()) {
            const qsizetype start = m_pos;
            while (peek().isLetter())
                ++m_pos;
            const QString name = m_text.mid(start, m_pos - start).toUpper();
            if (name == u"TRUE" || name == u"FALSE") {
                Node n;
                n.kind = Kind::Bool;
                n.number = name == u"TRUE";
                return add(std::move(n));
            }
            int fn = -1;
            if (name == u"SUM") fn = FnSum;
            else if (name == u"COUNT") fn = FnCount;
            else if (name == u"MIN") fn = FnMin;
            else if (name == u"MAX") fn = FnMax;
            else if (name == u"AVERAGE") fn = FnAverage;
            else if (name == u"IF") fn = FnIf;
            if (fn < 0 || !eat(u'('))
                return -1;
            Node n;
            n.kind = Kind::Function;
            n.op = fn;
            if (!eat(u')')) {
                do {
                    const int arg = comparison();
                    if (arg < 0)
                        return -1;
                    n.children.push_back(arg);
                } while (eat(u',') || eat(u';'));
                if (!eat(u')'))
                    return -1;
            }
            const auto argc = n.children.size();
            if (fn == FnIf ? (argc < 2 || argc > 3) : (argc < 1 || argc > 30))
                return -1;
            return add(std::move(n));
        }
        return -1;
    }
};

// Tokens are compiled once here, after a successful parse, and kept in m_tokens.
std::optional<Formula> Formula::parse(const QString& text)
{
    Formula f;
    Parser parser(text, f);
    if (!parser.run())
        return std::nullopt;
    f.compile(f.m_root, false, f.m_tokens);
    return f;
}

// Emits postfix order, with operands before their operator: 1+2*3 gives 1, 2, 3, PtgMul, PtgAdd.
// referenceArgument is true only for direct arguments of functions other than IF, passing through
// parentheses; every operator resets it to false for its operands.
void Formula::compile(int index, bool referenceArgument, std::string& out) const
{
    const Node& n = m_nodes[static_cast<std::size_t>(index)];
    // The column word carries flags: 0x4000 when the column is relative and 0x8000 when the row is
    // relative, so $A1 writes 0x8000 for column 0.
    auto putColumn = [&out](int column, bool columnAbs, bool rowAbs) {
        xlsPut16(out, static_cast<std::uint16_t>(column | (columnAbs ? 0 : 0x4000) | (rowAbs ? 0 : 0x8000)));
    };
    switch (n.kind) {
    // Whole numbers from 0 to 65535 fit PtgInt's two bytes; anything else, such as 3.5, goes out
    // as an eight-byte PtgNum. -1 arrives as a Unary node, so it compiles to PtgInt 1 followed by
    // PtgUminus.
    case Kind::Number:
        if (n.number >= 0 && n.number <= 65535 && n.number == std::floor(n.number)) {
            out.push_back(static_cast<char>(PtgInt));
            xlsPut16(out, static_cast<std::uint16_t>(n.number));
        } else {
            out.push_back(static_cast<char>(PtgNum));
            xlsPutDouble(out, n.number);
        }
        break;
    case Kind::Text:
        out.push_back(static_cast<char>(PtgStr));
        out.push_back(static_cast<char>(n.text.size()));
        xlsPutChars(out, n.text);
        break;
    case Kind::Bool:
        out.push_back(static_cast<char>(PtgBool));
        out.push_back(n.number != 0 ? '\1' : '\0');
        break;
    case Kind::Ref:
        out.push_back(static_cast<char>(referenceArgument ? PtgRefR : PtgRefV));
        xlsPut16(out, static_cast<std::uint16_t>(n.row));
        putColumn(n.column, n.columnAbs, n.rowAbs);
        break;
    // Area layout: first row, last row, then the first and last column words.
    case Kind::Area:
        out.push_back(static_cast<char>(referenceArgument ? PtgAreaR : PtgAreaV));
        xlsPut16(out, static_cast<std::uint16_t>(n.row));
        xlsPut16(out, static_cast<std::uint16_t>(n.row2));
        putColumn(n.column, n.columnAbs, n.rowAbs);
        putColumn(n.column2, n.column2Abs, n.row2Abs);
        break;
    case Kind::Unary:
        compile(n.children[0], false, out);
        out.push_back(static_cast<char>(n.op));
        break;
    case Kind::Percent:
        compile(n.children[0], false, out);
        out.push_back(static_cast<char>(PtgPercent));
        break;
    case Kind::Paren:
        compile(n.children[0], referenceArgument, out);
        out.push_back(static_cast<char>(PtgParen));
        break;
    case Kind::Binary:
        compile(n.children[0], false, out);
        compile(n.children[1], false, out);
        out.push_back(static_cast<char>(n.op));
        break;
    // Arguments come first, then PtgFuncVarV with the argument count in one byte and the function
    // number in two.
    case Kind::Function:
        for (int child : n.children)
            compile(child, n.op != FnIf, out);
        out.push_back(static_cast<char>(PtgFuncVarV));
        out.push_back(static_cast<char>(n.children.size()));
        xlsPut16(out, static_cast<std::uint16_t>(n.op));
        break;
    }
}

CellValue Formula::evaluate(const CellSource& cells) const
{
    // m_root is -1 only when this Formula did not come from a successful parse.
    if (m_root < 0)
        return CellValue::fromError(CellValue::Value);
    CellValue v = eval(m_root, cells);
    if (v.type == CellValue::Type::Empty)  // =A1 of an empty cell shows 0
        return CellValue::fromNumber(0);
    return v;
}

CellValue Formula::eval(int index, const CellSource& cells) const
{
    const Node& n = m_nodes[static_cast<std::size_t>(index)];
    switch (n.kind) {
    case Kind::Number: return CellValue::fromNumber(n.number);
    case Kind::Text: return CellValue::fromText(n.text);
    case Kind::Bool: return CellValue::fromBool(n.number != 0);
    case Kind::Ref: return cells.value(n.row, n.column);
    case Kind::Area:
        // A range where one value is expected.
        if (n.row == n.row2 && n.column == n.column2)
            return cells.value(n.row, n.column);
        return CellValue::fromError(CellValue::Value);
    case Kind::Paren: return eval(n.children[0], cells);
    case Kind::Percent: {
        const CellValue v = toNumber(eval(n.children[0], cells));
        return v.isError() ? v : CellValue::fromNumber(v.number / 100);
    }
    case Kind::Unary: {
        const CellValue v = toNumber(eval(n.children[0], cells));
        if (v.isError())
            return v;
        return CellValue::fromNumber(n.op == PtgUminus ? -v.number : v.number);
    }
    // Both operands are evaluated before any error check. Arithmetic converts them through
    // toNumber, so "3"+1 is 4 and "a"+1 is the Value error; the left operand's error is reported
    // first.
    case Kind::Binary: {
        const CellValue a = eval(n.children[0], cells);
        const CellValue b = eval(n.children[1], cells);
        if (n.op >= PtgLt && n.op <= PtgNe)
            return compare(n.op, a, b);
        // Concatenation converts both sides to text: 1&TRUE gives "1TRUE".
        if (n.op == PtgConcat) {
            if (a.isError())
                return a;
            if (b.isError())
                return b;
            return CellValue::fromText(toText(a) + toText(b));
        }
        const CellValue x = toNumber(a);
        if (x.isError())
            return x;
        const CellValue y = toNumber(b);
        if (y.isError())
            return y;
        switch (n.op) {
        case PtgAdd: return finite(x.number + y.number);
        case PtgSub: return finite(x.number - y.number);
        case PtgMul: return finite(x.number * y.number);
        // An empty divisor also converts to 0 and gives DivZero.
        case PtgDiv:
            if (y.number == 0)
                return CellValue::fromError(CellValue::DivZero);
            return finite(x.number / y.number);
        // Only PtgPower remains here.
        default: return finite(std::pow(x.number, y.number));
        }
    }
    case Kind::Function:
        // Only the chosen branch is evaluated, so an error in the other branch does not matter. A
        // text condition must read TRUE or FALSE, in any case; other text is the Value error.
        // Without a third argument, a false condition gives FALSE.
        if (n.op == FnIf) {
            CellValue c = eval(n.children[0], cells);
            if (c.isError())
                return c;
            bool truth = false;
            if (c.type == CellValue::Type::Text) {
                if (c.text.compare(u"TRUE", Qt::CaseInsensitive) == 0)
                    truth = true;
                else if (c.text.compare(u"FALSE", Qt::CaseInsensitive) != 0)
                    return CellValue::fromError(CellValue::Value);
            } else {
                truth = c.number != 0;
            }
            if (truth)
                return eval(n.children[1], cells);
            if (n.children.size() > 2)
                return eval(n.children[2], cells);
            return CellValue::fromBool(false);
        }
        return aggregate(n, cells);
    }
    return CellValue::fromError(CellValue::Value);
}

// One pass collects sum, count, minimum and maximum over every argument, and the function picks
// its result from them. Parentheses are looked through, so (A1:A3) is still a range. Example:
// SUM(A1:A3,"2",TRUE) with A1=1, A2="x" and A3 blank is 1+2+1 = 4.
CellValue Formula::aggregate(const Node& fn, const CellSource& cells) const
{
    double sum = 0;
    double count = 0;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    std::optional<CellValue> error;
    auto take = [&](double v) {
        sum += v;
        ++count;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    // Inside ranges only numbers count; texts, booleans and blanks are skipped.
    auto fromRange = [&](const CellValue& v) {
        if (v.type == CellValue::Type::Number)
            take(v.number);
        else if (v.isError() && !error)
            error = v;
    };
    for (int child : fn.children) {
        const Node& arg = m_nodes[static_cast<std::size_t>(child)];
        const Node* inner = &arg;
        while (inner->kind == Kind::Paren)
            inner = &m_nodes[static_cast<std::size_t>(inner->children[0])];
        if (inner->kind == Kind::Area) {
            cells.forEachValue(inner->row, inner->column, inner->row2, inner->column2, fromRange);
        } else if (inner->kind == Kind::Ref) {
            fromRange(cells.value(inner->row, inner->column));
        } else {
            // A direct argument is converted: TRUE counts as 1, "3" as 3.
            const CellValue v = eval(child, cells);
            // COUNT counts direct numbers, booleans and numeric texts, and never reports an error
            // argument.
            if (fn.op == FnCount) {
                if (v.type == CellValue::Type::Number || v.type == CellValue::Type::Bool
                    || (v.type == CellValue::Type::Text && textToNumber(v.text)))
                    ++count;
                continue;
            }
            const CellValue num = toNumber(v);
            // Only the first error is kept, and it is returned only after every argument has been
            // read.
            if (num.isError()) {
                if (!error)
                    error = num;
            } else {
                take(num.number);
            }
        }
    }
    // COUNT returns before the error check, so errors inside its ranges are ignored.
    if (fn.op == FnCount)
        return CellValue::fromNumber(count);
    if (error)
        return *error;
    switch (fn.op) {
    case FnSum: return finite(sum);
    // lo and hi start at opposite infinities so the first value replaces them; with no numbers,
    // MIN and MAX give 0.
    case FnMin: return CellValue::fromNumber(count > 0 ? lo : 0);
    case FnMax: return CellValue::fromNumber(count > 0 ? hi : 0);
    // Only AVERAGE reaches here; with no numbers it gives the DivZero error.
    default:
        if (count == 0)
            return CellValue::fromError(CellValue::DivZero);
        return finite(sum / count);
    }
}

}  // namespace kantira::xls
