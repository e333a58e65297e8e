// A text that does not convert to the wanted number or date. It reaches the
// caller and, unhandled, the application's error display.
#pragma once

#include <QString>

#include <stdexcept>

namespace kantira {

class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace kantira
