/*
 * Shows the patient list page: a button bar, a filter combo, a grid backed by ListTableModel and
 * drawn by ListItemDelegate, a colour legend, and a search panel that opens when a character is
 * typed in the grid. LoadList builds the query for the shell's reporting year and the filter. It
 * either hands a background read to ListLoader, whose first piece and end come back through
 * showFirstPiece and backgroundLoadEnded, or runs the query at once and calls showTable. Saved or
 * deleted cases are merged one row at a time by refreshCase and removeCase. While a load runs,
 * their IDs wait in m_changedCases and are read again after the new rows are shown. m_showingPiece
 * marks a partial table, during which row actions and search stay off.
 */
#include "client/ui/list/list_page.h"

#include "client/model/record_operations.h"
#include "client/query/case_filters.h"
#include "client/query/list_query.h"
#include "client/ui/common/animation.h"
#include "client/ui/list/list_columns.h"
#include "client/ui/list/list_item_delegate.h"
#include "client/ui/list/list_loader.h"
#include "client/ui/list/list_row_colour.h"
#include "client/ui/list/list_search_panel.h"
#include "client/ui/list/list_table_model.h"
#include "client/ui/shell_contract/main_window_services.h"
#include "client/ui/shell_contract/page_widgets.h"
#include "client/ui/list/search_key_filter.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kantira::ui {


ListPage::ListPage(Shell& shell, query::ListQuerySource* source, ErrorReporter* errors, QWidget* parent)
    : ShellPage("tsList", parent)
    , m_shell(shell)
    , m_source(source)
    , m_errors(errors)
    , m_listOrder(query::ListOrder())
{
    // The column layout must exist first, because the build helpers add to it through layout() in
    // this order. buildSearchPanel also needs the grid and the filter combo, which it puts in tab
    // order.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildButtonBar();
    buildGrid();
    buildSearchPanel();
    m_loader = new ListLoader([this](TableResult piece) { showFirstPiece(std::move(piece)); },
                              [this](query::ListAnswer table) { backgroundLoadEnded(std::move(table)); },
                              this);
    // Every 150 ms while a load runs, loadProgress reports the rows read so far.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(150);
    connect(m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_loader->isLoading())
            emit loadProgress(m_loader->rowsRead());
    });
}

// The loader is a child of the page, but deleting it here takes it away before the page's own
// members are destroyed.
ListPage::~ListPage()
{
    // Its threads are stopped and joined before the page's rows go.
    delete m_loader;
}

