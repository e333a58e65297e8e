// The main window's shell and patient list with real widgets and real key
// events, over a register that answers from fixtures and records every query.
#include "client/query/list_query.h"
#include "client/ui/tools/about_page.h"
#include "client/ui/list/list_item_delegate.h"
#include "client/ui/list/list_page.h"
#include "client/ui/list/list_table_model.h"
#include "client/ui/shell/main_window.h"
#include "window_fixture.h"

#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QSet>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace kantira::ui {
namespace {

// A list of `rows` cases with ids 1..rows.
TableResult listOf(int rows)
{
    TableResult t;
    t.setFieldNames({"id", "ss", "Fam", "Im", "Ot", "Sex", "Dr", "status"});
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        // Rows differ only by the number appended to SNILS, surname and birth date; every row has
        // status "0" and no date fields, so each row is plain.
        t.appendRow({n, "111-111-111 1" + n, "ФАМИЛИЯ" + n, "ИМЯ", "ОТЧЕСТВО", "Ж", "1970-01-0" + n, "0"});
    }
    return t;
}

// The shape of a search answer: a single "id" column naming the case that was found.
TableResult idAnswer(const std::string& id)
{
    TableResult t;
    t.setFieldNames({"id"});
    t.appendRow({id});
    return t;
}

// One object plays the register, the stored reporting year and the error display together. It
// records every list query, search query, saved year and error so tests can assert on them
// afterwards, and it starts with a three-row list.
struct FakeRegister : query::ListQuerySource, ReportingYearOption, ErrorReporter {
    std::optional<TableResult> list = listOf(3);
    // Empty by default, so a search made before a test sets an answer fails the same way a missing
    // list does.
    std::optional<TableResult> searchAnswer;
    int storedYear = 0;
    std::vector<QString> listQueries;
    std::vector<QString> searchQueries;
    std::vector<int> savedYears;
    std::vector<QString> errors;
    // Why a missing table did not come.
    QString failureCause = QStringLiteral("нет связи");

    // A missing table becomes an error carrying failureCause, so a test makes a read fail simply
    // by resetting list or searchAnswer.
    query::ListAnswer answerOf(const std::optional<TableResult>& table) const
    {
        if (!table)
            return Unexpected{failureCause};
        return *table;
    }
    query::ListAnswer ExecuteList(const QString& sql) override
    {
        // Search reads are told apart from list reads only by this prefix, double space included;
        // every other query counts as a list read.
        if (sql.startsWith(QStringLiteral("select id  FROM"))) {
            searchQueries.push_back(sql);
            return answerOf(searchAnswer);
        }
        listQueries.push_back(sql);
        return answerOf(list);
    }
    int read() override { return storedYear; }
    // The year is stored as well as recorded, so a window opened later reads back the saved value.
    void save(int y) override
    {
        savedYears.push_back(y);
        storedYear = y;
    }
    // Title and text are joined into one string, so a test can check both at once.
    void showError(const QString& title, const QString& text) override { errors.push_back(title + ": " + text); }

