/*
 * Builds the patient page's controls and moves a case's patient fields between them and a Recs
 * record. The constructor lays out the organisation list, the status and sex button groups, the
 * person and address forms, and the tab order. It also turns edits of the fields summary() reads
 * into summaryChanged. The command entry points enter, save, act and mayLeave hand off to the
 * CaseFlow. load and store map fields to and from the record, and check marks invalid fields in a
 * ValidationRun. chooseOrganisation and load set cbbMO with its signals blocked, so those changes
 * emit neither summaryChanged nor organisationChanged.
 */
#include "client/ui/case/patient_page.h"

#include "client/input/key_filters.h"
#include "client/input/validation_run.h"
#include "client/model/case_store.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/control_checks.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/grouped_button.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/shell_contract/editor_controls.h"
#include "client/ui/case/patient_header.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kantira::ui {

namespace {

// These are the group numbers given to namedGroupedButton: the three status buttons share
// kStatusGroup and the two sex buttons share kSexGroup. kNameLength is the length given to each
// name and address suggestion combo.
constexpr int kStatusGroup = 1;
constexpr int kSexGroup = 2;
constexpr int kNameLength = 28;

} // namespace

PatientPage::PatientPage(CaseFlow& flow, CaseStore* store, QWidget* parent)
    : ShellPage("tsDataPat", parent), m_flow(flow), m_store(store)
{
    auto* page = new QVBoxLayout(this);

    auto* moGroup = captionedGroup(this, QStringLiteral("Медицинская организация"));
    auto* moRow = new QHBoxLayout(moGroup);
    cbbMO = namedList(moGroup, "cbbMO", true);
    moRow->addWidget(cbbMO);
    page->addWidget(moGroup);

    auto* statusGroup = captionedGroup(this, QStringLiteral("Статус больного"));
    auto* statusRow = new QHBoxLayout(statusGroup);
    btnStatusLech = namedGroupedButton(statusGroup, QStringLiteral("Находится на лечении"), "btnStatusLech", kStatusGroup);
    btnStatusOtkaz = namedGroupedButton(statusGroup, QStringLiteral("Отказ от лечения"), "btnStatusOtkaz", kStatusGroup);
    btnStatusUmer = namedGroupedButton(statusGroup, QStringLiteral("Умер"), "btnStatusUmer", kStatusGroup);
    for (GroupedButton* b : {btnStatusLech, btnStatusOtkaz, btnStatusUmer})
        statusRow->addWidget(b);
    // A fresh page starts with the patient on treatment, which store writes as status 0.
    btnStatusLech->setChecked(true);
    page->addWidget(statusGroup);

    pnlCommon = addFollowingPanel(this, QStringLiteral("pnlCommon"));
    auto* common = new QHBoxLayout(pnlCommon);
    auto* personGroup = captionedGroup(pnlCommon, QStringLiteral("Общие сведения"));
    auto* person = new QFormLayout(personGroup);
    cbbFam = namedSuggestionCombo(personGroup, "cbbFam", kNameLength);
    cbbIm = namedSuggestionCombo(personGroup, "cbbIm", kNameLength);
    cbbOt = namedSuggestionCombo(personGroup, "cbbOt", kNameLength);
    dedtDr = namedDateEdit(personGroup, "dedtDr");
    auto* sexRow = new QHBoxLayout;
    btnSexM = namedGroupedButton(personGroup, QStringLiteral("М"), "btnSexM", kSexGroup);
    btnSexW = namedGroupedButton(personGroup, QStringLiteral("Ж"), "btnSexW", kSexGroup);
    // Ж is the starting sex. store writes Ж whenever this button is checked and М otherwise.
    btnSexW->setChecked(true);
    sexRow->addWidget(btnSexM);
    sexRow->addWidget(btnSexW);
    sexRow->addStretch(1);
    edtSS = namedEdit(personGroup, "edtSS", 16);
    // Only the key filter is set here; the SNILS content itself is judged on save by
    // CheckSnilsField.
    edtSS->setKeyFilter(input::SnilsKeyFilter);
    edtPolis = namedEdit(personGroup, "edtPolis", 16);
    person->addRow(QStringLiteral("Фамилия"), cbbFam);
    person->addRow(QStringLiteral("Имя"), cbbIm);
    person->addRow(QStringLiteral("Отчество"), cbbOt);
    person->addRow(QStringLiteral("Дата рожд."), dedtDr);
    person->addRow(QStringLiteral("Пол"), sexRow);
    person->addRow(QStringLiteral("СНИЛС"), edtSS);
    person->addRow(QStringLiteral("Полис"), edtPolis);
    common->addWidget(personGroup, 1);

    auto* addressGroup = captionedGroup(pnlCommon, QStringLiteral("Место проживания"));
    auto* address = new QFormLayout(addressGroup);
    cbbRegion = namedSuggestionCombo(addressGroup, "cbbRegion", kNameLength);
    cbbLocality = namedSuggestionCombo(addressGroup, "cbbLocality", kNameLength);
    cbbStreet = namedSuggestionCombo(addressGroup, "cbbStreet", kNameLength);
    edtHouse = namedEdit(addressGroup, "edtHouse");
    edtFlat = namedEdit(addressGroup, "edtFlat");
    address->addRow(QStringLiteral("Район"), cbbRegion);
    address->addRow(QStringLiteral("Населенный пункт"), cbbLocality);
    address->addRow(QStringLiteral("Улица"), cbbStreet);
    address->addRow(QStringLiteral("Дом"), edtHouse);
    address->addRow(QStringLiteral("Квартира"), edtFlat);
    common->addWidget(addressGroup, 1);
    page->addWidget(pnlCommon, 1);

    // The chain runs down the person form and then down the address form. The sex buttons are not
    // in it: Tab goes from the birth date straight to SNILS.
    setTabOrder(cbbFam, cbbIm);
    setTabOrder(cbbIm, cbbOt);
    setTabOrder(cbbOt, dedtDr);
    setTabOrder(dedtDr, edtSS);
    setTabOrder(edtSS, edtPolis);
    setTabOrder(edtPolis, cbbRegion);
    setTabOrder(cbbRegion, cbbLocality);
    setTabOrder(cbbLocality, cbbStreet);
    setTabOrder(cbbStreet, edtHouse);
    setTabOrder(edtHouse, edtFlat);
    // These are exactly the fields summary() reads, so each edit to one of them emits
    // summaryChanged.
    for (ComboBox* c : {cbbMO, cbbFam, cbbIm, cbbOt})
        connect(c, &QComboBox::currentTextChanged, this, &PatientPage::summaryChanged);
    connect(dedtDr, &DateEdit::valueChanged, this, &PatientPage::summaryChanged);
    connect(edtSS, &QLineEdit::textChanged, this, &PatientPage::summaryChanged);
    // A change of index also emits organisationChanged. chooseOrganisation and load block cbbMO's
    // signals, so their changes emit neither this nor summaryChanged.
    connect(cbbMO, &QComboBox::currentIndexChanged, this, &PatientPage::organisationChanged);
    applyPageState(true);
}

