// The patient information page (tsInfo): a read-only text with a copy menu.
#pragma once

#include "client/ui/shell_contract/shell_page.h"

class QTextEdit;

namespace kantira::ui {

class InfoPage : public ShellPage {
    Q_OBJECT
public:
    explicit InfoPage(QWidget* parent = nullptr);

    // Patient information: the box is emptied and shown with the caret at the start.
    void enter() override { ShowCaseInformation(); }
    void ShowCaseInformation();

private:
    QTextEdit* mInfo = nullptr;
};

} // namespace kantira::ui
