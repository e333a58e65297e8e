// The case editor's referral page (tsDataMO, "Сведения МО"): referral date
// and doctor, the preliminary diagnosis with its lookup, how it was
// confirmed, the five examinations and the comment.
#pragma once

#include "client/ui/main/shell_page.h"

class QFrame;
class QLabel;
class QPushButton;

namespace kantira::ui {

class CaseEditor;
class ComboBox;
class DateEdit;
class LineEdit;
class Memo;

class ReferralPage : public ShellPage {
    Q_OBJECT
public:
    ReferralPage(CaseEditor& editor, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CaseEditor;

    CaseEditor& m_editor;
    DateEdit* dedtDateMO = nullptr;
    ComboBox* cbbVrachMO = nullptr;
    QPushButton* btnVrachMO = nullptr;
    LineEdit* edtDSPred = nullptr;
    QLabel* lblDSPredInfo = nullptr;
    ComboBox* cbbPodtv = nullptr;
    QFrame* pnlObsl = nullptr;
    DateEdit* dedtObslRG = nullptr;
    DateEdit* dedtObslUzi = nullptr;
    DateEdit* dedtObslFGDS = nullptr;
    DateEdit* dedtObslKalon = nullptr;
    DateEdit* dedtObslFLG = nullptr;
    Memo* mCommentMO = nullptr;
};

} // namespace kantira::ui
