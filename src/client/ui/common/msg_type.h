// Modes of the message and login dialog.
#pragma once

namespace kantira::ui {

enum class MessageKind {
    Error = 0,   // a message with "Закрыть"
    Login = 1,   // the login form
    Button = 2,  // a question confirmed with "Удалить"
    Preview = 3, // the message page at the size of the previous call
};

// What ShowModalForm returns.
inline constexpr int kModalConfirmed = 1;
inline constexpr int kModalClosed = 2;

} // namespace kantira::ui
