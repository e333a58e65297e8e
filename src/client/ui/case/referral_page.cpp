/*
 * Builds the referral page and moves its fields between the controls and a Recs record. The doctor
 * row and the diagnosis field are composite widgets. load offers the organisation's doctors before
 * choosing the referring one, and the diagnosis field resolves the typed code through the store.
 * store maps the chosen doctor's text to an ID within the record's organisation. check runs the
 * diagnosis lookup before the presence checks, so a code the dictionary lacks ends framed red.
 */
#include "client/ui/case/referral_page.h"

#include "client/input/key_filters.h"
#include "client/input/text_trim.h"
#include "client/input/validation_run.h"
#include "client/model/case_store.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/control_checks.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/common/memo.h"
#include "client/ui/case/diagnosis_field.h"
#include "client/ui/case/doctor_picker_row.h"
#include "client/ui/shell_contract/editor_controls.h"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kantira::ui {

ReferralPage::ReferralPage(CaseStore* store, QWidget* parent) : ShellPage("tsDataMO", parent), m_store(store)
{
    auto* page = new QVBoxLayout(this);
    // The tallest pages fit a 600-pixel screen below the patient's line:
    // thin page margins, none for the inner panel.
    page->setContentsMargins(6, 4, 6, 4);

    auto* referralGroup = captionedGroup(this, QStringLiteral("Направление в ХЕБ"));
    auto* referral = new QFormLayout(referralGroup);
    dedtDateMO = namedDateEdit(referralGroup, "dedtDateMO");
    m_doctor = new DoctorPickerRow("cbbVrachMO", "btnVrachMO", QStringLiteral("Справочник"), referralGroup);
    // The doctors directory has no working page: the button stays inert.
    m_doctor->directoryButton()->setEnabled(false);
    referral->addRow(QStringLiteral("Дата направления"), dedtDateMO);
    referral->addRow(QStringLiteral("Направивший врач"), m_doctor);
    page->addWidget(referralGroup);

    m_diagnosis = new DiagnosisField(QStringLiteral("Предположительный диагноз, МКБ-10"), "edtDSPred", "lblDSPredInfo",
                                     store, this);
    page->addWidget(m_diagnosis);

    auto* podtvGroup = captionedGroup(this, QStringLiteral("Как подтвержден диагноз"));
    auto* podtv = new QHBoxLayout(podtvGroup);
    cbbPodtv = namedList(podtvGroup, "cbbPodtv");
    podtv->addWidget(cbbPodtv);
    page->addWidget(podtvGroup);

    pnlObsl = addFollowingPanel(this, QStringLiteral("pnlObsl"));
    auto* obsl = new QHBoxLayout(pnlObsl);
    obsl->setContentsMargins(0, 0, 0, 0);
    auto* examGroup = captionedGroup(pnlObsl, QStringLiteral("Обследование"));
    auto* exams = new QFormLayout(examGroup);
    dedtObslRG = namedDateEdit(examGroup, "dedtObslRG");
    dedtObslUzi = namedDateEdit(examGroup, "dedtObslUzi");
    dedtObslFGDS = namedDateEdit(examGroup, "dedtObslFGDS");
    dedtObslKalon = namedDateEdit(examGroup, "dedtObslKalon");
    dedtObslFLG = namedDateEdit(examGroup, "dedtObslFLG");
    exams->addRow(QStringLiteral("Рентгенография"), dedtObslRG);
    exams->addRow(QStringLiteral("УЗИ"), dedtObslUzi);
    exams->addRow(QStringLiteral("ФГДС"), dedtObslFGDS);
    exams->addRow(QStringLiteral("Колоноскопия"), dedtObslKalon);
    exams->addRow(QStringLiteral("Флюорография"), dedtObslFLG);
    obsl->addWidget(examGroup);
    auto* commentGroup = captionedGroup(pnlObsl, QStringLiteral("Комментарий"));
    auto* comment = new QVBoxLayout(commentGroup);
    mCommentMO = namedMemo(commentGroup, "mCommentMO", true);
    comment->addWidget(mCommentMO);
    obsl->addWidget(commentGroup, 1);
    page->addWidget(pnlObsl, 1);

    // Focus changes in the diagnosis code are passed on as the page's own codeFieldFocused signal.
    connect(m_diagnosis, &DiagnosisField::codeFocused, this, &ReferralPage::codeFieldFocused);
    applyPageState(true);
}

