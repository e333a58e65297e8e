// The ICD-10 dictionary.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

// One row of tables::Diagnose. openCase reads its Code and Desc, and quotes Desc in its SQL.
class Diagnose : public RegisterRecord {
public:
    Diagnose() : RegisterRecord(tables::Diagnose) {}

    KANTIRA_TEXT_FIELD(code, setCode, "Code")
    KANTIRA_TEXT_FIELD(desc, setDesc, "Desc")
};

} // namespace kantira
