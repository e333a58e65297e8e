// Why a register operation failed: what RegisterClient and the stores built
// on it return in place of false, 0 or nullopt, so that a dialog can show
// the cause beneath its own message.
#pragma once

#include "common/result.h"

#include <QString>

#include <optional>

namespace kantira {

struct RegisterError {
    enum class Reason {
        NotSent,            // nothing to send: no connection, no such record ID or table
        Unreachable,        // no connection to the server could be made
        ConnectionLost,     // connected, but the exchange broke off or timed out
        Cancelled,          // cut short on our side
        CertificateRefused, // the server's certificate was not trusted
        TlsFailed,          // no secure connection for another reason
        Refused,            // the server answered with an error status
        NotFound,           // answered, but nothing matched
        Unreadable,         // answered 2xx, but not with what the call needs
    };

    Reason reason = Reason::NotSent;
    // HTTP status of the answer; 0 when the server was not reached.
    int status = 0;
    // The errorText of the server's error body, when it had one.
    QString serverText;

    // One short line for the user: the server's own text of a refusal when
    // it gave one, else what went wrong, in Russian.
    QString cause() const;
};

// The message of a dialog with the cause on the line beneath it.
QString withCause(const QString& message, const RegisterError& error);

template <class T>
using RegisterResult = Result<T, RegisterError>;

// A failure with no server text: `return failureOf(Reason::NotSent);`.
inline Unexpected<RegisterError> failureOf(RegisterError::Reason reason, int status = 0)
{
    return Unexpected{RegisterError{reason, status, {}}};
}

// The value or nullopt, for the interfaces of the layers below that carry
// no cause (a list source, a query callback).
template <class T>
std::optional<T> optionalOf(RegisterResult<T>&& result)
{
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

} // namespace kantira
