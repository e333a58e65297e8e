// A register account as a session holds it: who, which group, what rights.
// Storage checks a caller's rights with it; sessions keep one per login.
#pragma once

#include "server/security/access_rights.h"

#include <cstdint>
#include <string>

namespace kantira::server {

struct Account {
    std::int64_t userId = 0;
    std::string logonName;
    std::string displayName;
    std::string passwordHash;
    std::int64_t groupId = 0;
    int sessionTimeoutMinutes = 60;
    AccessRights rights;
    bool isAdmin = false;
};

} // namespace kantira::server
