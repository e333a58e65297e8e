/*
 * Presents a TableResult as a read-only Qt table whose view rows are reached through m_order, a
 * permutation from 0-based view row to 0-based table row; TableResult rows are 1-based, so every
 * lookup adds one. setTable, clearTable, applyCaseRow and removeCase each change the table inside
 * a model reset and call resetOrder, which restores the table's own order and drops the sort, the
 * selection and the search index. Sorting builds compact keys, then rewrites only m_order and
 * remaps persistent indexes. data() builds cell text on demand, reformats date columns and asks a
 * row-colour rule for the background.
 */
#include "client/ui/list/list_table_model.h"

#include "client/ui/list/list_row_colour.h"

#include <QColor>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <numeric>

namespace kantira::ui {

namespace {

// Skips leading spaces and parses a decimal integer with std::from_chars, ignoring any trailing
// text: " 42x" gives 42. from_chars leaves v untouched when it fails or overflows, so empty, "+5"
// or non-numeric text reads as 0.
std::int64_t integerOf(std::string_view s)
{
    std::int64_t v = 0;
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// "YYYY-MM-DD..." shown as "DD.MM.YYYY"; other text as it stands.
QString dateText(std::string_view s)
{
    // Only the dash positions are checked, not the digits. Any text with '-' at offsets 4 and 7 is
    // rearranged, and everything past offset 10, such as a time, is dropped.
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
        // The buffer has no terminator; its length is passed to fromLatin1 explicitly.
        const char out[10] = {s[8], s[9], '.', s[5], s[6], '.', s[0], s[1], s[2], s[3]};
        return QString::fromLatin1(out, 10);
    }
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

ListTableModel::ListTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Column info comes from m_layout by position where one is set, and from the field name otherwise.
// setColumnLayout must therefore be called before this, and a layout shorter than the field count
// covers only the leading columns. m_columns must end up with one entry per field, because data()
// and displayText index it by column.
void ListTableModel::setTable(TableResult table)
{
    beginResetModel();
    m_table = std::move(table);
    m_hasTable = true;
    m_columns.clear();
    m_columns.reserve(std::size_t(m_table.fieldCount()));
    for (int c = 0; c < m_table.fieldCount(); ++c)
        m_columns.push_back(std::size_t(c) < m_layout.size() ? m_layout[std::size_t(c)]
                                                             : columnInfoOf(m_table.fieldName(c)));
    // Runs inside the reset bracket so the view reads the new row count only after m_order has
    // been resized to it.
    resetOrder();
    // A field the table lacks leaves its index negative, and data() reads a negative index as an
    // empty cell.
    m_statusColumn = m_table.fieldIndex("status");
    m_naznColumn = m_table.fieldIndex("DateLSLastNazn");
    m_vipisColumn = m_table.fieldIndex("DateLSLastVipis");
    endResetModel();
}

// columnCount() reads the table, not m_columns, so clearing both keeps them consistent for data().
void ListTableModel::clearTable()
{
    beginResetModel();
    m_table = TableResult();
    m_hasTable = false;
    m_columns.clear();
    resetOrder();
    endResetModel();
}

void ListTableModel::resetOrder()
{
    // The search index was built from the previous table and must not outlive it.
    m_searchIndex.reset();
    m_order.resize(std::size_t(m_table.rowCount()));
    std::iota(m_order.begin(), m_order.end(), 0);
    m_sortColumn = -1;
    m_sortDescending = false;
    // The selection is a view row, which means nothing after the order changes.
    m_selectedRow = -1;
}

// Linear scan in table order, not view order, comparing the parsed "id" cell. The first match wins
// and the result is 1-based. It returns -1 without a table or without an "id" field.
int ListTableModel::caseTableRow(qint64 id) const
{
    const int column = columnOf("id");
    if (!m_hasTable || column < 0)
        return -1;
    for (int row = 1; row <= m_table.rowCount(); ++row) {
        if (integerOf(m_table.text(row, column)) == id)
            return row;
    }
    return -1;
}

// The field names must match position by position; otherwise it returns false with the model
// untouched. fresh's row 1 is the case's new content, and an empty fresh means the case is no
// longer in the list.
bool ListTableModel::applyCaseRow(qint64 id, const TableResult& fresh)
{
    const int column = columnOf("id");
    if (!m_hasTable || column < 0 || fresh.fieldCount() != m_table.fieldCount())
        return false;
    for (int c = 0; c < fresh.fieldCount(); ++c) {
        if (fresh.fieldName(c) != m_table.fieldName(c))
            return false;
    }
    // Looked up before the reset starts, while the table is unchanged.
    const int existing = caseTableRow(id);
    // The reset and resetOrder run even when fresh is empty and the case was never listed, so the
    // sort is dropped in that case as well.
    beginResetModel();
    if (fresh.rowCount() < 1) {
        if (existing > 0)
            m_table.removeRow(existing);
    } else if (existing > 0) {
        m_table.replaceRow(existing, fresh, 1);
    } else {
        // The list is in record-number order: a new case goes before the
        // first higher number, which is the end for a case just added.
        int before = m_table.rowCount() + 1;
        // Walks up from the last row while ids exceed the new one, relying on m_table itself being
        // in id order (sorting only permutes m_order). Example: ids 3, 5, 9 and id 7: row 3 (9)
        // moves before to 3, row 2 (5) stops the loop, and the insert at 3 gives 3, 5, 7, 9. With
        // id 12 the loop stops at once and the row is appended.
        for (int row = m_table.rowCount(); row >= 1 && integerOf(m_table.text(row, column)) > id; --row)
            before = row;
        m_table.insertRow(before, fresh, 1);
    }
    resetOrder();
    endResetModel();
    return true;
}

bool ListTableModel::removeCase(qint64 id)
{
    const int existing = caseTableRow(id);
    if (existing < 0)
        return false;
    beginResetModel();
    m_table.removeRow(existing);
    resetOrder();
    endResetModel();
    return true;
}

// Equals the table's row count after every resetOrder.
int ListTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

int ListTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table.fieldCount();
}

// viewRow must be within rowCount(); tableRow() indexes m_order without a check.
QString ListTableModel::displayText(int viewRow, int column) const
{
    const std::string_view s = m_table.text(tableRow(viewRow), column);
    if (m_columns[std::size_t(column)].kind == ListColumnKind::Date)
        return dateText(s);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QVariant ListTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return displayText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        if (m_columns[std::size_t(index.column())].centred)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    // A rule set through setRowColourRule replaces the built-in colouring entirely; it receives
    // the 1-based table row.
    case Qt::BackgroundRole: {
        const int row = tableRow(index.row());
        if (m_rowColour) {
            if (const auto colour = m_rowColour(m_table, row, index.row() == m_selectedRow))
                return *colour;
            return {};
        }
        auto cell = [&](int col) {
            return col < 0 ? std::string_view() : m_table.text(row, col);
        };
        // ListRowColour is given the 1-based view position, not the table row, so anything it
        // derives from the position follows the current sort.
        const auto colour = ListRowColour({cell(m_statusColumn), cell(m_naznColumn), cell(m_vipisColumn)},
                                          index.row() + 1, index.row() == m_selectedRow);
        if (colour)
            return *colour;
        return {};
    }
    default:
        return {};
    }
}

QVariant ListTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections get the base class's default; other roles on
    // valid sections get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_columns[std::size_t(section)].title;
    return {};
}

