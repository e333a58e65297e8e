#include "client/ui/main/shell_page.h"

namespace kantira::ui {

ShellPage::ShellPage(const char* objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(QLatin1String(objectName));
}

} // namespace kantira::ui
