// Ways a diagnosis is confirmed.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

class Podtv : public RegisterRecord {
public:
    Podtv() : RegisterRecord(tables::Podtv) {}

    KANTIRA_TEXT_FIELD(name, setName, "Name")
};

} // namespace kantira
