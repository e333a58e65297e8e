/*
 * Builds and runs the program's frameless main window: a title bar with Save and Close buttons, a
 * tab area with its tabs along the bottom and a status corner, and a side menu that slides in from
 * the right edge. The constructor builds the title bar, the pages and the menu in that order, and
 * FormCreate then leaves the list tab as the only tab shown. SetUpMainWindow, called later, fits
 * the window to the work area and sets up the list page. RunCommand looks up a command row, shows
 * that command's tabs and enters the page state, and ClientCancelClick undoes this and returns to
 * the list. m_currentCommand decides which page Save and the leave check ask, and m_inPageState
 * decides whether Close cancels the page or closes the window.
 */
#include "client/ui/shell/main_window.h"

#include "client/query/query_builder.h"
#include "client/ui/common/animation.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/tools/about_page.h"
#include "client/ui/case/case_editor.h"
#include "client/ui/case/drug_page.h"
#include "client/ui/case/dispensary_page.h"
#include "client/ui/tools/doctors_page.h"
#include "client/ui/tools/export_page.h"
#include "client/ui/case/patient_header.h"
#include "client/ui/case/patient_page.h"
#include "client/ui/case/referral_page.h"
#include "client/ui/case/result_page.h"
#include "client/ui/tools/help_page.h"
#include "client/ui/tools/info_page.h"
#include "client/ui/list/list_page.h"
#include "client/ui/shell_contract/page_widgets.h"
#include "client/ui/tools/settings_page.h"
#include "client/ui/tools/statistics_page.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kantira::ui {

namespace {

// The colour pairs belong to the two shell states: kTitleList and kCloseList for the list,
// kTitlePage and kClosePage for a page. EnterPage and ClientCancelClick animate between them.
const QColor kTitleList(240, 240, 240);
const QColor kTitlePage(255, 255, 225);
const QColor kCloseList(255, 21, 21);
const QColor kClosePage(255, 128, 0);
const QColor kSaveShown(128, 255, 0);
const QColor kMenuBackground(245, 245, 245);
// Disabled captions ("Сведения", "Удалить") stay readable on the grey
// (5:1 on silver), yet lighter than the enabled ones.
const QColor kDisabledText(70, 70, 70);

// kTitleHeight is both the title bar's fixed height and the menu's first top edge, used until
// placeMenu moves it. A menu item is 30 pixels narrower than the menu, which is exactly the menu's
// two 15-pixel side margins.
constexpr int kTitleHeight = 65;
constexpr int kMenuWidth = 320;
constexpr int kMenuItemWidth = 290;
constexpr int kMenuItemHeight = 50;

} // namespace

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_services(std::move(services))
    , m_titleText(m_services.programName)
{
    setObjectName(QStringLiteral("frmMain"));
    resize(1000, 700);
    // One scale for all text: the controls without a size of their own
    // (the case pages' forms, lists and groups) take the window's, in
    // pixels like every other, not the desktop's point size.
    setFont(bodyFont());
    // The window role takes the list-state title colour, and setAutoFillBackground makes a plain
    // QWidget paint it. The disabled text colour is set on the window so that child controls
    // inherit it through palette propagation.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kTitleList);
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
        pal.setColor(QPalette::Disabled, role, kDisabledText);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTitleBar();
    layout->addWidget(pnlTitle);
    pnlHolderBG = colouredPanel(this, kSilver, "pnlHolderBG");
    auto* holder = new QVBoxLayout(pnlHolderBG);
    // There is no top margin because the case header is later inserted above pcMain at index 0, so
    // it sits directly under the title bar.
    holder->setContentsMargins(5, 0, 5, 5);
    pcMain = new QTabWidget(pnlHolderBG);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setTabPosition(QTabWidget::South);
    pcMain->setDocumentMode(true);
    pcMain->tabBar()->setFont(pixelFont(QStringLiteral("Tahoma"), 15));
    // Tabs change by click and Ctrl+Tab, both of which pass over hidden tabs;
    // the bar's own arrow keys would not.
    pcMain->tabBar()->setFocusPolicy(Qt::NoFocus);
    // The filter takes wheel events on the bar, so scrolling also skips hidden tabs through
    // stepTab and never reaches the bar itself.
    pcMain->tabBar()->installEventFilter(this);
    holder->addWidget(pcMain);
    layout->addWidget(pnlHolderBG, 1);
    // The status area: a busy bar while the list loads, the row count.
    auto* status = new QWidget(pcMain);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    pbListLoading = new QProgressBar(status);
    pbListLoading->setObjectName(QStringLiteral("pbListLoading"));
    pbListLoading->setRange(0, 0); // no end known: it only shows work going on
    pbListLoading->setTextVisible(false);
    pbListLoading->setFixedSize(90, 12);
    // The bar stays hidden until the first loadProgress signal of a load.
    pbListLoading->hide();
    lblCountInfo = new QLabel(QStringLiteral("Кол-во"), status);
    lblCountInfo->setObjectName(QStringLiteral("lblCountInfo"));
    lblCountInfo->setContentsMargins(10, 0, 10, 0);
    statusRow->addWidget(pbListLoading);
    statusRow->addWidget(lblCountInfo);
    pcMain->setCornerWidget(status, Qt::BottomRightCorner);

    buildPages();
    // The case header belongs to the case editor, so it can only be inserted once buildPages has
    // created the editor.
    holder->insertWidget(0, m_caseEditor->caseHeader());
    // On each tab change the editor receives the new current widget, so it can decide what its
    // header shows for that page.
    connect(pcMain, &QTabWidget::currentChanged, this,
            [this] { m_caseEditor->showHeaderFor(pcMain->currentWidget()); });
    // The menu is built after the page area, and buildMenu also raises it, so it lies above the
    // pages when it slides in.
    buildMenu();
    // Key preview: the window sees every key before the focused control
    // (and the resizes and the mouse leaving the menu).
    qApp->installEventFilter(this);
    FormCreate();
}