void PatientPage::enter()
{
    m_flow.enterEditor();
}

bool PatientPage::save()
{
    return m_flow.saveOpenCase();
}

void PatientPage::act()
{
    m_flow.DeleteCase();
}

bool PatientPage::mayLeave()
{
    return m_flow.mayLeave();
}

void PatientPage::fillLists(const EditorLists& lists)
{
    setListItems(cbbMO, lists.mo);
    setSuggestions(cbbFam, lists.fam);
    setSuggestions(cbbIm, lists.im);
    setSuggestions(cbbOt, lists.ot);
    setSuggestions(cbbRegion, lists.region);
    setSuggestions(cbbLocality, lists.locality);
    setSuggestions(cbbStreet, lists.street);
}

void PatientPage::chooseOrganisation(qint64 id)
{
    // The blocker keeps cbbMO silent for the whole call, including the clearing. With a null
    // store, or an id the store has no name for, the list is left with no selection.
    const QSignalBlocker quiet(cbbMO);
    ClearControls({cbbMO});
    if (!m_store)
        return;
    if (const std::optional<QString> name = m_store->organisationName(id))
        selectItemText(cbbMO, *name);
}

std::optional<QString> PatientPage::chosenOrganisation() const
{
    // An index below 0 means nothing is chosen; only then is nullopt returned.
    if (cbbMO->currentIndex() < 0)
        return std::nullopt;
    return selectedValue(cbbMO);
}

