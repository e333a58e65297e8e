// The statistics page (tsStatistics): the report period and the summary
// report of every organisation.
#pragma once

#include "client/ui/shell_contract/shell_page.h"

class QFrame;
class QPushButton;

namespace kantira::ui {

class ErrorReporter;
class PeriodFrame;
class ReportPageRunner;
struct ReportServices;

class StatisticsPage : public ShellPage {
    Q_OBJECT
public:
    // `services` and `errors` are borrowed (errors may be null).
    StatisticsPage(const ReportServices& services, ErrorReporter* errors, QWidget* parent = nullptr);

    // The period becomes 1 January of this year through now.
    void enter() override;

    void btnStatExcelClick();

private:
    PeriodFrame* frStatOP;
    QFrame* pnlStatRep;
    QPushButton* btnStatRep;
    ReportPageRunner* m_runner;
};

} // namespace kantira::ui
