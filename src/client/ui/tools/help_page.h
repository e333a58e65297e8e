// The help page (tsHelp): the help text with the search and the hot keys.
#pragma once

#include "client/ui/shell_contract/shell_page.h"

namespace kantira::ui {

// The help text; its line breaks are written "\n\r".
QString helpText();

class HelpPage : public ShellPage {
    Q_OBJECT
public:
    explicit HelpPage(QWidget* parent = nullptr);
};

} // namespace kantira::ui
