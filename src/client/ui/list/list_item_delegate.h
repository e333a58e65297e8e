// Draws list cells in the row colours of the model, also for the selected
// row (framed, so that it stands out on every row colour), and shows a
// cell's full text as a tooltip only when it is truncated.
#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace kantira::ui {

class ListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // True when the cell's text does not fit its rectangle.
    static bool isTruncated(const QStyleOptionViewItem& option, const QString& text);

    // What a cell's number stands for (an organisation, a status), shown as
    // its tooltip; empty for none.
    using CellName = std::function<QString(const QModelIndex&)>;
    void setCellName(CellName name) { m_cellName = std::move(name); }
    // The tooltip of a cell: its name, and its whole text when it is cut.
    QString toolTipFor(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    CellName m_cellName;
};

} // namespace kantira::ui
