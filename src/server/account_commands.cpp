/*
 * Carries out the server's account commands from the shell on the SQLite register: adding an
 * account, setting a password, closing or reopening one, and listing all. Each opens the database
 * named on the command line; the changes find the account by login and run in one transaction that
 * is committed only on success, writing an audit row under the shell user's name. Errors go to
 * standard error and give exit status 1.
 */
#include "server/account_commands.h"

#include "common/protocol_crypto.h"
#include "common/text_case.h"
#include "server/storage/audit_log.h"
#include "server/storage/database_schema.h"
#include "server/answer/json_text.h"
#include "server/server_commands.h"
#include "server/storage/sqlite_connection.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <optional>

namespace kantira::server {
namespace {

constexpr std::size_t kMaxLoginCharacters = 20; // User.LogonName's declared width

int fail(const std::string& message)
{
    std::cerr << "kantira-server: " << message << '\n';
    return 1;
}

// Counts UTF-8 code points by skipping continuation bytes, so "ÄB" (3 bytes) counts 2.
std::size_t characters(std::string_view utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The login dialog upper-cases what is typed: text with lower-case letters
// could never be entered there.
std::optional<std::string> untypeable(const CommandLine& c, std::string_view what, std::string_view text)
{
    // Text without lower-case letters passes; --any-case lets any text pass.
    if (c.anyCase || !hasLowerCase(text))
        return std::nullopt;
    return "the " + std::string(what) +
           " has lower-case letters, which the login dialog can never type (it upper-cases input); use upper "
           "case, or --any-case for an account that only programs sign in with";
}

std::optional<SqliteConnection> openRegister(const std::string& path, std::string& error)
{
    // The path is checked with stat first, so a missing file is reported as such instead of being
    // handed to SqliteConnection.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = "no database " + path;
        return std::nullopt;
    }
    return std::optional<SqliteConnection>(std::in_place, path);
}

struct AccountRef {
    std::int64_t id = 0;
    std::string login;   // as stored
    std::string dateE;   // "" while open
};

// By login, ignoring case as the login itself does.
std::optional<AccountRef> findAccount(SqliteConnection& db, std::string_view login)
{
    CachedStatement s = db.cached("SELECT ID, \"LogonName\", coalesce(\"DateE\",'') FROM \"User\" "
                                  "WHERE \"LogonName\" = ? ORDER BY ID LIMIT 1");
    // With SQLITE_STATIC SQLite does not copy login, so it must stay alive until the statement is
    // stepped, as it does here.
    sqlite3_bind_text(s, 1, login.data(), int(login.size()), SQLITE_STATIC);
    // No row means no account; ORDER BY ID takes the lowest ID when several match.
    if (sqlite3_step(s) != SQLITE_ROW)
        return std::nullopt;
    auto text = [&](int col) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
        return std::string(p ? p : "");
    };
    // coalesce turns a null DateE into "", which the callers read as open.
    return AccountRef{sqlite3_column_int64(s, 0), text(1), text(2)};
}

// Sets one text field of an account and writes its audit row.
void setAccountText(SqliteConnection& db, std::int64_t id, const char* update, const std::string& value,
                    const std::string& auditFields)
{
    CachedStatement s = db.cached(update);
    sqlite3_bind_text(s, 1, value.data(), int(value.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, id);
    // A failed update throws, so changeAccount's catch reports it and the transaction is not
    // committed.
    if (sqlite3_step(s) != SQLITE_DONE)
        throw SqliteError(db.lastError());
    writeAuditRow(db, shellAccount(), "User", id, "update", auditFields);
}

// Runs `change` on the account named by --login, in one transaction that is
// committed when it returns 0.
template <class Change>
int changeAccount(const CommandLine& c, Change change)
{
    std::string error;
    try {
        auto db = openRegister(c.db, error);
        if (!db)
            return fail(error);
        Transaction tx(*db);
        const auto account = findAccount(*db, c.login);
        if (!account)
            return fail("no account with the login " + c.login);
        // change gives the exit status; any nonzero value leaves tx uncommitted.
        const int result = change(*db, *account);
        if (result == 0)
            tx.commit();
        return result;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

} // namespace

std::string shellAccount()
{
    const passwd* user = getpwuid(getuid());
    // E.g. "(shell:root)"; "(shell)" when the user id has no passwd entry.
    return user && user->pw_name ? "(shell:" + std::string(user->pw_name) + ")" : "(shell)";
}

int runAddUser(const CommandLine& c)
{
    std::string error;
    const auto password = readPasswordFile(c.passwordFile, error);
    if (!password)
        return fail(error);
    // Checked before the database is opened: 1 to 20 characters, counted as code points.
    if (c.login.empty() || characters(c.login) > kMaxLoginCharacters)
        return fail("a login has 1 to " + std::to_string(kMaxLoginCharacters) + " characters");
    // Both login and password must be typeable unless --any-case is given.
    for (const auto& problem : {untypeable(c, "login", c.login), untypeable(c, "password", *password)})
        if (problem)
            return fail(*problem);
    try {
        auto db = openRegister(c.db, error);
        if (!db)
            return fail(error);
        Transaction tx(*db);
        // Looked up inside the transaction, so the check and the insert see the same state.
        if (const auto existing = findAccount(*db, c.login))
            return fail("an account with the login " + existing->login + " already exists (ID " +
                        std::to_string(existing->id) + ")");
        // Only the password's hash is stored; the audit row records the add with {} as its fields.
        const auto id = addAccount(*db, c.login, c.display, protocol::passwordHashHexa(*password), c.group,
                                   c.role, c.mo);
        writeAuditRow(*db, shellAccount(), "User", id, "add", "{}");
        tx.commit();
        std::cout << "kantira-server: added account " << id << '\n';
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}

int runPasswd(const CommandLine& c)
{
    std::string error;
    const auto password = readPasswordFile(c.passwordFile, error);
    if (!password)
        return fail(error);
    if (const auto problem = untypeable(c, "password", *password))
        return fail(*problem);
    return changeAccount(c, [&](SqliteConnection& db, const AccountRef& account) {
        // as record updates audit a hash: only that it changed
        setAccountText(db, account.id, "UPDATE \"User\" SET \"PasswordHashHexa\" = ? WHERE ID = ?",
                       protocol::passwordHashHexa(*password), R"j({"PasswordHashHexa":["(hidden)","(hidden)"]})j");
        std::cout << "kantira-server: new password for " << account.login << '\n';
        return 0;
    });
}

int runSetClosed(const CommandLine& c, bool closed)
{
    return changeAccount(c, [&](SqliteConnection& db, const AccountRef& account) {
        // Already in the requested state: reported, nothing written, and the 0 commits an
        // unchanged transaction.
        if (closed == !account.dateE.empty()) {
            std::cout << "kantira-server: " << account.login
                      << (closed ? " is closed since " + account.dateE : std::string(" is open")) << '\n';
            return 0;
        }
        // Closing stores the first ten characters of utcNowIso(); reopening stores "".
        const std::string dateE = closed ? utcNowIso().substr(0, 10) : std::string();
        // The audit row holds the old and new DateE as a JSON pair, e.g. {"DateE":["",<new>]} when
        // closing.
        std::string audit = "{\"DateE\":[";
        appendJsonString(audit, account.dateE);
        audit += ',';
        appendJsonString(audit, dateE);
        audit += "]}";
        setAccountText(db, account.id, "UPDATE \"User\" SET \"DateE\" = ? WHERE ID = ?", dateE, audit);
        std::cout << "kantira-server: " << account.login << (closed ? " closed" : " reopened") << '\n';
        return 0;
    });
}

int runListAccounts(const CommandLine& c)
{
    std::string error;
    try {
        auto db = openRegister(c.db, error);
        if (!db)
            return fail(error);
        CachedStatement s = db->cached(
            "SELECT u.ID, u.\"LogonName\", u.\"DisplayName\", coalesce(g.\"Ident\", ''), u.\"Role\", u.\"MO\", "
            "coalesce(u.\"DateB\",''), coalesce(u.\"DateE\",''), coalesce(u.\"PasswordHashHexa\",'') <> '' "
            "FROM \"User\" u LEFT JOIN \"AuthGroup\" g ON g.ID = u.\"GroupRights\" ORDER BY u.ID");
        std::cout << "ID\tLogonName\tDisplayName\tGroup\tRole\tMO\tDateB\tDateE\tPassword\n";
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            // Columns 0 to 7 print as text, nulls as empty; column 8 is the 0 or 1 of whether a
            // hash is stored.
            for (int col = 0; col < 8; ++col) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
                std::cout << (p ? p : "") << '\t';
            }
            std::cout << (sqlite3_column_int(s, 8) ? "set" : "none") << '\n';
        }
        // A step that ends in an error rather than SQLITE_DONE fails after the rows printed so
        // far.
        if (rc != SQLITE_DONE)
            return fail(db->lastError());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}

} // namespace kantira::server
