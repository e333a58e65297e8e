/*
 * Pairs a code edit with a label that shows the dictionary's description of the typed code, and
 * keeps the edit's tag and frame colour in step with each lookup. Typing leads to lookUpTyped,
 * which asks the store and passes the result to showLookup. showDiagnosis writes a case's code
 * with m_showing set, so the edit's change signal does no lookup and the case's own result is
 * shown instead. Each result ends in codeChanged, and focus entering or leaving the edit is
 * reported through codeFocused.
 */
#include "client/ui/case/diagnosis_field.h"

#include "client/input/key_filters.h"
#include "client/input/validation_run.h"
#include "client/model/case_store.h"
#include "client/ui/common/control_checks.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/line_edit.h"
#include "client/ui/shell_contract/editor_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace kantira::ui {

DiagnosisField::DiagnosisField(const QString& caption, const char* editName, const char* labelName, CaseStore* store,
                               QWidget* parent)
    : QGroupBox(caption, parent), m_store(store)
{
    auto* row = new QHBoxLayout(this);
    m_code = namedEdit(this, editName, 5, true);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setKeyFilter(input::DiagnosisCodeKeyFilter);
    m_code->setMaximumWidth(90);
    m_info = new QLabel(this);
    m_info->setObjectName(QString::fromLatin1(labelName));
    m_info->setWordWrap(true);
    row->addWidget(m_code);
    row->addWidget(m_info, 1);
    // Reacts to every text change, typed or made by clear, but skips the write done by
    // showDiagnosis.
    connect(m_code, &QLineEdit::textChanged, this, [this] {
        if (!m_showing)
            lookUpTyped(false);
    });
    m_code->installEventFilter(this);
}

QString DiagnosisField::typedCode() const
{
    return m_code->text();
}

qint64 DiagnosisField::diagnosisId() const
{
    return controlTag(m_code);
}

void DiagnosisField::showDiagnosis(const DiagnosisLookup& found)
{
    m_showing = true;
    m_code->setText(found.found() ? found.code : QString());
    m_showing = false;
    showLookup(found, false);
}

void DiagnosisField::clear()
{
    const bool wasEmpty = m_code->text().isEmpty();
    ClearControls({m_code});
    // Emptying an edit that is already empty sends no change: the lookup
    // marks the code invalid all the same.
    if (wasEmpty)
        lookUpTyped(false);
}

bool DiagnosisField::check(input::ValidationRun& run)
{
    return CheckDiagnosisField(run, m_code, [this] { lookUpTyped(true); });
}

void DiagnosisField::markInvalid()
{
    SetFrameColour(m_code, kInvalidFrameColour);
}

void DiagnosisField::lookUpTyped(bool sayEmptyUnknown)
{
    // With no store the default lookup is used, so every code counts as not found.
    showLookup(m_store ? m_store->diagnosisByCode(m_code->text()) : DiagnosisLookup{}, sayEmptyUnknown);
}

void DiagnosisField::showLookup(const DiagnosisLookup& found, bool sayEmptyUnknown)
{
    // The tag carries the lookup's ID, which diagnosisId reads back.
    setControlTag(m_code, found.id);
    SetFrameColour(m_code, found.found() ? kValidFrameColour : kInvalidFrameColour);
    // Nothing typed yet is not an unknown diagnosis until a save asks.
    const bool unknown = !found.found() && (sayEmptyUnknown || !m_code->text().trimmed().isEmpty());
    // Example: an empty edit with sayEmptyUnknown false gives an empty label, while the same edit
    // checked through check, which passes true, gets the unknown-diagnosis text.
    m_info->setText(found.found() ? found.desc : unknown ? unknownDiagnosisText() : QString());
    emit codeChanged(m_code->text());
}

bool DiagnosisField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_code && event->type() == QEvent::FocusIn)
        emit codeFocused(true);
    else if (watched == m_code && event->type() == QEvent::FocusOut)
        emit codeFocused(false);
    return QGroupBox::eventFilter(watched, event);
}

} // namespace kantira::ui
