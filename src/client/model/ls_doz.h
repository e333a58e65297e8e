// Doses per dosage form.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

// One row of tables::LSDoz, pairing a dosage form text with a dose text.
class LSDoz : public RegisterRecord {
public:
    LSDoz() : RegisterRecord(tables::LSDoz) {}

    KANTIRA_TEXT_FIELD(form, setForm, "Form")
    KANTIRA_TEXT_FIELD(doz, setDoz, "Doz")
};

} // namespace kantira
