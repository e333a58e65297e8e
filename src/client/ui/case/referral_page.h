// The case editor's referral page (tsDataMO, "Сведения МО"): referral date
// and doctor, the preliminary diagnosis with its lookup, how it was
// confirmed, the five examinations and the comment. It loads, stores and
// checks its own fields.
#pragma once

#include "client/input/validation_run.h"
#include "client/model/case_store.h"
#include "client/ui/shell_contract/shell_page.h"

class QFrame;

namespace kantira::ui {

class ComboBox;
class DateEdit;
class DiagnosisField;
class DoctorPickerRow;
class Memo;

class ReferralPage : public ShellPage {
    Q_OBJECT
public:
    // `store` may be null: no code is then found.
    ReferralPage(CaseStore* store, QWidget* parent = nullptr);

    void fillLists(const EditorLists& lists);
    // "Направивший врач" offers these doctors, none chosen; `takeOnly`
    // chooses an only one.
    void offerDoctors(const QStringList& doctors, bool takeOnly);
    void clear();
    void load(const OpenedCase& opened);
    // The page's fields into `r`, whose organisation is already chosen: the
    // doctor is the organisation's. A stored case keeps its doctor when the
    // text names none.
    void store(Recs& r) const;
    bool check(input::ValidationRun& run);

signals:
    // The focus entered (true) or left the diagnosis code.
    void codeFieldFocused(bool entered);

private:
    CaseStore* m_store;
    DateEdit* dedtDateMO = nullptr;
    // cbbVrachMO and btnVrachMO
    DoctorPickerRow* m_doctor = nullptr;
    // edtDSPred and lblDSPredInfo
    DiagnosisField* m_diagnosis = nullptr;
    ComboBox* cbbPodtv = nullptr;
    QFrame* pnlObsl = nullptr;
    DateEdit* dedtObslRG = nullptr;
    DateEdit* dedtObslUzi = nullptr;
    DateEdit* dedtObslFGDS = nullptr;
    DateEdit* dedtObslKalon = nullptr;
    DateEdit* dedtObslFLG = nullptr;
    Memo* mCommentMO = nullptr;
};

} // namespace kantira::ui
