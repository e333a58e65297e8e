/*
 * Lays out a doctor list beside a directory button with no margins. offer fills the list, choose
 * sets the choice from an optional text, and chosen reads the choice back.
 */
#include "client/ui/case/doctor_picker_row.h"

#include "client/ui/common/combo_box.h"
#include "client/ui/shell_contract/editor_controls.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace kantira::ui {

DoctorPickerRow::DoctorPickerRow(const char* listName, const char* buttonName, const QString& buttonCaption,
                                 QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    // Sits in a form row as a bare layout would.
    row->setContentsMargins(0, 0, 0, 0);
    m_list = namedList(this, listName, true);
    m_button = new QPushButton(buttonCaption, this);
    m_button->setObjectName(QLatin1String(buttonName));
    row->addWidget(m_list, 1);
    row->addWidget(m_button);
}

void DoctorPickerRow::offer(const QStringList& doctors, bool takeOnly)
{
    setListItems(m_list, doctors);
    // A doctor is preselected only when asked and only when the list holds exactly one; otherwise
    // nothing is chosen.
    if (takeOnly && doctors.size() == 1)
        m_list->setCurrentIndex(0);
}

void DoctorPickerRow::choose(const std::optional<QString>& doctorText)
{
    if (doctorText)
        selectItemText(m_list, *doctorText);
    else
        m_list->setCurrentIndex(-1);
}

QString DoctorPickerRow::chosen() const
{
    return selectedValue(m_list);
}

} // namespace kantira::ui
