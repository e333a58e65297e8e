/*
 * Drives the case pages: it creates the patient, referral, dispensary, result and two drug pages
 * plus the patient header, and wires the header to the identity fields. enterEditor acts on the
 * shell's current command. Adding clears the fields and snapshots them for mayLeave, while editing
 * loads the current list row's case and lands on the prescriptions. saveOpenCase validates,
 * recording failures in m_run for focusFirstInvalid, then SaveCase builds a Recs from the
 * controls, writes it through CaseStore and tells the list which case changed. ListedDrugStore
 * routes drug-record changes through the same list notification.
 */
#include "client/ui/main/case_editor.h"

#include "client/model/case_lookups.h"
#include "client/model/case_store.h"
#include "client/model/diagnose.h"
#include "client/platform/keyboard_layout.h"
#include "client/input/text_trim.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/control_checks.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/grouped_button.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/common/memo.h"
#include "client/ui/common/msg_type.h"
#include "client/ui/common/qt_date_value.h"
#include "client/ui/main/dispensary_page.h"
#include "client/ui/main/drug_page.h"
#include "client/ui/main/editor_controls.h"
#include "client/ui/main/list_page.h"
#include "client/ui/main/main_window_services.h"
#include "client/ui/main/patient_header.h"
#include "client/ui/main/patient_page.h"
#include "client/ui/main/referral_page.h"
#include "client/ui/main/result_page.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace kantira::ui {

namespace {

const QString kWarning = QStringLiteral("Внимание");
const QString kError = QStringLiteral("Ошибка!");

// Drug records change the case's summary dates, and so its list row.
class ListedDrugStore : public DrugStore {
public:
    ListedDrugStore(std::function<RegisterClient*()> client, std::function<void(qint64)> changed)
        : DrugStore(std::move(client))
        , m_changed(std::move(changed))
    {
    }
    // m_changed runs after the base call whether or not it succeeded, so the list row is refreshed
    // in either case.
    RegisterResult<qint64> addRecord(qint64 caseId, qint64 drugId, RecsLS& record) override
    {
        RegisterResult<qint64> id = DrugStore::addRecord(caseId, drugId, record);
        m_changed(caseId);
        return id;
    }
    RegisterResult<void> updateRecord(RecsLS& record) override
    {
        RegisterResult<void> done = DrugStore::updateRecord(record);
        // The record's source() serves as the case id here.
        m_changed(record.source());
        return done;
    }
    RegisterResult<void> deleteRecord(qint64 caseId, qint64 id) override
    {
        RegisterResult<void> done = DrugStore::deleteRecord(caseId, id);
        m_changed(caseId);
        return done;
    }

private:
    std::function<void(qint64)> m_changed;
};

} // namespace

// From 1 January of now's year to now itself.
void SetDefaultPeriod(DateEdit* begin, DateEdit* end, double now)
{
    begin->setValue(dateValueFromDate(QDate(dateOfValue(now).year(), 1, 1)));
    end->setValue(now);
}

CaseEditor::CaseEditor(Shell& shell, ListPage& list, CaseStore* store, ModalMessages* messages,
                       std::function<void(int)> selectKeyboardLayout, QWidget* pageParent)
    : QObject(pageParent)
    , m_shell(shell)
    , m_list(list)
    , m_store(store)
    , m_messages(messages)
    , m_switchLayout(std::move(selectKeyboardLayout))
    , m_patientPage(new PatientPage(*this, pageParent))
    , m_referralPage(new ReferralPage(*this, pageParent))
    , m_dispensaryPage(new DispensaryPage(*this, pageParent))
    , m_resultPage(new ResultPage(pageParent))
    , m_drugs(std::make_unique<ListedDrugStore>([this] { return client(); },
                                                [this](qint64 id) { m_list.markCaseChanged(id); }))
    , m_prescriptionPage(new DrugPage(*this, DrugListKind::Prescriptions, pageParent))
    , m_dispensingPage(new DrugPage(*this, DrugListKind::Dispensings, pageParent))
    , m_header(new PatientHeader(pageParent))
{
    // Stays hidden until showHeaderFor is given one of the case pages.
    m_header->hide();
    for (ComboBox* c : {m_patientPage->cbbMO, m_patientPage->cbbFam, m_patientPage->cbbIm, m_patientPage->cbbOt})
        connect(c, &QComboBox::currentTextChanged, this, &CaseEditor::updateHeader);
    connect(m_patientPage->dedtDr, &DateEdit::valueChanged, this, &CaseEditor::updateHeader);
    connect(m_patientPage->edtSS, &QLineEdit::textChanged, this, &CaseEditor::updateHeader);
    // "Направивший врач" offers the doctors of the organisation chosen for
    // the case.
    connect(m_patientPage->cbbMO, &QComboBox::currentIndexChanged, this, [this] { fillReferringDoctors(selectedMOId()); });
}

