// The main window: a borderless window over its monitor's work area with a
// title bar of its own, pages chosen by command number, the sliding side
// menu and the patient list.
#pragma once

#include "client/ui/main/main_window_services.h"

#include <QString>
#include <QWidget>

#include <cstdint>

// Forward declarations are enough because the window holds only pointers to these types; the
// source file includes the full definitions.
class QAbstractButton;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTextEdit;
class QAction;

namespace kantira {
class TableResult;
}

namespace kantira::ui {

class ListTableModel;

// The shared state of its methods sits in the private fields at the end: the current command
// number, the list order and last list query, and three flags for page state, side menu and search
// panel.
class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // The services arrive by value, so a caller can move its own struct in or pass a temporary.
    explicit TfrmMain(MainWindowServices services, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // One-time set-up after creation. Throws std::runtime_error when the
    // first list load gets no table.
    void SetUpMainWindow();

    // Command dispatcher and shell states.
    void RunCommand(std::uint8_t n);
    // Returns m_currentCommand as stored; it starts at 0, and the uint8_t type limits command
    // numbers to 0 through 255.
    std::uint8_t CurrentCommand() const { return m_currentCommand; }
    void EnterPage(const QString& title, bool showSave);
    void ClientCancelClick();
    void ToggleMenu();
    void HideMenu();
    void ClientOnClose();
    void UpdateTitle();
    void FitToWorkArea();
    void btnSaveClick();
    // The key-preview handler; never consumes the key.
    void FormKeyDown(int key);

    // Patient list.
    bool LoadList();
    void SetUpListPage();
    bool UpdateListButtons(const TableResult* table, QAbstractButton* editButton,
                           QAbstractButton* deleteButton) const;
    void OpenSelectedRow();
    // Called with no argument, the character is QChar(), the null character.
    void ToggleSearchPanel(QChar character = QChar());
    void SearchList(const QString& text);
    // Selects a row of the grid (0-based, as shown).
    void selectListRow(int viewRow);

    // These return QString by value; implicit sharing makes each copy cheap.
    QString applicationTitle() const { return m_applicationTitle; }
    QString listOrder() const { return m_listOrder; }
    QString lastListQuery() const { return m_lastListQuery; }
    ListTableModel* listModel() const { return m_listModel; }
    bool isListTablePresent() const;
    bool menuShown() const;
    bool menuHidden() const;
    int searchPanelHiddenTop() const;
    QWidget* activePage() const;
    bool isTabVisible(QWidget* page) const;

    // Controls, owned by the window.
    QFrame* pnlTitle = nullptr;
    QLabel* lblInfo = nullptr;
    QFrame* pnlSaveHolder = nullptr;
    QPushButton* btnSave = nullptr;
    QFrame* pnlCloseHolder = nullptr;
    QPushButton* btnClose = nullptr;
    QFrame* pnlHolderBG = nullptr;
    QTabWidget* pcMain = nullptr;
    QLabel* lblCountInfo = nullptr;

    // The pages are typed as plain QWidget pointers, which is what isTabVisible and setTabVisible
    // take.
    QWidget* tsList = nullptr;
    QWidget* tsDataPat = nullptr;
    QWidget* tsDataMO = nullptr;
    QWidget* tsDataXEB = nullptr;
    QWidget* tsDataRez = nullptr;
    QWidget* tsDataNazn = nullptr;
    QWidget* tsDataVipis = nullptr;
    QWidget* tsSetting = nullptr;
    QWidget* tsAbout = nullptr;
    QWidget* tsHelp = nullptr;
    QWidget* tsInfo = nullptr;
    QWidget* tsStatistics = nullptr;
    QWidget* tsExport = nullptr;
    QWidget* tsHelper = nullptr;

    // As a QStackedWidget, pcButtons shows only one of its children at a time.
    QStackedWidget* pcButtons = nullptr;
    QWidget* tsProvizor = nullptr;
    QPushButton* btnInfoProvizor = nullptr;
    QPushButton* btnEditProvizor = nullptr;
    QPushButton* btnDelProvizor = nullptr;
    QPushButton* btnMenuProvizor = nullptr;
    QFrame* pnlFilters = nullptr;
    QComboBox* cbbFilter = nullptr;
    QTableView* dgList = nullptr;
    QFrame* pnlSearch = nullptr;
    QLineEdit* edtSearch = nullptr;

    QFrame* pnlMenu = nullptr;
    QPushButton* btnMenuClose = nullptr;
    QPushButton* btnHelper = nullptr;
    QPushButton* btnStatistics = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnAbout = nullptr;
    QPushButton* btnSetting = nullptr;

    QComboBox* cbbCurrentYear = nullptr;
    QLabel* lblPO = nullptr;
    QLabel* lblHelp = nullptr;
    QTextEdit* mInfo = nullptr;
    QMenu* pmContex = nullptr;
    QAction* miCopySelected = nullptr;
    QAction* miCopyAll = nullptr;

protected:
    // As an override of QObject::eventFilter, this sees only the events of objects the window is
    // installed on.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTitleBar();
    void buildPages();
    void buildListPage();
    void buildMenu();
    void FormCreate();
    void ClientControlClick();
    void closeButtonClicked();
    void placeMenu();
    void placeSearchPanel();
    // LoadList takes no arguments, while this private form takes a reportErrors flag.
    bool loadList(bool reportErrors);
    // Takes a braced list of page pointers, for example showOnlyTabs({tsList}).
    void showOnlyTabs(std::initializer_list<QWidget*> pages);
    void setTabVisible(QWidget* page, bool visible);
    void setMenuButtonsDown(bool down);
    int menuWidth() const;

    // Held by value for the window's whole life, together with the std::function members inside
    // it.
    MainWindowServices m_services;
    ListTableModel* m_listModel = nullptr;
    std::uint8_t m_currentCommand = 0;
    QString m_listOrder;
    QString m_applicationTitle;
    QString m_lastListQuery;
    // All three flags start false when the window is built.
    bool m_inPageState = false;
    bool m_menuOpen = false;
    bool m_searchShown = false;
};

// The help text of the help page.
QString helpText();

} // namespace kantira::ui