void PatientPage::clear()
{
    // cbbMO and the status buttons are not in this list, so a new case keeps the organisation and
    // status shown before.
    ClearControls({edtSS, cbbFam, cbbIm, cbbOt, dedtDr, cbbRegion, cbbLocality, cbbStreet, edtHouse, edtFlat,
                   // nor the policy and sex of the patient shown before
                   edtPolis, btnSexW});
}

void PatientPage::load(const OpenedCase& opened)
{
    const Recs& r = opened.record;
    {
        // The doctors follow on the referral page, from the case's
        // organisation itself.
        const QSignalBlocker quiet(cbbMO);
        // When the opened case has no organisation, the list stays without a selection.
        ClearControls({cbbMO});
        if (opened.organisation)
            selectItemText(cbbMO, *opened.organisation);
    }
    cbbFam->setEditText(r.fam());
    cbbIm->setEditText(r.im());
    cbbOt->setEditText(r.ot());
    SetDateOrClear(dedtDr, r.dr());
    // Sex is kept in the record as the button caption, the same text store writes back.
    btnSexM->setChecked(r.sex() == btnSexM->text());
    btnSexW->setChecked(r.sex() == btnSexW->text());
    edtSS->setText(r.ss());
    cbbRegion->setEditText(r.region());
    cbbLocality->setEditText(r.locality());
    cbbStreet->setEditText(r.street());
    edtHouse->setText(r.house());
    edtFlat->setText(r.flat());
    edtPolis->setText(r.polis());
    // Status 1 is refusal and 2 is death; any other value, 0 included, shows as on treatment. For
    // example, a stored 5 loads as on treatment and is saved as 0 the next time store runs.
    GroupedButton* status = r.status() == 1 ? btnStatusOtkaz : r.status() == 2 ? btnStatusUmer : btnStatusLech;
    status->setChecked(true);
}

void PatientPage::store(Recs& r) const
{
    r.setFam(cbbFam->currentText());
    r.setIm(cbbIm->currentText());
    r.setOt(cbbOt->currentText());
    r.setDr(dedtDr->value());
    // Anything other than Ж being checked writes М, so the field always receives one of the two
    // captions.
    r.setSex(btnSexW->isChecked() ? btnSexW->text() : btnSexM->text());
    r.setSS(edtSS->text());
    r.setRegion(cbbRegion->currentText());
    r.setLocality(cbbLocality->currentText());
    r.setStreet(cbbStreet->currentText());
    r.setHouse(edtHouse->text());
    r.setFlat(edtFlat->text());
    r.setPolis(edtPolis->text());
    // If none of the three status buttons is checked, the record's status is left as it was.
    if (btnStatusLech->isChecked())
        r.setStatus(0);
    else if (btnStatusOtkaz->isChecked())
        r.setStatus(1);
    else if (btnStatusUmer->isChecked())
        r.setStatus(2);
}

bool PatientPage::check(input::ValidationRun& run)
{
    const bool allowFuture = false;
    // The results are combined with &= rather than a short-circuit. CheckSnilsField therefore
    // still runs after a failed control check, and every bad field is marked in one pass.
    bool result = CheckControls(
        run, {cbbMO, cbbFam, cbbIm, cbbOt, dedtDr, cbbRegion, cbbLocality, cbbStreet, edtHouse, edtFlat}, allowFuture);
    result &= CheckSnilsField(run, edtSS);
    return result;
}

QString PatientPage::snils() const
{
    return edtSS->text();
}

void PatientPage::markSnilsTaken(input::ValidationRun& run)
{
    // The field is framed red and its object name is recorded in the run, so a SNILS taken by
    // another case counts as a failed field like any other.
    SetFrameColour(edtSS, kInvalidFrameColour);
    run.recordInvalid(edtSS->objectName());
}

void PatientPage::markOrganisationMissing()
{
    // Only the frame changes here; unlike markSnilsTaken, nothing is recorded in a run.
    SetFrameColour(cbbMO, kInvalidFrameColour);
}

PatientSummary PatientPage::summary() const
{
    // A null birth date becomes an empty string, which patientLine then leaves out. The values
    // follow PatientSummary's order: names, birth date, SNILS, organisation.
    const DateValue born = dedtDr->value();
    return {cbbFam->currentText(), cbbIm->currentText(), cbbOt->currentText(),
            !born.isNull() ? dedtDr->textFor(born) : QString(), edtSS->text(), cbbMO->currentText()};
}

} // namespace kantira::ui