std::optional<qint64> CaseEditor::currentCaseId() const
{
    return m_list.currentRowId();
}

RegisterClient* CaseEditor::client() const
{
    return m_store ? m_store->client() : nullptr;
}

// Does nothing without a connection. All lists come from one loadEditorLists call for the store's
// current organisation, and both drug pages share one drug-name list.
void CaseEditor::fillLookupLists()
{
    RegisterClient* c = client();
    if (!c)
        return;
    const EditorLists l = loadEditorLists(*c, m_store->currentMO());
    setListItems(m_patientPage->cbbMO, l.mo);
    setListItems(m_referralPage->cbbPodtv, l.podtv);
    setListItems(m_dispensaryPage->cbbNaprav, l.naprav);
    setListItems(m_dispensaryPage->cbbVrachXEB, l.doctorsXEB);
    setListItems(m_referralPage->cbbVrachMO, l.doctorsMO);
    setSuggestions(m_patientPage->cbbFam, l.fam);
    setSuggestions(m_patientPage->cbbIm, l.im);
    setSuggestions(m_patientPage->cbbOt, l.ot);
    setSuggestions(m_patientPage->cbbRegion, l.region);
    setSuggestions(m_patientPage->cbbLocality, l.locality);
    setSuggestions(m_patientPage->cbbStreet, l.street);
    m_prescriptionPage->setDrugNames(l.drugs);
    m_dispensingPage->setDrugNames(l.drugs);
    m_list.setCodeNames(l.moNames);
}

void CaseEditor::enterEditor()
{
    const Command command = m_shell.CurrentCommand();
    // The drug pages' frames are reset on every entry, whatever the command.
    m_prescriptionPage->resetFrames();
    m_dispensingPage->resetFrames();
    if (command == Command::AddCase) {
        {
            // A new case starts without the organisation last shown; a user
            // without an organisation of their own (a pharmacist) chooses it.
            const QSignalBlocker quiet(m_patientPage->cbbMO);
            ClearControls({m_patientPage->cbbMO});
            // Under the blocker, so the doctors are filled once, below, for whichever organisation
            // ended up selected.
            SelectMOById(m_patientPage->cbbMO, m_store ? m_store->currentMO() : 0);
        }
        ClearCaseFields();
        fillReferringDoctors(selectedMOId());
        resetFrames();
        // Taken after all defaults are set, so mayLeave treats an untouched new case as unchanged.
        m_newCaseAsOpened = typedState();
    } else if (command == Command::EditCase) {
        // On success the drug pages have already activated the prescription page. A failed load
        // falls through to the patient page.
        if (LoadCase())
            return;
    }
    m_shell.activatePage(PageSlot::Patient);
}

