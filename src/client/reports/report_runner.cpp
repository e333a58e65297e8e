#include "client/reports/report_runner.h"

namespace kantira::reports {

ReportResult RunReport(const ReportRunner& runner, const std::function<ReportResult()>& report)
{
    struct Busy {
        const ReportRunner& runner;
        explicit Busy(const ReportRunner& r) : runner(r)
        {
            if (runner.setBusy)
                runner.setBusy(true);
        }
        ~Busy()
        {
            if (runner.setBusy)
                runner.setBusy(false);
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    };
    ReportResult result;
    {
        Busy busy(runner);
        result = report();
    }
    if (result.saved() && !result.fileName.isEmpty()) {
        if (runner.openFile)
            runner.openFile(result.fileName);
    } else if (runner.showMessage) {
        runner.showMessage(FailureText(result));
    }
    return result;
}

}  // namespace kantira::reports
