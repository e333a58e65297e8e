// The settings page (tsSetting): the reporting year, saved with Save, and
// the buttons of the administrative actions (two of them hidden).
#pragma once

#include "client/ui/shell_contract/shell_page.h"

class QComboBox;

namespace kantira::ui {

class AdministrativeActions;
struct AdminActionReport;
class ErrorReporter;
class ReportingYearOption;

class SettingsPage : public ShellPage {
    Q_OBJECT
public:
    SettingsPage(ReportingYearOption* option, AdministrativeActions* actions = nullptr,
                 ErrorReporter* errors = nullptr, QWidget* parent = nullptr);

    // The selected year's text: "Все года" or a year.
    QString yearText() const;
    // Selects the stored year; out-of-range positions count as "Все года",
    // so the year condition never gets an empty year.
    void selectStoredYear();

    void enter() override { selectStoredYear(); }
    bool save() override;

private:
    // Runs an action under a wait cursor and shows what it has to say: a
    // failure as an error, what it did under `title`.
    void runAction(AdminActionReport (AdministrativeActions::*action)(), const QString& title);

    ReportingYearOption* m_option;
    AdministrativeActions* m_actions;
    ErrorReporter* m_errors;
    QComboBox* cbbCurrentYear = nullptr;
};

} // namespace kantira::ui