namespace {

// A sort key that settles most comparisons without touching the table: the
// first 16 bytes of the text in byte order, its length and the row. Texts
// no longer than 16 bytes compare by the key alone.
struct SortKey {
    // For text, the first 8 bytes packed big-endian. For integer columns, the number with its sign
    // bit flipped.
    std::uint64_t high = 0;
    // Bytes 8 to 15 of the text, zero-padded; unused for integers.
    std::uint64_t low = 0;
    std::uint32_t length = 0;
    // 0-based table row: the key's place in the result, and the final tie-break.
    std::int32_t row = 0;
};

// The byte at `from` lands in the top bits and bytes past the end count as zero, so unsigned
// comparison matches byte order. Example: "AB" from 0 gives 0x4142000000000000, which sorts below
// "AC" at 0x4143000000000000.
std::uint64_t bigEndianPrefix(std::string_view s, std::size_t from)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        v <<= 8;
        if (from + i < s.size())
            v |= static_cast<unsigned char>(s[from + i]);
    }
    return v;
}

} // namespace

// Builds the order from scratch in table order, reading row i + 1 for key i, so the previous
// m_order has no effect.
void ListTableModel::sortAscending(int column)
{
    const std::size_t n = m_order.size();
    std::vector<SortKey> keys(n);
    const ListColumnKind kind = m_columns[std::size_t(column)].kind;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view text = m_table.text(int(i) + 1, column);
        SortKey& k = keys[i];
        k.row = std::int32_t(i);
        if (kind == ListColumnKind::Integer) {
            // Numbers as numbers: the sign bit flipped keeps the order unsigned.
            k.high = std::uint64_t(integerOf(text)) ^ (std::uint64_t(1) << 63);
        } else {
            // Texts and ISO dates order correctly byte by byte (UTF-8 keeps
            // code-point order).
            k.high = bigEndianPrefix(text, 0);
            k.low = bigEndianPrefix(text, 8);
            k.length = std::uint32_t(text.size());
        }
    }
    const bool numeric = kind == ListColumnKind::Integer;
    std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (!numeric) {
            if (a.low != b.low)
                return a.low < b.low;
            // When the first 16 bytes tie and only one text is longer than 16, the shorter is a
            // prefix of the longer, so comparing lengths puts it first, as string order would.
            // Only when both are longer is the table read again, from byte 16 on.
            if (a.length > 16 && b.length > 16) {
                const std::string_view ta = m_table.text(a.row + 1, column).substr(16);
                const std::string_view tb = m_table.text(b.row + 1, column).substr(16);
                if (ta != tb)
                    return ta < tb;
            } else if (a.length != b.length) {
                return a.length < b.length;
            }
        }
        // The row tie-break gives every pair a strict order, so std::sort, which is not stable,
        // still gives a repeatable result.
        return a.row < b.row; // equal values keep the server's order
    });
    for (std::size_t i = 0; i < n; ++i)
        m_order[i] = keys[i].row;
}

