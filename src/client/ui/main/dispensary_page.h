// The case editor's dispensary page (tsDataXEB, "Сведения ОД"): what the
// oncology dispensary recorded. Shown only; this client never writes it.
#pragma once

#include "client/ui/main/shell_page.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace kantira::ui {

class CaseEditor;
class ComboBox;
class DateEdit;
class LineEdit;
class Memo;

class DispensaryPage : public ShellPage {
    Q_OBJECT
public:
    DispensaryPage(CaseEditor& editor, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CaseEditor;
    void edtDSOkonChange();

    CaseEditor& m_editor;
    DateEdit* dedtDateXEB = nullptr;
    ComboBox* cbbVrachXEB = nullptr;
    QPushButton* btnVrachXEB = nullptr;
    LineEdit* edtDSOkon = nullptr;
    QLabel* lblDSOkonInfo = nullptr;
    QFrame* pnlXEBInfo = nullptr;
    QFrame* pnlNapravStad = nullptr;
    ComboBox* cbbNaprav = nullptr;
    LineEdit* edtStad = nullptr;
    Memo* mCommentXEB = nullptr;
    QFrame* pnlLechEnd = nullptr;
    QCheckBox* cbLechEnd = nullptr;
};

} // namespace kantira::ui
