/*
 * Keeps at most one button down among the direct siblings that share a non-zero group index.
 * Turning a button on, by click or setChecked, runs releaseOthers over those siblings.
 * nextCheckState refuses to lift a checked button unless all-up is allowed.
 */
#include "client/ui/common/grouped_button.h"

namespace kantira::ui {

GroupedButton::GroupedButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFlat(true);
    setAutoDefault(false);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked)
            releaseOthers();
    });
}

void GroupedButton::setGroupIndex(int index)
{
    m_groupIndex = index;
    // Unchecking comes before setCheckable(false), while setChecked still applies to the button.
    if (index == 0)
        setChecked(false);
    setCheckable(index != 0);
    if (isChecked())
        releaseOthers();
}

void GroupedButton::nextCheckState()
{
    if (isChecked() && !m_allowAllUp)
        return;
    QPushButton::nextCheckState();
}

void GroupedButton::releaseOthers()
{
    if (m_groupIndex == 0 || !parentWidget())
        return;
    const auto siblings = parentWidget()->findChildren<GroupedButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (GroupedButton* other : siblings) {
        if (other != this && other->m_groupIndex == m_groupIndex && other->isChecked())
            other->setChecked(false);
    }
}

} // namespace kantira::ui
