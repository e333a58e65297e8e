// The case editor: the flow of one case of the register over the four case
// pages, which load, store and check their own fields. It empties them for
// a new case, opens the case under the list cursor read-only, validates and
// saves a new case, deletes a case, and sets the pages' states and the
// patient's line. It reaches the register through a CaseStore and shows its
// messages through ModalMessages.
#pragma once

#include "client/model/drug_store.h"
#include "client/input/validation_run.h"
#include "client/ui/common/msg_type.h"
#include "client/ui/shell_contract/command_table.h"
#include "client/ui/case/patient_page.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kantira {
class CaseStore;
class Recs;
} // namespace kantira

namespace kantira::ui {

class DateEdit;
class DispensaryPage;
class DrugPage;
class ListPage;
class ModalMessages;
class PatientHeader;
class ReferralPage;
class ResultPage;
class Shell;

class CaseEditor : public QObject, public CaseFlow {
    Q_OBJECT
public:
    // The pages are made as children of `pageParent`. `store` and
    // `messages` may be null: nothing is then read, saved or asked.
    CaseEditor(Shell& shell, ListPage& list, CaseStore* store, ModalMessages* messages,
               std::function<void(int languageId)> selectKeyboardLayout, QWidget* pageParent);

    PatientPage* patientForm() const { return m_patientPage; }
    ReferralPage* referralForm() const { return m_referralPage; }
    DispensaryPage* dispensaryForm() const { return m_dispensaryPage; }
    ResultPage* resultForm() const { return m_resultPage; }
    DrugPage* prescriptionPage() const { return m_prescriptionPage; }
    DrugPage* dispensingPage() const { return m_dispensingPage; }
    // The line naming the case's patient, for the window to place above the
    // pages; it follows the patient page as loaded or typed.
    PatientHeader* caseHeader() const { return m_header; }
    // Shows the line while `page` is one of the case's pages.
    void showHeaderFor(const QWidget* page);
    // The open case's drug records; null without a store.
    DrugStore* drugs() { return m_drugs.get(); }
    // The case under the list cursor.
    std::optional<qint64> currentCaseId() const;

    // Fills the dictionary and suggestion lists (once, at window creation).
    void fillLookupLists();

    // Adding a case, or opening the one under the list cursor.
    void enterEditor() override;
    void ClearCaseFields();
    // False when there is no case to load (empty list, case gone).
    bool LoadCase();
    // The drug half of opening a case: both lists with their last record
    // shown, the dispensing page read-only and shown only when the case has
    // a dispensing, the prescription page active.
    void SetUpDrugPages(const Recs& r);
    void DeleteCase() override;
    // The Save dispatcher; true when the case was saved.
    bool saveOpenCase() override;
    bool ValidateCase();
    // A refused save keeps the editor open with the input; false then.
    bool SaveCase(bool isNew);

    void SetPagesState(const QList<PageSlot>& pages, bool enabled, bool tabVisible);
    // The result page's tab is shown only while "Лечение окончено" is checked.
    void updateResultTab();
    // The code fields are typed in the English layout, the rest in Russian.
    void switchLayoutForCode(bool entered);
    // Leaving a new case with anything typed asks first; true to leave.
    bool mayLeave() override;

    // What the last check of the case found.
    const input::ValidationRun& lastCheck() const { return m_run; }

    // The message dialog; Closed without one.
    ModalAnswer ask(MessageKind kind, const QString& title, const QString& text);

private:
    void loadCaseFields(const OpenedCase& opened);
    void setUpOpenedCasePages(const Recs& r);
    // "Направивший врач" gets the doctors of organisation `mo` (none for 0);
    // in a new case an only doctor is chosen.
    void fillReferringDoctors(qint64 mo);
    // The organisation chosen on the patient page; 0 when none.
    qint64 selectedMOId();
    QStringList typedState() const;
    void focusFirstInvalid();
    // An empty or an opened case shows no frame of an earlier check.
    void resetFrames();
    void updateHeader();

    Shell& m_shell;
    ListPage& m_list;
    CaseStore* m_store;
    ModalMessages* m_messages;
    std::function<void(int)> m_switchLayout;
    PatientPage* m_patientPage;
    ReferralPage* m_referralPage;
    DispensaryPage* m_dispensaryPage;
    ResultPage* m_resultPage;
    // Its changes mark the case's list row to be read again; none without
    // a store.
    std::unique_ptr<DrugStore> m_drugs;
    DrugPage* m_prescriptionPage;
    DrugPage* m_dispensingPage;
    PatientHeader* m_header;
    input::ValidationRun m_run;
    // The patient pages as a new case opened, to tell whether anything was typed.
    QStringList m_newCaseAsOpened;
};

} // namespace kantira::ui
