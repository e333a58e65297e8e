#pragma once

// The report runner without widgets: what a page does around one report.
// The page supplies the busy cursor, the opening of a file with the
// desktop's application for it, and its message box.

#include "client/reports/report_environment.h"

#include <functional>

namespace kantira::reports {

struct ReportRunner {
    std::function<void(bool busy)> setBusy;             // hourglass on and off
    std::function<void(const QString& file)> openFile;  // the saved file, never empty
    std::function<void(const QString& text)> showMessage;
};

// Runs `report` between busy on and busy off (off also when it throws; the
// exception, e.g. a date that cannot be read, then goes on to the caller's
// error display). A saved file is opened; otherwise FailureText is shown —
// "Данные отсутствуют", or the path and reason of a file that could not be
// written, which is then not opened.
ReportResult RunReport(const ReportRunner& runner, const std::function<ReportResult()>& report);

}  // namespace kantira::reports
