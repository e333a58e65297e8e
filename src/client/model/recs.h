// One suspected or confirmed case with the patient's personal data. Its drug
// records are RecsLS rows whose Source is this case.
#pragma once

#include "client/model/record_field_macros.h"
#include "client/model/register_record.h"

namespace kantira {

// One row of tables::Recs. Each macro names its column. Its drug records point back to it through
// RecsLS Source. MO, VrachMO, VrachXEB, DSPred and DSOkon hold IDs that openCase resolves in one
// query. DateLSLastNazn and DateLSLastVipis are rewritten by DrugStore::recomputeSummaryDates
// after every drug record change. LechHar, LechMesto, LechMetod and Status are narrowed to int,
// while reference fields keep 64 bits.
class Recs : public RegisterRecord {
public:
    Recs() : RegisterRecord(tables::Recs) {}

    // Created and Modified are packed times, unlike the date fields.
    KANTIRA_TIME_FIELD(created, setCreated, "Created")
    KANTIRA_TIME_FIELD(modified, setModified, "Modified")
    KANTIRA_TEXT_FIELD(ss, setSS, "SS")
    KANTIRA_TEXT_FIELD(polis, setPolis, "Polis")
    KANTIRA_TEXT_FIELD(fam, setFam, "Fam")
    KANTIRA_TEXT_FIELD(im, setIm, "Im")
    KANTIRA_TEXT_FIELD(ot, setOt, "Ot")
    KANTIRA_TEXT_FIELD(sex, setSex, "Sex")
    KANTIRA_DATE_FIELD(dr, setDr, "Dr")
    KANTIRA_TEXT_FIELD(region, setRegion, "Region")
    KANTIRA_TEXT_FIELD(locality, setLocality, "Locality")
    KANTIRA_TEXT_FIELD(street, setStreet, "Street")
    KANTIRA_TEXT_FIELD(house, setHouse, "House")
    KANTIRA_TEXT_FIELD(flat, setFlat, "Flat")
    KANTIRA_REF_FIELD(mo, setMO, "MO")
    KANTIRA_DATE_FIELD(dateMO, setDateMO, "DateMO")
    KANTIRA_REF_FIELD(vrachMO, setVrachMO, "VrachMO")
    KANTIRA_REF_FIELD(dsPred, setDSPred, "DSPred")
    KANTIRA_REF_FIELD(podtv, setPodtv, "Podtv")
    KANTIRA_DATE_FIELD(obslRG, setObslRG, "ObslRG")
    KANTIRA_DATE_FIELD(obslUzi, setObslUzi, "ObslUzi")
    KANTIRA_DATE_FIELD(obslFGDS, setObslFGDS, "ObslFGDS")
    KANTIRA_DATE_FIELD(obslKalon, setObslKalon, "ObslKalon")
    KANTIRA_DATE_FIELD(obslFLG, setObslFLG, "ObslFLG")
    KANTIRA_TEXT_FIELD(commentMO, setCommentMO, "CommentMO")
    KANTIRA_DATE_FIELD(dateXEB, setDateXEB, "DateXEB")
    KANTIRA_REF_FIELD(vrachXEB, setVrachXEB, "VrachXEB")
    KANTIRA_REF_FIELD(dsOkon, setDSOkon, "DSOkon")
    KANTIRA_REF_FIELD(naprav, setNaprav, "Naprav")
    KANTIRA_TEXT_FIELD(stad, setStad, "Stad")
    KANTIRA_TEXT_FIELD(commentXEB, setCommentXEB, "CommentXEB")
    KANTIRA_REF_FIELD(moCreator, setMOCreator, "MOCreator")
    KANTIRA_DATE_FIELD(dateXEBOkon, setDateXEBOkon, "DateXEBOkon")
    KANTIRA_INT_FIELD(lechHar, setLechHar, "LechHar")
    KANTIRA_INT_FIELD(lechMesto, setLechMesto, "LechMesto")
    KANTIRA_INT_FIELD(lechMetod, setLechMetod, "LechMetod")
    KANTIRA_TEXT_FIELD(rekomend, setRekomend, "Rekomend")
    KANTIRA_DATE_FIELD(dateLSLastNazn, setDateLSLastNazn, "DateLSLastNazn")
    KANTIRA_DATE_FIELD(dateLSLastVipis, setDateLSLastVipis, "DateLSLastVipis")
    KANTIRA_INT_FIELD(status, setStatus, "Status")
};

} // namespace kantira
