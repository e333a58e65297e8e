/*
 * Holds one worksheet. load() splits the sheet's substream into cells, kept in ordered per-row
 * maps, and a list of other items; build() writes them back as a substream. Other records are kept
 * verbatim in m_items, while marks stand in for INDEX, COLINFO, DIMENSIONS and the cell table so
 * build() can regenerate them at those places. Cells are addressed here by 0-based row and column,
 * and each value change bumps m_generation, which invalidates the results cached for formula
 * cells. Texts go through the SharedStrings table and formats through Styles, both held by
 * reference.
 */
#include "client/xls/sheet.h"

#include "client/xls/range.h"
#include "client/xls/shared_strings.h"

#include <algorithm>
#include <cmath>

namespace kantira::xls {
namespace {

// A ROW record of 16 data bytes plus its header; the first DBCELL offset in build() is counted
// from the end of the block's first ROW record by this size.
constexpr std::size_t kRowRecordSize = 20;  // header and 16 bytes of data
constexpr int kRowsPerBlock = 32;
constexpr int kMaxFormulaDepth = 2000;
// At two bytes a character, 4000 characters plus the 3-byte count and flags make 8003 bytes,
// within Record::kMaxData.
constexpr int kMaxCachedText = 4000;  // a cached result string fits one record
// FORMULA data holds 22 bytes before its tokens, so 8000 token bytes keep the record at 8022
// bytes, under Record::kMaxData.
constexpr std::size_t kMaxFormulaTokens = 8000;

// Bit 1 marks a 30-bit signed integer in the upper bits. Otherwise the upper 30 bits are the high
// bits of a double whose low 32 bits are zero. Bit 0 divides the result by 100, so (12345 << 2) |
// 3 decodes to 123.45.
double decodeRk(std::uint32_t rk)
{
    double v = 0;
    if (rk & 0x02) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100 : v;
}

// The record types load() moves into m_rows; each of them starts with row and column.
bool isCellRecord(std::uint16_t id)
{
    switch (id) {
    case Record::Blank: case Record::Number: case Record::Label: case Record::BoolErr:
    case Record::Formula: case Record::Rk: case Record::MulRk: case Record::MulBlank:
    case Record::LabelSst: case Record::RString:
        return true;
    default:
        return false;
    }
}

// Counts nested formula evaluations on this thread, so chains of formulas reading each other
// cannot recurse without bound.
thread_local int evaluationDepth = 0;

}  // namespace

Sheet::Sheet(SharedStrings& strings, Styles& styles) : m_strings(strings), m_styles(styles)
{
    // Format 15 is what a new cell gets where neither its row nor its column supplies a format.
    m_columnFormats.fill(15);
}

bool Sheet::inside(int row, int column)
{
    return row >= 0 && row < kMaxRows && column >= 0 && column < kMaxColumns;
}

Range Sheet::cell(int row, int column)
{
    return cellRange(row, column, row, column);
}

// Takes 1-based corners in either order and swaps them into place: (5, 3, 2, 1) becomes rows 2 to
// 5 and columns 1 to 3. A corner outside the sheet gives an invalid Range.
Range Sheet::cellRange(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    if (firstRow > lastRow)
        std::swap(firstRow, lastRow);
    if (firstColumn > lastColumn)
        std::swap(firstColumn, lastColumn);
    if (!inside(firstRow - 1, firstColumn - 1) || !inside(lastRow - 1, lastColumn - 1))
        return {};
    return Range(this, firstRow, firstColumn, lastRow, lastColumn);
}

// Bounds of the non-blank cells only, converted to a 1-based Range; a sheet with none gives an
// invalid Range.
Range Sheet::usedRange()
{
    int minRow = kMaxRows, maxRow = -1, minColumn = kMaxColumns, maxColumn = -1;
    for (const auto& [r, row] : m_rows)
        for (const auto& [c, cell] : row.cells)
            if (cell.kind != Cell::Kind::Blank) {
                minRow = std::min(minRow, r);
                maxRow = std::max(maxRow, r);
                minColumn = std::min(minColumn, c);
                maxColumn = std::max(maxColumn, c);
            }
    if (maxRow < 0)
        return {};
    return Range(this, minRow + 1, minColumn + 1, maxRow + 1, maxColumn + 1);
}

// A ROW record with the flag at offset 12 supplies the format at offset 14; otherwise the column's
// format applies. cellFor() gives a new cell this format.
std::uint16_t Sheet::defaultFormat(int row, int column) const
{
    if (auto it = m_rows.find(row); it != m_rows.end() && it->second.record.size() >= 16) {
        if (xlsGet16(it->second.record, 12) & 0x0080)  // the row has its own format
            return xlsGet16(it->second.record, 14) & 0x0FFF;
    }
    return m_columnFormats[static_cast<std::size_t>(column)];
}

Sheet::Cell& Sheet::cellFor(int row, int column)
{
    // Creates the row entry and the cell as needed, so every caller ends up with a stored cell
    // that build() will write.
    Row& r = m_rows[row];
    auto it = r.cells.find(column);
    if (it == r.cells.end()) {
        Cell cell;
        cell.xf = defaultFormat(row, column);
        it = r.cells.emplace(column, std::move(cell)).first;
    }
    return it->second;
}

const Sheet::Cell* Sheet::findCell(int row, int column) const
{
    auto r = m_rows.find(row);
    if (r == m_rows.end())
        return nullptr;
    auto c = r->second.cells.find(column);
    return c == r->second.cells.end() ? nullptr : &c->second;
}

bool Sheet::setText(int row, int column, const QString& text)
{
    if (!inside(row, column))
        return false;
    Cell& cell = cellFor(row, column);
    cell.kind = Cell::Kind::Text;
    // Texts longer than kMaxTextLength are cut before sharing, and an equal plain text already in
    // the table is reused.
    cell.sst = m_strings.add(text.left(kMaxTextLength));
    // Drops any formula or raw record the cell held, which is how a text replaces a formula.
    cell.extra.reset();
    ++m_generation;
    return true;
}

bool Sheet::setNumber(int row, int column, double value)
{
    // NaN and infinities are refused.
    if (!inside(row, column) || !std::isfinite(value))
        return false;
    Cell& cell = cellFor(row, column);
    cell.kind = Cell::Kind::Number;
    cell.number = value;
    cell.extra.reset();
    ++m_generation;
    return true;
}

bool Sheet::setFormula(int row, int column, std::shared_ptr<const Formula> formula)
{
    if (!inside(row, column) || !formula || formula->tokens().size() > kMaxFormulaTokens)
        return false;
    Cell& cell = cellFor(row, column);
    cell.kind = Cell::Kind::Formula;
    // Replaces any earlier formula or raw bytes; the generation bump below invalidates results
    // cached by other formulas that read this cell.
    cell.extra = std::make_unique<Cell::Extra>();
    cell.extra->formula = std::move(formula);
    ++m_generation;
    return true;
}

bool Sheet::clearValue(int row, int column)
{
    if (!inside(row, column))
        return false;
    auto r = m_rows.find(row);
    if (r == m_rows.end())
        return true;
    auto c = r->second.cells.find(column);
    if (c == r->second.cells.end())
        return true;
    // A cell carrying only the default format is removed outright; a cell with its own format
    // stays as a Blank, so the formatting survives.
    if (c->second.xf == defaultFormat(row, column)) {
        r->second.cells.erase(c);
    } else {
        c->second = Cell::of(Cell::Kind::Blank, c->second.xf);
    }
    ++m_generation;
    return true;
}

bool Sheet::changeFormat(int row, int column, const Styles::Change& change)
{
    if (!inside(row, column))
        return false;
    Cell& cell = cellFor(row, column);
    // Formats do not change values, so the generation is left alone; if derive fails, the cell
    // keeps its format, although cellFor() may already have stored it.
    const auto xf = m_styles.derive(cell.xf, change);
    if (!xf)
        return false;
    cell.xf = *xf;
    return true;
}

std::uint16_t Sheet::formatIndex(int row, int column) const
{
    const Cell* cell = findCell(row, column);
    return cell ? cell->xf : defaultFormat(row, column);
}

bool Sheet::isFormula(int row, int column) const
{
    const Cell* cell = findCell(row, column);
    // Formula cells from a loaded file stay Raw, and their raw bytes begin with the record
    // identifier.
    return cell && (cell->kind == Cell::Kind::Formula
                    || (cell->kind == Cell::Kind::Raw && xlsGet16(cell->extra->raw, 0) == Record::Formula));
}

bool Sheet::setColumnHidden(int column, bool hidden)
{
    if (column < 0 || column >= kMaxColumns)
        return false;
    // Finds the COLINFO covering the column. Changing a column inside it splits the entry into up
    // to three: for 2..6 and column 4 the result is 2..3, then 4..4 with the new hidden bit, then
    // 5..6.
    auto it = std::find_if(m_columns.begin(), m_columns.end(),
                           [column](const ColumnInfo& i) { return column >= i.first && column <= i.last; });
    if (it == m_columns.end()) {
        // A column with no COLINFO is already shown, so showing it changes nothing.
        if (!hidden)
            return true;
        ColumnInfo info;
        info.first = info.last = static_cast<std::uint16_t>(column);
        info.width = static_cast<std::uint16_t>(m_defaultColumnChars * 256 + 292);
        info.options = 0x0001;
        m_columns.push_back(info);
    } else {
        ColumnInfo before = *it, self = *it, after = *it;
        self.first = self.last = static_cast<std::uint16_t>(column);
        // Bit 0 of options is the hidden flag that isColumnHidden() reads.
        self.options = static_cast<std::uint16_t>((self.options & ~0x0001) | (hidden ? 0x0001 : 0));
        before.last = static_cast<std::uint16_t>(column - 1);
        after.first = static_cast<std::uint16_t>(column + 1);
        const bool hasBefore = it->first < column, hasAfter = it->last > column;
        // erase returns the position of the next entry, so the pieces take the old entry's place.
        it = m_columns.erase(it);
        std::vector<ColumnInfo> parts;
        if (hasBefore)
            parts.push_back(before);
        parts.push_back(self);
        if (hasAfter)
            parts.push_back(after);
        m_columns.insert(it, parts.begin(), parts.end());
    }
    // Kept in order of first column, so build() writes the COLINFO records in ascending order.
    std::sort(m_columns.begin(), m_columns.end(),
              [](const ColumnInfo& a, const ColumnInfo& b) { return a.first < b.first; });
    return true;
}

bool Sheet::isColumnHidden(int column) const
{
    // The first entry covering the column decides; a column with no entry is shown.
    for (const ColumnInfo& info : m_columns)
        if (column >= info.first && column <= info.last)
            return info.options & 0x0001;
    return false;
}

CellValue Sheet::value(int row, int column) const
{
    const Cell* cell = findCell(row, column);
    if (!cell)
        return {};
    switch (cell->kind) {
    case Cell::Kind::Blank: return {};
    case Cell::Kind::Number: return CellValue::fromNumber(cell->number);
    case Cell::Kind::Text: return CellValue::fromText(m_strings.text(cell->sst));
    case Cell::Kind::Raw: return cell->extra->rawValue;
    case Cell::Kind::Formula: {
        Cell::Extra& e = *cell->extra;
        // A result cached at the current generation is still valid, because each value change
        // bumps m_generation.
        if (e.cachedAt == m_generation)
            return e.cached;
        if (e.evaluating)  // a circular reference shows 0, as spreadsheets do
            return CellValue::fromNumber(0);
        // Past kMaxFormulaDepth nested evaluations the cell yields the Value error without caching
        // it, so a later, shallower read evaluates the formula again.
        if (evaluationDepth >= kMaxFormulaDepth)
            return CellValue::fromError(CellValue::Value);
        // evaluating stays set during evaluate(), so a formula that reaches its own cell reads 0
        // there.
        e.evaluating = true;
        ++evaluationDepth;
        e.cached = e.formula->evaluate(*this);
        --evaluationDepth;
        e.evaluating = false;
        e.cachedAt = m_generation;
        return e.cached;
    }
    }
    return {};
}

void Sheet::forEachValue(int firstRow, int firstColumn, int lastRow, int lastColumn,
                            const std::function<void(const CellValue&)>& visit) const
{
    // Uses lower_bound on the ordered maps to visit only stored cells inside the bounds; blank
    // cells are skipped and formula cells are evaluated through value().
    for (auto r = m_rows.lower_bound(firstRow); r != m_rows.end() && r->first <= lastRow; ++r)
        for (auto c = r->second.cells.lower_bound(firstColumn);
             c != r->second.cells.end() && c->first <= lastColumn; ++c)
            if (c->second.kind != Cell::Kind::Blank)
                visit(value(r->first, c->first));
}

// Keeps the whole record, header included, so that appendCell() can write it back byte for byte
// with only the format patched; the decoded value serves reads.
void Sheet::addRawCell(const Record& record, std::string_view bytes, CellValue value)
{
    const int row = xlsGet16(record.data, 0);
    const int column = xlsGet16(record.data, 2);
    if (!inside(row, column))
        return;
    Cell cell;
    cell.kind = Cell::Kind::Raw;
    cell.xf = xlsGet16(record.data, 4);
    cell.more().raw.assign(bytes);
    cell.more().rawValue = std::move(value);
    m_rows[row].cells[column] = std::move(cell);
}

Error Sheet::load(const QString& name, std::string_view stream)
{
    m_name = name;
    // Drops the previous content; strings and formats stay in the shared tables.
    m_items.clear();
    m_rows.clear();
    m_columns.clear();
    auto fail = [](const char* message) { return Error::of(Error::Code::Damaged, message); };

    Cell* lastFormula = nullptr;
    // depth follows BOF/EOF nesting: 1 is the sheet itself, and deeper levels are embedded
    // substreams whose records are kept verbatim.
    int depth = 0;
    std::size_t pos = 0;
    bool haveIndex = false, haveDimensions = false, haveColumns = false;
    while (pos + 4 <= stream.size()) {
        Record rec;
        rec.id = xlsGet16(stream, pos);
        const std::size_t size = xlsGet16(stream, pos + 2);
        if (pos + 4 + size > stream.size())
            return fail("truncated sheet record");
        rec.data.assign(stream.substr(pos + 4, size));
        const std::string_view bytes = stream.substr(pos, 4 + size);
        pos += 4 + size;

        if (rec.id == Record::Bof)
            ++depth;
        // Records of nested substreams and the sheet's own BOF and EOF pass through unchanged;
        // returning to depth 0 ends the sheet and stops the scan.
        if (depth != 1 || rec.id == Record::Bof || rec.id == Record::Eof) {
            if (rec.id == Record::Eof)
                --depth;
            m_items.push_back({Mark::Record, std::move(rec)});
            if (depth == 0)
                break;
            continue;
        }
        const std::string& d = rec.data;
        // Each of these starts with row, column and a 16-bit field, so 6 bytes are required before
        // they are read.
        if (isCellRecord(rec.id) || rec.id == Record::Row) {
            if (d.size() < 6)
                return fail("short cell record");
        }
        const int row = xlsGet16(d, 0);
        const int column = xlsGet16(d, 2);
        // Only STRING, SHRFMLA, ARRAY and TABLE may follow a FORMULA and still belong to it; any
        // other record ends that link.
        if (rec.id != Record::Formula && rec.id != Record::String && rec.id != Record::ShrFmla
            && rec.id != Record::Array && rec.id != Record::Table)
            lastFormula = nullptr;
        switch (rec.id) {
        // The first INDEX becomes a mark and later ones are dropped; build() writes a fresh INDEX
        // there.
        case Record::Index:
            if (!haveIndex)
                m_items.push_back({Mark::Index, {}});
            haveIndex = true;
            break;
        case Record::Dimensions:
            // The first DIMENSIONS fixes where the column infos (if none came earlier), the
            // dimensions and the whole cell table will be written; later ones are dropped.
            if (!haveDimensions) {
                if (!haveColumns)
                    m_items.push_back({Mark::ColumnInfos, {}});
                haveColumns = true;
                m_items.push_back({Mark::Dimensions, {}});
                m_items.push_back({Mark::Cells, {}});
            }
            haveDimensions = true;
            break;
        case Record::ColInfo:
            if (d.size() >= 10) {
                ColumnInfo info{xlsGet16(d, 0), xlsGet16(d, 2), xlsGet16(d, 4), xlsGet16(d, 6),
                                xlsGet16(d, 8), xlsGet16(d, 10)};
                // Entries that start past the sheet or have first greater than last are dropped.
                if (info.first < kMaxColumns && info.first <= info.last)
                    m_columns.push_back(info);  // kept as written, even a last column of 256
            }
            if (!haveColumns)
                m_items.push_back({Mark::ColumnInfos, {}});
            haveColumns = true;
            break;
        case Record::DefaultRowHeight:
            if (d.size() >= 4 && xlsGet16(d, 2) > 0)
                m_defaultRowHeight = xlsGet16(d, 2);
            m_items.push_back({Mark::Record, std::move(rec)});
            break;
        case Record::DefColWidth:
            m_defaultColumnChars = xlsGet16(d, 0);
            m_items.push_back({Mark::Record, std::move(rec)});
            break;
        case Record::Row:
            // Only the ROW record's data is kept, to be written back together with the row's
            // cells; rows at kMaxRows or beyond are ignored.
            if (row < kMaxRows && d.size() >= 16)
                m_rows[row].record = d;
            break;
        // Dropped because build() computes new DBCELL records from the cells it writes.
        case Record::DbCell:
            break;
        case Record::Number:
        case Record::Rk:
            if (inside(row, column)) {
                Cell& cell = m_rows[row].cells[column];
                cell = Cell{};
                cell.kind = Cell::Kind::Number;
                cell.xf = xlsGet16(d, 4);
                cell.number = rec.id == Record::Rk ? decodeRk(xlsGet32(d, 6)) : xlsGetDouble(d, 6);
            }
            break;
        case Record::MulRk:
            // MULRK holds 6-byte (format, RK) pairs after row and first column and ends with a
            // 16-bit last column. With 18 bytes, i = 0 and i = 1 pass (10 and 16 <= 16) and i = 2
            // fails, giving two cells.
            for (std::size_t i = 0; 4 + 6 * i + 6 <= d.size() - 2; ++i) {
                const int c = column + static_cast<int>(i);
                if (!inside(row, c))
                    break;
                Cell& cell = m_rows[row].cells[c];
                cell = Cell{};
                cell.kind = Cell::Kind::Number;
                cell.xf = xlsGet16(d, 4 + 6 * i);
                cell.number = decodeRk(xlsGet32(d, 6 + 6 * i));
            }
            break;
        case Record::Blank:
            if (inside(row, column))
                m_rows[row].cells[column] = Cell::of(Cell::Kind::Blank, xlsGet16(d, 4));
            break;
        case Record::MulBlank:
            // Same layout with 2-byte format entries, so 10 bytes give two blank cells.
            for (std::size_t i = 0; 4 + 2 * i + 2 <= d.size() - 2; ++i) {
                const int c = column + static_cast<int>(i);
                if (!inside(row, c))
                    break;
                m_rows[row].cells[c] = Cell::of(Cell::Kind::Blank, xlsGet16(d, 4 + 2 * i));
            }
            break;
        case Record::LabelSst:
            if (inside(row, column)) {
                Cell& cell = m_rows[row].cells[column];
                cell = Cell::of(Cell::Kind::Text, xlsGet16(d, 4));
                cell.sst = xlsGet32(d, 6);
                // An index past the table loaded so far fails the whole sheet.
                if (cell.sst >= m_strings.size())
                    return fail("shared string index out of range");
            }
            break;
        case Record::Label:
        case Record::RString: {
            // Older inline strings become shared ones (formatting runs are not kept).
            std::size_t p = 6;
            QString text;
            if (!xlsReadString(d, p, false, text))
                return fail("bad text cell");
            if (inside(row, column)) {
                Cell& cell = m_rows[row].cells[column];
                cell = Cell::of(Cell::Kind::Text, xlsGet16(d, 4));
                cell.sst = m_strings.add(text);
            }
            break;
        }
        case Record::BoolErr: {
            // Value byte at offset 6, error flag at offset 7; the cell stays Raw so its record is
            // written back as read.
            const auto v = static_cast<unsigned char>(d.size() > 6 ? d[6] : 0);
            const bool isError = d.size() > 7 && d[7];
            addRawCell(rec, bytes, isError ? CellValue::fromError(v) : CellValue::fromBool(v != 0));
            break;
        }
        case Record::Formula: {
            if (d.size() < 20)
                return fail("short formula record");
            CellValue v;
            // 0xFFFF in the last two bytes of the 8-byte result marks a non-numeric result, with
            // its type at offset 6 and payload at offset 8; appendCell() writes results in the
            // same layout.
            if (xlsGet16(d, 12) == 0xFFFF) {
                const auto type = static_cast<unsigned char>(d[6]);
                if (type == 1)
                    v = CellValue::fromBool(d[8] != 0);
                else if (type == 2)
                    v = CellValue::fromError(static_cast<unsigned char>(d[8]));
                else
                    v = CellValue::fromText({});  // the text follows in a STRING record
            } else {
                v = CellValue::fromNumber(xlsGetDouble(d, 6));
            }
            addRawCell(rec, bytes, v);
            lastFormula = nullptr;
            // Looked up again because addRawCell() drops out-of-sheet cells; lastFormula then
            // stays null and the records that follow the formula are dropped too.
            if (auto r = m_rows.find(row); r != m_rows.end())
                if (auto c = r->second.cells.find(column); c != r->second.cells.end())
                    lastFormula = &c->second;
            break;
        }
        case Record::String:
        case Record::ShrFmla:
        case Record::Array:
        case Record::Table:
            // They belong to the formula before them and travel with it.
            if (lastFormula) {
                // The companion's full bytes are appended to the formula's raw record, so they are
                // written back directly after it.
                lastFormula->more().raw.append(bytes);
                if (rec.id == Record::String) {
                    std::size_t p = 0;
                    QString text;
                    if (xlsReadString(d, p, false, text))
                        lastFormula->more().rawValue = CellValue::fromText(text);
                }
            }
            break;
        default:
            m_items.push_back({Mark::Record, std::move(rec)});
            break;
        }
    }
    if (depth != 0)
        return fail("sheet without end");
    // Rebuilt from the loaded COLINFO entries, with last columns beyond the sheet clipped here.
    m_columnFormats.fill(15);
    for (const ColumnInfo& info : m_columns)
        for (int c = info.first; c <= info.last && c < kMaxColumns; ++c)
            m_columnFormats[static_cast<std::size_t>(c)] = info.xf;
    if (!haveDimensions) {
        // Keep the cell table before the sheet's closing record.
        auto at = m_items.end() - 1;
        // The last item is the sheet's EOF when the scan ended at depth 0; each insert moves at
        // past the new item, so the marks stay in order before the EOF.
        if (!haveColumns)
            at = m_items.insert(at, {Mark::ColumnInfos, {}}) + 1;
        at = m_items.insert(at, {Mark::Dimensions, {}}) + 1;
        m_items.insert(at, {Mark::Cells, {}});
    }
    // Invalidates any results cached before the load.
    ++m_generation;
    return {};
}

void Sheet::appendCell(std::string& out, int row, int column, const Cell& cell) const
{
    std::string d;
    xlsPut16(d, static_cast<std::uint16_t>(row));
    xlsPut16(d, static_cast<std::uint16_t>(column));
    // Each cell record written here starts with row, column and format index.
    xlsPut16(d, cell.xf);
    switch (cell.kind) {
    case Cell::Kind::Blank:
        xlsAppendRecord(out, Record::Blank, d);
        break;
    case Cell::Kind::Number: {
        const double v = cell.number;
        // Whole numbers with absolute value under 2^29 fit RK's 30-bit integer form: 7 becomes (7
        // << 2) | 2 = 30, and -3 comes back intact because decodeRk() shifts arithmetically.
        if (v == std::floor(v) && std::fabs(v) < (1 << 29)) {
            xlsPut32(d, (static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 2) | 0x02);
            xlsAppendRecord(out, Record::Rk, d);
        } else {
            xlsPutDouble(d, v);
            xlsAppendRecord(out, Record::Number, d);
        }
        break;
    }
    case Cell::Kind::Text:
        xlsPut32(d, cell.sst);
        xlsAppendRecord(out, Record::LabelSst, d);
        break;
    case Cell::Kind::Raw: {
        const std::size_t start = out.size();
        out.append(cell.extra->raw);
        // The format index sits at byte 8, after the 4-byte header, row and column, so format
        // changes to a Raw cell are written out; a formula's option bits are at data offset 14.
        xlsSet16(out, start + 8, cell.xf);
        // A template formula may read cells written since: have it recalculated
        // when the file is opened rather than show its old result.
        if (xlsGet16(cell.extra->raw, 0) == Record::Formula)
            out[start + 4 + 14] = static_cast<char>(out[start + 4 + 14] | 0x01);
        break;
    }
    case Cell::Kind::Formula: {
        // Evaluated at write time, so the result stored in the file matches the current cells.
        const CellValue result = value(row, column);
        std::string stringRecord;
        // A non-numeric result fills the 8 result bytes with type, a zero, payload, three zeros
        // and then 0xFFFF, the layout load() checks.
        auto special = [&d](int type, int payload) {
            d.push_back(static_cast<char>(type));
            d.push_back('\0');
            d.push_back(static_cast<char>(payload));
            d.append(3, '\0');
            xlsPut16(d, 0xFFFF);
        };
        switch (result.type) {
        case CellValue::Type::Number: xlsPutDouble(d, result.number); break;
        case CellValue::Type::Empty: xlsPutDouble(d, 0); break;
        // Types: 1 boolean, 2 error, 3 empty text, 0 text whose characters follow in a STRING
        // record.
        case CellValue::Type::Bool: special(1, result.number != 0); break;
        case CellValue::Type::Error: special(2, result.errorNumber()); break;
        case CellValue::Type::Text:
            if (result.text.isEmpty()) {
                special(3, 0);
            } else {
                special(0, 0);
                const QString text = result.text.left(kMaxCachedText);
                std::string s;
                xlsPut16(s, static_cast<std::uint16_t>(text.size()));
                xlsPutChars(s, text);
                // The STRING record is appended to the output only after the FORMULA record it
                // belongs to.
                xlsAppendRecord(stringRecord, Record::String, s);
            }
            break;
        }
        xlsPut16(d, 0x0001);  // recalculate when the file is opened
        xlsPut32(d, 0);
        const std::string& tokens = cell.extra->formula->tokens();
        xlsPut16(d, static_cast<std::uint16_t>(tokens.size()));
        d.append(tokens);
        xlsAppendRecord(out, Record::Formula, d);
        out.append(stringRecord);
        break;
    }
    }
}

std::string Sheet::build(std::uint32_t streamPos) const
{
    // Row blocks: up to 32 consecutive row numbers each.
    std::vector<std::vector<int>> blocks;
    // Rows are grouped by r / 32, so a block holds row numbers from a single 32-row band: rows 3,
    // 40, 63 and 64 give blocks {3}, {40, 63} and {64}. Rows with neither cells nor a ROW record
    // are skipped.
    for (const auto& [r, row] : m_rows) {
        if (row.cells.empty() && row.record.empty())
            continue;
        if (blocks.empty() || blocks.back().front() / kRowsPerBlock != r / kRowsPerBlock)
            blocks.emplace_back();
        blocks.back().push_back(r);
    }

    std::string out;
    out.reserve(64 + m_rows.size() * 64);
    std::size_t indexAt = std::string::npos;
    std::uint32_t defColWidthPos = 0;
    std::vector<std::uint32_t> dbCells;
    for (const Item& item : m_items) {
        switch (item.mark) {
        case Mark::Record:
            // Its stream position goes into the INDEX, which is patched after the loop because
            // DEFCOLWIDTH and the DBCELLs may come after it.
            if (item.record.id == Record::DefColWidth)
                defColWidthPos = static_cast<std::uint32_t>(streamPos + out.size());
            xlsAppendRecord(out, item.record.id, item.record.data);
            break;
        case Mark::Index:
            indexAt = out.size();
            // A zero-filled placeholder with one 4-byte slot per block, patched once the positions
            // are known.
            xlsAppendRecord(out, Record::Index, std::string(16 + 4 * blocks.size(), '\0'));
            break;
        case Mark::ColumnInfos:
            for (const ColumnInfo& info : m_columns) {
                std::string d;
                for (std::uint16_t v : {info.first, info.last, info.width, info.xf, info.options, info.reserved})
                    xlsPut16(d, v);
                xlsAppendRecord(out, Record::ColInfo, d);
            }
            break;
        case Mark::Dimensions: {
            // An empty sheet writes rows 0 to 0 and columns 0 to 0; the upper values are one past
            // the last used row and column.
            int minRow = 0, maxRow = -1, minColumn = 0, maxColumn = -1;
            for (const auto& [r, row] : m_rows) {
                if (row.cells.empty())
                    continue;
                if (maxRow < 0)
                    minRow = r, minColumn = row.cells.begin()->first, maxColumn = row.cells.rbegin()->first;
                maxRow = r;
                minColumn = std::min(minColumn, row.cells.begin()->first);
                maxColumn = std::max(maxColumn, row.cells.rbegin()->first);
            }
            std::string d;
            xlsPut32(d, static_cast<std::uint32_t>(minRow));
            xlsPut32(d, static_cast<std::uint32_t>(maxRow + 1));
            xlsPut16(d, static_cast<std::uint16_t>(minColumn));
            xlsPut16(d, static_cast<std::uint16_t>(maxColumn + 1));
            xlsPut16(d, 0);
            xlsAppendRecord(out, Record::Dimensions, d);
            break;
        }
        case Mark::Cells:
            for (const std::vector<int>& block : blocks) {
                const std::size_t firstRowAt = out.size();
                for (int r : block) {
                    const Row& row = m_rows.at(r);
                    std::string d = row.record;
                    // Rows with no loaded ROW record get one built with the sheet's default
                    // height.
                    if (d.size() < 16) {
                        d.clear();
                        xlsPut16(d, static_cast<std::uint16_t>(r));
                        xlsPut32(d, 0);
                        xlsPut16(d, m_defaultRowHeight);
                        xlsPut32(d, 0);
                        xlsPut16(d, 0x0100);
                        xlsPut16(d, 0x000F);
                    }
                    // The column span is refreshed from the cells actually written, with the last
                    // column exclusive.
                    if (!row.cells.empty()) {
                        xlsSet16(d, 2, static_cast<std::uint16_t>(row.cells.begin()->first));
                        xlsSet16(d, 4, static_cast<std::uint16_t>(row.cells.rbegin()->first + 1));
                    }
                    xlsAppendRecord(out, Record::Row, d);
                }
                // DBCELL data: the 32-bit distance back to the block's first ROW record, then one
                // 16-bit offset per row to its first cell. The first offset counts from firstRowAt
                // + kRowRecordSize, and each later one from the previous row's first cell.
                std::string db;
                std::size_t previous = firstRowAt + kRowRecordSize;
                xlsPut32(db, 0);  // filled below
                for (int r : block) {
                    const std::size_t start = out.size();
                    for (const auto& [c, cell] : m_rows.at(r).cells)
                        appendCell(out, r, c, cell);
                    xlsPut16(db, static_cast<std::uint16_t>(start - previous));
                    previous = start;
                }
                xlsSet32(db, 0, static_cast<std::uint32_t>(out.size() - firstRowAt));
                // Absolute stream positions, hence streamPos, because the INDEX records them.
                dbCells.push_back(static_cast<std::uint32_t>(streamPos + out.size()));
                xlsAppendRecord(out, Record::DbCell, db);
            }
            break;
        }
    }
    if (indexAt != std::string::npos) {
        // INDEX data: offset 4 holds the first row and offset 8 one past the last row of the
        // blocks, offset 12 the DEFCOLWIDTH position, then one DBCELL position per block; bytes 0
        // to 3 stay zero.
        const std::size_t d = indexAt + 4;
        xlsSet32(out, d + 4, blocks.empty() ? 0 : static_cast<std::uint32_t>(blocks.front().front()));
        xlsSet32(out, d + 8, blocks.empty() ? 0 : static_cast<std::uint32_t>(blocks.back().back() + 1));
        xlsSet32(out, d + 12, defColWidthPos);
        for (std::size_t i = 0; i < dbCells.size(); ++i)
            xlsSet32(out, d + 16 + 4 * i, dbCells[i]);
    }
    return out;
}

}  // namespace kantira::xls
