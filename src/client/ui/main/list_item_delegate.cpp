/*
 * Changes how list cells are drawn and when they show a tooltip. The style loses its selection and
 * focus flags, and the cell's full text appears as a tooltip only when it is wider than the cell.
 */
#include "client/ui/main/list_item_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace kantira::ui {

void ListItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The selected row is shown by its own background colour from the model,
    // not by the style's highlight.
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
}

bool ListItemDelegate::isTruncated(const QStyleOptionViewItem& option, const QString& text)
{
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // Take a margin metric of 2 and a 100-pixel-wide cell. Each side loses 3 pixels, so text wider
    // than 94 pixels counts as truncated.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return option.fontMetrics.horizontalAdvance(text) > option.rect.width() - 2 * margin;
}

bool ListItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Anything but a tooltip request, or a call without an event or a view, gets the base class's
    // handling.
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem opt = option;
    // The option is prepared as it is for painting, so the width test uses the font the cell is
    // drawn with.
    initStyleOption(&opt, index);
    if (!text.isEmpty() && isTruncated(opt, text)) {
        QToolTip::showText(event->globalPos(), text, view, option.rect);
    } else {
        QToolTip::hideText();
    }
    // Both branches return true, which marks the request handled, so the base class never adds a
    // tooltip of its own.
    return true;
}

} // namespace kantira::ui
