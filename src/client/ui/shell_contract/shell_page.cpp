#include "client/ui/shell_contract/shell_page.h"

#include "client/ui/common/animation.h"

#include <QFrame>
#include <QPalette>

namespace kantira::ui {

ShellPage::ShellPage(const char* objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(QLatin1String(objectName));
}

void ShellPage::applyPageState(bool enabled)
{
    m_stateEnabled = enabled;
    setEnabled(enabled);
    const QColor colour = enabled ? kPageEnabled : kPageDisabled;
    SetBackgroundColour(this, colour);
    // A read-only case must still be read: its captions and field texts are
    // black (8:1 on the page's grey, 21:1 in the white fields), not the
    // style's faded grey.
    QPalette text = palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        text.setColor(QPalette::Disabled, role, kReadOnlyText);
    setPalette(text);
    for (QWidget* panel : m_followingPanels)
        SetBackgroundColour(panel, colour);
}

QFrame* ShellPage::addFollowingPanel(QWidget* parent, const QString& name)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    m_followingPanels << panel;
    return panel;
}

} // namespace kantira::ui
