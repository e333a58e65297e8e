// The case editor's first page (tsDataPat, "Общие сведения"): the case's
// organisation, the patient's status, names, birth date, sex, SNILS, policy
// and address. The case editor fills, reads and checks its controls.
#pragma once

#include "client/ui/main/shell_page.h"

class QFrame;

namespace kantira::ui {

class CaseEditor;
class ComboBox;
class DateEdit;
class GroupedButton;
class LineEdit;

class PatientPage : public ShellPage {
    Q_OBJECT
public:
    PatientPage(CaseEditor& editor, QWidget* parent = nullptr);

    // Adding and opening a case start the editor here and both save
    // through it; deleting acts here on the case under the list cursor.
    void enter() override;
    bool save() override;
    void act() override;
    bool mayLeave() override;

private:
    friend class CaseEditor;

    CaseEditor& m_editor;
    ComboBox* cbbMO = nullptr;
    GroupedButton* btnStatusLech = nullptr;
    GroupedButton* btnStatusOtkaz = nullptr;
    GroupedButton* btnStatusUmer = nullptr;
    QFrame* pnlCommon = nullptr;
    ComboBox* cbbFam = nullptr;
    ComboBox* cbbIm = nullptr;
    ComboBox* cbbOt = nullptr;
    DateEdit* dedtDr = nullptr;
    GroupedButton* btnSexM = nullptr;
    GroupedButton* btnSexW = nullptr;
    LineEdit* edtSS = nullptr;
    LineEdit* edtPolis = nullptr;
    ComboBox* cbbRegion = nullptr;
    ComboBox* cbbLocality = nullptr;
    ComboBox* cbbStreet = nullptr;
    LineEdit* edtHouse = nullptr;
    LineEdit* edtFlat = nullptr;
};

} // namespace kantira::ui
