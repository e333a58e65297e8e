// The start-up sequence from the guard to the message loop, with each step
// given as a function so the program wires the real ones and tests can
// follow the states.
#pragma once

#include "client/ui/common/msg_type.h"
#include "client/model/register_error.h"

#include <QString>

#include <functional>

namespace kantira::ui {

// The texts the start-up shows.
QString alreadyRunningText();
QString serverNotAnsweringText();
QString outdatedVersionText(float requiredVersion);

struct StartupSteps {
    // Takes the single-instance guard; false when another copy runs.
    std::function<bool()> acquireGuard;
    // The standard information box of a second copy.
    std::function<void(const QString& text)> showAlreadyRunning;
    // Connect for the start-up; fails with why the server did not answer.
    std::function<RegisterResult<void>()> connectToServer;
    // The version the server requires; may throw on a text that is no number.
    std::function<float()> requiredVersion;
    float runningVersion = 2.4f;
    // The message dialog: ShowModalForm (MessageKind::Error, title, text).
    std::function<void(const QString& title, const QString& text)> showError;
    // The login dialog; Confirmed after a successful login.
    std::function<ModalAnswer()> showLogin;
    // Creates the main window and runs its set-up; may throw.
    std::function<void()> createMainWindow;
    // The message loop; returns when the main window is closed.
    std::function<int()> exec;
    // A platform error (conversion, main-window set-up) in a message box.
    std::function<void(const QString& text)> showFatal;
    // Module finalisation: config.xml written, client released.
    std::function<void()> finalise;
};

// Runs the sequence and returns the process exit code: 0, or 1 after a
// platform error. A second copy returns 0 without finalisation.
int RunStartupSequence(const StartupSteps& steps);

} // namespace kantira::ui
