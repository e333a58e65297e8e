/*
 * Leads the case pages through one case: empty for adding, loaded from the store and shown
 * read-only for editing, checked and saved, or deleted. The constructor builds every page under
 * one parent. It wires the page signals to the patient line, the referring doctor list, the
 * keyboard layout and the result tab. enterEditor acts on the shell's current command, and
 * saveOpenCase runs ValidateCase before SaveCase. mayLeave compares typedState with the snapshot
 * taken when a new case opened. The list page supplies the current case id and is told which rows
 * to mark, drop or refresh.
 */
#include "client/ui/case/case_editor.h"

#include "client/model/case_store.h"
#include "client/platform/keyboard_layout.h"
#include "client/ui/common/control_checks.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/msg_type.h"
#include "client/ui/case/dispensary_page.h"
#include "client/ui/case/drug_page.h"
#include "client/ui/shell_contract/editor_controls.h"
#include "client/ui/list/list_page.h"
#include "client/ui/shell_contract/main_window_services.h"
#include "client/ui/case/patient_header.h"
#include "client/ui/case/patient_page.h"
#include "client/ui/case/referral_page.h"
#include "client/ui/case/result_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QLineEdit>

#include <algorithm>

namespace kantira::ui {

namespace {

const QString kWarning = QStringLiteral("Внимание");
const QString kError = QStringLiteral("Ошибка!");

} // namespace

// Members initialise in declaration order; m_drugs is declared before both DrugPage members, so
// m_drugs.get() is already set when they are built.
CaseEditor::CaseEditor(Shell& shell, ListPage& list, CaseStore* store, ModalMessages* messages,
                       std::function<void(int)> selectKeyboardLayout, QWidget* pageParent)
    : QObject(pageParent)
    , m_shell(shell)
    , m_list(list)
    , m_store(store)
    , m_messages(messages)
    , m_switchLayout(std::move(selectKeyboardLayout))
    , m_patientPage(new PatientPage(*this, store, pageParent))
    , m_referralPage(new ReferralPage(store, pageParent))
    , m_dispensaryPage(new DispensaryPage(store, pageParent))
    , m_resultPage(new ResultPage(pageParent))
    // Drug records change the case's summary dates, and so its list row.
    , m_drugs(store ? store->makeDrugStore([this](qint64 id) { m_list.markCaseChanged(id); }) : nullptr)
    , m_prescriptionPage(new DrugPage(m_drugs.get(), messages, [this] { return currentCaseId(); },
                                      DrugListKind::Prescriptions, pageParent))
    , m_dispensingPage(new DrugPage(m_drugs.get(), messages, [this] { return currentCaseId(); },
                                    DrugListKind::Dispensings, pageParent))
    , m_header(new PatientHeader(pageParent))
{
    // The line stays hidden until showHeaderFor meets a case page.
    m_header->hide();
    connect(m_patientPage, &PatientPage::summaryChanged, this, &CaseEditor::updateHeader);
    // "Направивший врач" offers the doctors of the organisation chosen for
    // the case.
    connect(m_patientPage, &PatientPage::organisationChanged, this, [this] { fillReferringDoctors(selectedMOId()); });
    connect(m_referralPage, &ReferralPage::codeFieldFocused, this, &CaseEditor::switchLayoutForCode);
    connect(m_dispensaryPage, &DispensaryPage::codeFieldFocused, this, &CaseEditor::switchLayoutForCode);
    connect(m_dispensaryPage, &DispensaryPage::treatmentEndToggled, this, &CaseEditor::updateResultTab);
}

std::optional<qint64> CaseEditor::currentCaseId() const
{
    return m_list.currentRowId();
}

void CaseEditor::fillLookupLists()
{
    // Without a store, or when no lists come back, every page keeps the lists it has.
    const std::optional<EditorLists> lists = m_store ? m_store->lookupLists() : std::nullopt;
    if (!lists)
        return;
    const EditorLists& l = *lists;
    m_patientPage->fillLists(l);
    m_dispensaryPage->fillLists(l);
    m_referralPage->fillLists(l);
    m_prescriptionPage->setDrugNames(l.drugs);
    m_dispensingPage->setDrugNames(l.drugs);
    m_list.setCodeNames(l.moNames);
}

void CaseEditor::enterEditor()
{
    const Command command = m_shell.CurrentCommand();
    // The drug pages lose their check frames on every entry; the four case pages are reset only
    // inside the branches.
    m_prescriptionPage->resetFrames();
    m_dispensingPage->resetFrames();
    if (command == Command::AddCase) {
        // A new case starts without the organisation last shown; a user
        // without an organisation of their own (a pharmacist) chooses it.
        m_patientPage->chooseOrganisation(m_store ? m_store->currentMO() : 0);
        ClearCaseFields();
        fillReferringDoctors(selectedMOId());
        resetFrames();
        // The snapshot is taken after clearing and after filling the doctors, which may pick an
        // only doctor, so that automatic choice does not count as typed.
        m_newCaseAsOpened = typedState();
    } else if (command == Command::EditCase) {
        // A loaded case has already activated the prescription page, so the return keeps it. When
        // loading fails, the patient page is shown.
        if (LoadCase())
            return;
    }
    m_shell.activatePage(PageSlot::Patient);
}

void CaseEditor::ClearCaseFields()
{
    SetPagesState({PageSlot::Patient, PageSlot::Referral}, true, true);
    m_patientPage->clear();
    m_referralPage->clear();
}

bool CaseEditor::LoadCase()
{
    // A missing row, a missing store or a failed openCase all give false without any message.
    const std::optional<qint64> id = m_list.currentRowId();
    if (!id || !m_store)
        return false;
    const RegisterResult<OpenedCase> opened = m_store->openCase(*id);
    if (!opened)
        return false;
    loadCaseFields(*opened);
    resetFrames();
    setUpOpenedCasePages(opened->record);
    return true;
}

void CaseEditor::loadCaseFields(const OpenedCase& opened)
{
    m_patientPage->load(opened);
    m_referralPage->load(opened);
    m_dispensaryPage->load(opened);
    // The result page follows the box also when the box kept its state.
    updateResultTab();
    m_resultPage->load(opened.record);
}

void CaseEditor::fillReferringDoctors(qint64 mo)
{
    // A new case takes an organisation's only doctor at once.
    m_referralPage->offerDoctors(m_store ? m_store->doctorsOf(mo) : QStringList(),
                                 m_shell.CurrentCommand() == Command::AddCase);
}

qint64 CaseEditor::selectedMOId()
{
    const std::optional<QString> chosen = m_patientPage->chosenOrganisation();
    return m_store && chosen ? m_store->organisationId(*chosen) : 0;
}

void CaseEditor::resetFrames()
{
    for (QWidget* page : std::initializer_list<QWidget*>{m_patientPage, m_referralPage, m_dispensaryPage, m_resultPage})
        SetFrameColourAll(page->findChildren<QWidget*>(), kNeutralFrameColour);
}

void CaseEditor::showHeaderFor(const QWidget* page)
{
    // The drug pages count as case pages too, so the line stays over them.
    const QWidget* casePages[] = {m_patientPage, m_referralPage, m_dispensaryPage, m_resultPage, m_prescriptionPage, m_dispensingPage};
    m_header->setVisible(std::find(std::begin(casePages), std::end(casePages), page) != std::end(casePages));
}

void CaseEditor::updateHeader()
{
    m_header->setPatient(m_patientPage->summary());
}

QStringList CaseEditor::typedState() const
{
    // What the user can change on the two patient pages, control by control.
    QStringList state;
    // Values are collected in the same page and control-type order each time, so two snapshots
    // compare control by control. Combo boxes give their index and buttons give 0 or 1.
    for (const QWidget* page : std::initializer_list<const QWidget*>{m_patientPage, m_referralPage}) {
        for (const QLineEdit* e : page->findChildren<QLineEdit*>())
            state << e->text();
        for (const QComboBox* c : page->findChildren<QComboBox*>())
            state << QString::number(c->currentIndex());
        for (const QPlainTextEdit* m : page->findChildren<QPlainTextEdit*>())
            state << m->toPlainText();
        for (const QAbstractButton* b : page->findChildren<QAbstractButton*>())
            state << QString::number(b->isChecked());
    }
    return state;
}

bool CaseEditor::mayLeave()
{
    // Only adding can ask; any other command leaves at once. Only a confirmation leaves, and
    // closing the dialog stays.
    if (m_shell.CurrentCommand() != Command::AddCase || typedState() == m_newCaseAsOpened)
        return true;
    return ask(MessageKind::Button, QStringLiteral("Отмена ввода"),
               QStringLiteral("Удалить введённые данные без сохранения?"))
        == ModalAnswer::Confirmed;
}

void CaseEditor::setUpOpenedCasePages(const Recs& r)
{
    // An opened case is shown read-only: only its prescriptions change, on
    // the drug pages.
    SetPagesState({PageSlot::Dispensary}, false, !r.dateXEB().isNull());
    SetPagesState({PageSlot::Patient, PageSlot::Referral}, false, true);
    SetUpDrugPages(r);
}

void CaseEditor::SetUpDrugPages(const Recs& r)
{
    // Each list is loaded for the case r.id() and shows its last record.
    const bool hasDispensing = m_drugs && m_drugs->hasDispensing(r.id());
    for (DrugPage* page : {m_prescriptionPage, m_dispensingPage}) {
        page->LoadDrugList(r.id());
        page->selectLastRow();
    }
    // The dispensing page stays read-only, and its tab shows only when the case has a dispensing;
    // the prescription page is enabled and becomes active.
    SetPagesState({PageSlot::Dispensing}, false, hasDispensing);
    SetPagesState({PageSlot::Prescription}, true, true);
    m_shell.activatePage(PageSlot::Prescription);
}

void CaseEditor::updateResultTab()
{
    // The result tab stays enabled but is visible only while the treatment is marked ended.
    SetPagesState({PageSlot::Result}, true, m_dispensaryPage->treatmentEnded());
}

void CaseEditor::SetPagesState(const QList<PageSlot>& pages, bool enabled, bool tabVisible)
{
    for (PageSlot slot : pages) {
        // A slot without a page still has its tab visibility set.
        if (ShellPage* p = m_shell.page(slot))
            p->applyPageState(enabled);
        m_shell.setTabVisible(slot, tabVisible);
    }
}

void CaseEditor::switchLayoutForCode(bool entered)
{
    // Entering a code field selects English (US) and leaving it selects Russian; nothing happens
    // without a callback.
    if (m_switchLayout)
        m_switchLayout(entered ? platform::kLanguageEnglishUs : platform::kLanguageRussian);
}

ModalAnswer CaseEditor::ask(MessageKind kind, const QString& title, const QString& text)
{
    return askThrough(m_messages, kind, title, text);
}

void CaseEditor::DeleteCase()
{
    m_shell.HideMenu();
    // The case is taken before the question: what is asked about is what
    // goes, whatever happens to the list meanwhile.
    const std::optional<qint64> id = m_list.currentRowId();
    if (ask(MessageKind::Button, QStringLiteral("Удаление записи"),
            QStringLiteral("Вы действительно хотите удалить выбранную запись?"))
        != ModalAnswer::Confirmed)
        return;
    // After a confirmation without an id or store, only the focus moves. A failed delete shows the
    // cause and refreshes the row instead of dropping it.
    if (id && m_store) {
        if (const RegisterResult<void> deleted = m_store->deleteCaseWithDrugs(*id)) {
            m_list.removeCase(*id);
        } else {
            ask(MessageKind::Error, kError, withCause(QStringLiteral("Ошибка при удалении записи"), deleted.error()));
            m_list.refreshCase(*id);
        }
    }
    m_list.focusGrid();
}

bool CaseEditor::saveOpenCase()
{
    switch (m_shell.CurrentCommand()) {
    case Command::AddCase:
        // Validation comes first, and && stops an invalid case from being saved.
        return ValidateCase() && SaveCase(true);
    case Command::EditCase:
        return ValidateCase() && SaveCase(false);
    default:
        return false;
    }
}

bool CaseEditor::ValidateCase()
{
    // The run is cleared so that the marks and focusFirstInvalid reflect only this check.
    m_run.clear();
    bool result = m_patientPage->check(m_run);
    QString notice;
    if (m_shell.CurrentCommand() == Command::AddCase && m_store) {
        // Only a new case is checked for a SNILS already present. A non-empty notice marks the
        // SNILS field and replaces the general message.
        notice = m_store->sameSnilsNotice(m_patientPage->snils());
        if (!notice.isEmpty()) {
            m_patientPage->markSnilsTaken(m_run);
            result = false;
        }
    }
    // The first failing page is shown: the patient page when it failed, otherwise the referral
    // page. &= still runs the referral check when the patient page failed, so its controls are
    // marked too.
    const bool patientPageShown = !result;
    if (patientPageShown)
        m_shell.activatePage(PageSlot::Patient);
    result &= m_referralPage->check(m_run);
    if (!result && !patientPageShown)
        m_shell.activatePage(PageSlot::Referral);
    if (!result) {
        // Focus goes to the first invalid control only when the dialog answers Closed.
        if (ask(MessageKind::Error, kWarning,
                notice.isEmpty() ? QStringLiteral("Все поля должны быть верно заполнены") : notice)
            == ModalAnswer::Closed)
            focusFirstInvalid();
    }
    return result;
}

void CaseEditor::focusFirstInvalid()
{
    for (QWidget* page : std::initializer_list<QWidget*>{m_patientPage, m_referralPage}) {
        // The patient page is searched before the referral page.
        if (QWidget* control = FirstInvalidControl(m_run, page)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

bool CaseEditor::SaveCase(bool isNew)
{
    if (!m_store)
        return false;
    Recs r;
    if (!isNew) {
        const std::optional<qint64> id = m_list.currentRowId();
        // A missing row is treated like a failed read. An edit starts from the stored record, so
        // fields that are not on the pages keep their values.
        RegisterResult<Recs> read = id ? m_store->readCase(*id) : failureOf(RegisterError::Reason::NotSent);
        if (!read) {
            ask(MessageKind::Error, kError, withCause(QStringLiteral("Ошибка при изменении записи"), read.error()));
            return false;
        }
        r = *read;
    }
    const qint64 own = m_store->currentMO();
    const std::optional<QString> chosen = m_patientPage->chosenOrganisation();
    // With no organisation chosen, an empty name is passed.
    const qint64 mo = m_store->organisationToWrite(chosen.value_or(QString()));
    // With an organisation to write, the case gets it, and a new case also records the user's own
    // organisation as creator. With none, a new case takes the user's own and an edited case keeps
    // its stored one.
    if (mo != 0) {
        r.setMO(mo);
        // Who entered the case is written once, when it is added.
        if (isNew)
            r.setMOCreator(own);
    } else if (isNew) {
        r.setMO(own);
    }
    // A case without an organisation drops out of the list and blocks its
    // SNILS: it is never written.
    if (r.mo() <= 0) {
        m_patientPage->markOrganisationMissing();
        ask(MessageKind::Error, kWarning, QStringLiteral("Выберите медицинскую организацию"));
        return false;
    }
    // The pages write their fields after the organisation is settled.
    m_patientPage->store(r);
    m_referralPage->store(r);

    // A refused save keeps the editor open with everything typed, to be
    // corrected or tried again.
    if (isNew) {
        const RegisterResult<qint64> added = m_store->insertCase(r);
        if (!added) {
            ask(MessageKind::Error, kError, withCause(QStringLiteral("Ошибка при добавления записи"), added.error()));
            return false;
        }
        // The new case's id comes back from the insert and marks its row in the list.
        m_list.markCaseChanged(*added);
    } else if (const RegisterResult<void> updated = m_store->updateCase(r); !updated) {
        ask(MessageKind::Error, kError, withCause(QStringLiteral("Ошибка при изменении записи"), updated.error()));
        return false;
    } else {
        m_list.markCaseChanged(r.id());
    }
    return true;
}

} // namespace kantira::ui
