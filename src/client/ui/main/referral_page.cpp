/*
 * Builds the referral page of the case editor from the top down: the referral date and doctor, the
 * preliminary diagnosis group, the confirmation list, and pnlObsl with the five examination dates
 * beside the comment. Every change to the diagnosis code reruns the lookup, which writes into the
 * info label below the code. The page filters the code field's events so it can tell the editor
 * when focus enters or leaves that field. Like the patient page, it ends by enabling itself and
 * colouring itself and its following panel.
 */
#include "client/ui/main/referral_page.h"

#include "client/input/key_filters.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/common/memo.h"
#include "client/ui/main/case_editor.h"
#include "client/ui/main/editor_controls.h"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kantira::ui {

ReferralPage::ReferralPage(CaseEditor& editor, QWidget* parent) : ShellPage("tsDataMO", parent), m_editor(editor)
{
    auto* page = new QVBoxLayout(this);
    // The tallest pages fit a 600-pixel screen below the patient's line:
    // thin page margins, none for the inner panel.
    page->setContentsMargins(6, 4, 6, 4);

    auto* referralGroup = captionedGroup(this, QStringLiteral("Направление в ХЕБ"));
    auto* referral = new QFormLayout(referralGroup);
    dedtDateMO = namedDateEdit(referralGroup, "dedtDateMO");
    auto* doctorRow = new QHBoxLayout;
    cbbVrachMO = namedList(referralGroup, "cbbVrachMO", true);
    // The doctors directory has no working page: the button stays inert.
    btnVrachMO = new QPushButton(QStringLiteral("Справочник"), referralGroup);
    btnVrachMO->setObjectName(QStringLiteral("btnVrachMO"));
    btnVrachMO->setEnabled(false);
    // With stretch 1 the doctor list takes the row's spare width, and the button keeps its own
    // size.
    doctorRow->addWidget(cbbVrachMO, 1);
    doctorRow->addWidget(btnVrachMO);
    referral->addRow(QStringLiteral("Дата направления"), dedtDateMO);
    referral->addRow(QStringLiteral("Направивший врач"), doctorRow);
    page->addWidget(referralGroup);

    // The helper returns the group together with its code edit and info label; the page keeps the
    // last two for the lookup below.
    const DiagnosisGroup diagnosis = makeDiagnosisGroup(this, QStringLiteral("Предположительный диагноз, МКБ-10"), "edtDSPred", "lblDSPredInfo");
    edtDSPred = diagnosis.code;
    lblDSPredInfo = diagnosis.info;
    page->addWidget(diagnosis.group);

    auto* podtvGroup = captionedGroup(this, QStringLiteral("Как подтвержден диагноз"));
    auto* podtv = new QHBoxLayout(podtvGroup);
    cbbPodtv = namedList(podtvGroup, "cbbPodtv");
    podtv->addWidget(cbbPodtv);
    page->addWidget(podtvGroup);

    pnlObsl = new QFrame(this);
    pnlObsl->setObjectName(QStringLiteral("pnlObsl"));
    // Registered so that applyPageState colours pnlObsl along with the page.
    addFollowingPanel(pnlObsl);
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
    // Stretch 1 lets the comment take the spare width, while the examination column keeps its
    // size.
    obsl->addWidget(commentGroup, 1);
    page->addWidget(pnlObsl, 1);

    // textChanged fires on programmatic setText as well as on typing, so the lookup also runs when
    // the editor fills the field from a stored case.
    connect(edtDSPred, &QLineEdit::textChanged, this,
            [this] { LookupDiagnosis(m_editor.client(), edtDSPred, lblDSPredInfo); });
    // Here the page watches only edtDSPred, so the focus branches below react to that field.
    edtDSPred->installEventFilter(this);
    applyPageState(true);
}

bool ReferralPage::eventFilter(QObject* watched, QEvent* event)
{
    // The editor hears focus-in on entry and focus-out on exit; the event is not consumed here,
    // because the return value comes from the base class.
    if (event->type() == QEvent::FocusIn)
        m_editor.EnterCodeField();
    else if (event->type() == QEvent::FocusOut)
        m_editor.ExitCodeField();
    return ShellPage::eventFilter(watched, event);
}

} // namespace kantira::ui
