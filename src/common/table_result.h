// The result of a list query: field names and rows of text or null cells.
// Rows are numbered as the protocol's table: row 0 holds the field names,
// rows 1..rowCount() the values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kantira {

class TableResult {
public:
    TableResult() = default;

    // Reads either JSON form of a list result:
    //   expanded      [{"ID":13,"Name":"Smith"},...]
    //   non-expanded  {"fieldCount":2,"values":["ID","Name",13,"Smith"],"rowCount":1}
    // Numbers keep their JSON text; strings are unescaped UTF-8.
    // nullopt for anything that is neither.
    static std::optional<TableResult> parse(std::string_view json);

    int fieldCount() const { return int(m_fieldCount); }
    int rowCount() const { return int(m_rowCount); }

    std::string_view fieldName(int col) const { return text(0, col); }
    // Column of a field name, ignoring ASCII case; -1 when absent.
    int fieldIndex(std::string_view name) const;

    bool isNull(int row, int col) const { return cellAt(row, col).null; }
    // The cell's text; empty for null. Row 0 gives the field names.
    std::string_view text(int row, int col) const
    {
        const Cell& c = cellAt(row, col);
        return std::string_view(m_buffer).substr(c.offset, c.length);
    }

    // The field names and the first `rows` rows (all when fewer), copied.
    TableResult head(int rows) const;
    // Bytes the table holds on the heap: its text and its cells.
    std::size_t memoryBytes() const { return m_buffer.capacity() + m_cells.capacity() * sizeof(Cell); }

    // Builds a result from parts (server and tests).
    void setFieldNames(const std::vector<std::string>& names);
    void appendRow(const std::vector<std::optional<std::string>>& cells);

    // Row edits for a list that is kept up to date one case at a time. The
    // source must have the same fields. Replaced text stays in the buffer
    // until the next full load.
    // Puts row `sourceRow` of `source` in place of row `row`.
    void replaceRow(int row, const TableResult& source, int sourceRow);
    // Inserts row `sourceRow` of `source` before row `row` (rowCount() + 1
    // appends).
    void insertRow(int row, const TableResult& source, int sourceRow);
    void removeRow(int row);

private:
    friend class TableStreamParser;
    struct Cell {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        bool null = true;
    };
    const Cell& cellAt(int row, int col) const
    {
        return m_cells[std::size_t(row) * m_fieldCount + std::size_t(col)];
    }
    void addCell(std::string_view text, bool null);

    std::size_t m_fieldCount = 0;
    std::size_t m_rowCount = 0;
    std::string m_buffer;
    std::vector<Cell> m_cells; // (rowCount + 1) * fieldCount, header first
};

} // namespace kantira
