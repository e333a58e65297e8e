// Trimming the way the register's texts are judged: every character with a
// code up to 32 (blank and control characters) counts as blank, nothing else.
#pragma once

#include <QString>

namespace kantira::input {

// `text` without leading and trailing characters of code 0..32.
QString TrimLowCodes(const QString& text);

} // namespace kantira::input