void ListPage::buildButtonBar()
{
    auto* pcButtons = new QStackedWidget(this);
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
    btnMenuProvizor->setCheckable(true);
    reachableByTab(btnMenuProvizor);
    for (QPushButton* b : {btnInfoProvizor, btnEditProvizor, btnDelProvizor, btnMenuProvizor}) {
        b->setFont(pixelFont(QStringLiteral("Tahoma"), 21));
        b->setMinimumWidth(150);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    // "Сведения" is shown but stays disabled.
    btnInfoProvizor->setEnabled(false);
    buttons->addWidget(btnInfoProvizor);
    buttons->addWidget(btnEditProvizor);
    buttons->addWidget(btnDelProvizor);
    buttons->addStretch(1);
    buttons->addWidget(btnMenuProvizor);
    pcButtons->addWidget(tsProvizor);
    pcButtons->setCurrentWidget(tsProvizor);
    layout()->addWidget(pcButtons);

    // Each tagged button runs its command through the shell; commandEnabled reads the tag back.
    for (const auto& [button, command] :
         {std::pair{btnEditProvizor, Command::EditCase}, std::pair{btnDelProvizor, Command::DeleteCase}}) {
        setCommandTag(button, command);
        connect(button, &QPushButton::clicked, this, [this, c = command] { m_shell.RunCommand(c); });
    }
    connect(btnMenuProvizor, &QPushButton::clicked, this, [this] { m_shell.ToggleMenu(); });

    auto* pnlFilters = new QFrame(this);
    pnlFilters->setObjectName(QStringLiteral("pnlFilters"));
    pnlFilters->setFixedHeight(45);
    auto* filters = new QHBoxLayout(pnlFilters);
    filters->setContentsMargins(5, 5, 5, 5);
    cbbFilter = new QComboBox(pnlFilters);
    cbbFilter->setObjectName(QStringLiteral("cbbFilter"));
    cbbFilter->setFont(pixelFont(QStringLiteral("Tahoma"), 19));
    filters->addWidget(cbbFilter);
    layout()->addWidget(pnlFilters);
    // Every change of filter reloads the list.
    connect(cbbFilter, &QComboBox::currentIndexChanged, this, [this] { LoadList(); });
}

void ListPage::buildGrid()
{
    dgList = new QTableView(this);
    dgList->setObjectName(QStringLiteral("dgList"));
    dgList->setFrameShape(QFrame::NoFrame);
    dgList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    dgList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    dgList->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgList->setSelectionMode(QAbstractItemView::SingleSelection);
    dgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid (rows are whole; there is no cell to move to).
    dgList->setTabKeyNavigation(false);
    dgList->setWordWrap(false);
    dgList->setFont(pixelFont(QStringLiteral("Tahoma"), 16));
    dgList->verticalHeader()->hide();
    dgList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dgList->verticalHeader()->setDefaultSectionSize(24);
    dgList->horizontalHeader()->setSectionsClickable(true);
    dgList->horizontalHeader()->setSortIndicatorShown(false);
    // Automatic column widths take only about 200 rows into account, which is why fitIdColumn
    // measures the ID column over every row.
    dgList->horizontalHeader()->setResizeContentsPrecision(200);
    dgList->horizontalHeader()->setHighlightSections(false);
    dgList->setItemDelegate(new ListItemDelegate(dgList));
    m_listModel = new ListTableModel(this);
    dgList->setModel(m_listModel);
    static_cast<QVBoxLayout*>(layout())->addWidget(dgList, 1);
    dgList->installEventFilter(this);
    buildLegend();

    // The delegate hides the style's selection, so the model must know the current row to colour
    // it.
    connect(dgList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { m_listModel->setSelectedRow(current.row()); });
    connect(dgList, &QAbstractItemView::doubleClicked, this, [this] { OpenSelectedRow(); });
    // The search panel keeps clear of the scroll bar as it comes and goes.
    connect(dgList->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeSearchPanel(); });
    // A header click sorts the rows in the model. Afterwards the model's selected row is set again
    // from the view's current row.
    connect(dgList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        m_listModel->sortByColumnClick(section);
        dgList->horizontalHeader()->setSortIndicatorShown(true);
        dgList->horizontalHeader()->setSortIndicator(
            section, m_listModel->sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
        m_listModel->setSelectedRow(dgList->currentIndex().row());
    });
}

void ListPage::buildLegend()
{
    // What the row colours mean, taken from the colour rule itself.
    pnlLegend = new QFrame(this);
    pnlLegend->setObjectName(QStringLiteral("pnlLegend"));
    auto* keys = new QHBoxLayout(pnlLegend);
    keys->setContentsMargins(5, 2, 5, 2);
    keys->setSpacing(6);
    // Any non-empty date serves here; the sample facts only need to land in each colour case of
    // ListRowColour.
    const std::string_view date = "2018-01-01";
    const std::pair<ListRowFacts, const char16_t*> entries[] = {
        {{"0", date, {}}, u"Назначены ЛС"},
        {{"0", {}, date}, u"Выписаны ЛС"},
        {{"1", {}, {}}, u"Отказ от лечения"},
        {{"2", {}, {}}, u"Умер"},
    };
    for (const auto& [facts, text] : entries) {
        auto* key = new QLabel(QString::fromUtf16(text), pnlLegend);
        key->setObjectName(QStringLiteral("lblLegendKey"));
        key->setAutoFillBackground(true);
        key->setContentsMargins(6, 0, 6, 0);
        key->setFont(pixelFont(QStringLiteral("Tahoma"), 13));
        QPalette p = key->palette();
        // Facts that get no colour show as white.
        p.setColor(QPalette::Window, ListRowColour(facts, 1, false).value_or(Qt::white));
        p.setColor(QPalette::WindowText, Qt::black);
        key->setPalette(p);
        keys->addWidget(key);
    }
    keys->addStretch(1);
    layout()->addWidget(pnlLegend);
}

