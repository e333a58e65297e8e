// Named settings shared by all workstations (MO 0) or by one organisation.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

class Options : public RegisterRecord {
public:
    Options() : RegisterRecord(tables::Options) {}

    KANTIRA_INT_FIELD(mo, setMO, "MO")
    KANTIRA_TEXT_FIELD(name, setName, "Name")
    KANTIRA_TEXT_FIELD(value, setValue, "Value")
};

} // namespace kantira