void ReferralPage::fillLists(const EditorLists& lists)
{
    setListItems(cbbPodtv, lists.podtv);
    m_doctor->offer(lists.doctorsMO);
}

void ReferralPage::offerDoctors(const QStringList& doctors, bool takeOnly)
{
    m_doctor->offer(doctors, takeOnly);
}

void ReferralPage::clear()
{
    // The doctor list and the diagnosis are emptied through their own widgets; the remaining
    // controls are cleared in the second call.
    ClearControls({dedtDateMO, m_doctor->doctorList()});
    m_diagnosis->clear();
    ClearControls({cbbPodtv, dedtObslRG, dedtObslKalon, dedtObslFGDS, dedtObslUzi, dedtObslFLG, mCommentMO});
}

void ReferralPage::load(const OpenedCase& opened)
{
    const Recs& r = opened.record;
    SetDateOrClear(dedtDateMO, r.dateMO());
    // The organisation's doctors are offered before choose runs, so the choice is made among them
    // rather than among whatever list was offered earlier.
    m_doctor->offer(opened.organisationDoctors);
    m_doctor->choose(opened.referringDoctor);
    m_diagnosis->showDiagnosis(opened.presumedDiagnosis);
    // podtv is stored 1-based while list positions start at 0: a stored 3 selects the third item,
    // position 2.
    selectPosition(cbbPodtv, r.podtv() - 1);
    SetDateOrClear(dedtObslRG, r.obslRG());
    SetDateOrClear(dedtObslUzi, r.obslUzi());
    SetDateOrClear(dedtObslFGDS, r.obslFGDS());
    SetDateOrClear(dedtObslKalon, r.obslKalon());
    SetDateOrClear(dedtObslFLG, r.obslFLG());
    mCommentMO->setText(r.commentMO());
}

void ReferralPage::store(Recs& r) const
{
    r.setDateMO(dedtDateMO->value());
    // The doctors offered are those of the case's organisation.
    const qint64 doctor = m_store ? m_store->doctorIdOf(r.mo(), m_doctor->chosen()) : 0;
    // A new case (id 0 or below) always takes the looked-up value, even 0. A stored case takes
    // only a non-zero one: a case with doctor 12 whose text now matches no doctor keeps 12.
    if (r.id() <= 0 || doctor != 0)
        r.setVrachMO(doctor);
    r.setDSPred(m_diagnosis->diagnosisId());
    // Converts back to 1-based: position 2 stores 3, and no selection (-1) stores 0.
    r.setPodtv(cbbPodtv->currentIndex() + 1);
    r.setObslRG(dedtObslRG->value());
    r.setObslUzi(dedtObslUzi->value());
    r.setObslFGDS(dedtObslFGDS->value());
    r.setObslKalon(dedtObslKalon->value());
    r.setObslFLG(dedtObslFLG->value());
    r.setCommentMO(input::TrimLowCodes(mCommentMO->text()));
}

bool ReferralPage::check(input::ValidationRun& run)
{
    const bool allowFuture = false;
    // The dictionary lookup runs first and seeds result, so an unknown code fails the check even
    // when the presence check below passes.
    const bool diagnosisKnown = m_diagnosis->check(run);
    bool result = diagnosisKnown;
    result &= CheckControls(run, {dedtDateMO, m_doctor->doctorList(), m_diagnosis->codeEdit(), cbbPodtv}, allowFuture);
    // The presence check passes any typed code: a code the dictionary lacks
    // stays red.
    if (!diagnosisKnown)
        m_diagnosis->markInvalid();
    // Each examination date and the comment are checked one at a time and combined with &=. Every
    // one is checked and marked, even after an earlier failure.
    for (QWidget* c : std::initializer_list<QWidget*>{dedtObslRG, dedtObslUzi, dedtObslFGDS, dedtObslKalon, dedtObslFLG,
                                                      mCommentMO})
        result &= CheckControls(run, {c}, allowFuture);
    return result;
}

} // namespace kantira::ui