void ListPage::buildSearchPanel()
{
    m_search = new ListSearchPanel(this);
    connect(m_search, &ListSearchPanel::keyReleased, this, [this](const QString& text) {
        // Typing in the search box closes the shell menu before the search runs.
        if (!m_shell.menuHidden())
            m_shell.HideMenu();
        SearchList(text);
    });
    // Tab goes from the grid to the search box, then the filter, "Меню"
    // and the title bar.
    setTabOrder(dgList, m_search->edit());
    setTabOrder(m_search->edit(), cbbFilter);
    setTabOrder(cbbFilter, btnMenuProvizor);
}

void ListPage::SetUpListPage()
{
    // Error dialogs are off, so a first load that fails throws instead. With a background read
    // LoadList returns true at once, and the edit and delete buttons may stay disabled until
    // showRows runs for the rows that arrive.
    if (!LoadList(false))
        throw std::runtime_error("Первая загрузка списка не получила данных от сервера.");
    UpdateListButtons(&m_listModel->table(), btnEditProvizor, btnDelProvizor);
    m_search->hideAtOnce();
    placeSearchPanel();
    // Signals are blocked while the items are refilled, so neither clear nor setCurrentIndex
    // starts another load.
    const QSignalBlocker block(cbbFilter);
    cbbFilter->clear();
    cbbFilter->addItems(query::FilterItems());
    cbbFilter->setCurrentIndex(0);
    // Item 0 narrows nothing: the rows loaded are its rows.
    m_loadedFilter = 0;
}

bool ListPage::LoadList(bool reportErrors)
{
    const QString year = m_shell.reportingYearText();
    const int filter = cbbFilter->currentIndex();
    const QString sqlText = query::ListQuery(year, filter, m_listOrder);
    m_lastListQuery = sqlText;

    // Without a source nothing is read, and the rows on screen stay.
    if (!m_source)
        return reportNoTable(reportErrors, {});
    // A source that offers a background read is always used that way; the synchronous path runs
    // only when it offers none.
    if (std::unique_ptr<query::BackgroundListRead> read = m_source->backgroundList(sqlText)) {
        startBackgroundLoad(std::move(read), year, filter);
        return true;
    }
    // A load still running would otherwise replace the rows shown next.
    cancelBackgroundLoad();
    query::ListAnswer result = m_source->ExecuteList(sqlText);
    if (!result)
        return reportNoTable(reportErrors, result.error());
    // Whatever was marked is in the new rows.
    m_changedCases.clear();
    showTable(std::move(*result), year, filter);
    return true;
}

void ListPage::showTable(TableResult table, const QString& year, int filter)
{
    m_showingPiece = false;
    // The current row number is kept so that showRows can select it again in the new rows.
    const int remembered = dgList->currentIndex().isValid() ? dgList->currentIndex().row() : 0;
    m_listModel->setTable(std::move(table));
    m_loadedYear = year;
    m_loadedFilter = filter;
    dgList->resizeColumnsToContents();
    showRows(remembered);
}

void ListPage::startBackgroundLoad(std::unique_ptr<query::BackgroundListRead> read, const QString& year, int filter)
{
    m_loadingYear = year;
    m_loadingFilter = filter;
    // A snapshot of the IDs marked so far: when the load ends, only IDs marked after this point
    // are read again. With case 5 marked now and case 7 saved during the load, only 7 is
    // refreshed.
    m_changedBeforeLoad = m_changedCases;
    // A list already on screen stays until the new one is whole; an empty
    // grid shows the first rows as soon as they come.
    const bool wantPiece = !m_listModel->hasTable() || m_showingPiece;
    // The newer load wins; the older one's rows are never shown.
    m_loader->start(std::move(read), wantPiece);
    m_progressTimer->start();
    // Progress is reported as zero at once, before the first timer tick.
    emit loadProgress(0);
}

void ListPage::cancelBackgroundLoad()
{
    m_loader->cancel();
    m_progressTimer->stop();
}

