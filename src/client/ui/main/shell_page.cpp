/*
 * The base of the shell pages sets each page's object name. applyPageState records the state,
 * enables or disables the page, and paints the page and every registered following panel in one
 * colour.
 */
#include "client/ui/main/shell_page.h"

#include "client/ui/common/animation.h"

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
    for (QWidget* panel : m_followingPanels)
        SetBackgroundColour(panel, colour);
}

} // namespace kantira::ui
