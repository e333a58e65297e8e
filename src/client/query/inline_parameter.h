// Values written into SQL text in the server's inline-parameter form
// ":(value):"; the server binds each one instead of parsing it as SQL.
#pragma once

#include <QString>

#include <cstdint>

namespace kantira::query {

// ":('text'):" with every single quote of the text doubled.
QString InlineText(const QString& text);

// ":(digits):" for a signed integer.
QString InlineInteger(std::int64_t value);

// ":(digits):" for an unsigned 64-bit value such as a packed time.
QString InlineUnsigned(std::uint64_t value);

} // namespace kantira::query
