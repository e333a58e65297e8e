// The patient list page (tsList): the button bar, the filter, the grid of
// the reporting year's cases, the type-to-search panel. The row count is
// shown by the window (lblCountInfo lies outside the page).
#pragma once

#include "client/query/list_query.h"
#include "client/ui/shell_contract/shell_page.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QFrame;
class QPushButton;
class QTableView;
class QTimer;

namespace kantira {
class TableResult;
namespace query {
class BackgroundListRead;
class ListQuerySource;
} // namespace query
} // namespace kantira

namespace kantira::ui {

class ErrorReporter;
class ListLoader;
class ListSearchPanel;
class ListTableModel;

class ListPage : public ShellPage {
    Q_OBJECT
public:
    ListPage(Shell& shell, query::ListQuerySource* source, ErrorReporter* errors, QWidget* parent = nullptr);
    // Stops a load under way and waits for its thread.
    ~ListPage() override;

    // One-time set-up: the first load, the buttons, the hidden search panel
    // and the filter items. Throws std::runtime_error when a first load on
    // this thread gets no table; a first load in the background reports a
    // failure as any later one does, and F5 tries again.
    void SetUpListPage();
    // Loads the list of the reporting year and filter. Where the source can
    // read in the background the answer is read and parsed on a worker
    // thread while the page stays usable (the old rows on screen); a new
    // load cancels one under way, and a load that fails is reported. Else
    // the load runs here and now: false when no table came back (the
    // previous rows stay on screen and usable), reported unless
    // `reportErrors` is false.
    bool LoadList(bool reportErrors = true);
    // Whether a background load is under way.
    bool isLoading() const;
    // Waits for a background load under way and shows its rows (benchmarks
    // and tests that need the list in place).
    void waitForLoad();
    // Back from another page: a full load when the year or the filter
    // changed since the last one, otherwise only the rows of the cases
    // marked changed are read again (none after a cancel).
    void returnToList();
    // A case was saved or its drugs changed: its row is read again on the
    // way back to the list.
    void markCaseChanged(qint64 id);
    // Reads the case's row of the list query now: replaced, added or
    // dropped as a full load would show it. False when no table came back
    // (reported; the rows on screen stay).
    bool refreshCase(qint64 id);
    // Drops a deleted case's row without reading anything.
    void removeCase(qint64 id);
    // Whether the table has rows; enables `editButton` and `deleteButton`
    // alike.
    bool UpdateListButtons(const TableResult* table, QAbstractButton* editButton,
                           QAbstractButton* deleteButton) const;
    // Opens the selected case when the list has rows.
    void OpenSelectedRow();
    // False when the button of `command` on this page is disabled (its key
    // does nothing then); true for a command without a button here.
    bool commandEnabled(Command command) const;
    // Selects the case that the search text finds: among the rows on
    // screen first, else as the server answers; "Не найдено" when the
    // server finds none.
    void SearchList(const QString& text);
    // The ID of the case under the list cursor; nullopt when the list is
    // empty or the row holds no readable ID.
    std::optional<qint64> currentRowId() const;
    // Selects a row of the grid (0-based, as shown).
    void selectListRow(int viewRow);

    ListTableModel* listModel() const { return m_listModel; }
    bool isListTablePresent() const;
    QString lastListQuery() const { return m_lastListQuery; }
    // The top of the hidden search panel: the page's bottom edge.
    int searchPanelHiddenTop() const;
    bool searchHasFocus() const;
    void focusGrid();
    // The names that the list's numbers stand for (organisations by ID),
    // shown as the tooltips of "МО №", "МО создало" and "Статус".
    void setCodeNames(std::map<qint64, QString> moNames);
    // "Меню" is held down while the side menu is open.
    void setMenuButtonDown(bool down);

signals:
    // After every successful load, with the number of rows.
    void loaded(int rows);
    // A background load: started and going on (with the rows read so far),
    // or ended without a table.
    void loadProgress(int rowsRead);
    void loadFailed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A new table from a load of `year` and `filter`: shown in place of
    // the old one.
    void showTable(TableResult table, const QString& year, int filter);
    void startBackgroundLoad(std::unique_ptr<query::BackgroundListRead> read, const QString& year, int filter);
    void backgroundLoadEnded(query::ListAnswer table);
    // The first rows of a first load, shown while the rest arrives.
    void showFirstPiece(TableResult piece);
    void cancelBackgroundLoad();
    // The steps after the rows changed: the selection (the last row after
    // an add, else row `remembered` or the last), buttons, count.
    void showRows(int remembered);
    // `cause` is shown beneath the message.
    bool reportNoTable(bool reportErrors, const QString& cause);
    void buildButtonBar();
    void buildGrid();
    void buildLegend();
    void buildSearchPanel();
    void placeSearchPanel();
    void fitIdColumn();
    void keepRowAboveSearchPanel(int viewRow);

    Shell& m_shell;
    query::ListQuerySource* m_source;
    ErrorReporter* m_errors;
    ListTableModel* m_listModel = nullptr;
    QString m_listOrder;
    QString m_lastListQuery;
    // The year and filter of the last full load.
    QString m_loadedYear;
    int m_loadedFilter = -1;
    std::vector<qint64> m_changedCases;
    ListLoader* m_loader = nullptr;
    // The year and filter of the load under way.
    QString m_loadingYear;
    int m_loadingFilter = -1;
    // Cases marked changed before the running load was sent: its rows
    // already show them.
    std::vector<qint64> m_changedBeforeLoad;
    QTimer* m_progressTimer = nullptr;
    // The grid shows only the first piece of a load under way: nothing
    // may be opened or searched in it yet.
    bool m_showingPiece = false;

    QWidget* tsProvizor = nullptr;
    QPushButton* btnInfoProvizor = nullptr;
    QPushButton* btnEditProvizor = nullptr;
    QPushButton* btnDelProvizor = nullptr;
    QPushButton* btnMenuProvizor = nullptr;
    QComboBox* cbbFilter = nullptr;
    QTableView* dgList = nullptr;
    QFrame* pnlLegend = nullptr;
    ListSearchPanel* m_search = nullptr;
};

} // namespace kantira::ui
