// What the export and statistics pages do around one report: the hourglass,
// a progress bar that the window repaints while the rows are written, the
// simple message box for a report that saved nothing, the error display for
// what the report or the opening of its file throws.
#pragma once

#include "client/input/date_value.h"
#include "client/reports/report_environment.h"

#include <QObject>

#include <functional>

class QProgressBar;
class QWidget;

namespace kantira::ui {

class DateEdit;
class ErrorReporter;
class PeriodFrame;
struct ReportServices;

// A period frame of a report page: its selector holds the one item "ПО
// ДАТЕ ВВОДА ЗАПИСИ", selected.
PeriodFrame* reportPeriodFrame(QWidget* page, const char* name);
// The day of a date edit as a report reads it, without the time of day.
DateValue wholeDay(const DateEdit* edit);
// The first date edit gets 1 January of `now`'s year, the second `now`.
void SetDefaultPeriod(DateEdit* begin, DateEdit* end, DateValue now);

class ReportPageRunner : public QObject {
    Q_OBJECT
public:
    using Report = std::function<reports::ReportResult(const reports::ReportEnvironment&)>;

    // The progress bar is made as a child of `page`; the caller places it.
    // `services` and `errors` are borrowed (errors may be null).
    ReportPageRunner(const ReportServices& services, ErrorReporter* errors, QWidget* page);

    QProgressBar* progressBar() const { return m_progress; }

    // Runs `report` through reports::RunReport; a click that arrives while
    // a report runs is ignored.
    void run(const Report& report);
    // Opens the session's export folder (made when missing) on the desktop;
    // the error display tells when it cannot.
    void openExportFolder();

private:
    void showProgress(int written, int received);

    const ReportServices& m_services;
    ErrorReporter* m_errors;
    QProgressBar* m_progress;
    bool m_running = false;
};

} // namespace kantira::ui
