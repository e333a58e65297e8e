/*
 * Estimates how readable each text-showing control is. It grabs the control twice offscreen, once
 * with its text and once with the text stripped, then puts the text back. The result is the
 * strongest contrast among the pixels that changed between the two grabs. Tables and tab bars are
 * measured per row or per tab and reduced to their weakest part, so good rows cannot mask one
 * badly coloured row. illegibleTexts walks a widget tree, using showsText as the filter and
 * textContrast as the measure. clippedCaptions compares each single-line caption's font width with
 * the room its control gives it.
 */
#include "text_legibility.h"

#include "client/ui/common/colour_contrast.h"
#include "client/ui/list/list_item_delegate.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kantira::ui::legibility {

namespace {

// The list cells as the program draws them, without their text.
template <class Delegate>
class Textless : public Delegate {
public:
    using Delegate::Delegate;

protected:
    // The base fills the option as usual, then the text is dropped, so the cell still draws its
    // background, selection and decorations.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        Delegate::initStyleOption(option, index);
        option->text.clear();
    }
};

// `w` as it shows in its window, over the backgrounds of its parents (a
// control that paints no background of its own grabs transparent alone).
QImage shot(QWidget* w)
{
    QWidget* top = w->window();
    // w's origin mapped into the top window gives the rectangle to grab there.
    return top->grab(QRect(w->mapTo(top, QPoint(0, 0)), w->size())).toImage();
}

// The grab of `w` after `strip` has taken its text away; `restore` puts it
// back.
QImage grabWithout(QWidget* w, const std::function<void()>& strip, const std::function<void()>& restore)
{
    // Blocks w's signals while the text is swapped, so stripping and restoring do not reach
    // connected slots; the block lifts when the function returns.
    const QSignalBlocker quiet(w);
    strip();
    const QImage image = shot(w);
    restore();
    return image;
}

// The strongest contrast among the pixels of `area` that differ between the
// two grabs; 0 when none differ.
double strongestDifference(const QImage& with, const QImage& without, const QRect& area)
{
    double best = 0;
    // Clipped to both images, so an area reaching past a grab reads no pixel outside it.
    const QRect r = area.intersected(with.rect()).intersected(without.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            if (a != b)
                best = std::max(best, contrastRatio(QColor(a), QColor(b)));
        }
    }
    return best;
}

// The weakest of the parts that show text.
double weakest(const std::vector<double>& parts)
{
    double result = 0;
    for (double p : parts) {
        // Zeros, parts with no changed pixel, are skipped: {0, 4.5, 7} gives 4.5, and all zeros
        // give 0.
        if (p > 0)
            result = result == 0 ? p : std::min(result, p);
    }
    return result;
}

double tableContrast(QTableView* view)
{
    QWidget* port = view->viewport();
    const QImage with = shot(port);
    QAbstractItemDelegate* original = view->itemDelegate();
    std::unique_ptr<QAbstractItemDelegate> textless;
    // A ListItemDelegate view gets a textless copy of that delegate, so its own backgrounds stay
    // as drawn; any other view gets a textless styled delegate.
    if (qobject_cast<ListItemDelegate*>(original))
        textless = std::make_unique<Textless<ListItemDelegate>>();
    else
        textless = std::make_unique<Textless<QStyledItemDelegate>>();
    // The original delegate is restored inside grabWithout, before `textless` is destroyed at
    // return.
    const QImage without = grabWithout(port, [&] { view->setItemDelegate(textless.get()); },
                                       [&] { view->setItemDelegate(original); });
    // Row by row: one colour of row must not hide behind another.
    std::vector<double> rows;
    const QAbstractItemModel* m = view->model();
    // A row's band is the union of its cells' rects; rows scrolled out of the viewport are left
    // out.
    for (int r = 0; m && r < m->rowCount(); ++r) {
        QRect band;
        for (int c = 0; c < m->columnCount(); ++c)
            band |= view->visualRect(m->index(r, c));
        if (band.intersects(port->rect()))
            rows.push_back(strongestDifference(with, without, band));
    }
    return weakest(rows);
}

double tabContrast(QTabBar* bar)
{
    QStringList texts;
    // Texts are saved first so the restore lambda can put each back by index.
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->tabText(i);
    const QImage with = shot(bar);
    const QImage without = grabWithout(
        bar, [&] { for (int i = 0; i < bar->count(); ++i) bar->setTabText(i, QString()); },
        [&] { for (int i = 0; i < bar->count(); ++i) bar->setTabText(i, texts[i]); });
    std::vector<double> tabs;
    for (int i = 0; i < bar->count(); ++i) {
        // Hidden tabs have no area to measure.
        if (bar->isTabVisible(i))
            tabs.push_back(strongestDifference(with, without, bar->tabRect(i)));
    }
    return weakest(tabs);
}

