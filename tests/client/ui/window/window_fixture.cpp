/*
 * Helpers for the window tests: building a window's services over objects the caller owns, showing
 * the main window with model checks in place, and typing text key by key.
 */
#include "window_fixture.h"

#include "client/ui/list/list_table_model.h"
#include "client/ui/shell/main_window.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>

namespace kantira::test {

// The services hold pointers to list, year and errors, which must outlive them.
ui::MainWindowServices windowServices(query::ListQuerySource& list, ui::ReportingYearOption& year,
                                      ui::ErrorReporter& errors)
{
    ui::MainWindowServices s;
    s.programName = QStringLiteral("Кантира");
    s.listSource = &list;
    s.reportingYear = &year;
    s.errors = &errors;
    return s;
}

void showMainWindow(ui::MainWindow& window)
{
    const QList<ui::ListTableModel*> models = window.findChildren<ui::ListTableModel*>();
    ASSERT_FALSE(models.isEmpty());
    // Testers are attached before SetUpMainWindow, so the models' changes during set-up are
    // checked as well.
    for (ui::ListTableModel* model : models) {
        // Owned by the model, so it goes with it.
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
    }
    window.SetUpMainWindow();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

void typeCharacters(QWidget* target, const QString& text)
{
    for (QChar c : text) {
        // Key_unknown carrying the character as text: receivers that read the event's text get any
        // character, Cyrillic included, with no key code needed.
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), {});
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), {});
    }
}

}  // namespace kantira::test
