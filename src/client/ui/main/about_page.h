// The about page (tsAbout): logo, the window title and the maker's details.
#pragma once

#include "client/ui/main/shell_page.h"

class QLabel;

namespace kantira::ui {

class AboutPage : public ShellPage {
    Q_OBJECT
public:
    explicit AboutPage(const QString& title, QWidget* parent = nullptr);
    // lblPO follows the window title.
    void setTitle(const QString& title);

private:
    QLabel* lblPO = nullptr;
};

} // namespace kantira::ui