    // The window receives raw pointers to this object, so the object must outlive any window built
    // from these services.
    MainWindowServices services()
    {
        MainWindowServices s;
        s.programName = QStringLiteral("Кантира");
        s.titleVersion = QStringLiteral(" v2.40");
        s.listSource = this;
        s.reportingYear = this;
        s.errors = this;
        return s;
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    // Every fixture test starts after the window's first load, with the window shown and the grid
    // holding focus.
    void SetUp() override { open(); }

    // Also called again after window.reset(), to check what carries over to a new window through
    // the fake.
    void open()
    {
        window = std::make_unique<MainWindow>(fake.services());
        ASSERT_NO_FATAL_FAILURE(test::showMainWindow(*window));
        // Keys go to the focus widget, so the list's shortcuts need the grid focused.
        grid()->setFocus();
    }

    // A control of the window by its component name.
    template <class T = QWidget>
    T* child(const char* name) const
    {
        return test::namedChild<T>(window.get(), name);
    }
    QWidget* page(const char* name) const { return child(name); }
    QTableView* grid() const { return child<QTableView>("dgList"); }
    QComboBox* filter() const { return child<QComboBox>("cbbFilter"); }
    QComboBox* year() const { return child<QComboBox>("cbbCurrentYear"); }
    QLabel* count() const { return child<QLabel>("lblCountInfo"); }
    QLineEdit* searchBox() const { return child<QLineEdit>("edtSearch"); }
    QFrame* searchPanel() const { return child<QFrame>("pnlSearch"); }
    QFrame* menu() const { return child<QFrame>("pnlMenu"); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    ListPage* list() const { return window->patientList(); }
    QWidget* active() const { return window->activePage(); }
    bool tabVisible(QWidget* p) const
    {
        const QTabWidget* tabs = child<QTabWidget>("pcMain");
        return tabs->isTabVisible(tabs->indexOf(p));
    }

    QWidget* focus() const
    {
        // With no widget in focus, keys are sent to the window itself.
        QWidget* f = QApplication::focusWidget();
        return f ? f : window.get();
    }

    // A key pressed and released where the focus is, as a keyboard does it.
    void key(int k, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Press and release are both sent because the search reacts to released keys. focus() is
        // asked again for the release, so if the press moved focus (typing on the grid moves it
        // into the search box) the release reaches the new widget.
        QTest::sendKeyEvent(QTest::Press, focus(), Qt::Key(k), text, modifiers);
        QTest::sendKeyEvent(QTest::Release, focus(), Qt::Key(k), text, modifiers);
    }
    // Each character is sent as event text with Key_unknown, so the widgets act on the text alone
    // and not on a key code.
    void type(const QString& text)
    {
        for (QChar c : text)
            key(Qt::Key_unknown, QString(c));
    }

    int selectedRow() const { return grid()->currentIndex().row(); }
    // Reads column 0 of the current view row through the model, so the id stays correct after a
    // header sort.
    QString selectedId() const
    {
        const ListTableModel* m = list()->listModel();
        return m->data(m->index(selectedRow(), 0)).toString();
    }
    // Animations run on the event loop: wait until they got where they go.
    static bool settles(const std::function<bool()>& reached) { return QTest::qWaitFor(reached, 5000); }
    bool colourSettles(const char* panel, const QColor& colour) const
    {
        QWidget* w = child(panel);
        return settles([&] { return w->palette().color(QPalette::Window) == colour; });
    }

    // Declared before window so it is destroyed after it; the window keeps pointers into it.
    FakeRegister fake;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, ListQueryForEachYearAndFilter)
{
    // Only SetUp's first load has run at this point, ordered by id ascending.
    ASSERT_EQ(fake.listQueries.size(), 1u);
    EXPECT_EQ(fake.listQueries[0], query::ListSelectText() + QStringLiteral(" ORDER BY r.id ASC"));
    EXPECT_EQ(filter()->count(), 11);
    EXPECT_EQ(filter()->currentText(), QStringLiteral("Все льготники"));

    struct Case {
        int year;
        int filter;
        const char16_t* tail;
    };
    // Each case gives a year index, a filter index and the expected query tail. Year index i
    // stands for 2014 + i, as TitleForEachYear also shows. Index 0 of either combo adds no
    // condition, and when both add one they are joined with AND before ORDER BY.
    const Case cases[] = {
        {4, 4, u"dp.id  WHERE r.Created >> 6+6+5+5+4 & 4095  = 2018 AND status = 1 ORDER BY r.id ASC"},
        {0, 4, u"dp.id  WHERE status = 1 ORDER BY r.id ASC"},
        {2, 0, u"dp.id  WHERE r.Created >> 6+6+5+5+4 & 4095  = 2016 ORDER BY r.id ASC"},
        {1, 9, u"dp.id  WHERE r.Created >> 6+6+5+5+4 & 4095  = 2015 AND Date(DateLSLastVipis) is not Null ORDER BY r.id ASC"},
        {0, 0, u"dp.id  ORDER BY r.id ASC"},
    };
    for (const Case& c : cases) {
        year()->setCurrentIndex(c.year);
        // The first two cases both use filter 4, so there the index does not change and nothing
        // reloads; the explicit LoadList guarantees that the last query always reflects both
        // combos.
        filter()->setCurrentIndex(c.filter); // a user's change reloads
        list()->LoadList();
        const QString sql = fake.listQueries.back();
        EXPECT_TRUE(sql.endsWith(QString::fromUtf16(c.tail))) << sql.toStdString();
        EXPECT_TRUE(sql.startsWith(query::ListSelectText()));
    }
}

TEST_F(MainWindowTest, CountLabelAndButtonsFollowEveryLoad)
{
    EXPECT_EQ(count()->text(), QStringLiteral("Кол-во записей: 3"));
    // "Удалить" follows the rows as "Изменить" does: the Delete key acts
    // only while it is enabled.
    EXPECT_TRUE(button("btnEditProvizor")->isEnabled());
    EXPECT_TRUE(button("btnDelProvizor")->isEnabled());
    EXPECT_FALSE(button("btnInfoProvizor")->isEnabled());

    // The filter change reloads at once, so the label and buttons must already reflect the empty
    // list on the next line.
    fake.list = listOf(0);
    filter()->setCurrentIndex(1);
    EXPECT_EQ(count()->text(), QStringLiteral("Кол-во записей: 0"));
    EXPECT_FALSE(button("btnEditProvizor")->isEnabled());
    EXPECT_FALSE(button("btnDelProvizor")->isEnabled());
    // Enter and double-click on an empty list open nothing.
    key(Qt::Key_Return);
    list()->OpenSelectedRow();
    EXPECT_EQ(active(), page("tsList"));
    // The command is still AddCase, as right after start-up, which shows that neither Return nor
    // OpenSelectedRow ran anything.
    EXPECT_EQ(window->CurrentCommand(), Command::AddCase);
    // Nor does Delete run its command while "Удалить" is disabled.
    window->RunCommand(Command::RecordOnly);
    key(Qt::Key_Delete);
    EXPECT_EQ(window->CurrentCommand(), Command::RecordOnly);

    // Index 2 differs from the current 1, so this change reloads too.
    fake.list = listOf(2);
    filter()->setCurrentIndex(2);
    EXPECT_EQ(count()->text(), QStringLiteral("Кол-во записей: 2"));
    EXPECT_TRUE(button("btnEditProvizor")->isEnabled());
}

TEST_F(MainWindowTest, FailedLoadKeepsRowsAndReportsOnce)
{
    fake.list.reset();
    filter()->setCurrentIndex(4);
    // Exactly one report, even though the failed load came from a combo change and not from an
    // explicit load.
    ASSERT_EQ(fake.errors.size(), 1u);
    // The message, and beneath it why no list came.
    EXPECT_EQ(fake.errors[0], QStringLiteral("Ошибка!: Не удалось загрузить список: сервер не вернул данные.\nнет связи"));
    // The rows and the count from the last good load stay, so the grid still matches its label.
    EXPECT_EQ(list()->listModel()->rowCount(), 3);
    EXPECT_EQ(count()->text(), QStringLiteral("Кол-во записей: 3"));
    key(Qt::Key_Return);
    EXPECT_EQ(window->CurrentCommand(), Command::EditCase); // the rows on screen still open
}

TEST(MainWindowSetUp, FirstLoadWithoutTableFailsTheSetUp)
{
    FakeRegister fake;
    fake.list.reset();
    MainWindow window(fake.services());
    // When the first load has no table, SetUpMainWindow throws and leaves the report to its
    // caller, so nothing reaches the error display.
    EXPECT_THROW(window.SetUpMainWindow(), std::runtime_error);
    EXPECT_TRUE(fake.errors.empty()); // the start-up reports it
}

// A register whose list reads run on a worker thread: each hands over its
// first two rows, then waits until the test lets it finish.
struct GatedRegister : FakeRegister {
    // Shared by the worker's read and the test thread; mutex guards pieceGiven, open and fail, and
    // changed wakes whichever side is waiting.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool pieceGiven = false;
        bool open = false;
        bool fail = false;
        // Sets the outcome before opening the gate, so the waiting read sees both together; cancel
        // calls it with failure, so a cancelled read returns at once.
        void finish(bool failed)
        {
            std::lock_guard lock(mutex);
            fail = failed;
            open = true;
            changed.notify_all();
        }
    };
    struct Read : query::BackgroundListRead {
        std::shared_ptr<Gate> gate;
        TableResult table;
        // Hands the first two rows to the callback if one is given, signals that the piece was
        // handed over, then blocks the worker until the test opens the gate.
        query::ListAnswer run(const std::function<void(TableResult)>& firstPiece) override
        {
            if (firstPiece)
                firstPiece(table.head(2));
            std::unique_lock lock(gate->mutex);
            gate->pieceGiven = true;
            gate->changed.notify_all();
            // The predicate form copes with spurious wake-ups and with a finish that happened
            // before the wait began.
            gate->changed.wait(lock, [this] { return gate->open; });
            if (gate->fail)
                return Unexpected{QStringLiteral("соединение прервано")};
            return table;
        }
        void cancel() override { gate->finish(true); }
        int rowsRead() const override { return 2; }
    };
    // Each read gets a fresh gate, stored in the register so the test always controls the most
    // recent read; the read's table is taken from list when the read is created.
    std::unique_ptr<query::BackgroundListRead> backgroundList(const QString&) override
    {
        gate = std::make_shared<Gate>();
        auto read = std::make_unique<Read>();
        read->gate = gate;
        read->table = *list;
        return read;
    }
    // Waits (untimed) until the read has handed over its first rows, and
    // lets the page show them.
    void awaitPiece()
    {
        std::unique_lock lock(gate->mutex);
        // The predicate is checked under the lock, so a piece handed over before this call is not
        // missed.
        gate->changed.wait(lock, [this] { return gate->pieceGiven; });
        lock.unlock();
        // Dispatches the meta-call events posted to the test thread, which is how the page takes
        // in the piece while the worker stays blocked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    std::shared_ptr<Gate> gate;
};

// The first list shows its first rows while the rest loads; they cannot be
// opened or searched, and the whole list (or, on failure, none) replaces them.
TEST(MainWindowBackgroundLoad, TheFirstRowsShowWhileTheRestLoads)
{
    // Both outcomes run with a new register and window, so errors and gates from one pass cannot
    // leak into the other.
    for (const bool fail : {false, true}) {
        GatedRegister fake;
        fake.list = listOf(5);
        MainWindow window(fake.services());
        // With GatedRegister the first load goes through backgroundList, so this call returns
        // while the worker waits at the gate.
        window.SetUpMainWindow();
        ListPage& page = *window.patientList();
        fake.awaitPiece();
        EXPECT_TRUE(page.isLoading());
        EXPECT_EQ(page.listModel()->rowCount(), 2);
        // While only a piece is shown, the page reports no list table and no current row id, which
        // is what stops opening and searching.
        EXPECT_FALSE(page.isListTablePresent());
        EXPECT_FALSE(page.currentRowId());
        page.OpenSelectedRow();
        EXPECT_EQ(window.CurrentCommand(), Command::AddCase); // nothing opened from a piece

        fake.gate->finish(fail);
        // finish releases the worker; waitForLoad then blocks until the page has taken the read's
        // outcome.
        page.waitForLoad();
        EXPECT_FALSE(page.isLoading());
        const QLabel* count = window.findChild<QLabel*>(QStringLiteral("lblCountInfo"));
        if (fail) {
            ASSERT_EQ(fake.errors.size(), 1u);
            EXPECT_TRUE(fake.errors[0].endsWith(QStringLiteral("\nсоединение прервано"))) << fake.errors[0].toStdString();
            // On failure the piece is dropped as well, and the reported error ends with the read's
            // own message.
            EXPECT_EQ(page.listModel()->rowCount(), 0);
            EXPECT_FALSE(page.isListTablePresent());
        } else {
            EXPECT_TRUE(fake.errors.empty());
            EXPECT_EQ(page.listModel()->rowCount(), 5);
            EXPECT_EQ(page.currentRowId(), 5); // the last row, as at every start
            EXPECT_EQ(count->text(), QStringLiteral("Кол-во записей: 5"));
        }
    }
}

TEST_F(MainWindowTest, SelectionAfterAddEditAndDelete)
{
    EXPECT_EQ(selectedRow(), 2); // at start the last row
    // selectListRow also sets the model's selected row, which drives the selected colour.
    list()->selectListRow(1);
    EXPECT_EQ(list()->listModel()->selectedRow(), 1);

    key(Qt::Key_Return); // edit
    EXPECT_EQ(active(), page("tsDataPat"));
    key(Qt::Key_Escape); // back and reload: the same row number stays
    EXPECT_EQ(active(), page("tsList"));
    // The same row index is restored after the reload, not the same case id.
    EXPECT_EQ(selectedRow(), 1);

    // After the delete, the reloaded list has one row, so the old row 1 no longer exists and the
    // selection falls to row 0.
    fake.list = listOf(1); // the list became shorter
    window->RunCommand(Command::DeleteCase);
    list()->LoadList();
    EXPECT_EQ(selectedRow(), 0);

    fake.list = listOf(4);
    const std::size_t loads = fake.listQueries.size();
    key(Qt::Key_Insert); // add, then cancel: nothing is read, nothing moves
    EXPECT_EQ(window->CurrentCommand(), Command::AddCase);
    key(Qt::Key_Escape);
    EXPECT_EQ(fake.listQueries.size(), loads);
    EXPECT_EQ(selectedRow(), 0);
    key(Qt::Key_F5); // an explicit refresh reads the whole list; after an add the last row
    ASSERT_EQ(fake.listQueries.size(), loads + 1);
    EXPECT_EQ(fake.listQueries.back(), list()->lastListQuery());
    // Four rows now, so the last row is index 3.
    EXPECT_EQ(selectedRow(), 3);
}

TEST_F(MainWindowTest, SearchByNamesAndSnils)
{
    // Year index 4 is not "Все года", so the search carries a year condition.
    year()->setCurrentIndex(4);
    fake.searchAnswer = idAnswer("2");
    const int hiddenTop = list()->searchPanelHiddenTop();
    EXPECT_EQ(searchPanel()->y(), hiddenTop);

    // Typed lower-case letters are stored as capitals.
    type(QStringLiteral("ив ив и"));
    EXPECT_EQ(searchBox()->text(), QStringLiteral("ИВ ИВ И"));
    EXPECT_TRUE(searchBox()->hasFocus());
    // One query per released key, none for the blank.
    ASSERT_EQ(fake.searchQueries.size(), 7u);
    // The first word is matched as a prefix on fam, the second on im, the third on ot, and the
    // year condition comes last.
    EXPECT_EQ(fake.searchQueries.back(),
              QStringLiteral("select id  FROM Recs r  WHERE fam like :('ИВ%'): AND im like :('ИВ%'): "
                             "AND ot like :('И%'): AND r.Created >> 6+6+5+5+4 & 4095  = 2018"));
    // The server answers with id 2, and the page looks that id up in the list it shows: row index
    // 1.
    EXPECT_EQ(selectedRow(), 1); // the row of id 2
    // A search slides the panel up by exactly its own height.
    EXPECT_TRUE(settles([&] { return searchPanel()->y() == hiddenTop - searchPanel()->height(); }));

    // Latin letters are dropped once the box holds text; ё becomes Ё.
    type(QStringLiteral("qё"));
    // The Latin q is dropped, and ё is stored as Ё.
    EXPECT_EQ(searchBox()->text(), QStringLiteral("ИВ ИВ ИЁ"));

    // A found case that the list does not hold selects the last row.
    list()->selectListRow(0);
    fake.searchAnswer = idAnswer("77");
    // Backspace changes the text and so searches again; id 77 is not in the list, so the last row,
    // index 2, is selected.
    key(Qt::Key_Backspace);
    EXPECT_EQ(selectedRow(), 2);

    // Nothing found: the selection stays.
    list()->selectListRow(0);
    // An answer with no rows leaves the selection where it was and shows the not-found label.
    fake.searchAnswer = listOf(0);
    key(Qt::Key_Backspace);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(child("lblSearchNotFound")->isVisible());
    {
        // It and the hint beside it are shown whole, whatever the desktop's
        // font: neither is cut to make room for the other.
        const QFont desktop = QApplication::font();
        QFont large = desktop;
        large.setPixelSize(18);
        QApplication::setFont(large);
        // processEvents lets the widgets take the new application font before their sizes are
        // measured.
        QApplication::processEvents();
        // Activating the layout recomputes the geometries now, so widths and overlap are measured
        // with the large font.
        child("pnlSearch")->layout()->activate();
        for (const char* name : {"lblSearchNotFound", "lblSearchHint"}) {
            const QWidget* label = child(name);
            EXPECT_GE(label->width(), label->sizeHint().width()) << name;
        }
        EXPECT_FALSE(child("lblSearchNotFound")->geometry().intersects(child("lblSearchHint")->geometry()));
        // The desktop font is restored so later checks are not measured with the large one.
        QApplication::setFont(desktop);
    }

    // Esc leaves the box; the panel slides out.
    key(Qt::Key_Escape);
    EXPECT_TRUE(grid()->hasFocus());
    EXPECT_TRUE(settles([&] { return searchPanel()->y() == hiddenTop; }));

    // Digits: the SNILS by the first word only, with "Все года" no year.
    year()->setCurrentIndex(0);
    fake.searchAnswer = idAnswer("3");
    // The blank is kept in the box, but only the first word is searched, and with year index 0 no
    // year condition is added.
    type(QStringLiteral("123 456"));
    EXPECT_EQ(searchBox()->text(), QStringLiteral("123 456"));
    EXPECT_EQ(fake.searchQueries.back(), QStringLiteral("select id  FROM Recs r  WHERE ss like :('123%'):"));
    // Id 3 is the last of the three rows, index 2.
    EXPECT_EQ(selectedRow(), 2);
}

TEST_F(MainWindowTest, TabLeavesTheGridForSearchFilterMenuAndClose)
{
    const int hiddenTop = list()->searchPanelHiddenTop();
    QStringList reached;
    // Five Tab presses go through the search box, the filter, the menu button and the close
    // button, then back to the grid.
    for (int k = 0; k < 5; ++k) {
        key(Qt::Key_Tab);
        reached << focus()->objectName();
        if (focus() == searchBox()) { // the panel comes up with the box, empty, nothing searched
            EXPECT_TRUE(settles([&] { return searchPanel()->y() == hiddenTop - searchPanel()->height(); }));
            EXPECT_TRUE(searchBox()->text().isEmpty());
            EXPECT_FALSE(child("lblSearchNotFound")->isVisible());
        }
    }
    EXPECT_EQ(reached, (QStringList{QStringLiteral("edtSearch"), QStringLiteral("cbbFilter"),
                                    QStringLiteral("btnMenuProvizor"), QStringLiteral("btnClose"),
                                    QStringLiteral("dgList")}));
    // Leaving the box with Tab takes the panel back down to its hidden position.
    EXPECT_TRUE(settles([&] { return searchPanel()->y() == hiddenTop; })); // and leaves with it
    // Shift+Tab from the grid goes back to the close button, the reverse of the cycle above.
    key(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_EQ(focus(), button("btnClose"));
    // Space on the focused "Меню" opens the menu.
    key(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    ASSERT_EQ(focus(), button("btnMenuProvizor"));
    // The Space press carries " " as its text, as a real keyboard sends it, so the focused button
    // is clicked.
    key(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(settles([&] { return window->menuShown(); }));
}

TEST_F(MainWindowTest, DeleteInSearchBoxDoesNothing)
{
    // Typing a letter on the grid moves focus into the search box.
    type(QStringLiteral("А"));
    ASSERT_TRUE(searchBox()->hasFocus());
    window->RunCommand(Command::RecordOnly);
    key(Qt::Key_Delete);
    // Delete in the box does not run DeleteCase; the command set just before is unchanged.
    EXPECT_EQ(window->CurrentCommand(), Command::RecordOnly);
    key(Qt::Key_Insert);
    // Insert is still taken as the add shortcut while the box has focus.
    EXPECT_EQ(window->CurrentCommand(), Command::AddCase);
}

TEST_F(MainWindowTest, ShortcutsOfTheListState)
{
    struct Case {
        int key;
        Command command;
        QWidget* page;
    };
    // Each case gives a key, the command it must run and the page that must end up active;
    // DeleteCase and RecordOnly show no page, so the list stays.
    const Case cases[] = {
        {Qt::Key_F1, Command::Help, page("tsHelp")},
        {Qt::Key_Insert, Command::AddCase, page("tsDataPat")},
        {Qt::Key_Return, Command::EditCase, page("tsDataPat")},
        {Qt::Key_Enter, Command::EditCase, page("tsDataPat")},
        {Qt::Key_Delete, Command::DeleteCase, page("tsList")},
        {Qt::Key_F3, Command::RecordOnly, page("tsList")},
    };
    for (const Case& c : cases) {
        // Every key starts from RecordOnly, so the command seen afterwards comes from that key.
        window->RunCommand(Command::RecordOnly);
        key(c.key);
        EXPECT_EQ(window->CurrentCommand(), c.command) << c.key;
        EXPECT_EQ(active(), c.page) << c.key;
        const std::size_t loads = fake.listQueries.size();
        key(Qt::Key_Escape);
        EXPECT_EQ(active(), page("tsList")) << c.key;
        // Esc on a page returns to the list without reading it again.
        EXPECT_EQ(fake.listQueries.size(), loads) << c.key;
        // Back on the list the close button reads "Закрыть" again, where a page makes it "Отмена".
        EXPECT_EQ(button("btnClose")->text(), QStringLiteral("Закрыть"));
    }
}

TEST_F(MainWindowTest, ShortcutsOfThePageState)
{
    window->RunCommand(Command::Help);
    // While a page is open these keys run nothing: both the command and the page stay.
    for (int k : {Qt::Key_F1, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Return}) {
        key(k);
        EXPECT_EQ(window->CurrentCommand(), Command::Help) << k;
        EXPECT_EQ(active(), page("tsHelp")) << k;
    }
    // Enter on the settings page does not save.
    key(Qt::Key_Escape);
    button("btnSetting")->click();
    // Return on the settings page does not save; only the Save button stores the year, as
    // SettingsSaveRoundTrip shows.
    key(Qt::Key_Return);
    EXPECT_TRUE(fake.savedYears.empty());
    EXPECT_EQ(active(), page("tsSetting"));
    // Enter on a patient page runs Save; a command that saves nothing stays.
    key(Qt::Key_Escape);
    key(Qt::Key_Insert);
    // RecordOnly replaces AddCase while the patient page stays open, so the Return that follows
    // runs a Save that has nothing to save.
    window->RunCommand(Command::RecordOnly);
    key(Qt::Key_Return);
    EXPECT_EQ(active(), page("tsDataPat"));
    EXPECT_TRUE(fake.savedYears.empty());
}

TEST_F(MainWindowTest, MenuToggleIgnoresClicksWhileMoving)
{
    QFrame* pnlMenu = menu();
    QPushButton* btnMenu = button("btnMenuProvizor");
    QPushButton* btnMenuClose = button("btnMenuClose");
    const int w = window->width();
    // Open, the menu's right edge sits 10 px inside the window; hidden, its left edge is at the
    // window's right edge.
    const int shown = w - pnlMenu->width() - 10;
    auto hidden = [&] { return pnlMenu->x() == w; };
    auto open = [&] { return pnlMenu->x() == shown; };
    EXPECT_TRUE(hidden());
    btnMenu->click();
    // Held half-way, the menu is moving for sure when the second click comes.
    auto* slide = pnlMenu->findChild<QAbstractAnimation*>();
    ASSERT_NE(slide, nullptr);
    // Pausing at half the duration guarantees the menu is mid-move, whatever the machine's speed.
    slide->pause();
    slide->setCurrentTime(slide->duration() / 2);
    EXPECT_FALSE(hidden());
    EXPECT_FALSE(open());
    // The menu still settles open, which shows the second click was not taken as another toggle.
    btnMenu->click(); // ignored: the menu is moving
    slide->resume();
    EXPECT_TRUE(settles(open));
    // btnMenuClose is checked while the menu is open and unchecked once it is closed.
    EXPECT_TRUE(btnMenuClose->isChecked());

    // Esc on the list with the menu open only hides the menu.
    const std::size_t loads = fake.listQueries.size();
    key(Qt::Key_Escape);
    EXPECT_TRUE(settles(hidden));
    // No list query ran, so Esc did not reload the list.
    EXPECT_EQ(fake.listQueries.size(), loads);

    btnMenu->click();
    EXPECT_TRUE(settles(open));
    btnMenuClose->click();
    EXPECT_TRUE(settles(hidden));
    EXPECT_FALSE(btnMenuClose->isChecked());

    // Entering a page hides an open menu.
    btnMenu->click();
    EXPECT_TRUE(settles(open));
    // Opening a page through a menu button hides the menu as well.
    button("btnAbout")->click();
    EXPECT_TRUE(settles(hidden));
}

TEST_F(MainWindowTest, TitleForEachYear)
{
    const char16_t* titles[] = {u"Кантира v2.40, Все года", u"Кантира v2.40, 2015 год",
                                u"Кантира v2.40, 2016 год", u"Кантира v2.40, 2017 год",
                                u"Кантира v2.40, 2018 год"};
    // The list runs on to this year, whatever year it is.
    const int thisYear = QDate::currentDate().year();
    // "Все года" plus one entry per year from 2015 up to the current year.
    ASSERT_EQ(year()->count(), 1 + thisYear - 2014);
    for (int i = 0; i < year()->count(); ++i) {
        year()->setCurrentIndex(i);
        // UpdateTitle is called explicitly after each index change before the title is read.
        window->UpdateTitle();
        // For indices past the five listed titles, the expected title is built from 2014 + i.
        const QString expected = i < 5 ? QString::fromUtf16(titles[i])
                                       : QStringLiteral("Кантира v2.40, %1 год").arg(2014 + i);
        EXPECT_EQ(window->windowTitle(), expected);
        EXPECT_EQ(child<QLabel>("lblInfo")->text(), expected);
        // The about page's label; the period frames have an "lblPO" of their own.
        EXPECT_EQ(page("tsAbout")->findChild<QLabel*>(QStringLiteral("lblPO"))->text(), expected);
        EXPECT_EQ(window->titleText(), expected);
    }
}

TEST(AboutPage, SiteDetailsReplaceTheNeutralTextsOneByOne)
{
    SiteDetails site;
    site.maker = QStringLiteral("ООО «Аптека»");
    site.phone = QStringLiteral("+7 (4812) 00-11-22");
    // Only the maker and the phone are set, so the remaining lines keep their neutral placeholder
    // text.
    const AboutPage page(QStringLiteral("Кантира"), site);
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("lblMaker"))->text(),
              QStringLiteral("Изготовитель: ООО «Аптека»\nПочтовый адрес: индекс, город, улица, дом\n"
                             "Телефон: +7 (4812) 00-11-22\nE-mail: info@example.org"));
}

TEST_F(MainWindowTest, SettingsSaveRoundTrip)
{
    // Stored year index 3 is loaded into the year combo when the settings page opens.
    fake.storedYear = 3;
    button("btnSetting")->click();
    EXPECT_EQ(window->CurrentCommand(), Command::Settings);
    EXPECT_EQ(year()->currentText(), QStringLiteral("2017"));
    EXPECT_TRUE(child("pnlSaveHolder")->isVisible());
    EXPECT_TRUE(button("btnSave")->isEnabled());
    // On the settings page the list tab is hidden.
    EXPECT_FALSE(tabVisible(page("tsList")));

    year()->setCurrentIndex(2);
    button("btnSave")->click();
    // The combo index is saved, not the year it shows.
    EXPECT_EQ(fake.savedYears, std::vector<int>{2});
    EXPECT_EQ(active(), page("tsList"));
    EXPECT_FALSE(tabVisible(page("tsSetting")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Кантира v2.40, 2016 год"));
    // Saving reloads the list with the newly chosen year.
    EXPECT_TRUE(fake.listQueries.back().contains(QStringLiteral("& 4095  = 2016 ORDER BY")));
    EXPECT_FALSE(button("btnSave")->isEnabled());
    QWidget* saveHolder = child("pnlSaveHolder");
    // The save holder disappears only after its animation, hence the wait.
    EXPECT_TRUE(settles([&] { return !saveHolder->isVisible(); }));

    // The next window starts with the stored year.
    window.reset();
    // The new window reads stored index 2, which the save just wrote.
    open();
    EXPECT_EQ(year()->currentText(), QStringLiteral("2016"));
}

TEST_F(MainWindowTest, CommandsShowTheirPagesAndTitles)
{
    struct Case {
        Command command;
        std::vector<QWidget*> tabs;
        QWidget* active;
        const char16_t* title;
        bool save;
    };
    // Each case gives a command, the tabs it must leave visible, the page it activates, its title
    // and whether Save is enabled; PatientInfo is the only one that keeps the list tab visible.
    const Case cases[] = {
        {Command::AddCase, {page("tsDataPat"), page("tsDataMO")}, page("tsDataPat"), u"Добавление данных", true},
        {Command::EditCase, {page("tsDataPat"), page("tsDataMO")}, page("tsDataPat"), u"Изменение данных", false},
        {Command::Settings, {page("tsSetting")}, page("tsSetting"), u"Настройки", true},
        {Command::About, {page("tsAbout")}, page("tsAbout"), u"О программе", false},
        {Command::Statistics, {page("tsStatistics")}, page("tsStatistics"), u"Статистика", false},
        {Command::Help, {page("tsHelp")}, page("tsHelp"), u"Помощь по программе", false},
        {Command::PatientInfo, {page("tsList"), page("tsInfo")}, page("tsInfo"), u"Информация о пациенте", false},
        {Command::Export, {page("tsExport")}, page("tsExport"), u"Экспорт", false},
        {Command::Doctors, {page("tsHelper")}, page("tsHelper"), u"Cправочник врачей", false},
    };
    const QTabWidget* pcMain = child<QTabWidget>("pcMain");
    for (const Case& c : cases) {
        window->RunCommand(c.command);
        EXPECT_EQ(active(), c.active) << int(c.command);
        // Every tab is checked, not only the listed ones, so a tab left visible by mistake fails.
        for (int i = 0; i < pcMain->count(); ++i) {
            QWidget* p = pcMain->widget(i);
            const bool expected = std::find(c.tabs.begin(), c.tabs.end(), p) != c.tabs.end();
            EXPECT_EQ(tabVisible(p), expected) << int(c.command) << " " << p->objectName().toStdString();
        }
        EXPECT_EQ(child<QLabel>("lblInfo")->text(), QString::fromUtf16(c.title)) << int(c.command);
        EXPECT_EQ(button("btnClose")->text(), QStringLiteral("Отмена"));
        EXPECT_EQ(button("btnSave")->isEnabled(), c.save) << int(c.command);
        // The panels fade to the page colours rather than switching at once, so each colour is
        // waited for.
        EXPECT_TRUE(colourSettles("pnlTitle", QColor(255, 255, 225)));
        EXPECT_TRUE(colourSettles("pnlCloseHolder", QColor(255, 128, 0)));
        if (c.save) {
            EXPECT_TRUE(colourSettles("pnlSaveHolder", QColor(128, 255, 0)));
        }
        // The "Отмена" click returns to the list, and the panels fade back to their list colours.
        button("btnClose")->click(); // "Отмена"
        EXPECT_EQ(active(), page("tsList"));
        EXPECT_TRUE(colourSettles("pnlTitle", QColor(240, 240, 240)));
        EXPECT_TRUE(colourSettles("pnlCloseHolder", QColor(255, 21, 21)));
        QWidget* saveHolder = child("pnlSaveHolder");
        EXPECT_TRUE(settles([&] { return !saveHolder->isVisible(); }));
    }
    // The doctors page's buttons' command and numbers no row names only
    // record themselves: no page, and Save does nothing.
    for (Command c : {Command{10}, Command::RecordOnly, Command{200}, Command{255}}) {
        window->RunCommand(c);
        // Such a command still becomes the current one, even though it shows no page.
        EXPECT_EQ(window->CurrentCommand(), c) << int(c);
        EXPECT_EQ(active(), page("tsList")) << int(c);
        EXPECT_EQ(button("btnClose")->text(), QStringLiteral("Закрыть")) << int(c);
        EXPECT_FALSE(button("btnSave")->isEnabled()) << int(c);
        window->runSave();
        EXPECT_EQ(active(), page("tsList")) << int(c);
        EXPECT_TRUE(fake.savedYears.empty()) << int(c);
    }
}

TEST_F(MainWindowTest, PagesStandInTabOrder)
{
    // Tests and logs find pages by these names; the slots follow the tabs.
    const char* const names[] = {"tsList",  "tsDataPat", "tsDataMO",     "tsDataXEB", "tsDataRez",
                                 "tsDataNazn", "tsDataVipis", "tsSetting", "tsAbout",   "tsHelp",
                                 "tsInfo",  "tsStatistics", "tsExport",  "tsHelper"};
    const QTabWidget* pcMain = child<QTabWidget>("pcMain");
    // The tab widget, the slot table and the names must agree in count before they are compared by
    // index.
    ASSERT_EQ(pcMain->count(), int(std::size(names)));
    ASSERT_EQ(pageSlots().size(), std::size(names));
    for (int i = 0; i < pcMain->count(); ++i) {
        EXPECT_EQ(pcMain->widget(i)->objectName(), QLatin1String(names[i])) << i;
        const PageSlot slot = pageSlots()[std::size_t(i)].slot;
        // Each slot maps to the widget at the same tab index, and its table row carries the same
        // object name.
        EXPECT_EQ(window->page(slot), pcMain->widget(i)) << names[i];
        EXPECT_STREQ(rowOfSlot(slot).objectName, names[i]);
    }
}

TEST_F(MainWindowTest, CommandButtonsRunTheirCommands)
{
    struct Case {
        const char* button;
        Command command;
        const char* page;
    };
    // The doctors menu entry is hidden but wired; statistics is disabled.
    const Case cases[] = {
        {"btnSetting", Command::Settings, "tsSetting"}, {"btnAbout", Command::About, "tsAbout"},
        {"btnHelp", Command::Help, "tsHelp"},           {"btnExport", Command::Export, "tsExport"},
        {"btnHelper", Command::Doctors, "tsHelper"},    {"btnEditProvizor", Command::EditCase, "tsDataPat"},
        {"btnAddVrach", Command::RecordOnly, "tsList"},
    };
    for (const Case& c : cases) {
        QPushButton* b = button(c.button);
        // The tag stored on the button decides which command a click runs.
        EXPECT_EQ(commandTag(b), c.command) << c.button;
        // Command{200} is a number no row names, so each click visibly replaces it.
        window->RunCommand(Command{200});
        b->click();
        EXPECT_EQ(window->CurrentCommand(), c.command) << c.button;
        EXPECT_EQ(active(), page(c.page)) << c.button;
        // Returns to the list before the next button is tried.
        window->ClientCancelClick();
    }
    EXPECT_EQ(commandTag(button("btnStatistics")), Command::Statistics);
    EXPECT_EQ(commandTag(button("btnDelProvizor")), Command::DeleteCase);
    // A widget without a tag gives no command.
    EXPECT_FALSE(commandTag(child("pcMain")).has_value());
}

TEST_F(MainWindowTest, HelpTextAndInfoCopyMenu)
{
    const QLabel* lblHelp = child<QLabel>("lblHelp");
    // The help text separates its lines with "\n\r"; its first and last lines are checked.
    EXPECT_TRUE(lblHelp->text().startsWith(
        QStringLiteral("Использования поиска - начните вводить фамилию или СНИЛС в списке.\n\rПоиск по ФИО")));
    EXPECT_TRUE(lblHelp->text().endsWith(QStringLiteral("\n\r  F1 - Помощь\n\r  F3 - Сведения")));
    EXPECT_FALSE(button("btnHelper")->isVisible());
    EXPECT_FALSE(button("btnStatistics")->isEnabled());

    window->RunCommand(Command::PatientInfo);
    // The text is replaced first, so the copy can be checked against a known string; the copy-all
    // action puts the whole text on the clipboard.
    child<QTextEdit>("mInfo")->setPlainText(QStringLiteral("Пациент: ИВАНОВ ИВАН"));
    child<QAction>("miCopyAll")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Пациент: ИВАНОВ ИВАН"));
}

TEST_F(MainWindowTest, CloseFadesOutThenCloses)
{
    button("btnClose")->click();
    // Straight after the click the window is still visible; it hides only when the fade has
    // finished.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(settles([&] { return !window->isVisible(); }));
    EXPECT_EQ(window->windowOpacity(), 0.0);
}

TEST_F(MainWindowTest, HeaderClickSortsUntilTheNextLoad)
{
    const ListTableModel* model = list()->listModel();
    QHeaderView* header = grid()->horizontalHeader();
    // A point 5 px into the first column's title, halfway down the header.
    const QPoint idTitle(header->sectionViewportPosition(0) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, idTitle);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("1"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, idTitle);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("3"));
    // A filter change reloads, which drops the sort and restores id order.
    filter()->setCurrentIndex(3);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("1"));
}

TEST_F(MainWindowTest, EveryActivationChangeRefitsAndRetitles)
{
    const QRect workArea = window->screen()->availableGeometry();
    // A small geometry, so refitting to the work area can be seen.
    window->setGeometry(10, 10, 300, 200);
    year()->setCurrentIndex(1);
    QEvent deactivate(QEvent::ActivationChange);
    // The event is sent straight to the window, with no real change of focus between windows.
    QApplication::sendEvent(window.get(), &deactivate);
    EXPECT_EQ(window->geometry(), workArea);
    // The title is rebuilt with the year index just chosen, 1.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Кантира v2.40, 2015 год"));
    // The menu and the search panel follow the new size.
    EXPECT_EQ(menu()->x(), window->width());
    EXPECT_EQ(searchPanel()->y(), list()->searchPanelHiddenTop());
}

TEST_F(MainWindowTest, PastedSearchTextIsShapedAsTypedText)
{
    fake.searchAnswer = idAnswer("2");
    // One typed letter moves focus into the box and leaves text in it, so the paste below counts
    // as a paste after the first character.
    type(QStringLiteral("и"));
    ASSERT_TRUE(searchBox()->hasFocus());
    const std::size_t searches = fake.searchQueries.size();

    // Capitals; Latin letters and line breaks dropped after the first character.
    QApplication::clipboard()->setText(QStringLiteral("ванов qw ив\n"));
    // The press carries the letter as its text, as QTest sends it.
    key(Qt::Key_V, QStringLiteral("v"), Qt::ControlModifier);
    // "и" plus the pasted "ванов qw ив\n" becomes "ИВАНОВ  ИВ": the letters become capitals, q, w
    // and the line break are dropped, and the two blanks around them stay.
    EXPECT_EQ(searchBox()->text(), QStringLiteral("ИВАНОВ  ИВ"));
    // The released keys (V, then Ctrl) search the pasted text.
    ASSERT_GT(fake.searchQueries.size(), searches);
    // Only the first word is matched on fam.
    EXPECT_TRUE(fake.searchQueries.back().contains(QStringLiteral("fam like :('ИВАНОВ%'):")));

    // Into an empty box the first character passes as a typed one would.
    searchBox()->clear();
    QApplication::clipboard()->setText(QStringLiteral("q1-2"));
    key(Qt::Key_V, QStringLiteral("v"), Qt::ControlModifier);
    // Into an empty box the pasted q passes as a capital Q, and "1-2" is kept as it is.
    EXPECT_EQ(searchBox()->text(), QStringLiteral("Q1-2"));
}

TEST_F(MainWindowTest, SearchAnswersFromTheRowsShownAndSaysWhenNothingMatches)
{
    // A header click reorders the view: the match is found by its case, not its position.
    QTest::mouseClick(grid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid()->columnViewportPosition(0) + 2, 5));
    QTest::mouseClick(grid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid()->columnViewportPosition(0) + 2, 5));
    // Two header clicks sort by id descending, so view row 0 holds id 3.
    ASSERT_EQ(list()->listModel()->data(list()->listModel()->index(0, 0)).toString(), QStringLiteral("3"));
    list()->selectListRow(0);
    // The server's answer is empty, so a row can only be found from the rows on screen.
    fake.searchAnswer = listOf(0);
    // Every surname starts with "ФАМИЛИЯ"; the case chosen is the first in record order, id 1, not
    // the first in the sorted view.
    type(QStringLiteral("фамилия")); // every case matches: the first in record order
    EXPECT_EQ(selectedId(), QStringLiteral("1"));
    EXPECT_TRUE(fake.searchQueries.empty());
    EXPECT_FALSE(child("lblSearchNotFound")->isVisible());
    type(QStringLiteral("ю"));
    // No row starts with "ФАМИЛИЯЮ", so the server is asked once; its empty answer leaves id 1
    // selected and shows the label.
    ASSERT_EQ(fake.searchQueries.size(), 1u); // none shown: the server is asked whether the filter hides one
    EXPECT_EQ(selectedId(), QStringLiteral("1"));
    EXPECT_TRUE(child("lblSearchNotFound")->isVisible());
    // Back to text that matches a shown row, so the label hides.
    key(Qt::Key_Backspace);
    EXPECT_FALSE(child("lblSearchNotFound")->isVisible());
    key(Qt::Key_Escape);
    // A digit: the SNILS by the first word only, from the rows shown.
    list()->selectListRow(0);
    // Only "111-111-111" is used, which every row's SNILS starts with, so the first row in record
    // order, id 1, is chosen even though the full text is row 3's SNILS, and the server is not
    // asked.
    type(QStringLiteral("111-111-111 13"));
    EXPECT_EQ(selectedId(), QStringLiteral("1"));
    EXPECT_EQ(fake.searchQueries.size(), 1u);
}

TEST_F(MainWindowTest, LegendExplainsEveryRowColour)
{
    // The rows are prescribed, dispensed, refused, died and plain, one per rule.
    TableResult t;
    t.setFieldNames({"id", "Fam", "DateLSLastNazn", "DateLSLastVipis", "status"});
    t.appendRow({"1", "А", "2018-01-02", "", "0"});
    t.appendRow({"2", "Б", "2018-01-02", "2018-02-01", "0"});
    t.appendRow({"3", "В", "", "", "1"});
    t.appendRow({"4", "Г", "", "", "2"});
    t.appendRow({"5", "Д", "", "", "0"});
    fake.list = std::move(t);
    list()->LoadList(); // the last row, uncoloured, is selected
    QSet<QRgb> keys;
    // Every legend key must be visible; their colours are collected by RGB.
    for (const QLabel* key : list()->findChildren<QLabel*>(QStringLiteral("lblLegendKey"))) {
        EXPECT_TRUE(key->isVisible()) << key->text().toStdString();
        keys.insert(key->palette().color(QPalette::Window).rgb());
    }
    const ListTableModel* m = list()->listModel();
    // With the plain last row selected, rows 0 to 3 show their unselected rule colours, and each
    // must have a legend key.
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(keys.contains(m->data(m->index(row, 1), Qt::BackgroundRole).value<QColor>().rgb())) << row;
    // Exactly four keys: the plain row has no key of its own.
    EXPECT_EQ(keys.size(), 4);

    // The selected row is framed whatever its colour; the others are not.
    for (int selected : {0, 2, 3}) {
        list()->selectListRow(selected);
        const QImage shot = grid()->viewport()->grab().toImage();
        for (int row = 0; row < 4; ++row) {
            const QRect cell = grid()->visualRect(m->index(row, 1));
            // One pixel below the top edge at the centre of the cell in column 1 is black only on
            // the selected row's frame.
            const QColor edge = shot.pixelColor(cell.center().x(), cell.top() + 1);
            EXPECT_EQ(edge == QColor(Qt::black), row == selected) << selected << "/" << row;
        }
    }
}

TEST_F(MainWindowTest, RecordNumberColumnFitsTheLongestNumber)
{
    // Columns are sized from their first 200 rows; the long number comes later.
    TableResult t;
    t.setFieldNames({"id", "Fam"});
    // Ids 1 to 299 have at most three digits; only the last row has seven.
    for (int i = 1; i <= 300; ++i)
        t.appendRow({i == 300 ? "1000300" : std::to_string(i), "ФАМИЛИЯ"});
    fake.list = std::move(t);
    list()->LoadList();

    QTableView* view = grid();
    const ListTableModel* model = list()->listModel();
    list()->selectListRow(299);
    const QModelIndex longest = model->index(299, 0);
    ASSERT_EQ(model->data(longest).toString(), QStringLiteral("1000300"));
    // The option is built from the view's own font, metrics and cell rect, so isTruncated measures
    // the way the view draws.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.font = view->font();
    option.fontMetrics = QFontMetrics(view->font());
    option.rect = view->visualRect(longest);
    EXPECT_FALSE(ListItemDelegate::isTruncated(option, QStringLiteral("1000300")))
        << "column width " << view->columnWidth(0);
}

} // namespace
} // namespace kantira::ui
