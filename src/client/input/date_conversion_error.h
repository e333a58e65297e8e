// Raised when a date text cannot be read; it reaches the application's
// default error display with the offending text in its message.
#pragma once

#include <QString>

#include <stdexcept>

namespace kantira::input {

class DateConversionError : public std::runtime_error {
public:
    explicit DateConversionError(const QString& text);

    // The text that could not be read.
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace kantira::input
