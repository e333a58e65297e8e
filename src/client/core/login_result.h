// What a login check found. The login dialog tells a refused login (it
// shakes) from an installation that cannot check logins at all and from a
// server that does not answer.
#pragma once

#include "client/model/register_error.h"

namespace kantira {

struct LoginRefusal {
    enum class Kind {
        Refused,       // no open account of this role, or the password refused
        NotConfigured, // no service account in the installation settings, or the server refused it
        NotReached,    // the server did not answer the check
    };
    Kind kind = Kind::Refused;
    // What the register said; NotSent when the refusal is the client's own
    // (no account of this role, no organisation).
    RegisterError cause;
};

// Admitted, or why not.
using LoginResult = Result<void, LoginRefusal>;

} // namespace kantira
