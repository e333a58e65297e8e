/*
 * Runs one report with the page's busy indicator around it, then opens the saved file or shows the
 * failure text. Each runner callback is skipped when unset.
 */
#include "client/reports/report_runner.h"

namespace kantira::reports {

ReportResult RunReport(const ReportRunner& runner, const std::function<ReportResult()>& report)
{
    struct BusyScope {
        const ReportRunner& runner;
        explicit BusyScope(const ReportRunner& r) : runner(r)
        {
            if (runner.setBusy)
                runner.setBusy(true);
        }
        ~BusyScope()
        {
            if (runner.setBusy)
                runner.setBusy(false);
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
    };
    ReportResult result;
    {
        BusyScope busy(runner);
        result = report();
    }
    if (result.fileSaved() && !result.fileName.isEmpty()) {
        if (runner.openFile)
            runner.openFile(result.fileName);
    } else if (runner.showMessage) {
        runner.showMessage(FailureText(result));
    }
    return result;
}

}  // namespace kantira::reports
