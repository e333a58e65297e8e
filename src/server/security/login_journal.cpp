/*
 * Writes one line per login attempt to standard error, passing the account and the address through
 * journalSafe so that their control bytes come out escaped.
 */
#include "server/security/login_journal.h"

#include <cstdio>
#include <unistd.h>

namespace kantira::server {

std::string journalSafe(std::string_view text, std::size_t limit)
{
    std::string out;
    for (const char c : text.substr(0, limit)) {
        const auto b = static_cast<unsigned char>(c);
        // Backslash is escaped too, so every \x sequence in the output comes from escaping; a tab
        // becomes "\x09". Bytes from 0x80 up pass unchanged, and the cut at `limit` bytes may
        // split a UTF-8 character.
        if (b < 0x20 || b == 0x7f || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    if (text.size() > limit)
        out += "...";
    return out;
}

void journalLogin(std::string_view account, std::string_view address, std::string_view outcome)
{
    std::string line = "kantira-server: login \"" + journalSafe(account) + "\" from " +
                       (address.empty() ? std::string("an unknown address") : journalSafe(address)) + ": " +
                       std::string(outcome) + '\n';
    std::size_t done = 0;
    // Retries short writes until the line is out; an error or a zero-byte write ends the loop
    // silently.
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
}

} // namespace kantira::server