MainWindow::~MainWindow()
{
    // The filter was installed on the whole application. Without this removal, qApp would go on
    // calling eventFilter on a destroyed window.
    qApp->removeEventFilter(this);
}

void MainWindow::buildTitleBar()
{
    pnlTitle = colouredPanel(this, kTitleList, "pnlTitle");
    pnlTitle->setFixedHeight(kTitleHeight);
    auto* row = new QHBoxLayout(pnlTitle);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(0);
    lblInfo = new QLabel(m_titleText, pnlTitle);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setFont(pixelFont(QStringLiteral("Myriad Pro"), 37));
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A minimum width of 1 lets the stretched label shrink below its text. A long title is then
    // clipped instead of pushing the window wider than the fixed-width button panels.
    lblInfo->setMinimumWidth(1);
    row->addWidget(lblInfo, 1);

    pnlSaveHolder = colouredPanel(pnlTitle, kSilver, "pnlSaveHolder");
    pnlSaveHolder->setFixedWidth(190);
    auto* saveRow = new QHBoxLayout(pnlSaveHolder);
    saveRow->setContentsMargins(0, 0, 0, 0);
    btnSave = flatButton(pnlSaveHolder, QStringLiteral("Сохранить"), "btnSave");
    btnSave->setFont(pixelFont(QStringLiteral("Tahoma"), 27));
    btnSave->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Save starts disabled and hidden. Only EnterPage with showSave enables and shows it, and
    // handleShortcutKey reads the enabled state to decide whether Enter may save.
    btnSave->setEnabled(false);
    saveRow->addWidget(btnSave);
    pnlSaveHolder->hide();
    row->addWidget(pnlSaveHolder);

    pnlCloseHolder = colouredPanel(pnlTitle, kCloseList, "pnlCloseHolder");
    pnlCloseHolder->setFixedWidth(176);
    auto* closeRow = new QHBoxLayout(pnlCloseHolder);
    closeRow->setContentsMargins(0, 0, 0, 0);
    btnClose = flatButton(pnlCloseHolder, QStringLiteral("Закрыть"), "btnClose");
    btnClose->setFont(pixelFont(QStringLiteral("Tahoma"), 27));
    btnClose->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    closeRow->addWidget(btnClose);
    row->addWidget(pnlCloseHolder);

    // A click leaves the focus where it is (a date being typed keeps it).
    reachableByTab(btnSave);
    reachableByTab(btnClose);
    connect(btnSave, &QPushButton::clicked, this, &MainWindow::runSave);
    connect(btnClose, &QPushButton::clicked, this, &MainWindow::closeButtonClicked);
}

