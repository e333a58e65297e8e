// Draws list cells in the row colours of the model, also for the selected
// row (framed, so that it stands out on every row colour), and shows a
// cell's full text as a tooltip only when it is truncated.
#pragma once

#include <QStyledItemDelegate>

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

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace kantira::ui
