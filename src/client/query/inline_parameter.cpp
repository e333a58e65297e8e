/*
 * Wraps values in the server's ":( ... ):" inline-parameter markers. Text is single-quoted, so
 * O'Brien becomes :('O''Brien'):, while numbers are written bare in decimal.
 */
#include "client/query/inline_parameter.h"

namespace kantira::query {

QString InlineText(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1String(":('") + quoted + QLatin1String("'):");
}

QString InlineInteger(std::int64_t value)
{
    return QLatin1String(":(") + QString::number(qint64(value)) + QLatin1String("):");
}

QString InlineUnsigned(std::uint64_t value)
{
    return QLatin1String(":(") + QString::number(quint64(value)) + QLatin1String("):");
}

} // namespace kantira::query
