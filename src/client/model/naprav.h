// Treatment destinations.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

// One row of tables::Naprav with a single text column. Recs has a reference field of the same
// name.
class Naprav : public RegisterRecord {
public:
    Naprav() : RegisterRecord(tables::Naprav) {}

    KANTIRA_TEXT_FIELD(name, setName, "Name")
};

} // namespace kantira
