// The case editor's first page (tsDataPat, "Общие сведения"): the case's
// organisation, the patient's status, names, birth date, sex, SNILS, policy
// and address. It loads, stores and checks its own fields; adding, opening,
// saving, deleting and leaving a case run the case's flow.
#pragma once

#include "client/input/validation_run.h"
#include "client/model/case_store.h"
#include "client/ui/shell_contract/shell_page.h"

#include <optional>

class QFrame;

namespace kantira::ui {

class ComboBox;
class DateEdit;
class GroupedButton;
class LineEdit;
struct PatientSummary;

// What the commands of the case pages run: the case editor's flow.
class CaseFlow {
public:
    virtual ~CaseFlow() = default;
    // Adding a case, or opening the one under the list cursor.
    virtual void enterEditor() = 0;
    // True when the case was saved.
    virtual bool saveOpenCase() = 0;
    virtual void DeleteCase() = 0;
    // Leaving a new case with anything typed asks first; true to leave.
    virtual bool mayLeave() = 0;
};

class PatientPage : public ShellPage {
    Q_OBJECT
public:
    // `store` may be null: nothing is then looked up.
    PatientPage(CaseFlow& flow, CaseStore* store, QWidget* parent = nullptr);

    // Adding and opening a case start the editor here and both save
    // through it; deleting acts here on the case under the list cursor.
    void enter() override;
    bool save() override;
    void act() override;
    bool mayLeave() override;

    void fillLists(const EditorLists& lists);
    // The organisation list without a selection, then organisation `id`
    // chosen when it is in the register; no signal of the change.
    void chooseOrganisation(qint64 id);
    // The name chosen in cbbMO; nullopt when none is.
    std::optional<QString> chosenOrganisation() const;
    // Empties the patient's fields (not the organisation) for a new case.
    void clear();
    void load(const OpenedCase& opened);
    // The patient's fields into `r` (the organisation is the editor's).
    void store(Recs& r) const;
    bool check(input::ValidationRun& run);
    QString snils() const;
    // The SNILS belongs to another case: framed red and recorded.
    void markSnilsTaken(input::ValidationRun& run);
    void markOrganisationMissing();
    PatientSummary summary() const;

signals:
    // A field of the patient's line above the pages changed.
    void summaryChanged();
    // Another organisation was chosen (not by chooseOrganisation).
    void organisationChanged();

private:
    CaseFlow& m_flow;
    CaseStore* m_store;
    ComboBox* cbbMO = nullptr;
    GroupedButton* btnStatusLech = nullptr;
    GroupedButton* btnStatusOtkaz = nullptr;
    GroupedButton* btnStatusUmer = nullptr;
    QFrame* pnlCommon = nullptr;
    ComboBox* cbbFam = nullptr;
    ComboBox* cbbIm = nullptr;
    ComboBox* cbbOt = nullptr;
    DateEdit* dedtDr = nullptr;
    GroupedButton* btnSexM = nullptr;
    GroupedButton* btnSexW = nullptr;
    LineEdit* edtSS = nullptr;
    LineEdit* edtPolis = nullptr;
    ComboBox* cbbRegion = nullptr;
    ComboBox* cbbLocality = nullptr;
    ComboBox* cbbStreet = nullptr;
    LineEdit* edtHouse = nullptr;
    LineEdit* edtFlat = nullptr;
};

} // namespace kantira::ui