void ListPage::backgroundLoadEnded(query::ListAnswer table)
{
    m_progressTimer->stop();
    if (!table) {
        // Only a piece on screen is dropped. When a whole list was shown, no piece was asked for,
        // so that list stays.
        if (m_showingPiece) {
            // No part of a failed load stays.
            m_showingPiece = false;
            m_listModel->clearTable();
        }
        emit loadFailed();
        reportNoTable(true, table.error());
        return;
    }
    // Cases saved while the answer was on its way may be missing from it:
    // their rows are read again.
    std::vector<qint64> later;
    for (qint64 id : m_changedCases) {
        if (std::find(m_changedBeforeLoad.begin(), m_changedBeforeLoad.end(), id) == m_changedBeforeLoad.end())
            later.push_back(id);
    }
    m_changedBeforeLoad.clear();
    m_changedCases.clear();
    showTable(std::move(*table), m_loadingYear, m_loadingFilter);
    // Stops at the first case whose refresh returns false.
    for (qint64 id : later) {
        if (!refreshCase(id))
            return;
    }
}

void ListPage::showFirstPiece(TableResult piece)
{
    // Until the whole table replaces it, the piece keeps currentRowId, opening a row and searching
    // off.
    m_showingPiece = true;
    m_listModel->setTable(std::move(piece));
    dgList->resizeColumnsToContents();
    fitIdColumn();
}

bool ListPage::isLoading() const
{
    return m_loader->isLoading();
}

void ListPage::waitForLoad()
{
    // When this returns, backgroundLoadEnded has already run for the load.
    m_loader->wait();
}

// Always returns false, so callers can return its result as their own failure.
bool ListPage::reportNoTable(bool reportErrors, const QString& cause)
{
    // The previous rows stay on screen and usable.
    if (reportErrors && m_errors) {
        const QString message = QStringLiteral("Не удалось загрузить список: сервер не вернул данные.");
        m_errors->showError(QStringLiteral("Ошибка!"),
                            cause.isEmpty() ? message : message + QLatin1Char('\n') + cause);
    }
    return false;
}

void ListPage::showRows(int remembered)
{
    dgList->horizontalHeader()->setSortIndicatorShown(false);
    fitIdColumn();
    const int rows = m_listModel->rowCount();
    // After an add the new case is expected last, so the last row is taken. A remembered row past
    // the end, such as row 12 in a 10-row list, falls back to row 9.
    if (rows > 0)
        selectListRow(m_shell.CurrentCommand() == Command::AddCase || remembered >= rows ? rows - 1 : remembered);

    UpdateListButtons(&m_listModel->table(), btnEditProvizor, btnDelProvizor);
    placeSearchPanel();
    // loaded carries the row count of the list now shown.
    emit loaded(rows);
}

// Brings the list up to date on return to the page. A running load is left alone unless it is for
// another year or filter. A missing or outdated list is reloaded whole. Otherwise only the marked
// cases are read again.
void ListPage::returnToList()
{
    if (m_loader->isLoading()) {
        // The load under way brings the rows unless it is for another year
        // or filter.
        if (m_loadingYear != m_shell.reportingYearText() || m_loadingFilter != cbbFilter->currentIndex())
            LoadList();
        return;
    }
    // With no list, or one loaded for another year or filter, a full reload replaces the row
    // refreshes.
    if (!m_listModel->hasTable() || m_loadedYear != m_shell.reportingYearText()
        || m_loadedFilter != cbbFilter->currentIndex()) {
        LoadList();
        return;
    }
    // The list is emptied before the loop. IDs that refreshCase marks again, because a reload it
    // started is still running, then wait for that load.
    const std::vector<qint64> changed = std::exchange(m_changedCases, {});
    for (qint64 id : changed) {
        if (!refreshCase(id))
            return;
    }
}

void ListPage::markCaseChanged(qint64 id)
{
    // Each ID is kept once, however often it is marked.
    if (std::find(m_changedCases.begin(), m_changedCases.end(), id) == m_changedCases.end())
        m_changedCases.push_back(id);
}

