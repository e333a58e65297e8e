// Accounts: the authentication fields (logon name, display name, password hash,
// group) first, then the register's own.
// The plain password is never stored, only PasswordHashHexa.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

class User : public RegisterRecord {
public:
    User() : RegisterRecord(tables::User) {}

    KANTIRA_TEXT_FIELD(logonName, setLogonName, "LogonName")
    KANTIRA_TEXT_FIELD(displayName, setDisplayName, "DisplayName")
    KANTIRA_TEXT_FIELD(passwordHashHexa, setPasswordHashHexa, "PasswordHashHexa")
    KANTIRA_REF_FIELD(groupRights, setGroupRights, "GroupRights")
    KANTIRA_REF_FIELD(mo, setMO, "MO")
    KANTIRA_INT_FIELD(role, setRole, "Role")
    KANTIRA_INT_FIELD(moReadOnly, setMOReadOnly, "MOReadOnly")
    KANTIRA_DATE_FIELD(dateB, setDateB, "DateB")
    KANTIRA_DATE_FIELD(dateE, setDateE, "DateE")

    UserRole accountRole() const { return UserRole(role()); }
};

} // namespace kantira