void CaseEditor::ClearCaseFields()
{
    SetPagesState({PageSlot::Patient, PageSlot::Referral}, true, true);
    // Read before ClearControls empties the edit.
    const bool codeWasEmpty = m_referralPage->edtDSPred->text().isEmpty();
    ClearControls({m_patientPage->edtSS, m_patientPage->cbbFam, m_patientPage->cbbIm, m_patientPage->cbbOt, m_patientPage->dedtDr, m_patientPage->cbbRegion,
                   m_patientPage->cbbLocality, m_patientPage->cbbStreet, m_patientPage->edtHouse, m_patientPage->edtFlat, m_referralPage->dedtDateMO,
                   m_referralPage->cbbVrachMO, m_referralPage->edtDSPred, m_referralPage->cbbPodtv, m_referralPage->dedtObslRG, m_referralPage->dedtObslKalon,
                   m_referralPage->dedtObslFGDS, m_referralPage->dedtObslUzi, m_referralPage->dedtObslFLG, m_referralPage->mCommentMO,
                   // nor the policy and sex of the patient shown before
                   m_patientPage->edtPolis, m_patientPage->btnSexW});
    // Emptying an edit that is already empty sends no change: the lookup
    // marks the code invalid all the same.
    if (codeWasEmpty)
        LookupDiagnosis(client(), m_referralPage->edtDSPred, m_referralPage->lblDSPredInfo);
}

// False without a current row, without a store, or when the read fails.
bool CaseEditor::LoadCase()
{
    const std::optional<qint64> id = m_list.currentRowId();
    if (!id || !m_store)
        return false;
    const RegisterResult<Recs> r = m_store->readCase(*id);
    if (!r)
        return false;
    loadCaseFields(*r);
    resetFrames();
    setUpOpenedCasePages(*r);
    return true;
}

void CaseEditor::loadCaseFields(const Recs& r)
{
    {
        // The doctors follow below, from the case's organisation itself.
        const QSignalBlocker quiet(m_patientPage->cbbMO);
        ClearControls({m_patientPage->cbbMO});
        SelectMOById(m_patientPage->cbbMO, r.mo());
    }
    m_patientPage->cbbFam->setEditText(r.fam());
    m_patientPage->cbbIm->setEditText(r.im());
    m_patientPage->cbbOt->setEditText(r.ot());
    SetDateOrClear(m_patientPage->dedtDr, r.dr());
    // The stored sex is compared with the buttons' captions; a value matching neither leaves both
    // unchecked.
    m_patientPage->btnSexM->setChecked(r.sex() == m_patientPage->btnSexM->text());
    m_patientPage->btnSexW->setChecked(r.sex() == m_patientPage->btnSexW->text());
    m_patientPage->edtSS->setText(r.ss());
    m_patientPage->cbbRegion->setEditText(r.region());
    m_patientPage->cbbLocality->setEditText(r.locality());
    m_patientPage->cbbStreet->setEditText(r.street());
    m_patientPage->edtHouse->setText(r.house());
    m_patientPage->edtFlat->setText(r.flat());
    SetDateOrClear(m_referralPage->dedtDateMO, r.dateMO());

    // The list must be filled before SelectDoctorById can find the case's doctor in it.
    fillReferringDoctors(r.mo());
    SelectDoctorById(m_referralPage->cbbVrachMO, r.vrachMO());
    showDiagnosis(r.dsPred(), m_referralPage->edtDSPred, m_referralPage->lblDSPredInfo);
    // Podtv, naprav and the result fields are stored 1-based against 0-based combo positions;
    // SaveCase adds the one back.
    selectPosition(m_referralPage->cbbPodtv, r.podtv() - 1);
    SetDateOrClear(m_referralPage->dedtObslRG, r.obslRG());
    SetDateOrClear(m_referralPage->dedtObslUzi, r.obslUzi());
    SetDateOrClear(m_referralPage->dedtObslFGDS, r.obslFGDS());
    SetDateOrClear(m_referralPage->dedtObslKalon, r.obslKalon());
    SetDateOrClear(m_referralPage->dedtObslFLG, r.obslFLG());
    m_referralPage->mCommentMO->setText(r.commentMO());

    SetDateOrClear(m_dispensaryPage->dedtDateXEB, r.dateXEB());
    SelectDoctorById(m_dispensaryPage->cbbVrachXEB, r.vrachXEB());
    showDiagnosis(r.dsOkon(), m_dispensaryPage->edtDSOkon, m_dispensaryPage->lblDSOkonInfo);
    selectPosition(m_dispensaryPage->cbbNaprav, int(r.naprav()) - 1);
    m_dispensaryPage->edtStad->setText(r.stad());
    m_dispensaryPage->mCommentXEB->setText(r.commentXEB());

    {
        const QSignalBlocker quiet(m_dispensaryPage->cbLechEnd);
        m_dispensaryPage->cbLechEnd->setChecked(r.dateXEBOkon() != 0);
    }
    // The result page follows the box also when the box kept its state.
    updateResultTab();
    SetDateOrClear(m_resultPage->dedtDateXEBOkon, r.dateXEBOkon());
    selectPosition(m_resultPage->cbbLechHar, r.lechHar() - 1);
    selectPosition(m_resultPage->cbbLechMesto, r.lechMesto() - 1);
    selectPosition(m_resultPage->cbbLechMetod, r.lechMetod() - 1);
    m_resultPage->mRekomend->setText(r.rekomend());

    m_patientPage->edtPolis->setText(r.polis());
    // 1 and 2 pick their buttons; any other value shows btnStatusLech.
    GroupedButton* status = r.status() == 1 ? m_patientPage->btnStatusOtkaz
                          : r.status() == 2 ? m_patientPage->btnStatusUmer
                                            : m_patientPage->btnStatusLech;
    status->setChecked(true);
}

