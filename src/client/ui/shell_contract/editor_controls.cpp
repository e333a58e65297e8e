/*
 * Builds the named, framed input controls of the editor pages and the operations on them: a lookup
 * tag held as a dynamic property, filling and selecting in drop-down lists and suggestion combos,
 * and clearing controls by their type. A drop-down list keeps each item's given value as item data
 * beside its shown text, so selectedValue and selectItemText look at the stored value first and
 * fall back to the text. A suggestion combo keeps its values in a string model that its drop-down
 * and its inline completer share.
 */
#include "client/ui/shell_contract/editor_controls.h"

#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/grouped_button.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/common/memo.h"

#include "client/input/key_filters.h"
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QCompleter>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QStringListModel>

namespace kantira::ui {

namespace {

const char* const kTag = "tag";

// A framed control named `name`, its frame neutral until checked.
template <class Control>
Control* framedControl(QWidget* parent, const char* name)
{
    auto* c = new Control(parent);
    c->setObjectName(QLatin1String(name));
    SetFrameColour(c, kNeutralFrameColour);
    return c;
}

} // namespace

qint64 controlTag(const QWidget* control)
{
    // An untagged control has an invalid property, which converts to 0, not -1.
    return control->property(kTag).toLongLong();
}

void setControlTag(QWidget* control, qint64 tag)
{
    control->setProperty(kTag, tag);
}

LineEdit* namedEdit(QWidget* parent, const char* name, int maxLength, bool upperCase)
{
    auto* e = framedControl<LineEdit>(parent, name);
    // A maxLength of 0 or less keeps the control's own limit.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    e->setUpperCase(upperCase);
    return e;
}

DateEdit* namedDateEdit(QWidget* parent, const char* name)
{
    return framedControl<DateEdit>(parent, name);
}

Memo* namedMemo(QWidget* parent, const char* name, bool upperCase)
{
    auto* m = framedControl<Memo>(parent, name);
    m->setUpperCase(upperCase);
    m->setTabChangesFocus(true);
    return m;
}

ComboBox* namedList(QWidget* parent, const char* name, bool upperCase)
{
    auto* c = framedControl<ComboBox>(parent, name);
    c->setUpperCase(upperCase);
    return c;
}

ComboBox* namedSuggestionCombo(QWidget* parent, const char* name, int maxLength)
{
    auto* c = framedControl<ComboBox>(parent, name);
    c->setEditable(true);
    // Typed text is never added as an item, so the model holds only the values given to
    // setSuggestions.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setUpperCase(true);
    c->lineEdit()->setMaxLength(maxLength);
    // Sized by its limit, never by measuring every suggestion.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(8);
    // Owned by the combo; one model backs both the drop-down view and the completer, so
    // setSuggestions updates both at once.
    auto* model = new QStringListModel(c);
    c->setModel(model);
    // Uniform sizes let the view skip measuring each row, which matters with large value lists.
    if (auto* list = qobject_cast<QListView*>(c->view()))
        list->setUniformItemSizes(true);
    auto* completer = new QCompleter(model, c);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Completed in place, the rest selected: a popup would swallow the
    // click into the next field, and what is typed next would land here.
    completer->setCompletionMode(QCompleter::InlineCompletion);
    // Declares the model sorted case-insensitively so the completer can search it quickly; matches
    // hold only when setSuggestions is given values in that order.
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    c->setCompleter(completer);
    // Starts with no selection, so the edit text begins empty.
    c->setCurrentIndex(-1);
    return c;
}

GroupedButton* namedGroupedButton(QWidget* parent, const QString& caption, const char* name, int groupIndex)
{
    auto* b = new GroupedButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGroupIndex(groupIndex);
    return b;
}

QGroupBox* captionedGroup(QWidget* parent, const QString& caption)
{
    return new QGroupBox(caption, parent);
}

void setListItems(ComboBox* list, const QStringList& items)
{
    list->clear();
    // The value as stored rides along: an upper-case list shows it changed.
    for (const QString& item : items)
        list->addItem(item, item);
    // With index -1 a refilled list shows no stale item as chosen.
    list->setCurrentIndex(-1);
}

QString selectedValue(const ComboBox* list)
{
    const QVariant stored = list->currentData();
    // With no current item the data is invalid, so the typed or shown text is returned instead;
    // e.g. the item "ab", shown as "AB" in an upper-case list, reads back as "ab".
    return stored.isValid() ? stored.toString() : list->currentText();
}

void setSuggestions(ComboBox* combo, const QStringList& values)
{
    // Setting index -1 clears an editable combo's text, so the text is saved first and put back
    // afterwards.
    const QString text = combo->currentText();
    if (auto* model = qobject_cast<QStringListModel*>(combo->model()))
        model->setStringList(values);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

void selectItemText(ComboBox* list, const QString& text)
{
    // The stored value is tried first; only if no item stores it is the shown text matched exactly
    // and case-sensitively, and a miss in both gives -1, which leaves no selection.
    const int stored = list->findData(text);
    list->setCurrentIndex(stored >= 0 ? stored : list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void selectPosition(ComboBox* list, int index)
{
    // e.g. index 5 in a three-item list clears the selection rather than keeping the old one.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

void ClearControls(const QList<QWidget*>& controls)
{
    for (QWidget* control : controls) {
        // The first matching cast wins, so a DateEdit gets an empty DateValue before the QLineEdit
        // branch is tried.
        if (auto* date = qobject_cast<DateEdit*>(control)) {
            date->setValue(DateValue());
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->clear();
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            combo->setCurrentIndex(-1);
            // A non-editable combo has no edit text, and index -1 alone empties it.
            if (combo->isEditable())
                combo->clearEditText();
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
            memo->clear();
        } else if (auto* button = qobject_cast<GroupedButton*>(control)) {
            button->setChecked(true);
        }
    }
}

} // namespace kantira::ui