void MainWindow::buildPages()
{
    // The list page is created first because the case editor takes it as a reference.
    m_listPage = new ListPage(*this, m_services.listSource, m_services.errors, pcMain);
    m_settingsPage = new SettingsPage(m_services.reportingYear, m_services.administration, m_services.errors, pcMain);
    m_aboutPage = new AboutPage(m_titleText, m_services.site, pcMain);
    m_pages[std::size_t(PageSlot::List)] = m_listPage;
    m_pages[std::size_t(PageSlot::Settings)] = m_settingsPage;
    m_pages[std::size_t(PageSlot::About)] = m_aboutPage;
    m_pages[std::size_t(PageSlot::Help)] = new HelpPage(pcMain);
    m_pages[std::size_t(PageSlot::Info)] = new InfoPage(pcMain);
    m_caseEditor = new CaseEditor(*this, *m_listPage, m_services.cases, m_services.messages,
                                  m_services.selectKeyboardLayout, pcMain);
    m_pages[std::size_t(PageSlot::Patient)] = m_caseEditor->patientForm();
    m_pages[std::size_t(PageSlot::Referral)] = m_caseEditor->referralForm();
    m_pages[std::size_t(PageSlot::Dispensary)] = m_caseEditor->dispensaryForm();
    m_pages[std::size_t(PageSlot::Result)] = m_caseEditor->resultForm();
    m_pages[std::size_t(PageSlot::Prescription)] = m_caseEditor->prescriptionPage();
    m_pages[std::size_t(PageSlot::Dispensing)] = m_caseEditor->dispensingPage();
    m_pages[std::size_t(PageSlot::Doctors)] = new DoctorsPage(*this, pcMain);
    m_pages[std::size_t(PageSlot::Statistics)] = new StatisticsPage(m_services.reports, m_services.errors, pcMain);
    m_pages[std::size_t(PageSlot::Export)] = new ExportPage(m_services.reports, m_services.errors, pcMain);
    // The drug pages are empty slots until their pages arrive.
    for (const PageSlotRow& row : pageSlots()) {
        ShellPage*& p = m_pages[std::size_t(row.slot)];
        if (!p)
            p = new ShellPage(row.objectName, pcMain);
        pcMain->addTab(p, QString::fromUtf16(row.caption));
    }
    connect(m_listPage, &ListPage::loaded, this, &MainWindow::listLoaded);
    // The first progress signal of a load comes while the bar is still hidden, and the count text
    // is saved at that moment so loadFailed can restore it. For example, rowsRead 250 shows
    // "Загружено записей: 250", and rowsRead 0 shows the generic loading text.
    connect(m_listPage, &ListPage::loadProgress, this, [this](int rowsRead) {
        if (pbListLoading->isHidden())
            m_countBeforeLoad = lblCountInfo->text();
        pbListLoading->show();
        lblCountInfo->setText(rowsRead > 0 ? QStringLiteral("Загружено записей: ") + QString::number(rowsRead)
                                           : QStringLiteral("Загрузка списка…"));
    });
    connect(m_listPage, &ListPage::loadFailed, this, [this] {
        pbListLoading->hide();
        lblCountInfo->setText(m_countBeforeLoad);
    });
}

