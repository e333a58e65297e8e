// Modes of the message and login dialog.
#pragma once

namespace kantira::ui {

enum class MessageKind {
    Error = 0,   // a message with "Закрыть"
    Login = 1,   // the login form
    Button = 2,  // a question confirmed with "Удалить"
    Preview = 3, // the message page at the size of the previous call
};

// The user's answer to ShowModalForm. The numbers are the dialog's modal
// result codes.
enum class ModalAnswer {
    Confirmed = 1, // "Удалить", or a login that was admitted
    Closed = 2,    // "Закрыть", Escape, or the dialog closed any other way
};

} // namespace kantira::ui
