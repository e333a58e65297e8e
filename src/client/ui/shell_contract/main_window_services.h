// What the main window and its pages ask of the rest of the program, one
// small service per feature. The program wires adapters over the register
// client (RegisterListSource in client/model, register_services.h) in
// main.cpp; tests wire fakes or a server of their own.
#pragma once

#include "client/core/installation_settings.h"
#include "client/reports/report_environment.h"
#include "client/query/list_query.h"
#include "client/ui/common/msg_type.h"

#include <QString>

#include <functional>

namespace kantira {
class CaseStore;
}

namespace kantira::ui {

// The reporting year's option ("CurrentYear" of the user's organisation):
// the position in the settings page's year list.
class ReportingYearOption {
public:
    virtual ~ReportingYearOption() = default;
    // 0 when absent or unreadable.
    virtual int read() = 0;
    virtual void save(int position) = 0;
};

// What an administrative action tells the user: nothing (an empty text),
// what it did, or why it failed.
struct AdminActionReport {
    bool failed = false;
    QString text;
};

// The settings page's administrative actions, run through privileged
// clients of their own.
class AdministrativeActions {
public:
    virtual ~AdministrativeActions() = default;
    virtual AdminActionReport seedDoctors() = 0;
    virtual AdminActionReport convertDoctorReferences() = 0;
    virtual AdminActionReport applyCorrections() = 0;
};

// The message dialog in its error mode.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void showError(const QString& title, const QString& text) = 0;
};

// The message dialog in any mode: the user's answer.
class ModalMessages {
public:
    virtual ~ModalMessages() = default;
    virtual ModalAnswer ShowModalForm(MessageKind kind, const QString& title, const QString& text) = 0;
};

// Asks through `messages`; Closed without one.
inline ModalAnswer askThrough(ModalMessages* messages, MessageKind kind, const QString& title, const QString& text)
{
    return messages ? messages->ShowModalForm(kind, title, text) : ModalAnswer::Closed;
}

// The reports of the export and statistics pages.
struct ReportServices {
    // A fresh environment of the user's session for each report; while
    // unset the report buttons do nothing.
    std::function<reports::ReportEnvironment()> environment;
    // Opens a saved file with the desktop's application for it, or the
    // export folder (platform::OpenWithShell); throws std::exception when
    // it cannot.
    std::function<void(const QString& file)> openFile;
    // The platform's simple message box ("Данные отсутствуют", a file that
    // could not be saved, a template that could not be opened).
    std::function<void(const QString& text)> showMessage;
};

// The services are borrowed: they outlive the window.
struct MainWindowServices {
    // "Кантира" and " v2.40": the start of the window title.
    QString programName;
    QString titleVersion;
    query::ListQuerySource* listSource = nullptr;
    ReportingYearOption* reportingYear = nullptr;
    ErrorReporter* errors = nullptr;
    // The case editor's register and its questions and messages.
    CaseStore* cases = nullptr;
    ModalMessages* messages = nullptr;
    // The settings page's buttons; absent, they do nothing.
    AdministrativeActions* administration = nullptr;
    ReportServices reports;
    // The site's details on the about page (kantira.ini, [About]).
    SiteDetails site;
    // Optional platform hooks: the keyboard layout of a language ID; the
    // caption of the message dialog.
    std::function<void(int languageId)> selectKeyboardLayout;
    std::function<void(const QString& caption)> setDialogCaption;
};

} // namespace kantira::ui
