// The patient list's grid model: a read-only view of one list query result.
// Cells are converted to text only when the view asks for them; sorting
// permutes row indexes and never copies the table.
#pragma once

#include "client/query/list_search_index.h"
#include "client/ui/list/list_columns.h"
#include "common/table_result.h"

#include <QAbstractTableModel>

#include <QColor>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kantira::ui {

class ListTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListTableModel(QObject* parent = nullptr);

    // Replaces the shown table; the sort order is dropped with the old one.
    void setTable(TableResult table);
    // Back to no table at all, as before the first load.
    void clearTable();

    // Puts what `fresh` holds of case `id` (its row of the same list query,
    // or no row) in place of the case's row, in record-number order, and
    // drops the sort as a new table would. False without a table or when
    // `fresh` has other fields.
    bool applyCaseRow(qint64 id, const TableResult& fresh);
    // Drops the case's row (and the sort); false when it is not listed.
    bool removeCase(qint64 id);
    // Table row (1-based) of the case; -1 when it is not listed.
    int caseTableRow(qint64 id) const;

    // Other lists shown through this model (the drug lists) give their
    // columns by position and their own row colours; set before setTable.
    using RowColourRule = std::function<std::optional<QColor>(const TableResult&, int tableRow, bool selected)>;
    void setColumnLayout(std::vector<ListColumnInfo> columns) { m_layout = std::move(columns); }
    void setRowColourRule(RowColourRule rule) { m_rowColour = std::move(rule); }
    const TableResult& table() const { return m_table; }
    bool hasTable() const { return m_hasTable; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Sorts by a column: ascending on a new column, reversed on the same one.
    void sortByColumnClick(int column);
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_sortDescending; }

    // The row of the view that the grid has selected, for the row colours.
    void setSelectedRow(int viewRow);
    int selectedRow() const { return m_selectedRow; }

    // Table row (1-based, as TableResult) of a view row (0-based).
    int tableRow(int viewRow) const { return m_order[std::size_t(viewRow)] + 1; }
    // View row of the first table row whose field holds the text; -1 if none.
    int findViewRow(int column, std::string_view text) const;
    int columnOf(std::string_view fieldName) const { return m_table.fieldIndex(fieldName); }

    // View row of the first row (in the server's order) that the list's
    // search finds for `text`; -1 when none. The rows are indexed at the
    // first search after each change of the table.
    int searchViewRow(const QString& text) const;

    // Display text of a cell as the grid shows it (dates without time).
    QString displayText(int viewRow, int column) const;

private:
    void sortAscending(int column);
    void resetOrder();

    TableResult m_table;
    bool m_hasTable = false;
    std::vector<ListColumnInfo> m_columns;
    std::vector<int> m_order; // view row -> table row - 1
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    int m_selectedRow = -1;
    int m_statusColumn = -1;
    int m_naznColumn = -1;
    int m_vipisColumn = -1;
    mutable std::unique_ptr<query::ListSearchIndex> m_searchIndex;
    std::vector<ListColumnInfo> m_layout;
    RowColourRule m_rowColour;
};

} // namespace kantira::ui
