/*
 * Paints list cells in the model's row colours and frames the selected row itself, because
 * initStyleOption strips the style's selection highlight. toolTipFor builds a cell's tip from its
 * cut-off text and the optional name set by setCellName. helpEvent shows that tip or hides it.
 */
#include "client/ui/list/list_item_delegate.h"

#include "client/ui/common/colour_contrast.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace kantira::ui {

void ListItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The selected row is shown by its own background colour from the model,
    // not by the style's highlight.
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    // On a dark row colour (a selected deceased patient) the text turns white.
    const QVariant background = index.data(Qt::BackgroundRole);
    // The colour from textColourOn is used only when the model gives no foreground of its own, so
    // a model colour still wins.
    if (background.canConvert<QColor>() && !index.data(Qt::ForegroundRole).isValid())
        option->palette.setColor(QPalette::Text, textColourOn(background.value<QColor>()));
}

void ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // paint receives the view's option, which still carries State_Selected. The base class strips
    // it only from its own copy through initStyleOption, so the check below still sees the
    // selection.
    QStyledItemDelegate::paint(painter, option, index);
    if (!(option.state & QStyle::State_Selected))
        return;
    // The selected row's colour is only a shade darker than its unselected
    // one: a dark frame marks it on every colour.
    painter->save();
    painter->setPen(QPen(QColor(0, 0, 0), 2));
    // The 2-pixel pen is centred on its line, so the one-pixel inset keeps the frame inside the
    // cell. Every cell draws its top and bottom edges, and only the first and last columns add the
    // left and right sides, so the cells join into one frame around the row.
    const QRect r = option.rect.adjusted(1, 1, -1, -1);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (index.column() == 0)
        painter->drawLine(r.topLeft(), r.bottomLeft());
    if (index.model() && index.column() == index.model()->columnCount(index.parent()) - 1)
        painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}

bool ListItemDelegate::isTruncated(const QStyleOptionViewItem& option, const QString& text)
{
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // The style's text margin on each side: with a margin of 2, a 100-pixel cell holds text up to
    // 96 pixels wide.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return option.fontMetrics.horizontalAdvance(text) > option.rect.width() - 2 * margin;
}

bool ListItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = toolTipFor(option, index);
    if (!tip.isEmpty()) {
        QToolTip::showText(event->globalPos(), tip, view, option.rect);
    } else {
        QToolTip::hideText();
    }
    // The event is taken even when there is no tip, so the base class never shows a tooltip of its
    // own for a list cell.
    return true;
}

QString ListItemDelegate::toolTipFor(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem opt = option;
    // The copy is filled the way painting fills it, so the measured width uses the font the cell
    // is drawn in.
    initStyleOption(&opt, index);
    const QString name = m_cellName ? m_cellName(index) : QString();
    if (!text.isEmpty() && isTruncated(opt, text))
        return name.isEmpty() ? text : text + QStringLiteral(" — ") + name;
    return name;
}

} // namespace kantira::ui
