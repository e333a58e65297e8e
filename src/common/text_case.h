// Upper-casing of UTF-8 text without a locale: Latin (ASCII, Latin-1,
// Latin Extended-A), Greek and Cyrillic letters, the scripts of the
// register's data. Other characters and malformed bytes stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace kantira {

std::string upperCaseUtf8(std::string_view text);

// True when upper-casing changes the text: the client's login dialog, which
// upper-cases what is typed, can never produce it.
bool hasLowerCase(std::string_view text);

// Appends the UTF-8 bytes of one code point.
void appendUtf8(std::string& out, char32_t c);

} // namespace kantira
