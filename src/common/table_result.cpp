/*
 * Holds a table of text cells in one shared string. Each cell is an offset, a length and a null
 * flag into m_buffer; cells are stored row after row, with the field names as the first
 * m_fieldCount cells. A table is built either by setFieldNames followed by appendRow, or by parse
 * from JSON in one of two shapes: an array of objects with the same keys, or an object with
 * fieldCount, a flat values array that starts with the names, and an optional rowCount. Row edits
 * move cell entries and append text, never removing text from the buffer. head copies only
 * referenced text into a new table.
 */
#include "table_result.h"

#include "schema.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>

namespace kantira {
namespace {

using namespace simdjson;

// Appends one JSON value to `buffer` as cell text; false for null. Numbers
// are written back in their shortest round-trip form; nested arrays or
// objects keep their JSON text.
bool appendCellText(dom::element v, std::string& buffer)
{
    // 32 characters hold any 64-bit integer and the shortest form of any double. The end pointer
    // from to_chars gives the length to append.
    char num[32];
    switch (v.type()) {
    case dom::element_type::NULL_VALUE:
        return false;
    case dom::element_type::STRING:
        // The switch has already checked the type, so the unchecked accessors are used.
        buffer.append(v.get_string().value_unsafe());
        return true;
    case dom::element_type::INT64:
        buffer.append(num, std::to_chars(num, num + sizeof num, v.get_int64().value_unsafe()).ptr);
        return true;
    case dom::element_type::UINT64:
        buffer.append(num, std::to_chars(num, num + sizeof num, v.get_uint64().value_unsafe()).ptr);
        return true;
    case dom::element_type::DOUBLE:
        buffer.append(num, std::to_chars(num, num + sizeof num, v.get_double().value_unsafe()).ptr);
        return true;
    case dom::element_type::BOOL:
        buffer.append(v.get_bool().value_unsafe() ? "true" : "false");
        return true;
    default:
        // Arrays and objects are kept as their minified JSON text.
        buffer.append(simdjson::minify(v));
        return true;
    }
}

} // namespace

void TableResult::addCell(std::string_view text, bool null)
{
    Cell c;
    // The offset is taken before the append, so the cell covers exactly the text added.
    c.offset = m_buffer.size();
    c.length = std::uint32_t(text.size());
    c.null = null;
    m_buffer.append(text);
    m_cells.push_back(c);
}

void TableResult::setFieldNames(const std::vector<std::string>& names)
{
    // Clears everything, so this must come before appendRow. The names fill the first m_fieldCount
    // cells.
    m_buffer.clear();
    m_cells.clear();
    m_rowCount = 0;
    m_fieldCount = names.size();
    for (const auto& n : names)
        addCell(n, false);
}

void TableResult::appendRow(const std::vector<std::optional<std::string>>& cells)
{
    // Example with three fields: {"a", nullopt} gives "a", null, null. Cells past the field count
    // are ignored.
    for (std::size_t i = 0; i < m_fieldCount; ++i) {
        if (i < cells.size() && cells[i])
            addCell(*cells[i], false);
        else
            addCell({}, true);
    }
    ++m_rowCount;
}

void TableResult::replaceRow(int row, const TableResult& source, int sourceRow)
{
    // Cells from row * m_fieldCount on are pointed at newly appended copies of the source text.
    // The row's earlier text stays in the buffer but is no longer referenced.
    for (std::size_t c = 0; c < m_fieldCount; ++c) {
        Cell& cell = m_cells[std::size_t(row) * m_fieldCount + c];
        const Cell& from = source.cellAt(sourceRow, int(c));
        cell.offset = m_buffer.size();
        cell.length = from.length;
        cell.null = from.null;
        m_buffer.append(source.text(sourceRow, int(c)));
    }
}

void TableResult::insertRow(int row, const TableResult& source, int sourceRow)
{
    // Opens m_fieldCount empty cells at the row's position and counts the row before replaceRow
    // fills them.
    m_cells.insert(m_cells.begin() + std::ptrdiff_t(std::size_t(row) * m_fieldCount), m_fieldCount, Cell{});
    ++m_rowCount;
    replaceRow(row, source, sourceRow);
}

void TableResult::removeRow(int row)
{
    // Only the cell entries are removed; their text stays in m_buffer.
    const auto first = m_cells.begin() + std::ptrdiff_t(std::size_t(row) * m_fieldCount);
    m_cells.erase(first, first + std::ptrdiff_t(m_fieldCount));
    --m_rowCount;
}

TableResult TableResult::head(int rows) const
{
    TableResult out;
    out.m_fieldCount = m_fieldCount;
    // A negative count gives the header only, and a count above m_rowCount is cut to m_rowCount.
    // Example: head(3) of ten rows copies (3 + 1) * field count cells, the +1 being the names.
    out.m_rowCount = std::min(m_rowCount, std::size_t(std::max(rows, 0)));
    const std::size_t cells = (out.m_rowCount + 1) * m_fieldCount;
    out.m_cells.reserve(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        const Cell& c = m_cells[i];
        // addCell copies each piece into the new buffer, so the result holds only text it
        // references.
        out.addCell(std::string_view(m_buffer).substr(c.offset, c.length), c.null);
    }
    return out;
}

int TableResult::fieldIndex(std::string_view name) const
{
    // Matches header names without regard to ASCII case; returns -1 when none matches.
    for (std::size_t c = 0; c < m_fieldCount; ++c)
        if (equalsIgnoreCase(fieldName(int(c)), name))
            return int(c);
    return -1;
}

std::optional<TableResult> TableResult::parse(std::string_view json)
{
    // The DOM parser dispatches to the best kernel of this processor at run
    // time; list results can be tens of megabytes.
    thread_local dom::parser parser;
    // The parser keeps its buffers (several times the document) for the next
    // one; after a large document they would stay taken for the life of the
    // thread, on top of the result copied out of them, so they are let go.
    struct ReleaseLargeBuffers {
        dom::parser& parser;
        std::size_t size;
        ~ReleaseLargeBuffers()
        {
            // 4 << 20 is 4 MiB of JSON. The destructor runs on every return path below, failed
            // parses included.
            if (size > (std::size_t(4) << 20))
                parser = dom::parser{};
        }
    } release{parser, json.size()};
    dom::element root;
    if (parser.parse(json.data(), json.size()).get(root))
        return std::nullopt;

    TableResult t;
    // The reserve is an estimate; the buffer grows if the cell text needs more.
    t.m_buffer.reserve(json.size() / 2);
    auto addParsed = [&t](dom::element v) {
        Cell c;
        c.offset = t.m_buffer.size();
        c.null = !appendCellText(v, t.m_buffer);
        c.length = std::uint32_t(t.m_buffer.size() - c.offset);
        t.m_cells.push_back(c);
    };

    // An empty array yields a table with no fields and no rows.
    if (root.is_array()) {
        const dom::array rows = root.get_array().value_unsafe();
        const std::size_t rowCount = rows.size();
        bool first = true;
        for (dom::element rowElement : rows) {
            dom::object row;
            if (rowElement.get_object().get(row))
                return std::nullopt;
            if (first) {
                for (dom::key_value_pair kv : row)
                    t.addCell(kv.key, false);
                t.m_fieldCount = row.size();
                t.m_cells.reserve((rowCount + 1) * t.m_fieldCount);
                first = false;
            } else if (row.size() != t.m_fieldCount) {
                return std::nullopt;
            }
            std::size_t col = 0;
            for (dom::key_value_pair kv : row) {
                // Keys must repeat the first row's keys in the same order and spelling, compared
                // exactly. Any difference rejects the whole document.
                if (kv.key != t.fieldName(int(col)))
                    return std::nullopt; // rows must share the first row's fields
                addParsed(kv.value);
                ++col;
            }
            ++t.m_rowCount;
        }
        return t;
    }

    dom::object obj;
    if (root.get_object().get(obj))
        return std::nullopt;
    std::int64_t fieldCount = 0, rowCount = -1;
    dom::array values;
    if (obj["fieldCount"].get_int64().get(fieldCount) || fieldCount <= 0 ||
        obj["values"].get_array().get(values))
        return std::nullopt;
    // rowCount is optional. If it is absent or not an integer, it stays -1 and is not checked.
    if (obj["rowCount"].get_int64().get(rowCount))
        rowCount = -1;
    // values must be non-empty and hold a whole number of rows, the names row included.
    if (values.size() % std::size_t(fieldCount) != 0 || values.size() == 0)
        return std::nullopt;
    t.m_fieldCount = std::size_t(fieldCount);
    // Example: fieldCount 2 with six values gives 6 / 2 - 1 = 2 rows, the first two values being
    // the names.
    t.m_rowCount = values.size() / t.m_fieldCount - 1;
    if (rowCount >= 0 && std::size_t(rowCount) != t.m_rowCount)
        return std::nullopt;
    t.m_cells.reserve(values.size());
    // Names also pass through addParsed, so a non-string name is stored as its value text and a
    // null name as a null cell.
    for (dom::element v : values)
        addParsed(v);
    return t;
}

} // namespace kantira
