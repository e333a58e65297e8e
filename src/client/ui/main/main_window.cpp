/*
 * Runs the program's main frameless window: a title bar with save and close buttons, a tab widget
 * with its tabs at the bottom, a side menu that slides in from the right, and a search panel that
 * slides up over the list page. Buttons carry a numeric command in a property; ClientControlClick
 * hands it to RunCommand, which shows the matching tab and calls EnterPage to switch the title bar
 * into page state, and ClientCancelClick returns to the list and reloads it. loadList builds SQL
 * from the year, filter and order and runs it through the injected services, and SearchList
 * selects the row whose id matches the typed text. An event filter on the whole application gives
 * the window key preview through FormKeyDown and routes typing into the search field.
 * m_inPageState and m_currentCommand are shared by the close, save and reload paths.
 */
#include "client/ui/main/main_window.h"

#include "client/sql/case_filters.h"
#include "client/sql/query_builder.h"
#include "client/sql/text_trim.h"
#include "client/ui/common/animation.h"
#include "client/ui/main/list_item_delegate.h"
#include "client/ui/main/list_table_model.h"
#include "client/ui/main/search_key_filter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

namespace kantira::ui {

namespace {

// The List colours belong to the list state and the Page colours to page state. EnterPage animates
// toward the Page colours and ClientCancelClick animates back to the List ones.
const QColor kTitleList(240, 240, 240);
const QColor kTitlePage(255, 255, 225);
const QColor kCloseList(255, 21, 21);
const QColor kClosePage(255, 128, 0);
const QColor kSaveShown(128, 255, 0);
const QColor kSilver(192, 192, 192);
const QColor kMenuBackground(245, 245, 245);

// Besides the title panel's height, buildMenu uses this as the menu's first top edge before
// placeMenu sets its real geometry.
constexpr int kTitleHeight = 65;
constexpr int kMenuWidth = 320;
constexpr int kMenuItemWidth = 290;
constexpr int kMenuItemHeight = 50;
constexpr int kSearchWidth = 312;
constexpr int kSearchHeight = 64;

// FormCreate writes the command number under this property name on each command button, and
// ClientControlClick reads it back from the sender.
const char kCommandProperty[] = "command";

// The reporting years of the settings page, "Все года" first.
const QStringList& reportingYears()
{
    // Built once, on the first call. The combo index is what gets stored as the reporting year:
    // FormCreate and RunCommand map a stored value to an index, and index 0 means all years.
    static const QStringList years{QString::fromUtf16(sql::kAllYears), QStringLiteral("2015"),
                                   QStringLiteral("2016"), QStringLiteral("2017"),
                                   QStringLiteral("2018")};
    return years;
}

// Creates a named frame with a background colour. The parent owns it, so the window never deletes
// it itself.
QFrame* panel(QWidget* parent, const QColor& colour, const char* name)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    SetBackgroundColour(p, colour);
    return p;
}

// Sizes the font in pixels, not points, so text takes the same pixel height on any screen DPI.
QFont pixelFont(const QString& family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

// NoFocus keeps keyboard focus on the grid or the search field when a button is clicked.
// eventFilter depends on that focus to route typed keys.
QPushButton* flatButton(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Tabs are added in call order, so the order of calls in buildPages sets each tab's index.
QWidget* page(QTabWidget* tabs, const QString& caption, const char* name)
{
    auto* w = new QWidget(tabs);
    w->setObjectName(QLatin1String(name));
    tabs->addTab(w, caption);
    return w;
}

// Only '0' to '9' count, not other Unicode digits. For example, "123" gives true and "ив ив" gives
// false. SearchList uses the result to pick the ss column or the name columns.
bool containsAsciiDigit(const QString& text)
{
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            return true;
    }
    return false;
}

} // namespace

// FormCreate puts this text on the help page.
QString helpText()
{
    return QStringLiteral(
        "Использования поиска - начните вводить фамилию или СНИЛС в списке.\n\r"
        "Поиск по ФИО идет путем написания через пробел, к примеру написав ив ив и, "
        "автоматически найдется первая запись удовлетворяющаю условаия (например Иванов Иван "
        "Иванович)\n\r\n\rГорячие клавиши:\n\r  Esc - отмена, скрыть меню и поиск\n\r"
        "  Enter - сохранить\n\r  F1 - Помощь\n\r  F3 - Сведения");
}

// The build order matters. buildListPage, called from buildPages, creates btnMenuProvizor before
// buildMenu connects it, and FormCreate runs last because it uses buttons from every part.
TfrmMain::TfrmMain(MainWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_services(std::move(services))
    , m_applicationTitle(m_services.applicationTitle)
{
    setObjectName(QStringLiteral("frmMain"));
    resize(1000, 700);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kTitleList);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTitleBar();
    layout->addWidget(pnlTitle);
    // The silver holder with 5-pixel side and bottom margins frames the tab widget. placeMenu adds
    // its y to pcMain's to find the menu's top edge.
    pnlHolderBG = panel(this, kSilver, "pnlHolderBG");
    auto* holder = new QVBoxLayout(pnlHolderBG);
    holder->setContentsMargins(5, 0, 5, 5);
    pcMain = new QTabWidget(pnlHolderBG);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setTabPosition(QTabWidget::South);
    pcMain->setDocumentMode(true);
    holder->addWidget(pcMain);
    layout->addWidget(pnlHolderBG, 1);
    // loadList updates this corner label with the row count after each successful load.
    lblCountInfo = new QLabel(QStringLiteral("Кол-во"), pcMain);
    lblCountInfo->setObjectName(QStringLiteral("lblCountInfo"));
    lblCountInfo->setContentsMargins(10, 0, 10, 0);
    pcMain->setCornerWidget(lblCountInfo, Qt::BottomRightCorner);

    buildPages();
    buildMenu();
    // Key presses and focus events reach child widgets such as the grid and the search field, not
    // the window. Filtering at application level lets this window see them all, and the destructor
    // removes the filter again.
    qApp->installEventFilter(this);
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    qApp->removeEventFilter(this);
}

void TfrmMain::buildTitleBar()
{
    pnlTitle = panel(this, kTitleList, "pnlTitle");
    pnlTitle->setFixedHeight(kTitleHeight);
    auto* row = new QHBoxLayout(pnlTitle);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(0);
    lblInfo = new QLabel(m_applicationTitle, pnlTitle);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setFont(pixelFont(QStringLiteral("Myriad Pro"), 37));
    lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A minimum width of 1 lets a long title shrink the label instead of widening the window.
    // UpdateTitle adds a tooltip when the label is wide.
    lblInfo->setMinimumWidth(1);
    row->addWidget(lblInfo, 1);

    pnlSaveHolder = panel(pnlTitle, kSilver, "pnlSaveHolder");
    pnlSaveHolder->setFixedWidth(190);
    auto* saveRow = new QHBoxLayout(pnlSaveHolder);
    saveRow->setContentsMargins(0, 0, 0, 0);
    btnSave = flatButton(pnlSaveHolder, QStringLiteral("Сохранить"), "btnSave");
    btnSave->setFont(pixelFont(QStringLiteral("Tahoma"), 27));
    btnSave->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The save button starts disabled and hidden. Only EnterPage with showSave shows it, and
    // ClientCancelClick hides it after its colour animation.
    btnSave->setEnabled(false);
    saveRow->addWidget(btnSave);
    pnlSaveHolder->hide();
    row->addWidget(pnlSaveHolder);

    pnlCloseHolder = panel(pnlTitle, kCloseList, "pnlCloseHolder");
    pnlCloseHolder->setFixedWidth(176);
    auto* closeRow = new QHBoxLayout(pnlCloseHolder);
    closeRow->setContentsMargins(0, 0, 0, 0);
    btnClose = flatButton(pnlCloseHolder, QStringLiteral("Закрыть"), "btnClose");
    btnClose->setFont(pixelFont(QStringLiteral("Tahoma"), 27));
    btnClose->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    closeRow->addWidget(btnClose);
    row->addWidget(pnlCloseHolder);

    // closeButtonClicked decides between cancelling a page and closing the window, based on
    // m_inPageState.
    connect(btnSave, &QPushButton::clicked, this, &TfrmMain::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmMain::closeButtonClicked);
}

void TfrmMain::buildPages()
{
    tsList = page(pcMain, QStringLiteral("Список"), "tsList");
    tsDataPat = page(pcMain, QStringLiteral("Общие сведения"), "tsDataPat");
    tsDataMO = page(pcMain, QStringLiteral("Сведения МО"), "tsDataMO");
    tsDataXEB = page(pcMain, QStringLiteral("Сведения ОД"), "tsDataXEB");
    tsDataRez = page(pcMain, QStringLiteral("Результат лечения"), "tsDataRez");
    tsDataNazn = page(pcMain, QStringLiteral("Назначение ЛС"), "tsDataNazn");
    tsDataVipis = page(pcMain, QStringLiteral("Выписка ЛС"), "tsDataVipis");
    tsSetting = page(pcMain, QStringLiteral("Настройки"), "tsSetting");
    tsAbout = page(pcMain, QStringLiteral("О программе"), "tsAbout");
    tsHelp = page(pcMain, QStringLiteral("Помощь"), "tsHelp");
    tsInfo = page(pcMain, QStringLiteral("Информация"), "tsInfo");
    tsStatistics = page(pcMain, QStringLiteral("Статистика"), "tsStatistics");
    tsExport = page(pcMain, QStringLiteral("Экспорт"), "tsExport");
    tsHelper = page(pcMain, QStringLiteral("Врачи"), "tsHelper");

    // buildListPage creates btnMenuProvizor, which buildMenu connects later, so buildListPage must
    // run before buildMenu.
    buildListPage();

    // Settings: the reporting year.
    auto* settings = new QVBoxLayout(tsSetting);
    settings->setContentsMargins(30, 30, 30, 30);
    auto* lblCurrentYear = new QLabel(QStringLiteral("Отчетный период"), tsSetting);
    lblCurrentYear->setObjectName(QStringLiteral("lblCurrentYear"));
    lblCurrentYear->setFont(pixelFont(QStringLiteral("Tahoma"), 19));
    // FormCreate fills this combo. Its current text feeds the year condition in loadList and
    // SearchList, and its index is what btnSaveClick stores.
    cbbCurrentYear = new QComboBox(tsSetting);
    cbbCurrentYear->setObjectName(QStringLiteral("cbbCurrentYear"));
    cbbCurrentYear->setFont(pixelFont(QStringLiteral("Tahoma"), 19));
    cbbCurrentYear->setMaximumWidth(300);
    settings->addWidget(lblCurrentYear);
    settings->addWidget(cbbCurrentYear);
    settings->addStretch(1);

    // About: the maker's details belong to the deployment; neutral placeholders here.
    auto* about = new QVBoxLayout(tsAbout);
    about->setContentsMargins(40, 30, 40, 20);
    auto* imgVelmar = new QLabel(tsAbout);
    imgVelmar->setObjectName(QStringLiteral("imgVelmar"));
    imgVelmar->setFixedSize(200, 80);
    imgVelmar->setFrameShape(QFrame::Box);
    imgVelmar->setAlignment(Qt::AlignCenter);
    imgVelmar->setText(QStringLiteral("Логотип"));
    lblPO = new QLabel(m_applicationTitle, tsAbout);
    lblPO->setObjectName(QStringLiteral("lblPO"));
    lblPO->setFont(pixelFont(QStringLiteral("Tahoma"), 27));
    auto* maker = new QLabel(QStringLiteral("Изготовитель: наименование организации\n"
                                            "Почтовый адрес: индекс, город, улица, дом\n"
                                            "Телефон: +7 (000) 000-00-00\n"
                                            "E-mail: info@example.org"),
                             tsAbout);
    maker->setObjectName(QStringLiteral("lblMaker"));
    auto* developer = new QLabel(QStringLiteral("Разработчик: имя разработчика\n"
                                                "E-mail: developer@example.org"),
                                 tsAbout);
    developer->setObjectName(QStringLiteral("lblDeveloper"));
    auto* placeYear = new QLabel(QStringLiteral("Город, 2018"), tsAbout);
    placeYear->setObjectName(QStringLiteral("lblPlaceYear"));
    placeYear->setAlignment(Qt::AlignCenter);
    for (QLabel* l : {maker, developer, placeYear})
        l->setFont(pixelFont(QStringLiteral("Tahoma"), 16));
    about->addWidget(imgVelmar);
    about->addWidget(lblPO);
    about->addSpacing(20);
    about->addWidget(maker);
    about->addSpacing(20);
    about->addWidget(developer);
    about->addStretch(1);
    about->addWidget(placeYear);

    // Help.
    auto* help = new QVBoxLayout(tsHelp);
    help->setContentsMargins(30, 30, 30, 30);
    lblHelp = new QLabel(tsHelp);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->setWordWrap(true);
    lblHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblHelp->setFont(pixelFont(QStringLiteral("Verdana"), 16));
    QPalette helpPal = lblHelp->palette();
    helpPal.setColor(QPalette::WindowText, QColor(75, 75, 75));
    lblHelp->setPalette(helpPal);
    help->addWidget(lblHelp);

    // Patient information with its copy menu.
    auto* info = new QVBoxLayout(tsInfo);
    info->setContentsMargins(0, 0, 0, 0);
    mInfo = new QTextEdit(tsInfo);
    mInfo->setObjectName(QStringLiteral("mInfo"));
    mInfo->setReadOnly(true);
    mInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    info->addWidget(mInfo);
    // The menu's parent is the window, not the text edit. The lambda below opens it.
    pmContex = new QMenu(this);
    pmContex->setObjectName(QStringLiteral("pmContex"));
    miCopySelected = pmContex->addAction(QStringLiteral("Копировать"));
    miCopySelected->setObjectName(QStringLiteral("miCopySelected"));
    miCopyAll = pmContex->addAction(QStringLiteral("Копировать все"));
    miCopyAll->setObjectName(QStringLiteral("miCopyAll"));
    connect(miCopySelected, &QAction::triggered, mInfo, &QTextEdit::copy);
    // Copying everything first selects all the text, so the whole text stays selected afterwards.
    connect(miCopyAll, &QAction::triggered, this, [this] {
        mInfo->selectAll();
        mInfo->copy();
    });
    // A text edit reports the request position in its viewport's coordinates, so the position is
    // mapped from the viewport to global coordinates.
    connect(mInfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmContex->popup(mInfo->viewport()->mapToGlobal(at)); });
}

