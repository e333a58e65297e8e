// A drug page of an opened case: the prescriptions (tsDataNazn, "Назначение
// ЛС") or the dispensings (tsDataVipis, "Выписка ЛС"), each a button row, an
// edit panel and the list of the case's records of that kind. The page works
// on its own kind; the case editor sets both up when a case is opened. The
// register is reached through a DrugStore, which keeps the case's summary
// dates in step with the stored records.
#pragma once

#include "client/model/drug_store.h"
#include "client/sql/validation_run.h"
#include "client/ui/main/shell_page.h"

#include <QStringList>

class QFrame;
class QPushButton;
class QTableView;

namespace kantira::ui {

class CaseEditor;
class ComboBox;
class DateEdit;
class GroupedButton;
class ListTableModel;
class Memo;

class DrugPage : public ShellPage {
    Q_OBJECT
public:
    DrugPage(CaseEditor& editor, DrugListKind kind, QWidget* parent = nullptr);

    DrugListKind kind() const { return m_kind; }
    bool prescriptions() const { return m_kind == DrugListKind::Prescriptions; }

    void setDrugNames(const QStringList& names);
    // The list stays browsable on a read-only page; the panel is disabled
    // and the button row hidden.
    void applyPageState(bool enabled) override;
    // The frames of the required and optional controls back to neutral.
    void resetFrames();

    void LoadDrugList(qint64 caseId);
    // Selects the list's last row and shows its record.
    void selectLastRow();
    void DrugCommand(int n);
    void SaveDrugRecord(bool isNew);
    void LoadDrugRecord();
    void DeleteDrugRecord();
    void ClearDrugRecord();
    bool ValidateDrugRecord();

    const sql::ValidationRun& validationRun() const { return m_run; }

private:
    QList<QWidget*> requiredControls() const;
    QList<QWidget*> optionalControls() const;
    GroupedButton* countButton(int n) const { return m_count[n - 1]; }
    int checkedCount() const;
    std::optional<qint64> selectedRecordId() const;
    void selectRow(int row);
    void updateButtons();
    void lookupDrug();
    void showRecord(const RecsLS& r);
    void fillRecord(RecsLS& r) const;

    CaseEditor& m_editor;
    DrugListKind m_kind;
    sql::ValidationRun m_run;
    bool m_restoringRow = false; // RestoringRow

    QFrame* frButtons = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDel = nullptr;
    QFrame* pnlEdit = nullptr;
    DateEdit* dedtDateNazn = nullptr; // the dispensing date on the dispensing page
    DateEdit* dedtDateOkon = nullptr; // prescriptions only
    ComboBox* cbbLS = nullptr;
    ComboBox* cbbLSDoz = nullptr;
    GroupedButton* m_count[5] = {};
    Memo* mComm = nullptr;
    QTableView* dgLS = nullptr;
    ListTableModel* m_model = nullptr;
};

} // namespace kantira::ui
