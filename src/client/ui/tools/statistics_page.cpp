/*
 * Builds a page with a period frame, one panel holding the summary report button, and the runner's
 * progress bar below. enter sets the period from 1 January to now. The button hands the runner a
 * report that calls reports::StatisticsReport with both dates as whole days.
 */
#include "client/ui/tools/statistics_page.h"

#include "client/reports/register_export.h"
#include "client/ui/common/period_frame.h"
#include "client/ui/shell_contract/main_window_services.h"
#include "client/ui/shell_contract/page_widgets.h"
#include "client/ui/tools/report_page_runner.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kantira::ui {

StatisticsPage::StatisticsPage(const ReportServices& services, ErrorReporter* errors, QWidget* parent)
    : ShellPage("tsStatistics", parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    frStatOP = reportPeriodFrame(this, "frStatOP");
    layout->addWidget(frStatOP);

    pnlStatRep = colouredPanel(this, kSilver, "pnlStatRep");
    auto* row = new QHBoxLayout(pnlStatRep);
    row->setContentsMargins(15, 5, 15, 5);
    // Styled like the export page's buttons: 19-pixel Tahoma, hand cursor, at least 50 pixels
    // high.
    btnStatRep = flatButton(pnlStatRep, QStringLiteral("Общий отчёт"), "btnStatRep");
    btnStatRep->setFont(pixelFont(QStringLiteral("Tahoma"), 19));
    btnStatRep->setCursor(Qt::PointingHandCursor);
    btnStatRep->setMinimumHeight(50);
    row->addWidget(btnStatRep);
    layout->addWidget(pnlStatRep);

    m_runner = new ReportPageRunner(services, errors, this);
    layout->addWidget(m_runner->progressBar());
    layout->addStretch(1);

    connect(btnStatRep, &QPushButton::clicked, this, &StatisticsPage::btnStatExcelClick);
}

void StatisticsPage::enter()
{
    // For example, entered on 15 March, the period is 1 January to 15 March of that year, and any
    // dates the user set before are replaced.
    SetDefaultPeriod(frStatOP->dedtBegin(), frStatOP->dedtEnd(), DateValue::now());
}

void StatisticsPage::btnStatExcelClick()
{
    m_runner->run([this](const reports::ReportEnvironment& env) {
        return reports::StatisticsReport(env, wholeDay(frStatOP->dedtBegin()), wholeDay(frStatOP->dedtEnd()));
    });
}

} // namespace kantira::ui