// Clicking the current sort column just reverses m_order, so ties also come out in reverse table
// order. Any other column sorts ascending afresh.
void ListTableModel::sortByColumnClick(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    // Must precede any change to m_order so views can save their state. Each persistent index's
    // table row is captured now, while the old order still maps it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> tableRowsBefore;
    tableRowsBefore.reserve(std::size_t(before.size()));
    for (const QModelIndex& i : before)
        tableRowsBefore.push_back(m_order[std::size_t(i.row())]);

    if (column == m_sortColumn) {
        std::reverse(m_order.begin(), m_order.end());
        m_sortDescending = !m_sortDescending;
    } else {
        sortAscending(column);
        m_sortColumn = column;
        m_sortDescending = false;
    }

    if (!before.isEmpty()) {
        // Inverse of m_order, from table row to view row. Example: m_order {2,0,1} gives viewOf
        // {1,2,0}.
        std::vector<int> viewOf(m_order.size());
        for (std::size_t v = 0; v < m_order.size(); ++v)
            viewOf[std::size_t(m_order[v])] = int(v);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype k = 0; k < before.size(); ++k)
            after.push_back(index(viewOf[std::size_t(tableRowsBefore[std::size_t(k)])], before[k].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Only the old and new rows are repainted, and only their background. Rows of -1 or beyond
// rowCount() are skipped. With no columns, the selection is stored and nothing is emitted.
void ListTableModel::setSelectedRow(int viewRow)
{
    if (viewRow == m_selectedRow)
        return;
    const int old = m_selectedRow;
    m_selectedRow = viewRow;
    const int last = columnCount() - 1;
    if (last < 0)
        return;
    for (int r : {old, viewRow}) {
        if (r >= 0 && r < rowCount())
            emit dataChanged(index(r, 0), index(r, last), {Qt::BackgroundRole});
    }
}

int ListTableModel::searchViewRow(const QString& text) const
{
    if (!m_hasTable)
        return -1;
    // Built lazily from a const method, hence the mutable member. resetOrder discards it at every
    // table change.
    if (!m_searchIndex)
        m_searchIndex = std::make_unique<query::ListSearchIndex>(m_table);
    // firstMatch yields a 1-based table row; anything below 1 means no match.
    const int row = m_searchIndex->firstMatch(text);
    if (row < 1)
        return -1;
    // Linear search of m_order to turn the 0-based table row into its current view position.
    const auto at = std::find(m_order.begin(), m_order.end(), row - 1);
    return at == m_order.end() ? -1 : int(at - m_order.begin());
}

// Scans in view order, so under a sort it returns the first row as currently shown. It compares
// raw cell bytes exactly, not display text, so date columns must be given in their stored form.
int ListTableModel::findViewRow(int column, std::string_view text) const
{
    if (column < 0 || column >= columnCount())
        return -1;
    for (std::size_t v = 0; v < m_order.size(); ++v) {
        if (m_table.text(m_order[v] + 1, column) == text)
            return int(v);
    }
    return -1;
}

} // namespace kantira::ui