void MainWindow::buildMenu()
{
    pnlMenu = colouredPanel(this, kMenuBackground, "pnlMenu");
    pnlMenu->resize(kMenuWidth, 400);
    auto* items = new QVBoxLayout(pnlMenu);
    items->setContentsMargins(15, 10, 15, 10);
    items->setSpacing(5);
    btnMenuClose = flatButton(pnlMenu, QStringLiteral("Закрыть меню"), "btnMenuClose");
    // The button is checkable so that setMenuButtonsDown can show it pressed while the menu is
    // open.
    btnMenuClose->setCheckable(true);
    auto* separator = new QFrame(pnlMenu);
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(1);
    auto* btnHelper = flatButton(pnlMenu, QStringLiteral("Справочник вречей"), "btnHelper");
    auto* btnStatistics = flatButton(pnlMenu, QStringLiteral("Статистика"), "btnStatistics");
    auto* btnExport = flatButton(pnlMenu, QStringLiteral("Экспорт"), "btnExport");
    auto* btnHelp = flatButton(pnlMenu, QStringLiteral("Помощь"), "btnHelp");
    auto* btnAbout = flatButton(pnlMenu, QStringLiteral("О программе"), "btnAbout");
    auto* btnSetting = flatButton(pnlMenu, QStringLiteral("Настройки"), "btnSetting");
    items->addWidget(btnMenuClose);
    items->addWidget(separator);
    for (QPushButton* b : {btnHelper, btnStatistics, btnExport, btnHelp, btnAbout})
        items->addWidget(b);
    // The stretch pushes Settings to the bottom of the menu, below the other items.
    items->addStretch(1);
    items->addWidget(btnSetting);
    for (QPushButton* b : {btnMenuClose, btnHelper, btnStatistics, btnExport, btnHelp, btnAbout, btnSetting}) {
        b->setFixedSize(kMenuItemWidth, kMenuItemHeight);
        b->setFont(pixelFont(QStringLiteral("Tahoma"), 21));
    }
    connect(btnMenuClose, &QPushButton::clicked, this, &MainWindow::ToggleMenu);

    const std::pair<QPushButton*, Command> commands[] = {
        {btnSetting, Command::Settings}, {btnAbout, Command::About},   {btnStatistics, Command::Statistics},
        {btnHelp, Command::Help},        {btnExport, Command::Export}, {btnHelper, Command::Doctors}};
    for (const auto& [button, command] : commands) {
        setCommandTag(button, command);
        // The structured binding is copied into c because a lambda cannot capture a structured
        // binding directly before C++20.
        connect(button, &QPushButton::clicked, this, [this, c = command] { RunCommand(c); });
    }
    btnHelper->hide();
    btnStatistics->setEnabled(false);

    // The menu is parked at x = width(), just past the right edge, which is the exact position
    // menuHidden tests. With a width of 1000 it sits at x 1000, and when shown it sits at 1000 −
    // 320 − 10 = 670.
    pnlMenu->move(width(), kTitleHeight);
    pnlMenu->raise();
}

// Runs once at the end of the constructor. The stored year is selected first, so any later
// UpdateTitle reads it. The keyboard-layout service is optional and is skipped when it is empty.
// The method ends with the list tab as the only visible tab and the current one.
void MainWindow::FormCreate()
{
    m_settingsPage->selectStoredYear();
    if (m_services.selectKeyboardLayout)
        m_services.selectKeyboardLayout(1049);
    m_caseEditor->fillLookupLists();
    showOnlyTabs(pagesOf({PageSlot::List}));
    pcMain->setCurrentWidget(m_listPage);
}

void MainWindow::SetUpMainWindow()
{
    FitToWorkArea();
    m_listPage->SetUpListPage();
    // m_menuOpen is cleared before placeMenu, so the menu is parked at the hidden position for the
    // newly fitted width.
    m_menuOpen = false;
    placeMenu();
    // Activation retitles too, but a desktop without a window manager may
    // never activate the window.
    UpdateTitle();
}

// In the list state, Close fades out and closes the window. In the page state, it acts as Cancel,
// but only when the saving page agrees to be left.
void MainWindow::closeButtonClicked()
{
    if (!m_inPageState)
        ClientOnClose();
    else if (mayLeavePage())
        ClientCancelClick();
}

bool MainWindow::mayLeavePage()
{
    // An unknown command, or one that saves nothing, has nothing to protect. Otherwise the page
    // named by savedBy decides through mayLeave.
    const CommandRow* command = findCommand(m_currentCommand);
    return !command || command->savedBy == PageSlot::None || page(command->savedBy)->mayLeave();
}

void MainWindow::stepTab(int direction)
{
    // Only to tabs the user can see and click.
    const int count = pcMain->count();
    // The loop takes at most count − 1 steps, so if no other tab is shown and enabled, the current
    // tab stays. Adding count before the modulo keeps the index non-negative going backwards: from
    // index 0 of 5, (0 − 1 + 5) % 5 = 4.
    int index = pcMain->currentIndex();
    for (int step = 1; step < count; ++step) {
        index = (index + direction + count) % count;
        if (pcMain->isTabVisible(index) && pcMain->isTabEnabled(index)) {
            pcMain->setCurrentIndex(index);
            return;
        }
    }
}

