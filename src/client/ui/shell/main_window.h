// The main window: a borderless window over its monitor's work area with a
// title bar of its own, the page area, the sliding side menu and the key
// preview. Commands show pages as the command table says; each page is its
// own class and keeps its controls to itself.
#pragma once

#include "client/ui/shell_contract/command_table.h"
#include "client/ui/shell_contract/main_window_services.h"
#include "client/ui/shell_contract/shell_page.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace kantira::ui {

class AboutPage;
class CaseEditor;
class ListPage;
class SettingsPage;

class MainWindow : public QWidget, public Shell {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // One-time set-up after creation. Throws std::runtime_error when the
    // first list load gets no table.
    void SetUpMainWindow();

    // Command dispatcher and shell states.
    void RunCommand(Command command) override;
    Command CurrentCommand() const override { return m_currentCommand; }
    void EnterPage(const QString& title, bool showSave);
    void ClientCancelClick() override;
    void ToggleMenu() override;
    void HideMenu() override;
    void ClientOnClose();
    void UpdateTitle();
    void FitToWorkArea();
    // The Save dispatcher: the save action of the current command.
    void runSave();
    // The key-preview handler; true when the key ran something (a command,
    // Save, leaving a page) and goes no further. Any other key reaches the
    // focused control as well.
    bool handleShortcutKey(int key);

    QString titleText() const { return m_titleText; }
    QString reportingYearText() const override;
    bool menuShown() const;
    bool menuHidden() const override;
    ShellPage* activePage() const override;
    ShellPage* page(PageSlot slot) const override { return m_pages[std::size_t(slot)]; }
    ListPage* patientList() const { return m_listPage; }
    CaseEditor* editor() const { return m_caseEditor; }
    bool isTabVisible(PageSlot slot) const override;
    void setTabVisible(PageSlot slot, bool visible) override;
    void activatePage(PageSlot slot) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTitleBar();
    void buildPages();
    void buildMenu();
    void FormCreate();
    void closeButtonClicked();
    // Whether the page that saves the current command lets the user leave it.
    bool mayLeavePage();
    // Activates the next (+1) or previous (-1) tab that is shown and enabled.
    void stepTab(int direction);
    void placeMenu();
    void showOnlyTabs(PageSet pages);
    void setMenuButtonsDown(bool down);
    void listLoaded(int rows);

    MainWindowServices m_services;
    Command m_currentCommand = Command::AddCase;
    QString m_titleText;
    bool m_inPageState = false;
    bool m_menuOpen = false;

    std::array<ShellPage*, kPageSlotCount> m_pages{};
    ListPage* m_listPage = nullptr;
    SettingsPage* m_settingsPage = nullptr;
    AboutPage* m_aboutPage = nullptr;
    CaseEditor* m_caseEditor = nullptr;

    QFrame* pnlTitle = nullptr;
    QLabel* lblInfo = nullptr;
    QFrame* pnlSaveHolder = nullptr;
    QPushButton* btnSave = nullptr;
    QFrame* pnlCloseHolder = nullptr;
    QPushButton* btnClose = nullptr;
    QFrame* pnlHolderBG = nullptr;
    QTabWidget* pcMain = nullptr;
    QLabel* lblCountInfo = nullptr;
    QProgressBar* pbListLoading = nullptr;
    // The count shown before a load that may fail.
    QString m_countBeforeLoad;
    QFrame* pnlMenu = nullptr;
    QPushButton* btnMenuClose = nullptr;
};

} // namespace kantira::ui
