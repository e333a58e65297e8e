/*
 * Runs the start-up through the injected steps in a fixed order: the guard, the connection, the
 * version check, the login, the main window and the message loop. The three text functions build
 * the messages those steps show. A refused step shows its message and ends with 0, and an
 * exception thrown after the guard is shown through showFatal and ends with 1.
 */
#include "client/ui/shell/startup_sequence.h"

#include "client/core/startup_constants.h"

#include <exception>

namespace kantira::ui {

QString alreadyRunningText()
{
    return QStringLiteral("Внимание! Программа уже запущена.");
}

QString serverNotAnsweringText()
{
    return QStringLiteral("Удаленный сервер не отвечает. \n\rПроверьте поключение к ведомственной сети.");
}

QString outdatedVersionText(float requiredVersion)
{
    return QStringLiteral("Вы используйте устаревшую версию программы, скачайте с сайта ВЕЛМАР "
                          "обновление до версии: ")
        + VersionText(requiredVersion);
}

namespace {

// Everything after the guard; platform errors propagate to the caller.
int runGuarded(const StartupSteps& steps)
{
    if (const RegisterResult<void> connected = steps.connectToServer(); !connected) {
        steps.showError(QStringLiteral("Ошибка!"), withCause(serverNotAnsweringText(), connected.error()));
        return 0;
    }
    const float required = steps.requiredVersion();
    // A rejected version stops before the login, and the message names the version the server
    // asked for, not the running one.
    if (!ClientVersionAccepted(required, steps.runningVersion)) {
        steps.showError(QStringLiteral("Внимание"), outdatedVersionText(required));
        return 0;
    }
    if (steps.showLogin() != ModalAnswer::Confirmed)
        return 0;
    steps.createMainWindow();
    return steps.exec();
}

} // namespace

int RunStartupSequence(const StartupSteps& steps)
{
    // A second copy returns before the try block, so finalise never runs for it.
    if (!steps.acquireGuard()) {
        steps.showAlreadyRunning(alreadyRunningText());
        return 0;
    }
    int code = 0;
    try {
        code = runGuarded(steps);
    } catch (const std::exception& e) {
        steps.showFatal(QString::fromUtf8(e.what()));
        code = 1;
    } catch (...) {
        steps.showFatal(QStringLiteral("Неизвестная ошибка."));
        code = 1;
    }
    // Reached after a normal return, after an early 0 and after a caught exception alike.
    steps.finalise();
    return code;
}

} // namespace kantira::ui
