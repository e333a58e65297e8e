// Access-right groups of the accounts.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

class AuthGroup : public RegisterRecord {
public:
    // Ties every instance to tables::AuthGroup through the base record; each field line below
    // names its column as the last argument.
    AuthGroup() : RegisterRecord(tables::AuthGroup) {}

    KANTIRA_TEXT_FIELD(ident, setIdent, "Ident")
    KANTIRA_INT_FIELD(sessionTimeout, setSessionTimeout, "SessionTimeout")
    KANTIRA_TEXT_FIELD(accessRights, setAccessRights, "AccessRights")
};

} // namespace kantira
