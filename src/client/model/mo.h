// Medical organisations.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

// One row of tables::MO. openCase takes its Name as the organisation text and matches Recs::mo
// against its ID.
class MO : public RegisterRecord {
public:
    MO() : RegisterRecord(tables::MO) {}

    // Name is a separate column from FullName, and openCase selects only Name.
    KANTIRA_TEXT_FIELD(name, setName, "Name")
    KANTIRA_TEXT_FIELD(fullName, setFullName, "FullName")
    KANTIRA_TEXT_FIELD(address, setAddress, "Address")
    KANTIRA_TEXT_FIELD(region, setRegion, "Region")
    KANTIRA_TEXT_FIELD(login, setLogin, "Login")
    KANTIRA_TEXT_FIELD(tfomsCode, setTFOMSCode, "TFOMSCode")
    KANTIRA_DATE_FIELD(dateB, setDateB, "DateB")
    KANTIRA_DATE_FIELD(dateE, setDateE, "DateE")
};

} // namespace kantira
