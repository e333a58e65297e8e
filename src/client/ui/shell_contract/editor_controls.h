// Builders and control operations shared by the case pages, the doctors
// page and the drug pages: named input controls, suggestion combos over a
// string model, the lookup results on the controls (tag and frame), and
// ClearControls.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFormLayout;
class QGroupBox;
class QLabel;
class QWidget;

namespace kantira::ui {

class ComboBox;
class DateEdit;
class GroupedButton;
class LineEdit;
class Memo;

// A lookup's result on its control: the ID found, -1 when nothing was.
qint64 controlTag(const QWidget* control);
void setControlTag(QWidget* control, qint64 tag);

// Named controls; `maxLength` 0 leaves the control's own limit.
LineEdit* namedEdit(QWidget* parent, const char* name, int maxLength = 0, bool upperCase = false);
DateEdit* namedDateEdit(QWidget* parent, const char* name);
Memo* namedMemo(QWidget* parent, const char* name, bool upperCase = false);
// A drop-down list of fixed or dictionary items.
ComboBox* namedList(QWidget* parent, const char* name, bool upperCase = false);
// An editable combo of free text offering earlier values: the values sit in
// a string model behind a completer, so tens of thousands of them cost no
// items and no time at creation.
ComboBox* namedSuggestionCombo(QWidget* parent, const char* name, int maxLength);
GroupedButton* namedGroupedButton(QWidget* parent, const QString& caption, const char* name, int groupIndex);
QGroupBox* captionedGroup(QWidget* parent, const QString& caption);
// Replaces the items of a drop-down list; nothing selected afterwards.
void setListItems(ComboBox* list, const QStringList& items);
// The selected item's value as it was given to setListItems (an upper-case
// list shows it in capitals), else the combo's text.
QString selectedValue(const ComboBox* list);
// Replaces the suggestions of a suggestion combo; its text stays.
void setSuggestions(ComboBox* combo, const QStringList& values);
// Selects the item whose value is `text`; no selection when the list lacks it.
void selectItemText(ComboBox* list, const QString& text);
// Selects position `index`; an index out of range leaves no selection.
void selectPosition(ComboBox* list, int index);

// ClearControls: an edit and a memo lose their text, a date edit its date,
// a combo box its selection and text; a grouped button is pressed down.
// Other controls are left alone.
void ClearControls(const QList<QWidget*>& controls);

} // namespace kantira::ui
