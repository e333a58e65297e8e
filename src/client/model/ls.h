// The drug dictionary.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

class LS : public RegisterRecord {
public:
    LS() : RegisterRecord(tables::LS) {}

    // Both DateB and DateE are date fields.
    KANTIRA_TEXT_FIELD(name, setName, "Name")
    KANTIRA_TEXT_FIELD(form, setForm, "Form")
    KANTIRA_DATE_FIELD(dateB, setDateB, "DateB")
    KANTIRA_DATE_FIELD(dateE, setDateE, "DateE")
};

} // namespace kantira
