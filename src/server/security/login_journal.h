// Logins and refused logins in the journal (standard error, which systemd
// keeps): the account as sent, the client's address and the outcome. Never
// the password, its hash or the challenge.
#pragma once

#include <string>
#include <string_view>

namespace kantira::server {

// One line, written at once so that lines of parallel logins never mix.
void journalLogin(std::string_view account, std::string_view address, std::string_view outcome);

// Text from outside made safe for one journal line: control bytes escaped,
// cut to `limit` bytes.
std::string journalSafe(std::string_view text, std::size_t limit = 64);

} // namespace kantira::server
