#pragma once

// The first worksheet of a workbook: its cell table, column settings and
// dimensions are held in editable form; every other record of the sheet
// (window, page set-up, merged cells, drawings...) is kept as it was read.
// Rows and columns are 0-based here; Range offers the 1-based view.

#include "client/xls/error.h"
#include "client/xls/formula.h"
#include "client/xls/range.h"
#include "client/xls/record.h"
#include "client/xls/styles.h"
#include "client/xls/value.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kantira::xls {

class SharedStrings;

class Sheet final : public Formula::CellSource {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr int kMaxTextLength = 32767;

    Sheet(SharedStrings& strings, Styles& styles);

    QString name() const { return m_name; }
    const Styles& styleTable() const { return m_styles; }

    // 1-based, like the spreadsheet's own numbering; invalid beyond the limits.
    Range cell(int row, int column);
    Range cellRange(int firstRow, int firstColumn, int lastRow, int lastColumn);
    // The smallest range holding every cell with a value; invalid when there is none.
    Range usedRange();

    // Cell operations, 0-based. False when outside the sheet or when the
    // workbook's format table is full.
    bool setText(int row, int column, const QString& text);
    bool setNumber(int row, int column, double value);
    bool setFormula(int row, int column, std::shared_ptr<const Formula> formula);
    bool clearValue(int row, int column);
    bool changeFormat(int row, int column, const Styles::Change& change);
    bool setColumnHidden(int column, bool hidden);
    bool isColumnHidden(int column) const;

    CellValue value(int row, int column) const override;
    void forEachValue(int firstRow, int firstColumn, int lastRow, int lastColumn,
                      const std::function<void(const CellValue&)>& visit) const override;
    bool isFormula(int row, int column) const;
    std::uint16_t formatIndex(int row, int column) const;

    // Used by the workbook.
    // Damaged, with the reason, when a record cannot be read.
    Error load(const QString& name, std::string_view substream);
    std::string build(std::uint32_t streamPos) const;

private:
    struct Cell {
        enum class Kind : std::uint8_t { Blank, Number, Text, Formula, Raw };
        // What only formula and verbatim cells need, kept apart so that the
        // many plain cells of a long list stay small.
        struct Extra {
            std::shared_ptr<const Formula> formula;
            std::string raw;      // records kept verbatim (template formulas, booleans, errors)
            CellValue rawValue;    // their value as read
            CellValue cached;
            std::uint64_t cachedAt = 0;
            bool evaluating = false;
        };
        Kind kind = Kind::Blank;
        std::uint16_t xf = 15;
        std::uint32_t sst = 0;
        double number = 0;
        std::unique_ptr<Extra> extra;  // set for Formula and Raw cells

        Extra& more()
        {
            if (!extra)
                extra = std::make_unique<Extra>();
            return *extra;
        }

        static Cell of(Kind kind, std::uint16_t xf)
        {
            Cell cell;
            cell.kind = kind;
            cell.xf = xf;
            return cell;
        }
    };
    // A row's cells by column, kept in a sorted vector: a long list writes
    // its cells left to right, and a node per cell would cost more than the
    // cell itself. The subset of std::map's interface the sheet uses.
    class Cells {
    public:
        using value_type = std::pair<int, Cell>;
        using iterator = std::vector<value_type>::iterator;
        using const_iterator = std::vector<value_type>::const_iterator;

        iterator begin() { return m_cells.begin(); }
        iterator end() { return m_cells.end(); }
        const_iterator begin() const { return m_cells.begin(); }
        const_iterator end() const { return m_cells.end(); }
        std::vector<value_type>::const_reverse_iterator rbegin() const { return m_cells.rbegin(); }
        bool empty() const { return m_cells.empty(); }

        iterator lower_bound(int column)
        {
            return std::lower_bound(m_cells.begin(), m_cells.end(), column,
                                    [](const value_type& v, int c) { return v.first < c; });
        }
        const_iterator lower_bound(int column) const
        {
            return std::lower_bound(m_cells.begin(), m_cells.end(), column,
                                    [](const value_type& v, int c) { return v.first < c; });
        }
        iterator find(int column)
        {
            const auto it = lower_bound(column);
            return it != m_cells.end() && it->first == column ? it : m_cells.end();
        }
        const_iterator find(int column) const
        {
            const auto it = lower_bound(column);
            return it != m_cells.end() && it->first == column ? it : m_cells.end();
        }
        // Like std::map: an existing cell is kept.
        std::pair<iterator, bool> emplace(int column, Cell&& cell)
        {
            if (m_cells.empty() || m_cells.back().first < column) {  // the usual case: appending
                m_cells.emplace_back(column, std::move(cell));
                return {m_cells.end() - 1, true};
            }
            auto it = lower_bound(column);
            if (it != m_cells.end() && it->first == column)
                return {it, false};
            return {m_cells.insert(it, value_type(column, std::move(cell))), true};
        }
        Cell& operator[](int column) { return emplace(column, Cell{}).first->second; }
        iterator erase(iterator it) { return m_cells.erase(it); }

    private:
        std::vector<value_type> m_cells;
    };
    struct Row {
        std::string record;   // the ROW record's data as read, if any
        Cells cells;
    };
    struct ColumnInfo {
        std::uint16_t first = 0, last = 0, width = 0, xf = 15, options = 0, reserved = 0;
    };
    enum class Mark { Record, Index, ColumnInfos, Dimensions, Cells };
    struct Item {
        Mark mark = Mark::Record;
        Record record;
    };

    SharedStrings& m_strings;
    Styles& m_styles;
    QString m_name;
    std::vector<Item> m_items;
    std::map<int, Row> m_rows;
    std::vector<ColumnInfo> m_columns;
    std::array<std::uint16_t, kMaxColumns> m_columnFormats{};  // format of new cells per column
    std::uint16_t m_defaultRowHeight = 255;
    std::uint16_t m_defaultColumnChars = 8;
    std::uint64_t m_generation = 1;

    static bool inside(int row, int column);
    Cell& cellFor(int row, int column);
    const Cell* findCell(int row, int column) const;
    std::uint16_t defaultFormat(int row, int column) const;
    void addRawCell(const Record& record, std::string_view bytes, CellValue value);
    void appendCell(std::string& out, int row, int column, const Cell& cell) const;
};

}  // namespace kantira::xls
