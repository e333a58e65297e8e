// A diagnosis field of the case pages: a captioned group of an ICD-10 code
// edit (five characters, upper-case, the diagnosis key filter) and the label
// naming what the dictionary holds for the code. Every change of the code
// is looked up; a case shown brings its diagnosis along and is not looked
// up again.
#pragma once

#include <QGroupBox>

class QLabel;

namespace kantira {
class CaseStore;
struct DiagnosisLookup;
namespace input {
class ValidationRun;
}
} // namespace kantira

namespace kantira::ui {

class LineEdit;

class DiagnosisField : public QGroupBox {
    Q_OBJECT
public:
    // `editName` and `labelName` are the component names of the edit and
    // the label. `store` may be null: no code is then found.
    DiagnosisField(const QString& caption, const char* editName, const char* labelName, CaseStore* store,
                   QWidget* parent);

    LineEdit* codeEdit() const { return m_code; }
    QString typedCode() const;
    // The dictionary ID of the code; -1 when the code is unknown.
    qint64 diagnosisId() const;
    // A case's diagnosis as it was looked up when the case was read.
    void showDiagnosis(const DiagnosisLookup& found);
    // Empties the code; an empty code is marked invalid as by a lookup.
    void clear();
    // The save's check: looked up again, an unknown or empty code recorded
    // in `run` and named unknown. False then.
    bool check(input::ValidationRun& run);
    // Frames the code red.
    void markInvalid();

signals:
    // The code changed and its lookup is shown.
    void codeChanged(const QString& code);
    // The focus entered (true) or left the code edit.
    void codeFocused(bool entered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lookUpTyped(bool sayEmptyUnknown);
    void showLookup(const DiagnosisLookup& found, bool sayEmptyUnknown);

    CaseStore* m_store;
    LineEdit* m_code;
    QLabel* m_info;
    // Set while a shown case's code is written: no lookup then.
    bool m_showing = false;
};

} // namespace kantira::ui
