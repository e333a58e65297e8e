// Guards SQL text that arrives from clients: an authorizer installed on the
// connection for the lifetime of the guard checks every table the statement
// reads or writes against the caller's rights, hides password hashes from
// everyone but administrators, and refuses PRAGMA, ATTACH, DDL and
// transaction control.
#pragma once

#include "server/security/access_rights.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace kantira::server {

enum class GuardMode {
    Query,     // read-only list queries
    Statement, // data-changing statements of the remote-SQL right
};

class SqlGuard {
public:
    SqlGuard(sqlite3* db, const AccessRights& rights, bool isAdmin, GuardMode mode);
    ~SqlGuard();
    SqlGuard(const SqlGuard&) = delete;
    SqlGuard& operator=(const SqlGuard&) = delete;

    // A table read was refused for want of the GET right (answered 405).
    bool refusedRead() const { return m_refusedRead; }
    // Why the authorizer refused, for the error text.
    const std::string& refusalText() const { return m_refusal; }
    // Tables the statement writes, comma-separated, in first-seen order.
    const std::string& writtenTables() const { return m_written; }
    // Tables the statement reads, by name, sorted, each once.
    const std::vector<std::string>& readTables() const { return m_read; }
    // The statement calls random(): two runs may differ on the same data.
    bool callsRandom() const { return m_callsRandom; }

private:
    static int authorize(void* self, int action, const char* a, const char* b, const char* db,
                         const char* trigger);
    int check(int action, const char* a, const char* b);
    void noteRead(std::string_view table);
    int deny(std::string why);

    sqlite3* m_db;
    const AccessRights& m_rights;
    bool m_isAdmin;
    GuardMode m_mode;
    bool m_refusedRead = false;
    std::string m_refusal;
    std::string m_written;
    std::vector<std::string> m_read;
    bool m_callsRandom = false;
};

} // namespace kantira::server