void TfrmMain::buildListPage()
{
    auto* column = new QVBoxLayout(tsList);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The stacked widget holds the single button page tsProvizor, which FormCreate makes current.
    pcButtons = new QStackedWidget(tsList);
    pcButtons->setObjectName(QStringLiteral("pcButtons"));
    pcButtons->setFixedHeight(65);
    tsProvizor = new QWidget(pcButtons);
    tsProvizor->setObjectName(QStringLiteral("tsProvizor"));
    auto* buttons = new QHBoxLayout(tsProvizor);
    buttons->setContentsMargins(5, 5, 5, 5);
    btnInfoProvizor = flatButton(tsProvizor, QStringLiteral("Сведения"), "btnInfoProvizor");
    btnEditProvizor = flatButton(tsProvizor, QStringLiteral("Изменить"), "btnEditProvizor");
    btnDelProvizor = flatButton(tsProvizor, QStringLiteral("Удалить"), "btnDelProvizor");
    btnMenuProvizor = flatButton(tsProvizor, QStringLiteral("Меню"), "btnMenuProvizor");
    // The menu button is checkable so it shows whether the menu is open. setMenuButtonsDown keeps
    // it in step with btnMenuClose.
    btnMenuProvizor->setCheckable(true);
    for (QPushButton* b : {btnInfoProvizor, btnEditProvizor, btnDelProvizor, btnMenuProvizor}) {
        b->setFont(pixelFont(QStringLiteral("Tahoma"), 21));
        b->setMinimumWidth(150);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    btnInfoProvizor->setEnabled(false);
    buttons->addWidget(btnInfoProvizor);
    buttons->addWidget(btnEditProvizor);
    buttons->addWidget(btnDelProvizor);
    buttons->addStretch(1);
    buttons->addWidget(btnMenuProvizor);
    pcButtons->addWidget(tsProvizor);
    column->addWidget(pcButtons);

    pnlFilters = new QFrame(tsList);
    pnlFilters->setObjectName(QStringLiteral("pnlFilters"));
    pnlFilters->setFixedHeight(45);
    auto* filters = new QHBoxLayout(pnlFilters);
    filters->setContentsMargins(5, 5, 5, 5);
    cbbFilter = new QComboBox(pnlFilters);
    cbbFilter->setObjectName(QStringLiteral("cbbFilter"));
    cbbFilter->setFont(pixelFont(QStringLiteral("Tahoma"), 19));
    filters->addWidget(cbbFilter);
    column->addWidget(pnlFilters);

    // The grid is read-only and selects one whole row at a time. The delegate draws the selected
    // row with the model's row colours.
    dgList = new QTableView(tsList);
    dgList->setObjectName(QStringLiteral("dgList"));
    dgList->setFrameShape(QFrame::NoFrame);
    dgList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    dgList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    dgList->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgList->setSelectionMode(QAbstractItemView::SingleSelection);
    dgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgList->setWordWrap(false);
    dgList->setFont(pixelFont(QStringLiteral("Tahoma"), 16));
    dgList->verticalHeader()->hide();
    dgList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dgList->verticalHeader()->setDefaultSectionSize(24);
    dgList->horizontalHeader()->setSectionsClickable(true);
    dgList->horizontalHeader()->setSortIndicatorShown(false);
    // resizeColumnsToContents, called after each load, measures up to 200 rows per column.
    dgList->horizontalHeader()->setResizeContentsPrecision(200);
    dgList->horizontalHeader()->setHighlightSections(false);
    dgList->setItemDelegate(new ListItemDelegate(dgList));
    m_listModel = new ListTableModel(this);
    dgList->setModel(m_listModel);
    column->addWidget(dgList, 1);

    // The model needs the current row because the delegate frames the selected row while it
    // paints.
    connect(dgList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { m_listModel->setSelectedRow(current.row()); });
    connect(dgList, &QAbstractItemView::doubleClicked, this, [this] { OpenSelectedRow(); });
    // Clicking a header makes the model sort. The indicator direction comes from the model, and
    // the current view row is passed to the model again so the framed row follows the current
    // index after the reorder.
    connect(dgList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        m_listModel->sortByColumnClick(section);
        dgList->horizontalHeader()->setSortIndicatorShown(true);
        dgList->horizontalHeader()->setSortIndicator(
            section, m_listModel->sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
        m_listModel->setSelectedRow(dgList->currentIndex().row());
    });
    // Changing the filter reloads the list with error reporting. SetUpListPage blocks this signal
    // while it fills the combo.
    connect(cbbFilter, &QComboBox::currentIndexChanged, this, [this] { LoadList(); });

    // The search panel is a child of tsList but is kept out of any layout, so placeSearchPanel and
    // SlideControl can position it freely. It is hidden just below tsList's bottom edge.
    pnlSearch = panel(tsList, QColor(128, 128, 128), "pnlSearch");
    pnlSearch->setFixedSize(kSearchWidth, kSearchHeight);
    auto* search = new QVBoxLayout(pnlSearch);
    search->setContentsMargins(6, 2, 6, 6);
    search->setSpacing(2);
    auto* hint = new QLabel(QStringLiteral("Enter выбрать, Esc отмена"), pnlSearch);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette hintPal = hint->palette();
    hintPal.setColor(QPalette::WindowText, Qt::white);
    hint->setPalette(hintPal);
    // The starting text is a silver hint. The FocusIn filter turns the text black, and
    // ToggleSearchPanel clears it before use.
    edtSearch = new QLineEdit(QStringLiteral("ПОИСК…"), pnlSearch);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setFont(pixelFont(QStringLiteral("Tahoma"), 21));
    // ClickFocus keeps Tab from reaching the field. ToggleSearchPanel gives it focus in code when
    // typing starts on the grid.
    edtSearch->setFocusPolicy(Qt::ClickFocus);
    QPalette searchPal = edtSearch->palette();
    searchPal.setColor(QPalette::Text, kSilver);
    edtSearch->setPalette(searchPal);
    search->addWidget(hint);
    search->addWidget(edtSearch);
}

void TfrmMain::buildMenu()
{
    // The menu lives outside the layouts and is positioned by hand. An x equal to the window width
    // means it is fully off to the right, which menuHidden and ToggleMenu test for.
    pnlMenu = panel(this, kMenuBackground, "pnlMenu");
    pnlMenu->resize(kMenuWidth, 400);
    auto* items = new QVBoxLayout(pnlMenu);
    items->setContentsMargins(15, 10, 15, 10);
    items->setSpacing(5);
    btnMenuClose = flatButton(pnlMenu, QStringLiteral("Закрыть меню"), "btnMenuClose");
    btnMenuClose->setCheckable(true);
    auto* separator = new QFrame(pnlMenu);
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(1);
    btnHelper = flatButton(pnlMenu, QStringLiteral("Справочник вречей"), "btnHelper");
    btnStatistics = flatButton(pnlMenu, QStringLiteral("Статистика"), "btnStatistics");
    btnExport = flatButton(pnlMenu, QStringLiteral("Экспорт"), "btnExport");
    btnHelp = flatButton(pnlMenu, QStringLiteral("Помощь"), "btnHelp");
    btnAbout = flatButton(pnlMenu, QStringLiteral("О программе"), "btnAbout");
    btnSetting = flatButton(pnlMenu, QStringLiteral("Настройки"), "btnSetting");
    items->addWidget(btnMenuClose);
    items->addWidget(separator);
    for (QPushButton* b : {btnHelper, btnStatistics, btnExport, btnHelp, btnAbout})
        items->addWidget(b);
    items->addStretch(1);
    items->addWidget(btnSetting);
    for (QPushButton* b : {btnMenuClose, btnHelper, btnStatistics, btnExport, btnHelp, btnAbout, btnSetting}) {
        b->setFixedSize(kMenuItemWidth, kMenuItemHeight);
        b->setFont(pixelFont(QStringLiteral("Tahoma"), 21));
    }
    // btnMenuProvizor was created in buildListPage. Both menu buttons toggle the same panel.
    connect(btnMenuProvizor, &QPushButton::clicked, this, &TfrmMain::ToggleMenu);
    connect(btnMenuClose, &QPushButton::clicked, this, &TfrmMain::ToggleMenu);
    // Starts the menu off-screen at the right edge, the resting hidden position.
    pnlMenu->move(width(), kTitleHeight);
    pnlMenu->raise();
}

void TfrmMain::FormCreate()
{
    // Reporting years, selected from the stored option (out-of-range values
    // count as "Все года" so the year condition never gets an empty year).
    cbbCurrentYear->addItems(reportingYears());
    // Without a reader the year index is 0. A stored value outside the list is also reset to 0:
    // for example, 7 with five items selects index 0.
    int year = m_services.readReportingYear ? m_services.readReportingYear() : 0;
    if (year < 0 || year >= cbbCurrentYear->count())
        year = 0;
    cbbCurrentYear->setCurrentIndex(year);

    if (m_services.switchKeyboardLayout)
        m_services.switchKeyboardLayout(1049);

    // At start only the list tab is visible. RunCommand shows the other tabs as needed.
    showOnlyTabs({tsList});
    pcMain->setCurrentWidget(tsList);

    // The helper button is hidden and the statistics button is disabled, but both are still wired
    // to commands below.
    btnHelper->hide();
    btnStatistics->setEnabled(false);
    pcButtons->setCurrentWidget(tsProvizor);
    lblHelp->setText(helpText());

    // Maps each button to its RunCommand number. Command 0 comes from the Insert key in
    // FormKeyDown, and 1 also comes from OpenSelectedRow.
    const std::pair<QPushButton*, int> commands[] = {
        {btnEditProvizor, 1}, {btnDelProvizor, 2}, {btnSetting, 3}, {btnAbout, 4},
        {btnStatistics, 5}, {btnHelp, 6}, {btnExport, 8}, {btnHelper, 9}};
    for (const auto& [button, command] : commands) {
        button->setProperty(kCommandProperty, command);
        connect(button, &QPushButton::clicked, this, &TfrmMain::ClientControlClick);
    }

    // Derives the starting ORDER BY text from the template. loadList appends m_listOrder to every
    // list query.
    m_listOrder = sql::ToggleOrder(m_listOrder, QString::fromUtf16(sql::kListOrderTemplate));
}

// This must run after construction: it fits the window to the screen, does the first list load,
// which can throw, and sets the title.
void TfrmMain::SetUpMainWindow()
{
    FitToWorkArea();
    SetUpListPage();
    // Activation retitles too, but a desktop without a window manager may
    // never activate the window.
    UpdateTitle();
}

void TfrmMain::SetUpListPage()
{
    // The first load reports no errors through the dialog service. A failure throws instead, so
    // the caller must handle the exception.
    if (!loadList(false))
        throw std::runtime_error("Первая загрузка списка не получила данных от сервера.");
    UpdateListButtons(&m_listModel->table(), btnEditProvizor, btnDelProvizor);
    // Resets the search and menu flags and then places both panels, so each starts hidden at the
    // current geometry.
    m_searchShown = false;
    placeSearchPanel();
    m_menuOpen = false;
    placeMenu();
    // The blocker stops clear, addItems and setCurrentIndex from triggering the LoadList
    // connection, and it is released when the function returns.
    const QSignalBlocker block(cbbFilter);
    cbbFilter->clear();
    cbbFilter->addItems(sql::FilterItems());
    cbbFilter->setCurrentIndex(0);
}

void TfrmMain::ClientControlClick()
{
    // sender() is null on a direct call, and a sender without the property gives an invalid
    // variant. In both cases nothing runs.
    const QVariant command = sender() ? sender()->property(kCommandProperty) : QVariant();
    if (command.isValid())
        RunCommand(std::uint8_t(command.toInt()));
}

void TfrmMain::closeButtonClicked()
{
    // In page state the close button reads "Отмена" and returns to the list. Otherwise it fades
    // out and closes the window.
    if (m_inPageState)
        ClientCancelClick();
    else
        ClientOnClose();
}

void TfrmMain::setTabVisible(QWidget* p, bool visible)
{
    pcMain->setTabVisible(pcMain->indexOf(p), visible);
}

bool TfrmMain::isTabVisible(QWidget* p) const
{
    return pcMain->isTabVisible(pcMain->indexOf(p));
}

QWidget* TfrmMain::activePage() const
{
    return pcMain->currentWidget();
}

void TfrmMain::showOnlyTabs(std::initializer_list<QWidget*> pages)
{
    // Shows exactly the listed pages and hides every other tab.
    for (int i = 0; i < pcMain->count(); ++i)
        pcMain->setTabVisible(i, std::find(pages.begin(), pages.end(), pcMain->widget(i)) != pages.end());
}

// m_currentCommand is stored before the range check, so even ignored numbers and command 2 change
// what btnSaveClick and loadList see later. loadList selects the last row after command 0.
void TfrmMain::RunCommand(std::uint8_t n)
{
    m_currentCommand = n;
    if (n > 9)
        return;
    switch (n) {
    case 2:
        // Deleting belongs to the case editor; the list state stays.
        return;
    // The settings page shows the save button. The year is read again from storage, so a combo
    // change that was cancelled earlier does not carry over.
    case 3: {
        setTabVisible(tsList, false);
        setTabVisible(tsSetting, true);
        pcMain->setCurrentWidget(tsSetting);
        EnterPage(QStringLiteral("Настройки"), true);
        int year = m_services.readReportingYear ? m_services.readReportingYear() : 0;
        if (year < 0 || year >= cbbCurrentYear->count())
            year = 0;
        cbbCurrentYear->setCurrentIndex(year);
        return;
    }
    // Each of these three commands hides the list, shows one page with its own title and has no
    // save button.
    case 4:
    case 6:
    case 9: {
        QWidget* target = n == 4 ? tsAbout : n == 6 ? tsHelp : tsHelper;
        const QString title = n == 4   ? QStringLiteral("О программе")
                              : n == 6 ? QStringLiteral("Помощь по программе")
                                       : QStringLiteral("Cправочник врачей");
        setTabVisible(tsList, false);
        setTabVisible(target, true);
        pcMain->setCurrentWidget(target);
        EnterPage(title, false);
        return;
    }
    case 5:
    case 8: {
        QWidget* target = n == 5 ? tsStatistics : tsExport;
        setTabVisible(target, true);
        setTabVisible(tsList, false);
        pcMain->setCurrentWidget(target);
        EnterPage(n == 5 ? QStringLiteral("Статистика") : QStringLiteral("Экспорт"), false);
        return;
    }
    // The information tab is shown next to the list, and the list tab stays visible.
    case 7:
        setTabVisible(tsInfo, true);
        pcMain->setCurrentWidget(tsInfo);
        EnterPage(QStringLiteral("Информация о пациенте"), false);
        return;
    // Adding (0) and editing (1) both open the data pages, but only adding shows the save button.
    case 0:
    case 1:
        setTabVisible(tsList, false);
        setTabVisible(tsDataPat, true);
        setTabVisible(tsDataMO, true);
        if (n == 1)
            EnterPage(QStringLiteral("Изменение данных"), false);
        else
            EnterPage(QStringLiteral("Добавление данных"), true);
        pcMain->setCurrentWidget(tsDataPat);
        return;
    default:
        return;
    }
}

// An empty title leaves the current title text unchanged. The close button becomes "Отмена", and
// m_inPageState routes the next close click to ClientCancelClick.
void TfrmMain::EnterPage(const QString& title, bool showSave)
{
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

// Reverses EnterPage: back to the list only, focus on the grid, the close label and colours
// restored, and the list reloaded. UpdateTitle runs last because the settings page may have
// changed the year.
void TfrmMain::ClientCancelClick()
{
    showOnlyTabs({tsList});
    pcMain->setCurrentWidget(tsList);
    dgList->setFocus();
    btnClose->setText(QStringLiteral("Закрыть"));
    m_inPageState = false;
    // An enabled save button means it is shown. It is hidden in the animation's callback, so it
    // fades to silver before it disappears.
    if (btnSave->isEnabled()) {
        btnSave->setEnabled(false);
        AnimateColour(pnlSaveHolder, kSilver, [this] { pnlSaveHolder->hide(); });
    }
    AnimateColour(pnlCloseHolder, kCloseList);
    lblInfo->setText(m_applicationTitle);
    AnimateColour(pnlTitle, kTitleList);
    LoadList();
    UpdateTitle();
}

// Only command 3 saves anything: it stores the year's combo index and then returns to the list,
// whose reload uses the new year.
void TfrmMain::btnSaveClick()
{
    switch (m_currentCommand) {
    case 3:
        if (m_services.saveReportingYear)
            m_services.saveReportingYear(cbbCurrentYear->currentIndex());
        setTabVisible(tsSetting, false);
        ClientCancelClick();
        return;
    default:
        // Saving a case belongs to the case editor; other commands save nothing.
        return;
    }
}

int TfrmMain::menuWidth() const
{
    return pnlMenu->width();
}

// True only when the menu rests at its open position, 10 pixels from the right edge. While sliding
// it matches neither this nor menuHidden.
bool TfrmMain::menuShown() const
{
    return pnlMenu->x() == width() - menuWidth() - 10;
}

bool TfrmMain::menuHidden() const
{
    return pnlMenu->x() == width();
}

void TfrmMain::setMenuButtonsDown(bool down)
{
    btnMenuProvizor->setChecked(down);
    btnMenuClose->setChecked(down);
}

// With a width of 1000 and a menu width of 320, the open x is 670 and the hidden x is 1000. Any
// other x means the menu is sliding, so the click is ignored, and because the buttons are
// checkable their check state is reset to m_menuOpen.
void TfrmMain::ToggleMenu()
{
    const int w = width();
    const int left = pnlMenu->x();
    const int shownLeft = w - menuWidth() - 10;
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

// Starts the slide even if the menu is already hidden.
void TfrmMain::HideMenu()
{
    btnMenuProvizor->setChecked(false);
    m_menuOpen = false;
    SlideControl(pnlMenu, width(), false);
}

void TfrmMain::ClientOnClose()
{
    // The window closes only after the fade to zero opacity finishes.
    FadeTo(this, 0, [this] { close(); });
}

// Joins the application title, the version suffix, ", " and the year. " год" is added unless the
// year is the all-years entry, so year 2016 gives "…, 2016 год". The tooltip is set before the
// equality check, so it is updated even when the text has not changed.
void TfrmMain::UpdateTitle()
{
    const QString year = cbbCurrentYear->currentText();
    QString text = m_services.applicationTitle + m_services.versionSuffix + QStringLiteral(", ") + year;
    if (year != QString::fromUtf16(sql::kAllYears))
        text += QStringLiteral(" год");
    if (lblInfo->width() > 580)
        lblInfo->setToolTip(text);
    // An unchanged text returns early, so the labels and the dialog caption are updated only when
    // the year or the title really changes.
    if (m_applicationTitle == text)
        return;
    m_applicationTitle = text;
    setWindowTitle(text);
    lblPO->setText(text);
    lblInfo->setText(text);
    if (m_services.setDialogCaption)
        m_services.setDialogCaption(text);
}

// screen() can be null before the window is shown, so the primary screen is the fallback. The
// available geometry leaves out taskbars and docks.
void TfrmMain::FitToWorkArea()
{
    QScreen* s = screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (s)
        setGeometry(s->availableGeometry());
}

// The top edge lines up with the tab widget inside the holder, and the extra 5 pixels cover the
// holder's bottom margin. The x comes from m_menuOpen, so a resize snaps the menu to its resting
// position.
void TfrmMain::placeMenu()
{
    const int top = pnlHolderBG->y() + pcMain->y();
    pnlMenu->setGeometry(m_menuOpen ? width() - menuWidth() - 10 : width(), top, menuWidth(),
                         pcMain->height() + 5);
    pnlMenu->raise();
}

int TfrmMain::searchPanelHiddenTop() const
{
    // The bottom edge of the list page: its button bar, filters and grid.
    return tsList->height();
}

// Keeps the panel at tsList's right edge. With tsList 500 high and the panel 64 high, the shown y
// is 436 and the hidden y is 500, where the panel is clipped by its parent.
void TfrmMain::placeSearchPanel()
{
    const int h = searchPanelHiddenTop();
    pnlSearch->move(tsList->width() - pnlSearch->width(), m_searchShown ? h - pnlSearch->height() : h);
    pnlSearch->raise();
}

// The panel opens only when it rests hidden and is not flagged as shown. Any other state,
// including mid-slide, closes it. On opening, the typed character becomes the upper-case first
// letter and the cursor goes to the end.
void TfrmMain::ToggleSearchPanel(QChar character)
{
    const int h = searchPanelHiddenTop();
    if (pnlSearch->y() == h && !m_searchShown) {
        edtSearch->setFocus(Qt::OtherFocusReason);
        edtSearch->clear();
        if (!character.isNull())
            edtSearch->setText(QString(character.toUpper()));
        edtSearch->setCursorPosition(int(edtSearch->text().size()));
        m_searchShown = true;
        SlideControl(pnlSearch, h - pnlSearch->height(), true);
    } else {
        m_searchShown = false;
        SlideControl(pnlSearch, h, true);
    }
}

bool TfrmMain::isListTablePresent() const
{
    return m_listModel->hasTable();
}

// A null or empty table disables both buttons and returns false. For the list's own table, the
// delete button is kept disabled.
bool TfrmMain::UpdateListButtons(const TableResult* table, QAbstractButton* editButton,
                                 QAbstractButton* deleteButton) const
{
    const bool hasRows = table && table->rowCount() > 0;
    if (editButton)
        editButton->setEnabled(hasRows);
    if (deleteButton)
        deleteButton->setEnabled(table == &m_listModel->table() ? false : hasRows);
    return hasRows;
}

bool TfrmMain::LoadList()
{
    return loadList(true);
}

// The SQL is built from the list's select text, the year condition, the filter index and
// m_listOrder, in that order. It is stored in m_lastListQuery before it runs, so a failed query is
// kept too.
bool TfrmMain::loadList(bool reportErrors)
{
    const QString year = cbbCurrentYear->currentText();
    QString sqlText = listSelectText() + sql::WhereClause(sql::AddYearCondition(QString(), year));
    sqlText = sql::AddFilterCondition(sqlText, cbbFilter->currentIndex());
    sqlText += m_listOrder;
    m_lastListQuery = sqlText;

    std::optional<TableResult> result;
    if (m_services.executeList)
        result = m_services.executeList(sqlText);
    if (!result) {
        // The previous rows stay on screen and usable.
        if (reportErrors && m_services.showError)
            m_services.showError(QStringLiteral("Ошибка!"),
                                 QStringLiteral("Не удалось загрузить список: сервер не вернул данные."));
        return false;
    }

    // The current row is remembered before the model is replaced. After an add (command 0), or
    // when that row is past the new end, the last row is selected: for example, remembered row 12
    // with 10 rows selects row 9.
    const int remembered = dgList->currentIndex().isValid() ? dgList->currentIndex().row() : 0;
    m_listModel->setTable(std::move(*result));
    // New rows come in m_listOrder's order, so the indicator of an earlier header sort would be
    // wrong.
    dgList->horizontalHeader()->setSortIndicatorShown(false);
    dgList->resizeColumnsToContents();

    const int rows = m_listModel->rowCount();
    if (rows > 0)
        selectListRow(m_currentCommand == 0 || remembered >= rows ? rows - 1 : remembered);

    UpdateListButtons(&m_listModel->table(), btnEditProvizor, btnDelProvizor);
    lblCountInfo->setText(QStringLiteral("Кол-во записей: ") + QString::number(rows));
    pcMain->update();
    // The list tab is shown and made current again, even when the load was started from another
    // page.
    setTabVisible(tsList, true);
    pcMain->setCurrentWidget(tsList);
    return true;
}

// The model's selected row is set here directly, because currentRowChanged does not fire when the
// new index is on the same row.
void TfrmMain::selectListRow(int viewRow)
{
    const QModelIndex index = m_listModel->index(viewRow, 0);
    dgList->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dgList->scrollTo(index);
    m_listModel->setSelectedRow(viewRow);
}

void TfrmMain::OpenSelectedRow()
{
    if (m_listModel->hasTable() && m_listModel->rowCount() > 0)
        RunCommand(1);
}

// Text that is empty after TrimLowCodes does nothing. Text with a digit searches the ss column,
// and other text searches fam, im and ot, limited by the current year.
void TfrmMain::SearchList(const QString& text)
{
    if (sql::TrimLowCodes(text).isEmpty())
        return;
    const QString condition = containsAsciiDigit(text)
        ? sql::WordsCondition(text, {QStringLiteral("ss")})
        : sql::WordsCondition(text, {QStringLiteral("fam"), QStringLiteral("im"), QStringLiteral("ot")});
    QString sqlText = sql::AppendCondition(QStringLiteral("select id  FROM Recs r "), condition);
    sqlText = sql::AppendCondition(sqlText, sql::AddYearCondition(QString(), cbbCurrentYear->currentText()));
    if (!m_services.executeList)
        return;
    const std::optional<TableResult> found = m_services.executeList(sqlText);
    if (!found || found->rowCount() < 1 || found->fieldCount() < 1)
        return;
    // An empty id or "0" counts as no match, and the selection stays where it was.
    const std::string_view id = found->text(1, 0);
    if (id.empty() || id == "0")
        return;
    if (!m_listModel->hasTable() || m_listModel->rowCount() == 0)
        return;
    // If the matched id is not among the rows on screen, for example because of the filter, the
    // last row is selected instead.
    const int row = m_listModel->findViewRow(m_listModel->columnOf("id"), id);
    selectListRow(row >= 0 ? row : m_listModel->rowCount() - 1);
}

// Escape hides the menu if it is not hidden and cancels any page. After a cancel the list is the
// active page again, so the list keys below still run in the same call. Enter saves on the data
// pages and opens the selected row on the list.
void TfrmMain::FormKeyDown(int key)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Escape) {
        if (pnlMenu->x() != width())
            HideMenu();
        if (activePage() != tsList)
            ClientCancelClick();
    }
    if (enter && (activePage() == tsDataPat || activePage() == tsDataMO))
        btnSaveClick();
    if (activePage() != tsList)
        return;
    if (key == Qt::Key_Escape && edtSearch->hasFocus())
        dgList->setFocus();
    if (enter)
        OpenSelectedRow();
    if (key == Qt::Key_F1)
        RunCommand(6);
    else if (key == Qt::Key_Insert)
        RunCommand(0);
    else if (key == Qt::Key_Delete && !edtSearch->hasFocus())
        RunCommand(2);
}

// Every object in the application passes through this filter. Non-widgets and key presses in other
// windows are ignored, and most branches return false so the event still gets to its target.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);

    if (type == QEvent::KeyPress) {
        if (widget->window() != this)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Key preview: once per key, where the key is first delivered.
        QWidget* focus = QApplication::focusWidget();
        // A key press passes through the filter again for each parent it propagates to. Acting
        // only on the focus widget, or on the window when nothing in it has focus, runs
        // FormKeyDown once per key.
        const bool firstDelivery = focus && focus->window() == this ? widget == focus : widget == this;
        if (firstDelivery)
            FormKeyDown(key->key());

        const QString text = key->text();
        const QChar c = text.isEmpty() ? QChar() : text.front();
        // A printable character typed on the grid opens the search panel with that character in
        // upper case, for example "и" opens it with "И". Control codes below 32 and 127 pass
        // through.
        if (widget == dgList && !c.isNull() && c.unicode() >= 32 && c.unicode() != 127
            && activePage() == tsList) {
            ToggleSearchPanel(c);
            return true; // the grid must not run its own keyboard search
        }
        // The search field receives each printable key as upper case. When the field is not empty,
        // SearchKeyFilter can reject the character. The event is always consumed, so the line edit
        // never inserts the raw key.
        if (widget == edtSearch && !c.isNull() && c.unicode() >= 32 && c.unicode() != 127) {
            const QChar up = c.toUpper();
            if (!edtSearch->text().isEmpty() && !SearchKeyFilter(up))
                return true;
            edtSearch->insert(QString(up));
            return true;
        }
        return false;
    }
    // Every key release in the search field hides the menu and searches again, including releases
    // of Backspace and Delete. Focus changes swap the text colour between black and the silver
    // hint.
    if (widget == edtSearch) {
        if (type == QEvent::KeyRelease) {
            if (!menuHidden())
                HideMenu();
            SearchList(edtSearch->text());
        } else if (type == QEvent::FocusIn) {
            QPalette p = edtSearch->palette();
            p.setColor(QPalette::Text, Qt::black);
            edtSearch->setPalette(p);
        } else if (type == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            QPalette p = edtSearch->palette();
            p.setColor(QPalette::Text, kSilver);
            edtSearch->setPalette(p);
            // Losing focus to another window or a popup keeps the panel open. Any other focus loss
            // closes it.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && m_searchShown)
                ToggleSearchPanel();
        }
        return false;
    }
    // The panel's shown and hidden positions depend on tsList's size, so they are recomputed
    // whenever tsList is resized.
    if (widget == tsList && type == QEvent::Resize) {
        placeSearchPanel();
        return false;
    }
    if (widget == pcMain && type == QEvent::Resize) {
        placeMenu();
        return false;
    }
    if (widget == pnlMenu && type == QEvent::Leave) {
        // The menu hides only when the cursor is really outside its rectangle.
        if (!pnlMenu->rect().contains(pnlMenu->mapFromGlobal(QCursor::pos())))
            HideMenu();
        return false;
    }
    return false;
}

void TfrmMain::changeEvent(QEvent* event)
{
    // Activation refits the window to the screen's work area and refreshes the title, which may
    // follow a year change.
    if (event->type() == QEvent::ActivationChange) {
        FitToWorkArea();
        UpdateTitle();
    }
    QWidget::changeEvent(event);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus goes to the grid so that typing at once opens the search through eventFilter.
    if (activePage() == tsList)
        dgList->setFocus();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    // The menu's positions depend on the window width, so it is placed again after each resize.
    QWidget::resizeEvent(event);
    placeMenu();
}

} // namespace kantira::ui
