/*
 * Capitalises typed text through a lazily created validator, and items as rows are inserted while
 * the mode is on; turning it off only removes the validator.
 */
#include "client/ui/common/combo_box.h"

#include "client/ui/common/upper_case_validator.h"

#include <QAbstractItemModel>
#include <QLineEdit>

namespace kantira::ui {

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent), FramedControl(*this, QStringLiteral("QComboBox"))
{
    // Only root rows are handled, the rows a combo box lists.
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parentIndex, int first, int last) {
        if (m_upperCase && !parentIndex.isValid())
            upperCaseItems(first, last);
    });
}

void ComboBox::setUpperCase(bool on)
{
    m_upperCase = on;
    if (on && !m_validator)
        m_validator = new UpperCaseValidator(this);
    if (QLineEdit* edit = lineEdit()) {
        edit->setValidator(on ? m_validator : nullptr);
        if (on)
            edit->setText(edit->text().toUpper());
    }
    // An empty box gives last = -1, so no row is touched.
    if (on)
        upperCaseItems(0, count() - 1);
}

void ComboBox::upperCaseItems(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QString text = itemText(row);
        const QString upper = text.toUpper();
        if (upper != text)
            setItemText(row, upper);
    }
}

} // namespace kantira::ui
