/*
 * Builds the case editor's patient page from the top down: the organisation list, the three status
 * buttons, and pnlCommon, which holds the person form and the address form side by side. Each
 * button set starts with one choice checked: on treatment for status and the second sex button for
 * sex. The constructor fixes the keyboard tab order through the text and date fields and ends by
 * enabling and colouring the page. The four overrides only forward to the shared CaseEditor. The
 * page keeps no case state of its own, only pointers to its controls.
 */
#include "client/ui/main/patient_page.h"

#include "client/input/key_filters.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/grouped_button.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/main/case_editor.h"
#include "client/ui/main/editor_controls.h"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kantira::ui {

namespace {

// Buttons made with the same group number belong to one set; distinct numbers keep the status set
// and the sex set apart.
constexpr int kStatusGroup = 1;
constexpr int kSexGroup = 2;
// This width is passed to every name and address suggestion combo.
constexpr int kNameLength = 28;

} // namespace

PatientPage::PatientPage(CaseEditor& editor, QWidget* parent) : ShellPage("tsDataPat", parent), m_editor(editor)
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
    btnStatusLech->setChecked(true);
    page->addWidget(statusGroup);

    pnlCommon = new QFrame(this);
    pnlCommon->setObjectName(QStringLiteral("pnlCommon"));
    // Registering pnlCommon makes applyPageState paint it with the page's enabled or disabled
    // colour too.
    addFollowingPanel(pnlCommon);
    auto* common = new QHBoxLayout(pnlCommon);
    auto* personGroup = captionedGroup(pnlCommon, QStringLiteral("Общие сведения"));
    auto* person = new QFormLayout(personGroup);
    cbbFam = namedSuggestionCombo(personGroup, "cbbFam", kNameLength);
    cbbIm = namedSuggestionCombo(personGroup, "cbbIm", kNameLength);
    cbbOt = namedSuggestionCombo(personGroup, "cbbOt", kNameLength);
    dedtDr = namedDateEdit(personGroup, "dedtDr");
    // The row is made without a parent; addRow below installs it as a nested layout of the form,
    // which then owns it.
    auto* sexRow = new QHBoxLayout;
    btnSexM = namedGroupedButton(personGroup, QStringLiteral("М"), "btnSexM", kSexGroup);
    btnSexW = namedGroupedButton(personGroup, QStringLiteral("Ж"), "btnSexW", kSexGroup);
    btnSexW->setChecked(true);
    sexRow->addWidget(btnSexM);
    sexRow->addWidget(btnSexW);
    sexRow->addStretch(1);
    edtSS = namedEdit(personGroup, "edtSS", 16);
    // The SNILS field gets its own key filter; the policy field below has none.
    edtSS->setKeyFilter(input::SnilsKeyFilter);
    edtPolis = namedEdit(personGroup, "edtPolis", 16);
    person->addRow(QStringLiteral("Фамилия"), cbbFam);
    person->addRow(QStringLiteral("Имя"), cbbIm);
    person->addRow(QStringLiteral("Отчество"), cbbOt);
    person->addRow(QStringLiteral("Дата рожд."), dedtDr);
    person->addRow(QStringLiteral("Пол"), sexRow);
    person->addRow(QStringLiteral("СНИЛС"), edtSS);
    person->addRow(QStringLiteral("Полис"), edtPolis);
    // Equal stretch factors of 1 here and for the address group split any extra width evenly
    // between the two forms.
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
    // Stretch 1 gives pnlCommon all the leftover height, so the groups above keep their natural
    // size.
    page->addWidget(pnlCommon, 1);

    // The chain follows form order but goes straight from birth date to SNILS, past the sex
    // buttons, and ends at the flat number.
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
    // This must come after addFollowingPanel, because only panels registered by then get the
    // colour.
    applyPageState(true);
}

void PatientPage::enter()
{
    // Entering, saving, deleting and leaving all act through the one CaseEditor given to the
    // constructor.
    m_editor.enterEditor();
}

bool PatientPage::save()
{
    return m_editor.saveOpenCase();
}

void PatientPage::act()
{
    m_editor.DeleteCase();
}

bool PatientPage::mayLeave()
{
    return m_editor.mayLeave();
}

} // namespace kantira::ui