void CaseEditor::fillReferringDoctors(qint64 mo)
{
    RegisterClient* c = client();
    // Empty when there is no connection or no organisation (mo of 0 or less).
    QStringList doctors = c && mo > 0 ? FillDoctorList(*c, mo) : QStringList();
    sortForDisplay(doctors);
    setListItems(m_referralPage->cbbVrachMO, doctors);
    // A new case takes an organisation's only doctor at once.
    if (m_shell.CurrentCommand() == Command::AddCase && doctors.size() == 1)
        m_referralPage->cbbVrachMO->setCurrentIndex(0);
}

// 0 when there is no connection, no selection, or the selected name resolves to no organisation.
qint64 CaseEditor::selectedMOId()
{
    RegisterClient* c = client();
    if (!c || m_patientPage->cbbMO->currentIndex() < 0)
        return 0;
    return moIdByName(*c, selectedValue(m_patientPage->cbbMO)).value_or(0);
}

void CaseEditor::resetFrames()
{
    // Covers every descendant of the four form pages; the drug pages reset their own frames.
    for (QWidget* page : std::initializer_list<QWidget*>{m_patientPage, m_referralPage, m_dispensaryPage, m_resultPage})
        SetFrameColourAll(page->findChildren<QWidget*>(), kNeutralFrameColour);
}

void CaseEditor::showHeaderFor(const QWidget* page)
{
    const QWidget* casePages[] = {m_patientPage, m_referralPage, m_dispensaryPage, m_resultPage, m_prescriptionPage, m_dispensingPage};
    // Shown for exactly the six case pages and hidden for any other page.
    m_header->setVisible(std::find(std::begin(casePages), std::end(casePages), page) != std::end(casePages));
}

void CaseEditor::updateHeader()
{
    // A value of 0 means an empty date and gives empty text.
    const double born = m_patientPage->dedtDr->value();
    m_header->setPatient({m_patientPage->cbbFam->currentText(), m_patientPage->cbbIm->currentText(), m_patientPage->cbbOt->currentText(),
                          born != 0 ? m_patientPage->dedtDr->textFor(born) : QString(), m_patientPage->edtSS->text(),
                          m_patientPage->cbbMO->currentText()});
}

