// The case editor's dispensary page (tsDataXEB, "Сведения ОД"): what the
// oncology dispensary recorded. Shown only; this client never writes it,
// so the page loads its fields and neither stores nor checks them.
#pragma once

#include "client/ui/shell_contract/shell_page.h"

class QCheckBox;
class QFrame;

namespace kantira {
class CaseStore;
struct EditorLists;
struct OpenedCase;
} // namespace kantira

namespace kantira::ui {

class ComboBox;
class DateEdit;
class DiagnosisField;
class DoctorPickerRow;
class LineEdit;
class Memo;

class DispensaryPage : public ShellPage {
    Q_OBJECT
public:
    // `store` may be null: no code is then found.
    DispensaryPage(CaseStore* store, QWidget* parent = nullptr);

    void fillLists(const EditorLists& lists);
    // The treatment-ended box is set without its signal.
    void load(const OpenedCase& opened);
    // "Лечение окончено" is checked.
    bool treatmentEnded() const;

signals:
    void codeFieldFocused(bool entered);
    void treatmentEndToggled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DateEdit* dedtDateXEB = nullptr;
    // cbbVrachXEB and btnVrachXEB
    DoctorPickerRow* m_doctor = nullptr;
    // edtDSOkon and lblDSOkonInfo
    DiagnosisField* m_diagnosis = nullptr;
    QFrame* pnlXEBInfo = nullptr;
    QFrame* pnlNapravStad = nullptr;
    ComboBox* cbbNaprav = nullptr;
    LineEdit* edtStad = nullptr;
    Memo* mCommentXEB = nullptr;
    QFrame* pnlLechEnd = nullptr;
    QCheckBox* cbLechEnd = nullptr;
};

} // namespace kantira::ui
