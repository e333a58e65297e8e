// The about page (tsAbout): logo, the window title and the maker's details.
#pragma once

#include "client/core/installation_settings.h"
#include "client/ui/shell_contract/shell_page.h"

class QLabel;

namespace kantira::ui {

class AboutPage : public ShellPage {
    Q_OBJECT
public:
    // The maker's lines come from the site's settings; a detail not set
    // there keeps its neutral text.
    AboutPage(const QString& title, const SiteDetails& site, QWidget* parent = nullptr);
    // lblPO follows the window title.
    void setTitle(const QString& title);

private:
    QLabel* lblPO = nullptr;
};

} // namespace kantira::ui
