/*
 * Builds the dispensary page from top to bottom: a visit group with a date and a doctor, the
 * final-diagnosis field, a panel with the referral list, the TNM stage edit and a comment, and a
 * red strip with the treatment-ended box. The referral and stage panel starts hidden. It is shown
 * or hidden whenever the diagnosis field reports a code, including the code written when a case is
 * loaded. load selects among the items that fillLists put in the lists, so the lists are filled
 * first. Focus changes of the diagnosis code and of the stage edit are both reported as
 * codeFieldFocused, and toggling the box emits treatmentEndToggled.
 */
#include "client/ui/case/dispensary_page.h"

#include "client/model/case_store.h"
#include "client/input/key_filters.h"
#include "client/ui/common/animation.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/common/memo.h"
#include "client/ui/case/diagnosis_field.h"
#include "client/ui/case/doctor_picker_row.h"
#include "client/ui/shell_contract/editor_controls.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kantira::ui {

DispensaryPage::DispensaryPage(CaseStore* store, QWidget* parent) : ShellPage("tsDataXEB", parent)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 4, 6, 4);

    auto* visitGroup = captionedGroup(this, QStringLiteral("Явка в ХЕБ"));
    auto* visit = new QFormLayout(visitGroup);
    dedtDateXEB = namedDateEdit(visitGroup, "dedtDateXEB");
    m_doctor = new DoctorPickerRow("cbbVrachXEB", "btnVrachXEB", QStringLiteral("Выбрать"), visitGroup);
    visit->addRow(QStringLiteral("Дата явки"), dedtDateXEB);
    visit->addRow(QStringLiteral("Принявший врач"), m_doctor);
    page->addWidget(visitGroup);

    m_diagnosis = new DiagnosisField(QStringLiteral("Окончательный диагноз, МКБ-10"), "edtDSOkon", "lblDSOkonInfo",
                                     store, this);
    page->addWidget(m_diagnosis);

    pnlXEBInfo = addFollowingPanel(this, QStringLiteral("pnlXEBInfo"));
    auto* info = new QVBoxLayout(pnlXEBInfo);
    // Fits a 600-pixel screen below the patient's line: no margins of the
    // inner panels' own (the page's are thin too).
    info->setContentsMargins(0, 0, 0, 0);
    pnlNapravStad = addFollowingPanel(pnlXEBInfo, QStringLiteral("pnlNapravStad"));
    auto* napravStad = new QHBoxLayout(pnlNapravStad);
    napravStad->setContentsMargins(0, 0, 0, 0);
    auto* napravGroup = captionedGroup(pnlNapravStad, QStringLiteral("Направлен на лечение"));
    auto* naprav = new QHBoxLayout(napravGroup);
    cbbNaprav = namedList(napravGroup, "cbbNaprav");
    naprav->addWidget(cbbNaprav);
    napravStad->addWidget(napravGroup, 1);
    auto* stadGroup = captionedGroup(pnlNapravStad, QStringLiteral("Стадия"));
    auto* stad = new QHBoxLayout(stadGroup);
    edtStad = namedEdit(stadGroup, "edtStad", 6, true);
    edtStad->setMaximumWidth(100);
    auto* hint = new QLabel(QStringLiteral("Согластно системе TNM \nT от 1 до 4, N от 1 до 3, M от 0 до 1"), stadGroup);
    hint->setObjectName(QStringLiteral("lblStadHint"));
    stad->addWidget(edtStad);
    stad->addWidget(hint, 1);
    napravStad->addWidget(stadGroup, 1);
    info->addWidget(pnlNapravStad);
    // Stays hidden until the first codeChanged from the diagnosis field decides, through
    // showsStagePanel, whether the code calls for it.
    pnlNapravStad->hide();
    auto* commentGroup = captionedGroup(pnlXEBInfo, QStringLiteral("Комментарий"));
    auto* comment = new QVBoxLayout(commentGroup);
    mCommentXEB = namedMemo(commentGroup, "mCommentXEB");
    comment->addWidget(mCommentXEB);
    info->addWidget(commentGroup, 1);
    page->addWidget(pnlXEBInfo, 1);

    pnlLechEnd = new QFrame(this);
    pnlLechEnd->setObjectName(QStringLiteral("pnlLechEnd"));
    SetBackgroundColour(pnlLechEnd, QColor(255, 21, 21));
    auto* strip = new QHBoxLayout(pnlLechEnd);
    cbLechEnd = new QCheckBox(QStringLiteral("Лечение окончено"), pnlLechEnd);
    cbLechEnd->setObjectName(QStringLiteral("cbLechEnd"));
    strip->addWidget(cbLechEnd);
    page->addWidget(pnlLechEnd);

    // The stage and referral panel follows the final diagnosis.
    connect(m_diagnosis, &DiagnosisField::codeChanged, this,
            [this](const QString& code) { pnlNapravStad->setVisible(showsStagePanel(code)); });
    // The page re-emits the field's focus signal as its own, so a listener needs only the page.
    connect(m_diagnosis, &DiagnosisField::codeFocused, this, &DispensaryPage::codeFieldFocused);
    connect(cbLechEnd, &QCheckBox::toggled, this, &DispensaryPage::treatmentEndToggled);
    // The stage edit has no field wrapper of its own, so the page watches its focus itself; see
    // eventFilter.
    edtStad->installEventFilter(this);
    applyPageState(true);
}

bool DispensaryPage::eventFilter(QObject* watched, QEvent* event)
{
    // A focus change of any watched object is reported in the same way, so listeners treat the
    // stage edit as a code field; the event then goes on to the base filter unchanged.
    if (event->type() == QEvent::FocusIn)
        emit codeFieldFocused(true);
    else if (event->type() == QEvent::FocusOut)
        emit codeFieldFocused(false);
    return ShellPage::eventFilter(watched, event);
}

void DispensaryPage::fillLists(const EditorLists& lists)
{
    setListItems(cbbNaprav, lists.naprav);
    m_doctor->offer(lists.doctorsXEB);
}

void DispensaryPage::load(const OpenedCase& opened)
{
    const Recs& r = opened.record;
    SetDateOrClear(dedtDateXEB, r.dateXEB());
    m_doctor->choose(opened.dispensaryDoctor);
    m_diagnosis->showDiagnosis(opened.finalDiagnosis);
    // The record's referral number counts from one and the list position from zero: referral 3
    // selects the third item, and 0 gives position -1.
    selectPosition(cbbNaprav, int(r.naprav()) - 1);
    edtStad->setText(r.stad());
    mCommentXEB->setText(r.commentXEB());
    // The blocker lasts to the end of load, so checking the box for a loaded case does not emit
    // treatmentEndToggled as a user toggle would.
    const QSignalBlocker quiet(cbLechEnd);
    // A case with a treatment end date shows the box checked; a null date leaves it clear.
    cbLechEnd->setChecked(!r.dateXEBOkon().isNull());
}

bool DispensaryPage::treatmentEnded() const
{
    return cbLechEnd->isChecked();
}

} // namespace kantira::ui
