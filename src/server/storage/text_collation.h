// Collations that the register's database files declare on their columns.
#pragma once

#include <sqlite3.h>

#include <string_view>

namespace kantira::server {

// Case-insensitive comparison of UTF-8 text: Latin, Latin-1 and Cyrillic
// letters (including Ё) compare equal to their other case.
int compareNoCase(std::string_view a, std::string_view b);

// SQL LIKE ('%', '_') ignoring case as compareNoCase does.
bool likeNoCase(std::string_view pattern, std::string_view text);

// SYSTEMNOCASE (compareNoCase) and ISO8601 (date text, ordered as bytes), and
// a LIKE that ignores Cyrillic case too.
void registerCollations(sqlite3* db);

} // namespace kantira::server
