/*
 * Loads one account by user ID or by logon name and joins its group to fill the rights, the admin
 * flag and the session timeout. It also reports whether the user is closed.
 */
#include "server/storage/account_store.h"

#include "common/schema.h"
#include "server/storage/database_schema.h"
#include "server/storage/sqlite_connection.h"

#include <string>

namespace kantira::server {
namespace {

// The account with its group's rights, found by `where` over User u.
template <typename Bind>
std::optional<AccountRow> readAccount(SqliteConnection& db, const std::string& where, Bind&& bind)
{
    // The where clause is appended to fixed text, and each caller passes a constant clause. The
    // LEFT JOIN keeps users whose group does not match, and their group columns read as NULL.
    CachedStatement s = db.cached(
        "SELECT u.ID, u.\"LogonName\", u.\"DisplayName\", u.\"PasswordHashHexa\", "
        "u.\"GroupRights\", g.\"Ident\", g.\"SessionTimeout\", g.\"AccessRights\", "
        "Date(u.\"DateE\") IS NOT NULL "
        "FROM \"User\" u LEFT JOIN \"AuthGroup\" g ON g.ID = u.\"GroupRights\" WHERE " + where);
    bind(s.get());
    if (sqlite3_step(s) != SQLITE_ROW)
        return std::nullopt;
    auto text = [&](int c) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return std::string(p ? p : "");
    };
    AccountRow row;
    Account& a = row.account;
    a.userId = sqlite3_column_int64(s, 0);
    a.logonName = text(1);
    a.displayName = text(2);
    a.passwordHash = text(3);
    // Only an integer names a group; anything else joins no group.
    a.groupId = sqlite3_column_type(s, 4) == SQLITE_INTEGER ? sqlite3_column_int64(s, 4) : 0;
    a.isAdmin = equalsIgnoreCase(text(5), kAdminGroup);
    // A NULL group timeout, as for a user with no group, falls back to 60 minutes. Rights that
    // fail to parse keep the Account defaults.
    a.sessionTimeoutMinutes = sqlite3_column_type(s, 6) == SQLITE_NULL ? 60 : sqlite3_column_int(s, 6);
    if (auto rights = AccessRights::parse(text(7)))
        a.rights = *rights;
    // A user is closed only when Date() can read DateE; NULL, or text it cannot read, counts as
    // open.
    row.closed = sqlite3_column_int(s, 8) != 0;
    return row;
}

} // namespace

std::optional<AccountRow> readAccountById(SqliteConnection& db, std::int64_t userId)
{
    return readAccount(db, "u.ID = ?", [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, userId); });
}

std::optional<AccountRow> readAccountByLogin(SqliteConnection& db, std::string_view logonName)
{
    return readAccount(db, "u.\"LogonName\" = ?", [&](sqlite3_stmt* s) {
        // SQLITE_STATIC is enough here because the step runs inside readAccount while logonName is
        // still alive.
        sqlite3_bind_text(s, 1, logonName.data(), int(logonName.size()), SQLITE_STATIC);
    });
}

} // namespace kantira::server
