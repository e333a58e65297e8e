// The register's files declare the server's collations; a plain sqlite3
// connection in a test needs them to read or write such a file.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace kantira::test {

inline void addRegisterCollations(sqlite3* db)
{
    auto bytes = [](void*, int la, const void* a, int lb, const void* b) {
        const int r = std::memcmp(a, b, std::size_t(std::min(la, lb)));
        return r != 0 ? r : la - lb;
    };
    sqlite3_create_collation(db, "SYSTEMNOCASE", SQLITE_UTF8, nullptr, bytes);
    sqlite3_create_collation(db, "ISO8601", SQLITE_UTF8, nullptr, bytes);
}

} // namespace kantira::test