bool MainWindow::isTabVisible(PageSlot slot) const
{
    return pcMain->isTabVisible(pcMain->indexOf(page(slot)));
}

void MainWindow::setTabVisible(PageSlot slot, bool visible)
{
    pcMain->setTabVisible(pcMain->indexOf(page(slot)), visible);
}

void MainWindow::activatePage(PageSlot slot)
{
    pcMain->setCurrentWidget(page(slot));
}

ShellPage* MainWindow::activePage() const
{
    // buildPages adds only ShellPage objects as tabs, and the static_cast relies on that.
    return static_cast<ShellPage*>(pcMain->currentWidget());
}

QString MainWindow::reportingYearText() const
{
    return m_settingsPage->yearText();
}

void MainWindow::showOnlyTabs(PageSet pages)
{
    // Every slot in the table is set, so the call both shows the given pages and hides all the
    // others.
    for (const PageSlotRow& row : pageSlots())
        pcMain->setTabVisible(pcMain->indexOf(page(row.slot)), contains(pages, row.slot));
}

void MainWindow::RunCommand(Command c)
{
    // The command becomes current before the lookup. An unknown command still becomes current, and
    // Save and the leave check then find no row and do nothing.
    m_currentCommand = c;
    const CommandRow* command = findCommand(c);
    if (!command)
        return;
    // A command with no active page only makes its actor page act. The tabs, the title and the
    // shell state stay as they are.
    if (command->active == PageSlot::None) {
        if (command->actor != PageSlot::None)
            page(command->actor)->act();
        return;
    }
    // Tabs are only added here. Tabs already shown stay shown, and the list tab is the only one
    // this method hides, when the command does not keep it.
    for (const PageSlotRow& row : pageSlots()) {
        if (contains(command->pages, row.slot))
            pcMain->setTabVisible(pcMain->indexOf(page(row.slot)), true);
    }
    if (!command->keepsList)
        pcMain->setTabVisible(pcMain->indexOf(m_listPage), false);
    ShellPage* target = page(command->active);
    pcMain->setCurrentWidget(target);
    EnterPage(QString::fromUtf16(command->title), command->showsSave);
    // The page is entered last, after it is current and the shell has switched to the page state.
    target->enter();
}

void MainWindow::EnterPage(const QString& title, bool showSave)
{
    // An empty title keeps the label's current text. A false showSave leaves Save as it was.
    HideMenu();
    if (!title.isEmpty())
        lblInfo->setText(title);
    btnClose->setText(QStringLiteral("Отмена"));
    m_inPageState = true;
    AnimateColour(pnlCloseHolder, kClosePage);
    AnimateColour(pnlTitle, kTitlePage);
    if (showSave) {
        btnSave->setEnabled(true);
        pnlSaveHolder->setVisible(true);
        AnimateColour(pnlSaveHolder, kSaveShown);
    }
}

void MainWindow::ClientCancelClick()
{
    showOnlyTabs(pagesOf({PageSlot::List}));
    pcMain->setCurrentWidget(m_listPage);
    m_listPage->focusGrid();
    btnClose->setText(QStringLiteral("Закрыть"));
    m_inPageState = false;
    // Save is disabled at once, so Enter no longer saves. Its panel is hidden only when the fade
    // to silver finishes, through the callback.
    if (btnSave->isEnabled()) {
        btnSave->setEnabled(false);
        AnimateColour(pnlSaveHolder, kSilver, [this] { pnlSaveHolder->hide(); });
    }
    AnimateColour(pnlCloseHolder, kCloseList);
    // The label first gets back the last title, and then UpdateTitle rebuilds the title, which
    // changes only if the year text now differs.
    lblInfo->setText(m_titleText);
    AnimateColour(pnlTitle, kTitleList);
    m_listPage->returnToList();
    UpdateTitle();
}