bool showsText(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return !l->text().trimmed().isEmpty();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return !b->text().trimmed().isEmpty();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return !e->text().trimmed().isEmpty();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return !c->isEditable() && !c->currentText().trimmed().isEmpty();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return !g->title().trimmed().isEmpty();
    if (auto* t = qobject_cast<QTabBar*>(w))
        return t->count() > 0;
    if (auto* v = qobject_cast<QTableView*>(w))
        return v->model() && v->model()->rowCount() > 0;
    return false;
}

QString describe(QWidget* w)
{
    QString name = w->objectName();
    // An unnamed control takes its parent's name with "/…", for example "page/… (QLabel)".
    if (name.isEmpty() && w->parentWidget())
        name = w->parentWidget()->objectName() + QStringLiteral("/…");
    return name + QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(')');
}

} // namespace

double textContrast(QWidget* w)
{
    if (auto* v = qobject_cast<QTableView*>(w))
        return tableContrast(v);
    if (auto* t = qobject_cast<QTabBar*>(w))
        return tabContrast(t);
    const QImage with = shot(w);
    QImage without;
    if (auto* l = qobject_cast<QLabel*>(w)) {
        const QString text = l->text();
        // Labels and group boxes are stripped to a single space, buttons and line edits to empty
        // text.
        without = grabWithout(w, [&] { l->setText(QStringLiteral(" ")); }, [&] { l->setText(text); });
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        const QString text = b->text();
        without = grabWithout(w, [&] { b->setText(QString()); }, [&] { b->setText(text); });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const QString text = e->text();
        const QString placeholder = e->placeholderText();
        const int cursor = e->cursorPosition();
        // The placeholder is cleared too, or the emptied field would draw it; the cursor is
        // restored because setText moves it to the end.
        without = grabWithout(
            w, [&] { e->setPlaceholderText(QString()); e->setText(QString()); },
            [&] { e->setText(text); e->setPlaceholderText(placeholder); e->setCursorPosition(cursor); });
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        const int index = c->currentIndex();
        // Index -1 leaves the combo box with no current item and so no text.
        without = grabWithout(w, [&] { c->setCurrentIndex(-1); }, [&] { c->setCurrentIndex(index); });
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        const QString title = g->title();
        without = grabWithout(w, [&] { g->setTitle(QStringLiteral(" ")); }, [&] { g->setTitle(title); });
    } else {
        // Other controls are not measured and read as showing no text.
        return 0;
    }
    return strongestDifference(with, without, with.rect());
}

QStringList illegibleTexts(QWidget* root, double minimum)
{
    QStringList found;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // root is prepended because findChildren returns only its descendants.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisible() || w->width() <= 2 || w->height() <= 2 || !showsText(w))
            continue;
        const double ratio = textContrast(w);
        // 0 means no pixel changed and is not reported; for example, 3.2 under a minimum of 4.5 is
        // listed as "name (QLabel): 3.20".
        if (ratio > 0 && ratio < minimum)
            found << describe(w) + QStringLiteral(": ") + QString::number(ratio, 'f', 2);
    }
    return found;
}

QStringList clippedCaptions(QWidget* root)
{
    QStringList found;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const QFontMetrics fm = w->fontMetrics();
        QString text;
        int room = 0;
        // Only plain, unwrapped labels: rich text and wrapped lines have no single-line width to
        // compare.
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && l->textFormat() != Qt::RichText
            && !Qt::mightBeRichText(l->text())) {
            text = l->text();
            // The indent term counts only a positive indent: indent 4 takes 4 pixels, indent -1
            // takes none. The margin counts on both sides.
            room = l->contentsRect().width() - 2 * l->margin() - l->indent() * (l->indent() > 0);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            room = b->contentsRect().width();
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            text = g->title();
            room = g->width();
        }
        // Ampersands mark mnemonics and are not drawn, so they are left out of the measured width.
        text.remove(QLatin1Char('&'));
        // Multi-line captions are skipped; horizontalAdvance would measure them as one line.
        if (text.trimmed().isEmpty() || text.contains(QLatin1Char('\n')))
            continue;
        // Controls of other kinds keep empty text and were skipped above, so room 0 never reaches
        // this comparison.
        if (fm.horizontalAdvance(text) > room)
            found << describe(w) + QStringLiteral(": ") + text;
    }
    return found;
}

} // namespace kantira::ui::legibility