// Combos contribute their index and buttons their checked flag. For an unchanged widget tree,
// findChildren returns controls in the same order each time, so two snapshots compare element by
// element.
QStringList CaseEditor::typedState() const
{
    // What the user can change on the two patient pages, control by control.
    QStringList state;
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

// Only an added case with changes asks. An opened case is read-only on these pages and may always
// be left. Anything but confirmation keeps the editor open.
bool CaseEditor::mayLeave()
{
    if (m_shell.CurrentCommand() != Command::AddCase || typedState() == m_newCaseAsOpened)
        return true;
    return ask(int(MessageKind::Button), QStringLiteral("Отмена ввода"),
               QStringLiteral("Удалить введённые данные без сохранения?"))
        == kModalConfirmed;
}

// edit and label must be a LineEdit and a QLabel, since they are cast without checks. Both are
// cleared for id 0, no connection, a failed Retrieve, or a retrieved id of 0 or less.
void CaseEditor::showDiagnosis(qint64 id, QWidget* edit, QWidget* label)
{
    auto* code = static_cast<LineEdit*>(edit);
    auto* info = static_cast<QLabel*>(label);
    Diagnose d;
    RegisterClient* c = client();
    const bool found = id != 0 && c && c->Retrieve(id, d) && d.id() > 0;
    code->setText(found ? d.code() : QString());
    info->setText(found ? d.desc() : QString());
}

void CaseEditor::setUpOpenedCasePages(const Recs& r)
{
    // An opened case is shown read-only: only its prescriptions change, on
    // the drug pages.
    SetPagesState({PageSlot::Dispensary}, false, r.dateXEB() != 0);
    SetPagesState({PageSlot::Patient, PageSlot::Referral}, false, true);
    SetUpDrugPages(r);
}

void CaseEditor::SetUpDrugPages(const Recs& r)
{
    // Without a store this is false and the dispensing tab stays hidden.
    const bool hasDispensing = m_store && m_drugs->hasDispensing(r.id());
    for (DrugPage* page : {m_prescriptionPage, m_dispensingPage}) {
        page->LoadDrugList(r.id());
        page->selectLastRow();
    }
    SetPagesState({PageSlot::Dispensing}, false, hasDispensing);
    SetPagesState({PageSlot::Prescription}, true, true);
    m_shell.activatePage(PageSlot::Prescription);
}

void CaseEditor::updateResultTab()
{
    // The result page is always enabled; only its tab follows the checkbox.
    SetPagesState({PageSlot::Result}, true, m_dispensaryPage->cbLechEnd->isChecked());
}

void CaseEditor::SetPagesState(const QList<PageSlot>& pages, bool enabled, bool tabVisible)
{
    for (PageSlot slot : pages) {
        // Tab visibility is applied even when the shell has no page in that slot.
        if (ShellPage* p = m_shell.page(slot))
            p->applyPageState(enabled);
        m_shell.setTabVisible(slot, tabVisible);
    }
}

void CaseEditor::SelectMOById(ComboBox* combo, qint64 id)
{
    RegisterClient* c = client();
    if (!c)
        return;
    if (const std::optional<QString> name = moNameById(*c, id))
        selectItemText(combo, *name);
}

qint64 CaseEditor::ResolveSelectedMO(ComboBox* combo)
{
    RegisterClient* c = client();
    // Needs a store as well as a connection; SaveCase returns early without one.
    return c ? kantira::ResolveSelectedMO(*c, selectedValue(combo), m_store->currentMO()) : 0;
}

void CaseEditor::SelectDoctorById(ComboBox* combo, qint64 id)
{
    RegisterClient* c = client();
    if (!c)
        return;
    if (const std::optional<QString> text = doctorTextById(*c, id))
        selectItemText(combo, *text);
}

void CaseEditor::EnterCodeField()
{
    if (m_switchLayout)
        m_switchLayout(platform::kLanguageEnglishUs);
}

void CaseEditor::ExitCodeField()
{
    if (m_switchLayout)
        m_switchLayout(platform::kLanguageRussian);
}

// Without a message service this returns kModalClosed. Confirm-style callers then act as if the
// user declined, and ValidateCase moves focus to the first invalid control.
int CaseEditor::ask(int kind, const QString& title, const QString& text)
{
    return m_messages ? m_messages->ShowModalForm(MessageKind(kind), title, text) : kModalClosed;
}

void CaseEditor::DeleteCase()
{
    m_shell.HideMenu();
    // The case is taken before the question: what is asked about is what
    // goes, whatever happens to the list meanwhile.
    const std::optional<qint64> id = m_list.currentRowId();
    if (ask(int(MessageKind::Button), QStringLiteral("Удаление записи"),
            QStringLiteral("Вы действительно хотите удалить выбранную запись?"))
        != kModalConfirmed)
        return;
    // Without a current row or store, nothing is deleted and only the focus returns to the grid.
    if (id && m_store) {
        if (const RegisterResult<void> deleted = m_store->deleteCaseWithDrugs(*id)) {
            m_list.removeCase(*id);
        } else {
            ask(int(MessageKind::Error), kError, withCause(QStringLiteral("Ошибка при удалении записи"), deleted.error()));
            // The list row is re-read, so it shows what the server still holds.
            m_list.refreshCase(*id);
        }
    }
    m_list.focusGrid();
}

bool CaseEditor::saveOpenCase()
{
    switch (m_shell.CurrentCommand()) {
    case Command::AddCase:
        return ValidateCase() && SaveCase(true);
    case Command::EditCase:
        return ValidateCase() && SaveCase(false);
    default:
        return false;
    }
}

// Every check runs through `&=` even after a failure, so all invalid controls get their red frame
// and are recorded in m_run, which is cleared first.
bool CaseEditor::ValidateCase()
{
    m_run.clear();
    bool result = true;
    const bool allowFuture = false;
    result &= CheckControls(m_run,
                            {m_patientPage->cbbMO, m_patientPage->cbbFam, m_patientPage->cbbIm, m_patientPage->cbbOt, m_patientPage->dedtDr, m_patientPage->cbbRegion,
                             m_patientPage->cbbLocality, m_patientPage->cbbStreet, m_patientPage->edtHouse, m_patientPage->edtFlat},
                            allowFuture);
    result &= CheckSnilsField(m_run, m_patientPage->edtSS);
    QString notice;
    // The duplicate-SNILS check runs only for new cases, and its notice replaces the general
    // message below.
    if (m_shell.CurrentCommand() == Command::AddCase && m_store) {
        notice = m_store->sameSnilsNotice(m_patientPage->edtSS->text());
        if (!notice.isEmpty()) {
            SetFrameColour(m_patientPage->edtSS, kInvalidFrameColour);
            m_run.recordInvalid(m_patientPage->edtSS->objectName());
            result = false;
        }
    }
    // A failure among the patient checks keeps the patient page in front; the referral page is
    // activated only when the patient checks passed.
    const bool patientPageShown = !result;
    if (patientPageShown)
        m_shell.activatePage(PageSlot::Patient);
    const bool diagnosisKnown = CheckDiagnosisField(
        m_run, m_referralPage->edtDSPred, [this] { LookupDiagnosis(client(), m_referralPage->edtDSPred, m_referralPage->lblDSPredInfo, true); });
    result &= diagnosisKnown;
    result &= CheckControls(m_run, {m_referralPage->dedtDateMO, m_referralPage->cbbVrachMO, m_referralPage->edtDSPred, m_referralPage->cbbPodtv},
                            allowFuture);
    // The presence check passes any typed code: a code the dictionary lacks
    // stays red.
    if (!diagnosisKnown)
        SetFrameColour(m_referralPage->edtDSPred, kInvalidFrameColour);
    for (QWidget* c : std::initializer_list<QWidget*>{m_referralPage->dedtObslRG, m_referralPage->dedtObslUzi, m_referralPage->dedtObslFGDS,
                                                      m_referralPage->dedtObslKalon, m_referralPage->dedtObslFLG, m_referralPage->mCommentMO})
        result &= CheckControls(m_run, {c}, allowFuture);
    if (!result && !patientPageShown)
        m_shell.activatePage(PageSlot::Referral);
    if (!result) {
        // The first invalid control gets focus only when the dialog returns kModalClosed.
        if (ask(int(MessageKind::Error), kWarning,
                notice.isEmpty() ? QStringLiteral("Все поля должны быть верно заполнены") : notice)
            == kModalClosed)
            focusFirstInvalid();
    }
    return result;
}

void CaseEditor::focusFirstInvalid()
{
    // Patient controls come before referral controls.
    for (QWidget* page : std::initializer_list<QWidget*>{m_patientPage, m_referralPage}) {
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
    // An edit starts from the stored record, so fields these pages do not show keep their values.
    // A new case starts from a default Recs.
    if (!isNew) {
        const std::optional<qint64> id = m_list.currentRowId();
        // With no current row, this is reported as a failed read.
        RegisterResult<Recs> read = id ? m_store->readCase(*id) : failureOf(RegisterError::Reason::NotSent);
        if (!read) {
            ask(int(MessageKind::Error), kError, withCause(QStringLiteral("Ошибка при изменении записи"), read.error()));
            return false;
        }
        r = *read;
    }
    const qint64 own = m_store->currentMO();
    const qint64 mo = ResolveSelectedMO(m_patientPage->cbbMO);
    // Edits with nothing resolved keep the stored organisation. New cases fall back to the user's
    // own. Example: own 0 and no choice leave mo at 0, and the save is refused below.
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
        SetFrameColour(m_patientPage->cbbMO, kInvalidFrameColour);
        ask(int(MessageKind::Error), kWarning, QStringLiteral("Выберите медицинскую организацию"));
        return false;
    }
    r.setFam(m_patientPage->cbbFam->currentText());
    r.setIm(m_patientPage->cbbIm->currentText());
    r.setOt(m_patientPage->cbbOt->currentText());
    r.setDr(m_patientPage->dedtDr->value());
    r.setSex(m_patientPage->btnSexW->isChecked() ? m_patientPage->btnSexW->text() : m_patientPage->btnSexM->text());
    r.setSS(m_patientPage->edtSS->text());
    r.setRegion(m_patientPage->cbbRegion->currentText());
    r.setLocality(m_patientPage->cbbLocality->currentText());
    r.setStreet(m_patientPage->cbbStreet->currentText());
    r.setHouse(m_patientPage->edtHouse->text());
    r.setFlat(m_patientPage->edtFlat->text());
    r.setDateMO(m_referralPage->dedtDateMO->value());
    RegisterClient* c = client();
    // The doctors offered are those of the case's organisation.
    const qint64 doctor = c ? ResolveDoctorId(*c, r.mo(), selectedValue(m_referralPage->cbbVrachMO)) : 0;
    // An edit keeps its stored doctor when the selection resolves to 0; a new case writes the
    // result as it is, including 0.
    if (isNew || doctor != 0)
        r.setVrachMO(doctor);
    r.setDSPred(controlTag(m_referralPage->edtDSPred));
    // With no selection, the index -1 is stored as 0.
    r.setPodtv(m_referralPage->cbbPodtv->currentIndex() + 1);
    r.setObslRG(m_referralPage->dedtObslRG->value());
    r.setObslUzi(m_referralPage->dedtObslUzi->value());
    r.setObslFGDS(m_referralPage->dedtObslFGDS->value());
    r.setObslKalon(m_referralPage->dedtObslKalon->value());
    r.setObslFLG(m_referralPage->dedtObslFLG->value());
    r.setCommentMO(input::TrimLowCodes(m_referralPage->mCommentMO->text()));
    r.setPolis(m_patientPage->edtPolis->text());
    // With no status button checked, the status stays as read (or at its default for a new case).
    if (m_patientPage->btnStatusLech->isChecked())
        r.setStatus(0);
    else if (m_patientPage->btnStatusOtkaz->isChecked())
        r.setStatus(1);
    else if (m_patientPage->btnStatusUmer->isChecked())
        r.setStatus(2);

    // A refused save keeps the editor open with everything typed, to be
    // corrected or tried again.
    if (isNew) {
        const RegisterResult<qint64> added = m_store->addCase(r);
        if (!added) {
            ask(int(MessageKind::Error), kError, withCause(QStringLiteral("Ошибка при добавления записи"), added.error()));
            return false;
        }
        // The list is told about the new case's id, so its row can appear.
        m_list.markCaseChanged(*added);
    } else if (const RegisterResult<void> updated = m_store->updateCase(r); !updated) {
        ask(int(MessageKind::Error), kError, withCause(QStringLiteral("Ошибка при изменении записи"), updated.error()));
        return false;
    } else {
        m_list.markCaseChanged(r.id());
    }
    return true;
}

} // namespace kantira::ui