bool ListPage::refreshCase(qint64 id)
{
    if (m_loader->isLoading()) {
        // Read once the load under way has shown its rows.
        markCaseChanged(id);
        return true;
    }
    // The row is read with the year and filter of the rows shown, not the current ones.
    const QString sqlText = query::ListRowQuery(m_loadedYear, m_loadedFilter, id);
    // Without a source the answer stays an error with no cause.
    query::ListAnswer result = Unexpected{QString()};
    if (m_source)
        result = m_source->ExecuteList(sqlText);
    const int remembered = dgList->currentIndex().isValid() ? dgList->currentIndex().row() : 0;
    // A table of other fields cannot be merged: the whole list is read.
    if (!result || !m_listModel->applyCaseRow(id, *result))
        return result ? LoadList() : reportNoTable(true, result.error());
    showRows(remembered);
    return true;
}

void ListPage::removeCase(qint64 id)
{
    // A load under way may have read the case before it went.
    if (m_loader->isLoading())
        markCaseChanged(id);
    const int remembered = dgList->currentIndex().isValid() ? dgList->currentIndex().row() : 0;
    // The model's removeCase returns false when the case is not among the rows, and then nothing
    // is redrawn.
    if (m_listModel->removeCase(id))
        showRows(remembered);
}

void ListPage::fitIdColumn()
{
    // Columns are sized from their first rows; the record number must show
    // whole at any length, so its column fits the longest one.
    const int column = m_listModel->columnOf("id");
    if (column < 0)
        return;
    const TableResult& table = m_listModel->table();
    std::string_view longest;
    // Table rows count from 1. The ID with the most characters is the one measured.
    for (int row = 1; row <= table.rowCount(); ++row) {
        const std::string_view id = table.text(row, column);
        if (id.size() > longest.size())
            longest = id;
    }
    // The same margin as the delegate's truncation test, on both sides, so the ID never counts as
    // cut.
    const int margin = dgList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, dgList) + 1;
    const int needed = dgList->fontMetrics().horizontalAdvance(
                           QString::fromLatin1(longest.data(), qsizetype(longest.size())))
        + 2 * margin + 1; // and the grid line
    // The column only grows here; it never shrinks below the width resizeColumnsToContents gave
    // it.
    if (dgList->columnWidth(column) < needed)
        dgList->setColumnWidth(column, needed);
}

bool ListPage::UpdateListButtons(const TableResult* table, QAbstractButton* editButton,
                                 QAbstractButton* deleteButton) const
{
    // "Удалить" follows the rows on the list too: the Delete key acts only
    // where the button does.
    const bool hasRows = table && table->rowCount() > 0;
    for (QAbstractButton* b : {editButton, deleteButton}) {
        if (b)
            b->setEnabled(hasRows);
    }
    return hasRows;
}

bool ListPage::commandEnabled(Command command) const
{
    for (const QPushButton* b : {btnEditProvizor, btnDelProvizor}) {
        if (commandTag(b) == command)
            return b->isEnabled();
    }
    // Commands without a tagged button here are never blocked by the page.
    return true;
}

bool ListPage::isListTablePresent() const
{
    return m_listModel->hasTable() && !m_showingPiece;
}

