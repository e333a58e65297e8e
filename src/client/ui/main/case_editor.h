// The case editor: one case of the register on the four case pages. It
// empties them for a new case, loads the case under the list cursor
// read-only, validates and saves a new case, deletes a case, and sets the
// pages' states. It reaches the register through a CaseStore and shows its
// messages through ModalMessages; the drug pages use SetPagesState and
// ClearControls alike.
#pragma once

#include "client/model/drug_store.h"
#include "client/input/validation_run.h"
#include "client/ui/common/msg_type.h"
#include "client/ui/main/command_table.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kantira {
class CaseStore;
class RegisterClient;
class Recs;
} // namespace kantira

namespace kantira::ui {

class ComboBox;
class DateEdit;
class DispensaryPage;
class DrugPage;
class ListPage;
class ModalMessages;
class PatientHeader;
class PatientPage;
class ReferralPage;
class ResultPage;
class Shell;

// The first date edit gets 1 January of `now`'s year, the second `now`.
void SetDefaultPeriod(DateEdit* begin, DateEdit* end, DateValue now);

class CaseEditor : public QObject {
    Q_OBJECT
public:
    // The pages are made as children of `pageParent`. `store` and
    // `messages` may be null: nothing is then read, saved or asked.
    CaseEditor(Shell& shell, ListPage& list, CaseStore* store, ModalMessages* messages,
               std::function<void(int languageId)> selectKeyboardLayout, QWidget* pageParent);

    PatientPage* patientPage() const { return m_patientPage; }
    ReferralPage* referralPage() const { return m_referralPage; }
    DispensaryPage* dispensaryPage() const { return m_dispensaryPage; }
    ResultPage* resultPage() const { return m_resultPage; }
    DrugPage* prescriptionPage() const { return m_prescriptionPage; }
    DrugPage* dispensingPage() const { return m_dispensingPage; }
    // The line naming the case's patient, for the window to place above the
    // pages; it follows the patient page as loaded or typed.
    PatientHeader* patientHeader() const { return m_header; }
    // Shows the line while `page` is one of the case's pages.
    void showHeaderFor(const QWidget* page);
    DrugStore* drugStore() { return m_store ? m_drugs.get() : nullptr; }
    // The case under the list cursor.
    std::optional<qint64> currentCaseId() const;

    RegisterClient* client() const;

    // Fills the dictionary and suggestion lists (once, at window creation).
    void fillLookupLists();

    // Adding a case, or opening the one under the list cursor.
    void enterEditor();
    void ClearCaseFields();
    // False when there is no case to load (empty list, case gone).
    bool LoadCase();
    // The drug half of opening a case: both lists with their last record
    // shown, the dispensing page read-only and shown only when the case has
    // a dispensing, the prescription page active.
    void SetUpDrugPages(const Recs& r);
    void DeleteCase();
    // The Save dispatcher; true when the case was saved.
    bool saveOpenCase();
    bool ValidateCase();
    // A refused save keeps the editor open with the input; false then.
    bool SaveCase(bool isNew);

    void SetPagesState(const QList<PageSlot>& pages, bool enabled, bool tabVisible);
    void SelectMOById(ComboBox* combo, qint64 id);
    qint64 ResolveSelectedMO(ComboBox* combo);
    void SelectDoctorById(ComboBox* combo, qint64 id);
    // The result page's tab is shown only while "Лечение окончено" is checked.
    void updateResultTab();
    void EnterCodeField();
    // Leaving a new case with anything typed asks first; true to leave.
    bool mayLeave();
    void ExitCodeField();

    const input::ValidationRun& validationRun() const { return m_run; }

    // The message dialog; Closed without one.
    ModalAnswer ask(MessageKind kind, const QString& title, const QString& text);

private:
    void loadCaseFields(const Recs& r);
    void setUpOpenedCasePages(const Recs& r);
    void showDiagnosis(qint64 id, QWidget* edit, QWidget* label);
    // "Направивший врач" gets the doctors of organisation `mo` (none for 0);
    // in a new case an only doctor is chosen.
    void fillReferringDoctors(qint64 mo);
    // The organisation chosen in cbbMO; 0 when none.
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
    // Its changes mark the case's list row to be read again.
    std::unique_ptr<DrugStore> m_drugs;
    DrugPage* m_prescriptionPage;
    DrugPage* m_dispensingPage;
    PatientHeader* m_header;
    input::ValidationRun m_run;
    // The patient pages as a new case opened, to tell whether anything was typed.
    QStringList m_newCaseAsOpened;
};

} // namespace kantira::ui
