#include "client/ui/tools/report_page_runner.h"

#include "client/reports/report_runner.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/period_frame.h"
#include "client/ui/shell_contract/main_window_services.h"

#include <QApplication>
#include <QDate>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>

#include <exception>
#include <stdexcept>

namespace kantira::ui {

PeriodFrame* reportPeriodFrame(QWidget* page, const char* name)
{
    auto* frame = new PeriodFrame(page);
    frame->setObjectName(QLatin1String(name));
    // Its dates and buttons do not widen the window beyond a small screen's
    // work area; a narrow window cuts the frame off at the right.
    frame->setMinimumWidth(1);
    frame->cbbOPSelector()->clear();
    frame->cbbOPSelector()->addItem(QStringLiteral("ПО ДАТЕ ВВОДА ЗАПИСИ"));
    frame->cbbOPSelector()->setCurrentIndex(0);
    return frame;
}

DateValue wholeDay(const DateEdit* edit)
{
    return edit->value().wholeDay();
}

void SetDefaultPeriod(DateEdit* begin, DateEdit* end, DateValue now)
{
    begin->setValue(DateValue::fromDate(QDate(now.toDate().year(), 1, 1)));
    end->setValue(now);
}

ReportPageRunner::ReportPageRunner(const ReportServices& services, ErrorReporter* errors, QWidget* page)
    : QObject(page)
    , m_services(services)
    , m_errors(errors)
    , m_progress(new QProgressBar(page))
{
    m_progress->setObjectName(QStringLiteral("pbReport"));
    m_progress->setTextVisible(true);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->hide();
}

void ReportPageRunner::showProgress(int written, int received)
{
    m_progress->setFormat(QStringLiteral("Записано строк: %1 из %2").arg(written).arg(received));
    m_progress->setRange(0, qMax(received, 1));
    m_progress->setValue(written);
    // The report holds the user-interface thread; let the window repaint,
    // but keep clicks and keys until it is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ReportPageRunner::run(const Report& report)
{
    if (m_running || !m_services.environment)
        return;
    m_running = true;
    reports::ReportEnvironment env = m_services.environment();
    env.showMessage = m_services.showMessage;
    env.progress = [this](int written, int received) { showProgress(written, received); };

    reports::ReportRunner runner;
    runner.setBusy = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    runner.openFile = m_services.openFile;
    runner.showMessage = m_services.showMessage;

    // Each report starts from zero: nothing of the last one's count shows
    // while the register is asked (a busy bar would hide the text).
    m_progress->setFormat(QStringLiteral("Запрос данных…"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    bool saved = false;
    m_progress->setToolTip(QString());
    try {
        reports::RunReport(runner, [&] {
            reports::ReportResult result = report(env);
            saved = result.fileSaved();
            // Nothing saved: the message box that follows shows on a clean page.
            if (!saved) {
                m_progress->hide();
            } else {
                // The name written, which may carry a number: the day's
                // earlier files keep theirs.
                m_progress->setFormat(m_progress->format() + QStringLiteral(", файл «%1»")
                                                                 .arg(QFileInfo(result.fileName).fileName()));
                m_progress->setToolTip(QDir::toNativeSeparators(result.fileName));
            }
            return result;
        });
    } catch (const std::exception& e) {
        // A date that cannot be read, or a saved file the desktop cannot open
        // (the file stays in the export folder).
        if (m_errors)
            m_errors->showError(QStringLiteral("Ошибка!"), QString::fromUtf8(e.what()));
    }
    // The count of the last saved report stays in view; a report that threw
    // leaves none.
    if (!saved)
        m_progress->hide();
    // Clicks held back while the report ran arrive now, and are ignored: a
    // second click on the button does not make the report again.
    QCoreApplication::processEvents();
    m_running = false;
}

void ReportPageRunner::openExportFolder()
{
    if (!m_services.environment || !m_services.openFile)
        return;
    const QString folder = m_services.environment().outputDir;
    try {
        if (folder.isEmpty() || !QDir().mkpath(folder))
            throw std::runtime_error("Папка экспорта недоступна: " + folder.toStdString());
        m_services.openFile(QDir::toNativeSeparators(QDir(folder).absolutePath()));
    } catch (const std::exception& e) {
        if (m_errors)
            m_errors->showError(QStringLiteral("Ошибка!"), QString::fromUtf8(e.what()));
    }
}

} // namespace kantira::ui