void MainWindow::runSave()
{
    commitFocusedDate();
    // Other commands save nothing.
    const CommandRow* command = findCommand(m_currentCommand);
    if (!command || command->savedBy == PageSlot::None)
        return;
    // A successful save returns to the list through ClientCancelClick. A failed save leaves the
    // page open.
    if (page(command->savedBy)->save())
        ClientCancelClick();
}

bool MainWindow::menuShown() const
{
    // Both position checks test exact x values. While the menu slides, menuShown and menuHidden
    // are both false.
    return pnlMenu->x() == width() - pnlMenu->width() - 10;
}

bool MainWindow::menuHidden() const
{
    return pnlMenu->x() == width();
}

void MainWindow::setMenuButtonsDown(bool down)
{
    m_listPage->setMenuButtonDown(down);
    btnMenuClose->setChecked(down);
}

void MainWindow::ToggleMenu()
{
    // With a width of 1000 and a menu width of 320, the closed x is 1000 and the open x is 670.
    // Any other x means the menu is sliding.
    const int w = width();
    const int left = pnlMenu->x();
    const int shownLeft = w - pnlMenu->width() - 10;
    if (left != w && left != shownLeft) {
        // Moving: a click now is ignored; keep the buttons as they were.
        setMenuButtonsDown(m_menuOpen);
        return;
    }
    const bool opening = left == w;
    pnlMenu->raise();
    SlideControl(pnlMenu, opening ? shownLeft : w, false);
    m_menuOpen = opening;
    setMenuButtonsDown(opening);
}

void MainWindow::HideMenu()
{
    m_listPage->setMenuButtonDown(false);
    m_menuOpen = false;
    // The slide starts even when the menu is already at the hidden position.
    SlideControl(pnlMenu, width(), false);
}

void MainWindow::ClientOnClose()
{
    // close() runs in the fade's completion callback, so the window closes only once it is fully
    // transparent.
    FadeTo(this, 0, [this] { close(); });
}

void MainWindow::UpdateTitle()
{
    const QString year = reportingYearText();
    // The title is the program name, the version, a comma and the year text. " год" is appended
    // unless the year text equals query::kAllYears.
    QString text = m_services.programName + m_services.titleVersion + QStringLiteral(", ") + year;
    if (year != QString::fromUtf16(query::kAllYears))
        text += QStringLiteral(" год");
    // The tooltip is set only while the label is wider than 580 pixels, and nothing here clears
    // it.
    if (lblInfo->width() > 580)
        lblInfo->setToolTip(text);
    // When the text is unchanged, the early return skips resetting the window title, the about
    // page and the dialog caption on every activation.
    if (m_titleText == text)
        return;
    m_titleText = text;
    setWindowTitle(text);
    m_aboutPage->setTitle(text);
    lblInfo->setText(text);
    if (m_services.setDialogCaption)
        m_services.setDialogCaption(text);
}

void MainWindow::FitToWorkArea()
{
    QScreen* s = screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    // With no screen found, the geometry stays as it was. availableGeometry leaves out the
    // desktop's reserved areas, such as task bars.
    if (s)
        setGeometry(s->availableGeometry());
}

void MainWindow::placeMenu()
{
    // pcMain lies inside pnlHolderBG, so adding both offsets gives pcMain's top edge in window
    // coordinates. The extra 5 pixels of height cover the holder's bottom margin.
    const int top = pnlHolderBG->y() + pcMain->y();
    pnlMenu->setGeometry(m_menuOpen ? width() - pnlMenu->width() - 10 : width(), top, pnlMenu->width(),
                         pcMain->height() + 5);
    pnlMenu->raise();
}

void MainWindow::listLoaded(int rows)
{
    const QString count = QStringLiteral("Кол-во записей: ") + QString::number(rows);
    if (m_listPage->isLoading()) {
        // A row changed under a load still running: the busy state stays.
        m_countBeforeLoad = count;
    } else {
        pbListLoading->hide();
        lblCountInfo->setText(count);
    }
    pcMain->update();
    // Every loaded signal also shows the list tab and makes it current.
    pcMain->setTabVisible(pcMain->indexOf(m_listPage), true);
    pcMain->setCurrentWidget(m_listPage);
}

