// What a login check found. The login dialog tells a refused login (it
// shakes) from an installation that cannot check logins at all.
#pragma once

namespace kantira {

enum class LoginResult {
    Admitted,
    Refused,       // no open account of this role, or the password refused
    NotConfigured, // no service account in the installation settings, or the server refused it
};

} // namespace kantira
