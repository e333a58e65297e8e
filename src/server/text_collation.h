// Collations that the register's database files declare on their columns.
#pragma once

#include <sqlite3.h>

#include <string_view>

namespace kantira::server {

// Case-insensitive comparison of UTF-8 text: Latin, Latin-1 and Cyrillic
// letters (including Ё) compare equal to their other case.
int compareNoCase(std::string_view a, std::string_view b);

// SYSTEMNOCASE (compareNoCase) and ISO8601 (date text, ordered as bytes).
void registerCollations(sqlite3* db);

} // namespace kantira::server
