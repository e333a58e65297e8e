// A drug page of an opened case: the prescriptions (tsDataNazn, "Назначение
// ЛС") or the dispensings (tsDataVipis, "Выписка ЛС"), each a button row, an
// edit panel and the list of the case's records of that kind. The page works
// on its own kind; the case editor sets both up when a case is opened. The
// register is reached through the DrugStore given to it, which keeps the
// case's summary dates in step with the stored records.
#pragma once

#include "client/model/drug_store.h"
#include "client/input/validation_run.h"
#include "client/ui/common/msg_type.h"
#include "client/ui/shell_contract/shell_page.h"

#include <QStringList>

#include <functional>
#include <optional>

class QFrame;
class QPushButton;
class QTableView;

namespace kantira::ui {

class ComboBox;
class DateEdit;
class GroupedButton;
class ListTableModel;
class Memo;
class ModalMessages;

// What a drug page's buttons and list clicks ask for. The numbers are the
// ones the buttons carry in their "command" property.
enum class DrugAction {
    SaveNew = 0,
    SaveChanges = 1,
    Delete = 2,
    LoadRecord = 3,
    ClearRecord = 4,
};

class DrugPage : public ShellPage {
    Q_OBJECT
public:
    // `store` and `messages` may be null: nothing is then read, saved or
    // asked. `openCase` names the case whose records the page works on.
    DrugPage(DrugStore* store, ModalMessages* messages, std::function<std::optional<qint64>()> openCase,
             DrugListKind kind, QWidget* parent = nullptr);

    DrugListKind listKind() const { return m_kind; }
    bool listsPrescriptions() const { return m_kind == DrugListKind::Prescriptions; }

    void setDrugNames(const QStringList& names);
    // The list stays browsable on a read-only page; the panel is disabled
    // and the button row hidden.
    void applyPageState(bool enabled) override;
    // The frames of the required and optional controls back to neutral.
    void resetFrames();

    void LoadDrugList(qint64 caseId);
    // Selects the list's last row and shows its record.
    void selectLastRow();
    // The ID of the record the panel was loaded from; "Изменить" writes it.
    std::optional<qint64> loadedRecordId() const { return m_loadedId; }
    void DrugCommand(DrugAction action);
    void SaveDrugRecord(bool isNew);
    void LoadDrugRecord();
    void DeleteDrugRecord();
    void ClearDrugRecord();
    bool ValidateDrugRecord();

    // What the last check of the drug record found.
    const input::ValidationRun& lastCheck() const { return m_run; }

private:
    QList<QWidget*> requiredControls() const;
    QList<QWidget*> optionalControls() const;
    GroupedButton* countButton(int n) const { return m_count[n - 1]; }
    int checkedCount() const;
    std::optional<qint64> selectedRecordId() const;
    // Selects `row` without loading it (the caller keeps the panel).
    void selectRow(int row);
    // Selects `row` and shows its record, also when the selection stays.
    void selectRowAndLoad(int row);
    // After a refused save: the list reloaded, `row` selected, and the panel
    // left as typed.
    void reloadKeepingPanel(qint64 caseId, int row);
    void updateButtons();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void lookupDrug();
    void lookupDose();
    void showRecord(const RecsLS& r);
    void fillRecord(RecsLS& r) const;

    ModalAnswer ask(MessageKind kind, const QString& title, const QString& text);

    DrugStore* m_store;
    ModalMessages* m_messages;
    std::function<std::optional<qint64>()> m_openCase;
    DrugListKind m_kind;
    input::ValidationRun m_run;
    bool m_restoringRow = false; // RestoringRow
    // Set when a mouse press on the list changed its current row (which
    // loaded the record): the click that ends the press need not load again.
    bool m_pressChangedRow = false;
    std::optional<qint64> m_loadedId;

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