std::optional<qint64> ListPage::currentRowId() const
{
    const QModelIndex current = dgList->currentIndex();
    // No ID while only a piece is shown or no valid row is current.
    if (!m_listModel->hasTable() || m_showingPiece || !current.isValid() || current.row() >= m_listModel->rowCount())
        return std::nullopt;
    try {
        return listRowId(&m_listModel->table(), m_listModel->tableRow(current.row()));
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

void ListPage::selectListRow(int viewRow)
{
    const QModelIndex index = m_listModel->index(viewRow, 0);
    // currentRowChanged fires only when the row changes, so the model's selected row is also set
    // directly for a row selected again.
    dgList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dgList->scrollTo(index);
    m_listModel->setSelectedRow(viewRow);
}

void ListPage::OpenSelectedRow()
{
    // Only a whole list with rows opens the selected case.
    if (m_listModel->hasTable() && !m_showingPiece && m_listModel->rowCount() > 0)
        m_shell.RunCommand(Command::EditCase);
}

int ListPage::searchPanelHiddenTop() const
{
    return m_search->hiddenTop();
}

void ListPage::placeSearchPanel()
{
    // Beside the grid's scroll bar, not over it.
    const QScrollBar* bar = dgList->verticalScrollBar();
    // A hidden scroll bar leaves nothing to keep clear of.
    m_search->place(bar->isVisibleTo(dgList) ? bar->width() : 0);
}

void ListPage::keepRowAboveSearchPanel(int viewRow)
{
    if (!m_search->isShown())
        return;
    const QModelIndex index = m_listModel->index(viewRow, 0);
    const QRect row = dgList->visualRect(index);
    // The panel sits at the bottom of the page and is as tall as its frame. Its top is mapped into
    // viewport coordinates to compare with the row's rectangle.
    const int panelTop = dgList->viewport()->mapFrom(this, QPoint(0, height() - m_search->frame()->height())).y();
    // A row under or touching the panel is scrolled to the middle of the viewport.
    if (row.bottom() >= panelTop)
        dgList->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void ListPage::SearchList(const QString& text)
{
    const QString sqlText = query::SearchQuery(text, m_shell.reportingYearText());
    // An empty query means the text gives nothing to search by, so any not-found mark is cleared.
    if (sqlText.isEmpty()) {
        m_search->setNotFound(false);
        return;
    }
    // No search runs over a piece or an empty list.
    if (!m_listModel->hasTable() || m_showingPiece || m_listModel->rowCount() == 0)
        return;
    // The rows on screen answer most keys without a round trip.
    int row = m_listModel->searchViewRow(text);
    if (row < 0 && m_source) {
        // None shown matches: the server tells a case the filter hides (the
        // last row is selected then) from none at all.
        const query::ListAnswer found = m_source->ExecuteList(sqlText);
        if (!found || found->rowCount() < 1 || found->fieldCount() < 1) {
            // Not-found is marked only when the server answered; a failed query leaves the mark
            // clear.
            m_search->setNotFound(found.ok());
            return;
        }
        const std::string_view id = found->text(1, 0);
        // An empty or zero ID leaves the selection and the mark as they are.
        if (id.empty() || id == "0")
            return;
        row = m_listModel->findViewRow(m_listModel->columnOf("id"), id);
        if (row < 0)
            row = m_listModel->rowCount() - 1;
    }
    m_search->setNotFound(false);
    if (row < 0)
        return;
    selectListRow(row);
    keepRowAboveSearchPanel(row);
}

bool ListPage::searchHasFocus() const
{
    return m_search->edit()->hasFocus();
}

void ListPage::focusGrid()
{
    dgList->setFocus();
}

void ListPage::setMenuButtonDown(bool down)
{
    btnMenuProvizor->setChecked(down);
}

bool ListPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the grid are looked at; everything else passes on.
    if (watched != dgList || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl with a letter is a shortcut, not a typed character, whatever
    // text the event carries; Ctrl+Alt is AltGr.
    if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier)
        return false;
    const QString text = key->text();
    const QChar c = text.isEmpty() ? QChar() : text.front();
    // A key reaches the search panel only when isTypedCharacter accepts it and this page is the
    // shell's active page.
    if (!ListSearchPanel::isTypedCharacter(c) || m_shell.activePage() != this)
        return false;
    m_search->toggle(c);
    return true; // the grid must not run its own keyboard search
}

void ListPage::resizeEvent(QResizeEvent* event)
{
    ShellPage::resizeEvent(event);
    // The panel is placed again for the new size.
    placeSearchPanel();
}

void ListPage::setCodeNames(std::map<qint64, QString> moNames)
{
    auto* delegate = static_cast<ListItemDelegate*>(dgList->itemDelegate());
    // The map moves into the tooltip function. The field name is read from the table each time a
    // tooltip is asked for, so it follows the columns of whichever list is loaded. The cell text
    // is passed on as UTF-8.
    delegate->setCellName([this, names = std::move(moNames)](const QModelIndex& index) {
        const QByteArray value = index.data().toString().toUtf8();
        return listCodeName(m_listModel->table().fieldName(index.column()),
                            std::string_view(value.constData(), std::size_t(value.size())), names);
    });
}

} // namespace kantira::ui
