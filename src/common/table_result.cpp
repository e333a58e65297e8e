#include "table_result.h"

#include "schema.h"

#include <simdjson.h>

#include <charconv>

namespace kantira {
namespace {

using namespace simdjson;

// One JSON value as cell text. Numbers are written back in their shortest
// round-trip form; nested arrays or objects keep their JSON text.
void cellText(dom::element v, std::string& out, bool& null)
{
    null = false;
    out.clear();
    char buf[32];
    switch (v.type()) {
    case dom::element_type::NULL_VALUE:
        null = true;
        return;
    case dom::element_type::STRING:
        out.assign(std::string_view(v));
        return;
    case dom::element_type::INT64: {
        auto r = std::to_chars(buf, buf + sizeof buf, std::int64_t(v));
        out.assign(buf, r.ptr);
        return;
    }
    case dom::element_type::UINT64: {
        auto r = std::to_chars(buf, buf + sizeof buf, std::uint64_t(v));
        out.assign(buf, r.ptr);
        return;
    }
    case dom::element_type::DOUBLE: {
        auto r = std::to_chars(buf, buf + sizeof buf, double(v));
        out.assign(buf, r.ptr);
        return;
    }
    case dom::element_type::BOOL:
        out = bool(v) ? "true" : "false";
        return;
    default:
        out = simdjson::minify(v);
        return;
    }
}

} // namespace

void TableResult::addCell(std::string_view text, bool null)
{
    Cell c;
    c.offset = m_buffer.size();
    c.length = std::uint32_t(text.size());
    c.null = null;
    m_buffer.append(text);
    m_cells.push_back(c);
}

void TableResult::setFieldNames(const std::vector<std::string>& names)
{
    m_buffer.clear();
    m_cells.clear();
    m_rowCount = 0;
    m_fieldCount = names.size();
    for (const auto& n : names)
        addCell(n, false);
}

void TableResult::appendRow(const std::vector<std::optional<std::string>>& cells)
{
    for (std::size_t i = 0; i < m_fieldCount; ++i) {
        if (i < cells.size() && cells[i])
            addCell(*cells[i], false);
        else
            addCell({}, true);
    }
    ++m_rowCount;
}

int TableResult::fieldIndex(std::string_view name) const
{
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
    dom::element root;
    if (parser.parse(json.data(), json.size()).get(root))
        return std::nullopt;

    TableResult t;
    t.m_buffer.reserve(json.size());
    std::string cell;
    bool null = false;

    if (root.is_array()) {
        const dom::array rows = root.get_array().value_unsafe();
        t.m_cells.reserve(rows.size() * 8);
        bool first = true;
        for (dom::element rowElement : rows) {
            dom::object row;
            if (rowElement.get_object().get(row))
                return std::nullopt;
            if (first) {
                for (dom::key_value_pair kv : row)
                    t.addCell(kv.key, false);
                t.m_fieldCount = row.size();
                first = false;
            } else if (row.size() != t.m_fieldCount) {
                return std::nullopt;
            }
            std::size_t col = 0;
            for (dom::key_value_pair kv : row) {
                if (kv.key != t.fieldName(int(col)))
                    return std::nullopt; // rows must share the first row's fields
                cellText(kv.value, cell, null);
                t.addCell(cell, null);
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
    if (obj["rowCount"].get_int64().get(rowCount))
        rowCount = -1;
    if (values.size() % std::size_t(fieldCount) != 0 || values.size() == 0)
        return std::nullopt;
    t.m_fieldCount = std::size_t(fieldCount);
    t.m_rowCount = values.size() / t.m_fieldCount - 1;
    if (rowCount >= 0 && std::size_t(rowCount) != t.m_rowCount)
        return std::nullopt;
    t.m_cells.reserve(values.size());
    for (dom::element v : values) {
        cellText(v, cell, null);
        t.addCell(cell, null);
    }
    return t;
}

} // namespace kantira
