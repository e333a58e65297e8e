// Reading an account with its group's rights, for a login and for a
// session whose account may have changed.
#pragma once

#include "server/security/account.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kantira::server {

class SqliteConnection;

struct AccountRow {
    Account account;
    bool closed = false; // DateE set
};

std::optional<AccountRow> readAccountById(SqliteConnection& db, std::int64_t userId);
std::optional<AccountRow> readAccountByLogin(SqliteConnection& db, std::string_view logonName);

} // namespace kantira::server
