#pragma once

// What the window tests share: the main window set up, shown and active as
// the program shows it, its controls found by their component names, and
// text typed as the keyboard sends it.

#include "client/ui/shell_contract/main_window_services.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace kantira::ui {
class MainWindow;
}

namespace kantira::test {

// The services of a window over a register, under the program's title.
ui::MainWindowServices windowServices(query::ListQuerySource& list, ui::ReportingYearOption& year,
                                      ui::ErrorReporter& errors);

// Sets up, shows and activates `window`, and from then on checks every list
// model of the window (the patient list, the drug grids) against Qt's model
// contract; a breach stops the test program. Call with ASSERT_NO_FATAL_FAILURE.
void showMainWindow(ui::MainWindow& window);

// The control named `name` below `root`; a missing one fails the test.
template <class T = QWidget>
T* namedChild(const QWidget* root, const char* name)
{
    T* found = root->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Each character pressed and released on `target`, carried as the key's text.
void typeCharacters(QWidget* target, const QString& text);

}  // namespace kantira::test
