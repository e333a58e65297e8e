// What the main window asks of the rest of the program: the register
// server's list query, the reporting-year option, the message dialog and the
// keyboard layout. The program wires them to the register client; tests may
// wire them to a server of their own.
#pragma once

#include "common/table_result.h"

#include <QString>

#include <functional>
#include <optional>

namespace kantira::ui {

struct MainWindowServices {
    // "Кантира" and " v2.40": the start of the window title.
    QString applicationTitle;
    QString versionSuffix;
    // Runs a select on the server; nullopt when no table came back.
    std::function<std::optional<TableResult>(const QString& sql)> executeList;
    // The option "CurrentYear" of the user's organisation; 0 when absent.
    std::function<int()> readReportingYear;
    std::function<void(int position)> saveReportingYear;
    // The message dialog in its error mode.
    std::function<void(const QString& title, const QString& text)> showError;
    // Optional: keyboard layout of a language ID; caption of the message dialog.
    std::function<void(int languageId)> switchKeyboardLayout;
    std::function<void(const QString& caption)> setDialogCaption;
};

} // namespace kantira::ui
