// The error that stops a reference import: which file, which line, why.
#pragma once

#include <QString>

#include <stdexcept>

namespace kantira {

class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace kantira
