// The program kantira: the start-up sequence, then the main window's loop.
#include "client/core/application_context.h"
#include "client/core/installation_settings.h"
#include "client/core/qt_translation.h"
#include "client/core/startup_constants.h"
#include "client/model/case_store.h"
#include "client/platform/keyboard_layout.h"
#include "client/platform/open_with_shell.h"
#include "client/platform/runtime_folder.h"
#include "client/reports/report_context.h"
#include "client/ui/common/animation.h"
#include "client/ui/common/message_dialog.h"
#include "client/ui/shell/main_window.h"
#include "client/ui/shell_contract/page_widgets.h"
#include "client/ui/shell/register_services.h"
#include "client/ui/shell/single_instance_guard.h"
#include "client/ui/shell/startup_sequence.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

using namespace kantira;
using namespace kantira::ui;

namespace {

// For process tests only: every modal message is written to stderr and
// closed at once, as with Esc. It can never confirm anything or log in.
bool dialogsCloseThemselves()
{
    // Only presence counts: any value, even an empty one, switches the mode on.
    return qEnvironmentVariableIsSet("KANTIRA_TEST_CLOSE_DIALOGS");
}

void reportClosedDialog(const QString& title, const QString& text)
{
    // Writes one line of the form "dialog: title: text", converting both strings to UTF-8 with
    // qUtf8Printable.
    std::fprintf(stderr, "dialog: %s: %s\n", qUtf8Printable(title), qUtf8Printable(text));
}

// --help and --version, answered before QApplication, which aborts
// without a display. -1: neither was asked.
int answerInfoOption(int argc, char* argv[])
{
    // Every argument after the program name is scanned, and the first help or version flag wins;
    // for example, "kantira --settings x --version" prints the version.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h") {
            std::printf("usage: kantira [--settings FILE]\n"
                        "  kantira --help | --version\n"
                        "The pharmacists' client of the cancer patient register. It reads config.xml\n"
                        "(the server's address) in the current folder and the installation settings\n"
                        "kantira.ini: --settings FILE, else beside the program, or /etc/kantira/kantira.ini\n"
                        "when installed. See kantira(1).\n");
            // 0 lets main exit with success before any QApplication is made.
            return 0;
        }
        if (a == "--version") {
            std::printf("kantira %s\n", qUtf8Printable(VersionText(ClientVersion)));
            return 0;
        }
    }
    // -1 tells main to carry on with start-up.
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    // The test is code >= 0 because 0 is itself a valid answer.
    if (const int code = answerInfoOption(argc, argv); code >= 0)
        return code;
    platform::ensureRuntimeFolder(); // before Qt looks for it
    QApplication app(argc, argv);
    // Also the controls with a style sheet of their own, which take the
    // application's font rather than their window's.
    QApplication::setFont(bodyFont());
    AnimationDuration = 300;
    // Declared in main, so the translator lives as long as the application's event loop.
    QTranslator qtTexts;
    installQtTranslation(qtTexts);

    // --settings FILE: another register's kantira.ini (several side by side).
    ApplicationContext context(InstallationSettings::load(
        InstallationSettings::pathFromArguments(app.arguments(), InstallationSettings::defaultPath())));
    context.LoadConfig();

    // Only built here; the guard is acquired later, in the acquireGuard step.
    SingleInstanceGuard guard(ApplicationTitle);
    // Stays null until acquireGuard succeeds, so any step that shows a message through it must run
    // after that step.
    std::unique_ptr<MessageDialog> dialog;
    // The main window's services, wired here and nowhere else.
    RegisterListSource listSource([&] { return context.connection(); });
    OptionReportingYear reportingYear([&] { return context.serverOptions(); });
    ContextAdministrativeActions administration(context);
    std::unique_ptr<FunctionErrorReporter> errorReporter;
    std::unique_ptr<MainWindow> window;
    // Read once, so every lambda below follows the same mode.
    const bool autoClose = dialogsCloseThemselves();

    auto showError = [&](const QString& title, const QString& text) {
        if (autoClose)
            reportClosedDialog(title, text);
        else
            dialog->ShowModalForm(MessageKind::Error, title, text);
    };

    StartupSteps steps;
    steps.acquireGuard = [&] {
        if (!guard.acquire())
            return false;
        dialog = std::make_unique<MessageDialog>(ApplicationTitle);
        // Logins typed into the dialog are checked by the context against the server.
        dialog->setLoginCheck(
            [&](const QString& login, const QString& password) { return context.VerifyLogin(login, password); });
        return true;
    };
    // Uses QMessageBox rather than the dialog, which exists only after the guard has been
    // acquired.
    steps.showAlreadyRunning = [&](const QString& text) {
        if (autoClose)
            reportClosedDialog(ApplicationTitle, text);
        else
            QMessageBox::information(nullptr, ApplicationTitle, text);
    };
    steps.connectToServer = [&] { return context.Connect(ApplicationContext::ConnectWork::StartUp); };
    steps.requiredVersion = [&] { return context.ReadRequiredVersion(); };
    steps.runningVersion = ClientVersion;
    steps.showError = showError;
    // In the auto-close mode, login is answered as Closed, so start-up can never get past it.
    steps.showLogin = [&] {
        if (autoClose) {
            reportClosedDialog(QStringLiteral("Авторизация"), QString());
            return ModalAnswer::Closed;
        }
        return dialog->ShowModalForm(MessageKind::Login, QStringLiteral("Авторизация"), QString());
    };
    // The case editor's register and its dialogs.
    CaseStore cases([&] { return context.connection(); }, [&] { return context.userOrganisation(); });
    FunctionModalMessages modalMessages([&](MessageKind kind, const QString& title, const QString& text) {
        if (!autoClose)
            return dialog->ShowModalForm(kind, title, text);
        reportClosedDialog(title, text);
        return ModalAnswer::Closed;
    });
    // The services point at objects local to main, so those objects must outlive the window.
    steps.createMainWindow = [&] {
        // Made here so that it lives beside the window and main can still reach it after the
        // window is built.
        errorReporter = std::make_unique<FunctionErrorReporter>(showError);
        MainWindowServices services;
        services.cases = &cases;
        services.messages = &modalMessages;
        services.programName = ApplicationTitle;
        services.titleVersion = VersionSuffix(ClientVersion);
        services.listSource = &listSource;
        services.reportingYear = &reportingYear;
        services.administration = &administration;
        services.site = context.installation().site();
        services.errors = errorReporter.get();
        services.selectKeyboardLayout = [](int languageId) { platform::SwitchKeyboardLayout(languageId); };
        // Captures dialog by reference, so the caption is set on the single shared message dialog.
        services.setDialogCaption = [&](const QString& caption) { dialog->setWindowTitle(caption); };
        // The export and statistics pages: the user's session, the desktop's
        // application for the saved file, the simple message box.
        services.reports.environment = [&] { return reports::EnvironmentOf(context); };
        services.reports.openFile = [](const QString& file) { platform::OpenWithShell(file); };
        services.reports.showMessage = [&](const QString& text) {
            if (autoClose)
                reportClosedDialog(ApplicationTitle, text);
            else
                QMessageBox::information(window.get(), ApplicationTitle, text);
        };
        window = std::make_unique<MainWindow>(std::move(services));
        // Set-up runs before show, so the window appears already filled.
        window->SetUpMainWindow();
        window->show();
        window->activateWindow();
    };
    // The event loop's return value becomes the sequence's exit code.
    steps.exec = [&] { return app.exec(); };
    steps.showFatal = [&](const QString& text) {
        if (autoClose)
            reportClosedDialog(QStringLiteral("Ошибка"), text);
        else
            QMessageBox::critical(nullptr, ApplicationTitle, text);
    };
    // The configuration is saved before the connection is released.
    steps.finalise = [&] {
        context.SaveConfig();
        context.ReleaseConnection();
    };

    const int code = RunStartupSequence(steps);
    // cases and modalMessages are declared after window, so on return they would be destroyed
    // first; resetting the window here ends it while they still exist, and the dialog goes after
    // it.
    window.reset();
    dialog.reset();
    return code;
}
