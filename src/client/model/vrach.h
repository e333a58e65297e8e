// Doctors of the organisations.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

class Vrach : public RegisterRecord {
public:
    // Starts with ID 0 and every field at its kind's empty value, because both RegisterRecord
    // constructors clear the record.
    Vrach() : RegisterRecord(tables::Vrach) {}

    KANTIRA_INT_FIELD(mo, setMO, "MO")
    KANTIRA_TEXT_FIELD(fam, setFam, "Fam")
    KANTIRA_TEXT_FIELD(im, setIm, "Im")
    KANTIRA_TEXT_FIELD(ot, setOt, "Ot")
    KANTIRA_TEXT_FIELD(spec, setSpec, "Spec")
};

} // namespace kantira
