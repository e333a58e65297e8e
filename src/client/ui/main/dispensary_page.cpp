/*
 * Builds the dispensary page's groups inside one vertical layout and links three of its controls
 * to the case editor. The final-diagnosis code is looked up on every change, and the same text
 * decides whether the referral and stage panel is shown. Toggling "Лечение окончено" makes the
 * editor update the result tab. Focus entering or leaving the diagnosis or stage field is reported
 * to the editor before the event goes on to ShellPage.
 */
#include "client/ui/main/dispensary_page.h"

#include "client/model/case_lookups.h"
#include "client/input/key_filters.h"
#include "client/ui/common/animation.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/common/memo.h"
#include "client/ui/main/case_editor.h"
#include "client/ui/main/editor_controls.h"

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

// The page's own object name matches the DataXEB row of the page table.
DispensaryPage::DispensaryPage(CaseEditor& editor, QWidget* parent) : ShellPage("tsDataXEB", parent), m_editor(editor)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 4, 6, 4);

    auto* visitGroup = captionedGroup(this, QStringLiteral("Явка в ХЕБ"));
    auto* visit = new QFormLayout(visitGroup);
    dedtDateXEB = namedDateEdit(visitGroup, "dedtDateXEB");
    auto* doctorRow = new QHBoxLayout;
    cbbVrachXEB = namedList(visitGroup, "cbbVrachXEB", true);
    btnVrachXEB = new QPushButton(QStringLiteral("Выбрать"), visitGroup);
    btnVrachXEB->setObjectName(QStringLiteral("btnVrachXEB"));
    doctorRow->addWidget(cbbVrachXEB, 1);
    doctorRow->addWidget(btnVrachXEB);
    visit->addRow(QStringLiteral("Дата явки"), dedtDateXEB);
    visit->addRow(QStringLiteral("Принявший врач"), doctorRow);
    page->addWidget(visitGroup);

    const DiagnosisGroup diagnosis = makeDiagnosisGroup(this, QStringLiteral("Окончательный диагноз, МКБ-10"), "edtDSOkon", "lblDSOkonInfo");
    edtDSOkon = diagnosis.code;
    lblDSOkonInfo = diagnosis.info;
    page->addWidget(diagnosis.group);

    pnlXEBInfo = new QFrame(this);
    pnlXEBInfo->setObjectName(QStringLiteral("pnlXEBInfo"));
    addFollowingPanel(pnlXEBInfo);
    auto* info = new QVBoxLayout(pnlXEBInfo);
    // Fits a 600-pixel screen below the patient's line: no margins of the
    // inner panels' own (the page's are thin too).
    info->setContentsMargins(0, 0, 0, 0);
    pnlNapravStad = new QFrame(pnlXEBInfo);
    pnlNapravStad->setObjectName(QStringLiteral("pnlNapravStad"));
    addFollowingPanel(pnlNapravStad);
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
    // The panel starts hidden. Only edtDSOkonChange shows it, when the diagnosis text calls for a
    // stage.
    pnlNapravStad->hide();
    auto* commentGroup = captionedGroup(pnlXEBInfo, QStringLiteral("Комментарий"));
    auto* comment = new QVBoxLayout(commentGroup);
    mCommentXEB = namedMemo(commentGroup, "mCommentXEB");
    comment->addWidget(mCommentXEB);
    info->addWidget(commentGroup, 1);
    // Stretch 1 here, and on the comment group inside, sends spare height to the comment memo
    // rather than to the visit or diagnosis groups.
    page->addWidget(pnlXEBInfo, 1);

    pnlLechEnd = new QFrame(this);
    pnlLechEnd->setObjectName(QStringLiteral("pnlLechEnd"));
    SetBackgroundColour(pnlLechEnd, QColor(255, 21, 21));
    auto* strip = new QHBoxLayout(pnlLechEnd);
    cbLechEnd = new QCheckBox(QStringLiteral("Лечение окончено"), pnlLechEnd);
    cbLechEnd->setObjectName(QStringLiteral("cbLechEnd"));
    strip->addWidget(cbLechEnd);
    page->addWidget(pnlLechEnd);

    // textChanged fires for text set by code as well as typed text, so a loaded case gets its
    // lookup and stage panel too.
    connect(edtDSOkon, &QLineEdit::textChanged, this, &DispensaryPage::edtDSOkonChange);
    // The editor is the connection's context object, so the connection ends if the editor is
    // destroyed first. Each toggle, on or off, refreshes the result tab.
    connect(cbLechEnd, &QCheckBox::toggled, &m_editor, [this] { m_editor.updateResultTab(); });
    // Only these two code fields have the page installed as their event filter.
    for (QWidget* codeField : {static_cast<QWidget*>(edtDSOkon), static_cast<QWidget*>(edtStad)})
        codeField->installEventFilter(this);
    applyPageState(true);
}

void DispensaryPage::edtDSOkonChange()
{
    // The code is looked up through the editor's register client, and the result is written into
    // the info label. The stage panel's visibility is then decided from the same text, so it can
    // change with each keystroke.
    LookupDiagnosis(m_editor.client(), edtDSOkon, lblDSOkonInfo);
    pnlNapravStad->setVisible(showsStagePanel(edtDSOkon->text()));
}

bool DispensaryPage::eventFilter(QObject* watched, QEvent* event)
{
    // Focus events only notify the editor. The event is always passed on to ShellPage, so nothing
    // is consumed here.
    if (event->type() == QEvent::FocusIn)
        m_editor.EnterCodeField();
    else if (event->type() == QEvent::FocusOut)
        m_editor.ExitCodeField();
    return ShellPage::eventFilter(watched, event);
}

} // namespace kantira::ui
