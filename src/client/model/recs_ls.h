// Link rows between a case (Source) and a drug (Dest): prescriptions, and
// dispensings once DateVipis is set.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

class RecsLS : public RegisterRecord {
public:
    RecsLS() : RegisterRecord(tables::RecsLS) {}

    KANTIRA_REF_FIELD(source, setSource, "Source")
    KANTIRA_REF_FIELD(dest, setDest, "Dest")
    KANTIRA_DATE_FIELD(dateNazn, setDateNazn, "DateNazn")
    KANTIRA_DATE_FIELD(dateOkon, setDateOkon, "DateOkon")
    KANTIRA_INT_FIELD(count, setCount, "Count")
    KANTIRA_TEXT_FIELD(doz, setDoz, "Doz")
    KANTIRA_DATE_FIELD(dateVipis, setDateVipis, "DateVipis")
    KANTIRA_TEXT_FIELD(comment, setComment, "Comment")
};

} // namespace kantira
