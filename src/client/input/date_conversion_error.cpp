/*
 * Builds the message around the unreadable text and keeps the text itself for text().
 */
#include "client/input/date_conversion_error.h"

namespace kantira::input {

DateConversionError::DateConversionError(const QString& text)
    : std::runtime_error(QStringLiteral("«%1» не является правильной датой").arg(text).toStdString())
    , m_text(text)
{
}

} // namespace kantira::input