bool MainWindow::handleShortcutKey(int key)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The list's keys act only when the key arrived on the list: an Enter
    // that saved and returned to the list must not open a case as well.
    const bool arrivedOnList = activePage() == m_listPage;
    bool spent = false;
    // Escape hides the menu first. Off the list it always counts as spent, even when the page
    // refuses to be left.
    if (key == Qt::Key_Escape) {
        if (!menuHidden())
            HideMenu();
        if (activePage() != m_listPage) {
            if (mayLeavePage())
                ClientCancelClick();
            spent = true;
        }
    }
    // Enter saves where the Save button is shown, never on a read-only case.
    if (enter && btnSave->isEnabled()) {
        for (const PageSlotRow& row : pageSlots()) {
            if (row.enterSaves && activePage() == page(row.slot)) {
                runSave();
                spent = true;
                break;
            }
        }
    }
    if (!arrivedOnList || activePage() != m_listPage)
        return spent;
    // Escape in the search box only moves the focus to the grid. The key is not spent, so the
    // search control receives it as well.
    if (key == Qt::Key_Escape && m_listPage->searchHasFocus())
        m_listPage->focusGrid();
    if (enter) {
        m_listPage->OpenSelectedRow();
        spent = true;
    }
    if (key == Qt::Key_F5) {
        m_listPage->LoadList();
        spent = true;
    }
    const CommandRow* command = commandForListKey(key);
    // A list command runs only if the list page reports it as enabled. Commands marked
    // keyIgnoredInSearch are skipped while the search box has the focus, so the key can be typed
    // there.
    if (command && !(command->keyIgnoredInSearch && m_listPage->searchHasFocus())
        && m_listPage->commandEnabled(command->command)) {
        RunCommand(command->command);
        spent = true;
    }
    return spent;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Every event in the application passes through here. Key presses are handled only for widgets
    // in this window.
    if (type == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != this)
            return false;
        // Once per key, where the key is first delivered.
        QWidget* focus = QApplication::focusWidget();
        // Qt delivers an unhandled key again to each parent in turn, and each delivery passes this
        // filter. Only the focus widget's delivery counts, or the window's own delivery when the
        // focus is outside this window.
        const bool firstDelivery = focus && focus->window() == this ? widget == focus : widget == this;
        if (!firstDelivery)
            return false;
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const bool tab = keyEvent->key() == Qt::Key_Tab || keyEvent->key() == Qt::Key_Backtab;
        // Ctrl+Shift+Tab may arrive either as Backtab or as Tab with Shift, so both forms step
        // backwards.
        if (tab && (keyEvent->modifiers() & Qt::ControlModifier)) {
            const bool back = keyEvent->key() == Qt::Key_Backtab || (keyEvent->modifiers() & Qt::ShiftModifier);
            stepTab(back ? -1 : 1);
            return true;
        }
        // A key that ran something ends here. Passed on, it would climb to
        // the window while a dialog it opened holds the focus (or reach the
        // control that took the focus) and run a second time.
        const bool spent = handleShortcutKey(keyEvent->key());
        return spent || !widget->isVisible();
    }
    if (watched == pcMain->tabBar() && type == QEvent::Wheel) {
        const QPoint turn = static_cast<QWheelEvent*>(event)->angleDelta();
        if (turn.y() != 0 || turn.x() != 0)
            stepTab((turn.y() != 0 ? turn.y() : turn.x()) > 0 ? -1 : 1);
        return true;
    }
    // pcMain and pnlMenu have no filter of their own. Their resize and leave events reach this
    // code through the application-wide filter.
    if (watched == pcMain && type == QEvent::Resize) {
        placeMenu();
    } else if (watched == pnlMenu && type == QEvent::Leave) {
        if (!pnlMenu->rect().contains(pnlMenu->mapFromGlobal(QCursor::pos())))
            HideMenu();
    }
    return false;
}

void MainWindow::changeEvent(QEvent* event)
{
    // Each activation change refits the window to its screen's work area and rebuilds the title.
    if (event->type() == QEvent::ActivationChange) {
        FitToWorkArea();
        UpdateTitle();
    }
    QWidget::changeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The base class runs first. The grid then takes the focus, so list keys work as soon as the
    // window appears.
    if (activePage() == m_listPage)
        m_listPage->focusGrid();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the menu at its open or parked x for the new width.
    placeMenu();
}

} // namespace kantira::ui
