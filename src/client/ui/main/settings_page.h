// The settings page (tsSetting): the reporting year, saved with Save.
#pragma once

#include "client/ui/main/shell_page.h"

class QComboBox;

namespace kantira::ui {

class ReportingYearOption;

class SettingsPage : public ShellPage {
    Q_OBJECT
public:
    SettingsPage(ReportingYearOption* option, QWidget* parent = nullptr);

    // The selected year's text: "Все года" or a year.
    QString yearText() const;
    // Selects the stored year; out-of-range positions count as "Все года",
    // so the year condition never gets an empty year.
    void selectStoredYear();

    void enter() override { selectStoredYear(); }
    bool save() override;

private:
    ReportingYearOption* m_option;
    QComboBox* cbbCurrentYear = nullptr;
};

} // namespace kantira::ui
