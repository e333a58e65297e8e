/*
 * Turns a RegisterError into the one line a dialog shows. cause() prefers the server's own text
 * and falls back to a fixed Russian sentence per reason; withCause() puts that line beneath a
 * caller's message.
 */
#include "client/model/register_error.h"

namespace kantira {

QString RegisterError::cause() const
{
    // A missing record says more in our words than in the server's "Not Found".
    if (!serverText.isEmpty() && reason != Reason::NotFound)
        return serverText;
    // Every reason has a case, so the empty return below is reached only for a value outside the
    // enumeration.
    switch (reason) {
    case Reason::NotSent:
        return QStringLiteral("Запрос не отправлен: нет соединения с сервером.");
    case Reason::Unreachable:
        return QStringLiteral("Соединение с сервером не установлено.");
    case Reason::ConnectionLost:
        return QStringLiteral("Связь с сервером прервалась или он не ответил вовремя.");
    case Reason::Cancelled:
        return QStringLiteral("Запрос прерван.");
    case Reason::CertificateRefused:
        return QStringLiteral("Сертификат сервера не принят.");
    case Reason::TlsFailed:
        return QStringLiteral("Защищённое соединение с сервером не установлено.");
    case Reason::Refused:
        // Refused is the one case that carries the HTTP status; status 503, for example, fills %1
        // to read "код 503".
        return QStringLiteral("Сервер отказал (код %1).").arg(status);
    case Reason::NotFound:
        return QStringLiteral("Запись не найдена на сервере.");
    case Reason::Unreadable:
        return QStringLiteral("Ответ сервера не прочитан.");
    }
    return {};
}

QString withCause(const QString& message, const RegisterError& error)
{
    // The cause always goes on its own line, so an empty cause still leaves a trailing newline.
    return message + QLatin1Char('\n') + error.cause();
}

} // namespace kantira
