// The main window's shell and patient list with real widgets and real key
// events, over a register that answers from fixtures and records every query.
#include "client/ui/main/list_table_model.h"
#include "client/ui/main/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace kantira::ui {
namespace {

// The fixed start of every list query, up to the join on Diagnose; the year and filter only add a
// WHERE clause and the ORDER BY after it. Note the double space before FROM and the trailing
// space, which the expected queries must match exactly.
const QString kSelect = QStringLiteral(
    "select r.id, ss, Fam, Im, Ot, Sex, Dr, r.Region, Locality, DateMO, DateXEB, dp.Code as DSPred, "
    "MO.Name as MOName, r.mo, MOCreator, DateLSLastNazn, DateLSLastVipis, status  FROM Recs r INNER "
    "JOIN MO on r.MO = MO.ID INNER JOIN Diagnose dp on r.DSPred = dp.id ");

// A list of `rows` cases with ids 1..rows.
TableResult listOf(int rows)
{
    // The fields match the columns that the tests read; the birth date "1970-01-0" + n is a valid
    // date only for n from 1 to 9.
    TableResult t;
    t.setFieldNames({"id", "ss", "Fam", "Im", "Ot", "Sex", "Dr", "status"});
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        t.appendRow({n, "111-111-111 1" + n, "ФАМИЛИЯ" + n, "ИМЯ", "ОТЧЕСТВО", "Ж", "1970-01-0" + n, "0"});
    }
    return t;
}

// A one-column answer of the kind a search query returns: the ID of the case found.
TableResult idAnswer(const std::string& id)
{
    TableResult t;
    t.setFieldNames({"id"});
    t.appendRow({id});
    return t;
}

// Stands in for the register: list answers every list load (nullopt makes it fail), searchAnswer
// answers every search, and each query, saved year and error is recorded for the tests to inspect.
struct FakeRegister {
    std::optional<TableResult> list = listOf(3);
    std::optional<TableResult> searchAnswer;
    int storedYear = 0;
    std::vector<QString> listQueries;
    std::vector<QString> searchQueries;
    std::vector<int> savedYears;
    std::vector<QString> errors;

    MainWindowServices services()
    {
        MainWindowServices s;
        s.applicationTitle = QStringLiteral("Кантира");
        s.versionSuffix = QStringLiteral(" v2.40");
        s.executeList = [this](const QString& sql) -> std::optional<TableResult> {
            // Only queries that start with "select id  FROM", with two spaces, count as searches;
            // everything else is a list load.
            if (sql.startsWith(QStringLiteral("select id  FROM"))) {
                searchQueries.push_back(sql);
                return searchAnswer;
            }
            listQueries.push_back(sql);
            return list;
        };
        // Reading and saving share storedYear, so a saved year is what the next window reads at
        // start.
        s.readReportingYear = [this] { return storedYear; };
        s.saveReportingYear = [this](int y) {
            savedYears.push_back(y);
            storedYear = y;
        };
        // An error is recorded as "title: text", which is the shape the failure test matches.
        s.showError = [this](const QString& title, const QString& text) { errors.push_back(title + ": " + text); };
        return s;
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    // Each test starts with the window set up, shown and its first list already loaded, so
    // listQueries holds one query.
    void SetUp() override { open(); }

    void open()
    {
        // The window's services capture this fake; the fake is declared before the window, so it
        // is destroyed after it and outlives every callback.
        window = std::make_unique<TfrmMain>(fake.services());
        window->SetUpMainWindow();
        window->show();
        QApplication::setActiveWindow(window.get());
        // Key events only reach widgets in an active window, so the test waits for activation
        // before putting focus on the grid.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->dgList->setFocus();
    }

    QWidget* focus() const
    {
        QWidget* f = QApplication::focusWidget();
        // Falls back to the window when nothing has focus, so a key event always has a receiver.
        return f ? f : window.get();
    }

    // A key pressed and released where the focus is, as a keyboard does it.
    void key(int k, const QString& text = QString())
    {
        // The focus is looked up again for the release, since the press can move it, for example
        // into the search box when typing starts.
        QTest::sendKeyEvent(QTest::Press, focus(), Qt::Key(k), text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, focus(), Qt::Key(k), text, Qt::NoModifier);
    }
    void type(const QString& text)
    {
        // Each character is sent as Key_unknown carrying only its text, so the window sees it as
        // typed text and not as a shortcut.
        for (QChar c : text)
            key(Qt::Key_unknown, QString(c));
    }

    int selectedRow() const { return window->dgList->currentIndex().row(); }
    // 400 ms is the time allowed for the panel slide animations to finish.
    void waitForAnimations() { QTest::qWait(400); }

    FakeRegister fake;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(MainWindowTest, ListQueryForEachYearAndFilter)
{
    // The first load has no year and no filter: only the order by ID.
    ASSERT_EQ(fake.listQueries.size(), 1u);
    EXPECT_EQ(fake.listQueries[0], kSelect + QStringLiteral(" ORDER BY r.id ASC"));
    EXPECT_EQ(window->cbbFilter->count(), 11);
    EXPECT_EQ(window->cbbFilter->currentText(), QStringLiteral("Все льготники"));

    struct Case {
        int year;
        int filter;
        const char16_t* tail;
    };
    // The year index maps to index + 2014 in the query (1 → 2015, 4 → 2018), with index 0 adding
    // no year condition; filter 4 adds "status = 1" and filter 9 a check on DateLSLastVipis.
    const Case cases[] = {
        {4, 4, u"dp.id  WHERE r.Created >> 6+6+5+5+4 & 4095  = 2018 AND status = 1 ORDER BY r.id ASC"},
        {0, 4, u"dp.id  WHERE status = 1 ORDER BY r.id ASC"},
        {2, 0, u"dp.id  WHERE r.Created >> 6+6+5+5+4 & 4095  = 2016 ORDER BY r.id ASC"},
        {1, 9, u"dp.id  WHERE r.Created >> 6+6+5+5+4 & 4095  = 2015 AND Date(DateLSLastVipis) is not Null ORDER BY r.id ASC"},
        {0, 0, u"dp.id  ORDER BY r.id ASC"},
    };
    for (const Case& c : cases) {
        window->cbbCurrentYear->setCurrentIndex(c.year);
        window->cbbFilter->setCurrentIndex(c.filter); // a user's change reloads
        window->LoadList();
        // back() is the last query sent, which is the one from the explicit LoadList, however many
        // loads the combo changes caused.
        const QString sql = fake.listQueries.back();
        EXPECT_TRUE(sql.endsWith(QString::fromUtf16(c.tail))) << sql.toStdString();
        EXPECT_TRUE(sql.startsWith(kSelect));
    }
}

TEST_F(MainWindowTest, CountLabelAndButtonsFollowEveryLoad)
{
    EXPECT_EQ(window->lblCountInfo->text(), QStringLiteral("Кол-во записей: 3"));
    // With rows loaded Edit is on, while Delete and Info stay off in this window.
    EXPECT_TRUE(window->btnEditProvizor->isEnabled());
    EXPECT_FALSE(window->btnDelProvizor->isEnabled());
    EXPECT_FALSE(window->btnInfoProvizor->isEnabled());

    fake.list = listOf(0);
    // A filter change reloads at once, so the label and buttons must follow without an explicit
    // LoadList.
    window->cbbFilter->setCurrentIndex(1);
    EXPECT_EQ(window->lblCountInfo->text(), QStringLiteral("Кол-во записей: 0"));
    EXPECT_FALSE(window->btnEditProvizor->isEnabled());
    // Enter and double-click on an empty list open nothing.
    key(Qt::Key_Return);
    window->OpenSelectedRow();
    EXPECT_EQ(window->activePage(), window->tsList);
    // Nothing ran: the current command is still the initial 0.
    EXPECT_EQ(window->CurrentCommand(), 0);

    fake.list = listOf(2);
    window->cbbFilter->setCurrentIndex(2);
    EXPECT_EQ(window->lblCountInfo->text(), QStringLiteral("Кол-во записей: 2"));
    EXPECT_TRUE(window->btnEditProvizor->isEnabled());
}

TEST_F(MainWindowTest, FailedLoadKeepsRowsAndReportsOnce)
{
    // nullopt from the fake makes the next load fail.
    fake.list.reset();
    window->cbbFilter->setCurrentIndex(4);
    ASSERT_EQ(fake.errors.size(), 1u);
    // The title "Ошибка!" is joined to the text by the fake's ": ".
    EXPECT_TRUE(fake.errors[0].startsWith(QStringLiteral("Ошибка!: ")));
    // The failed load leaves the previous three rows and their count in place.
    EXPECT_EQ(window->listModel()->rowCount(), 3);
    EXPECT_EQ(window->lblCountInfo->text(), QStringLiteral("Кол-во записей: 3"));
    key(Qt::Key_Return);
    EXPECT_EQ(window->CurrentCommand(), 1); // the rows on screen still open
}

TEST(MainWindowSetUp, FirstLoadWithoutTableFailsTheSetUp)
{
    FakeRegister fake;
    // With the list failing from the start there is no table to show at all.
    fake.list.reset();
    TfrmMain window(fake.services());
    // The first load's failure comes out as an exception from SetUpMainWindow, not through
    // showError.
    EXPECT_THROW(window.SetUpMainWindow(), std::runtime_error);
    EXPECT_TRUE(fake.errors.empty()); // the start-up reports it
}

TEST_F(MainWindowTest, SelectionAfterAddEditAndDelete)
{
    // Three rows are loaded at start, so the last one is row 2.
    EXPECT_EQ(selectedRow(), 2); // at start the last row
    window->selectListRow(1);
    EXPECT_EQ(window->listModel()->selectedRow(), 1);

    key(Qt::Key_Return); // edit
    EXPECT_EQ(window->activePage(), window->tsDataPat);
    // Escape goes back to the list and reloads it, and the same row number is selected again.
    key(Qt::Key_Escape); // back and reload: the same row number stays
    EXPECT_EQ(window->activePage(), window->tsList);
    EXPECT_EQ(selectedRow(), 1);

    fake.list = listOf(1); // the list became shorter
    // Command 2 deletes without showing a page; the reload then has one row, so row 1 is clamped
    // to row 0.
    window->RunCommand(2);
    window->LoadList();
    EXPECT_EQ(selectedRow(), 0);

    fake.list = listOf(4);
    // After an addition the reload selects the last row: with four rows, row 3.
    key(Qt::Key_Insert); // add, then back: the last row
    EXPECT_EQ(window->CurrentCommand(), 0);
    key(Qt::Key_Escape);
    EXPECT_EQ(selectedRow(), 3);
}

TEST_F(MainWindowTest, SearchByNamesAndSnils)
{
    // Year index 4 puts the 2018 year condition into every search query.
    window->cbbCurrentYear->setCurrentIndex(4);
    fake.searchAnswer = idAnswer("2");
    // The panel's hidden position is taken before typing, since typing slides it.
    const int hiddenTop = window->searchPanelHiddenTop();
    EXPECT_EQ(window->pnlSearch->y(), hiddenTop);

    type(QStringLiteral("ив ив и"));
    // The text is uppercased as it is typed.
    EXPECT_EQ(window->edtSearch->text(), QStringLiteral("ИВ ИВ И"));
    EXPECT_TRUE(window->edtSearch->hasFocus());
    // One query per released key, none for the blank.
    ASSERT_EQ(fake.searchQueries.size(), 7u);
    // Each space-separated word goes to one name field in order (fam, im, ot), as a prefix match,
    // with the year condition appended.
    EXPECT_EQ(fake.searchQueries.back(),
              QStringLiteral("select id  FROM Recs r  WHERE fam like :('ИВ%'): AND im like :('ИВ%'): "
                             "AND ot like :('И%'): AND r.Created >> 6+6+5+5+4 & 4095  = 2018"));
    // IDs 1..3 sit in rows 0..2, so ID 2 selects row 1.
    EXPECT_EQ(selectedRow(), 1); // the row of id 2
    waitForAnimations();
    // Once shown, the panel sits one panel height above its hidden position.
    EXPECT_EQ(window->pnlSearch->y(), hiddenTop - window->pnlSearch->height());

    // Latin letters are dropped once the box holds text; ё becomes Ё.
    type(QStringLiteral("qё"));
    EXPECT_EQ(window->edtSearch->text(), QStringLiteral("ИВ ИВ ИЁ"));

    // A found case that the list does not hold selects the last row.
    window->selectListRow(0);
    // ID 77 is not among the loaded rows, so the fallback selects the last row, row 2.
    fake.searchAnswer = idAnswer("77");
    key(Qt::Key_Backspace);
    EXPECT_EQ(selectedRow(), 2);

    // Nothing found: the selection stays.
    window->selectListRow(0);
    // An answer with no rows finds nothing, and the row selected beforehand stays.
    fake.searchAnswer = listOf(0);
    key(Qt::Key_Backspace);
    EXPECT_EQ(selectedRow(), 0);

    // Esc leaves the box; the panel slides out.
    key(Qt::Key_Escape);
    EXPECT_TRUE(window->dgList->hasFocus());
    waitForAnimations();
    EXPECT_EQ(window->pnlSearch->y(), hiddenTop);

    // Digits: the SNILS by the first word only, with "Все года" no year.
    window->cbbCurrentYear->setCurrentIndex(0);
    fake.searchAnswer = idAnswer("3");
    type(QStringLiteral("123 456"));
    EXPECT_EQ(window->edtSearch->text(), QStringLiteral("123 456"));
    // Digits search by SNILS; only the first word, "123", is used, as a prefix.
    EXPECT_EQ(fake.searchQueries.back(), QStringLiteral("select id  FROM Recs r  WHERE ss like :('123%'):"));
    EXPECT_EQ(selectedRow(), 2);
}

TEST_F(MainWindowTest, DeleteInSearchBoxDoesNothing)
{
    type(QStringLiteral("А"));
    ASSERT_TRUE(window->edtSearch->hasFocus());
    // Command 99 has no row in the command table, so it only records its number and shows whether
    // the following key ran anything.
    window->RunCommand(99);
    key(Qt::Key_Delete);
    // Delete typed in the search box runs nothing: that key is ignored during a search, while
    // Insert still adds.
    EXPECT_EQ(window->CurrentCommand(), 99);
    key(Qt::Key_Insert);
    EXPECT_EQ(window->CurrentCommand(), 0);
}

TEST_F(MainWindowTest, ShortcutsOfTheListState)
{
    struct Case {
        int key;
        int command;
        QWidget* page;
    };
    const Case cases[] = {
        {Qt::Key_F1, 6, window->tsHelp},
        {Qt::Key_Insert, 0, window->tsDataPat},
        {Qt::Key_Return, 1, window->tsDataPat},
        {Qt::Key_Enter, 1, window->tsDataPat},
        {Qt::Key_Delete, 2, window->tsList},
        {Qt::Key_F3, 99, window->tsList},
    };
    for (const Case& c : cases) {
        // Before each key the current command is reset to 99, so a key that runs nothing leaves 99
        // in place.
        window->RunCommand(99);
        key(c.key);
        EXPECT_EQ(window->CurrentCommand(), c.command) << c.key;
        EXPECT_EQ(window->activePage(), c.page) << c.key;
        const std::size_t loads = fake.listQueries.size();
        key(Qt::Key_Escape);
        EXPECT_EQ(window->activePage(), window->tsList) << c.key;
        // Esc on a page returns to the list and reloads it; on the list it does not.
        EXPECT_EQ(fake.listQueries.size(), loads + (c.page == window->tsList ? 0 : 1)) << c.key;
        // Back on the list the close button's caption is "Закрыть" again.
        EXPECT_EQ(window->btnClose->text(), QStringLiteral("Закрыть"));
    }
}

TEST_F(MainWindowTest, ShortcutsOfThePageState)
{
    window->RunCommand(6);
    // On a page the list's shortcuts do nothing: the help page and command 6 stay.
    for (int k : {Qt::Key_F1, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Return}) {
        key(k);
        EXPECT_EQ(window->CurrentCommand(), 6) << k;
        EXPECT_EQ(window->activePage(), window->tsHelp) << k;
    }
    // Enter on the settings page does not save.
    key(Qt::Key_Escape);
    window->btnSetting->click();
    key(Qt::Key_Return);
    EXPECT_TRUE(fake.savedYears.empty());
    // Enter neither saves the year nor leaves the settings page.
    EXPECT_EQ(window->activePage(), window->tsSetting);
    // Enter on a patient page runs Save; a command that saves nothing stays.
    key(Qt::Key_Escape);
    key(Qt::Key_Insert);
    window->RunCommand(99);
    key(Qt::Key_Return);
    EXPECT_EQ(window->activePage(), window->tsDataPat);
    EXPECT_TRUE(fake.savedYears.empty());
}

TEST_F(MainWindowTest, MenuToggleIgnoresClicksWhileMoving)
{
    const int w = window->width();
    // The open menu's left edge: window width minus menu width minus a 10-pixel margin.
    const int shown = w - window->pnlMenu->width() - 10;
    EXPECT_EQ(window->pnlMenu->x(), w);
    window->btnMenuProvizor->click();
    // 60 ms into the slide the menu is between its closed and open positions.
    QTest::qWait(60);
    EXPECT_NE(window->pnlMenu->x(), w);
    EXPECT_NE(window->pnlMenu->x(), shown);
    window->btnMenuProvizor->click(); // ignored: the menu is moving
    waitForAnimations();
    EXPECT_EQ(window->pnlMenu->x(), shown);
    // The close button's checked state follows the menu being open.
    EXPECT_TRUE(window->btnMenuClose->isChecked());

    // Esc on the list with the menu open only hides the menu.
    const std::size_t loads = fake.listQueries.size();
    key(Qt::Key_Escape);
    waitForAnimations();
    EXPECT_EQ(window->pnlMenu->x(), w);
    EXPECT_EQ(fake.listQueries.size(), loads);

    window->btnMenuProvizor->click();
    waitForAnimations();
    window->btnMenuClose->click();
    waitForAnimations();
    EXPECT_EQ(window->pnlMenu->x(), w);
    EXPECT_FALSE(window->btnMenuClose->isChecked());

    // Entering a page hides an open menu.
    window->btnMenuProvizor->click();
    waitForAnimations();
    // Opening the About page is also expected to slide the open menu out.
    window->btnAbout->click();
    waitForAnimations();
    EXPECT_EQ(window->pnlMenu->x(), w);
}

TEST_F(MainWindowTest, TitleForEachYear)
{
    const char16_t* titles[] = {u"Кантира v2.40, Все года", u"Кантира v2.40, 2015 год",
                                u"Кантира v2.40, 2016 год", u"Кантира v2.40, 2017 год",
                                u"Кантира v2.40, 2018 год"};
    // The title is the application title, the version suffix and ", " plus the year label, and the
    // window title and both labels all show it.
    for (int i = 0; i < 5; ++i) {
        window->cbbCurrentYear->setCurrentIndex(i);
        window->UpdateTitle();
        const QString expected = QString::fromUtf16(titles[i]);
        EXPECT_EQ(window->windowTitle(), expected);
        EXPECT_EQ(window->lblInfo->text(), expected);
        EXPECT_EQ(window->lblPO->text(), expected);
        EXPECT_EQ(window->applicationTitle(), expected);
    }
}

TEST_F(MainWindowTest, SettingsSaveRoundTrip)
{
    // The stored index 3 is what the settings page shows, as 2017.
    fake.storedYear = 3;
    window->btnSetting->click();
    EXPECT_EQ(window->CurrentCommand(), 3);
    EXPECT_EQ(window->cbbCurrentYear->currentText(), QStringLiteral("2017"));
    EXPECT_TRUE(window->pnlSaveHolder->isVisible());
    EXPECT_TRUE(window->btnSave->isEnabled());
    // While settings are shown the list tab is hidden.
    EXPECT_FALSE(window->isTabVisible(window->tsList));

    window->cbbCurrentYear->setCurrentIndex(2);
    // Save writes index 2, returns to the list, retitles it to 2016 and reloads it with the 2016
    // condition.
    window->btnSave->click();
    EXPECT_EQ(fake.savedYears, std::vector<int>{2});
    EXPECT_EQ(window->activePage(), window->tsList);
    EXPECT_FALSE(window->isTabVisible(window->tsSetting));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Кантира v2.40, 2016 год"));
    EXPECT_TRUE(fake.listQueries.back().contains(QStringLiteral("& 4095  = 2016 ORDER BY")));
    EXPECT_FALSE(window->btnSave->isEnabled());
    waitForAnimations();
    EXPECT_FALSE(window->pnlSaveHolder->isVisible());

    // The next window starts with the stored year.
    window.reset();
    open();
    EXPECT_EQ(window->cbbCurrentYear->currentText(), QStringLiteral("2016"));
}

TEST_F(MainWindowTest, CommandsShowTheirPagesAndTitles)
{
    struct Case {
        int command;
        std::vector<QWidget*> tabs;
        QWidget* active;
        const char16_t* title;
        bool save;
    };
    const Case cases[] = {
        {0, {window->tsDataPat, window->tsDataMO}, window->tsDataPat, u"Добавление данных", true},
        {1, {window->tsDataPat, window->tsDataMO}, window->tsDataPat, u"Изменение данных", false},
        {3, {window->tsSetting}, window->tsSetting, u"Настройки", true},
        {4, {window->tsAbout}, window->tsAbout, u"О программе", false},
        {5, {window->tsStatistics}, window->tsStatistics, u"Статистика", false},
        {6, {window->tsHelp}, window->tsHelp, u"Помощь по программе", false},
        {7, {window->tsList, window->tsInfo}, window->tsInfo, u"Информация о пациенте", false},
        {8, {window->tsExport}, window->tsExport, u"Экспорт", false},
        {9, {window->tsHelper}, window->tsHelper, u"Cправочник врачей", false},
    };
    for (const Case& c : cases) {
        window->RunCommand(std::uint8_t(c.command));
        EXPECT_EQ(window->activePage(), c.active) << c.command;
        // Every page of the tab widget is checked, so a tab shown that should not be fails as well
        // as one missing.
        for (int i = 0; i < window->pcMain->count(); ++i) {
            QWidget* p = window->pcMain->widget(i);
            const bool expected = std::find(c.tabs.begin(), c.tabs.end(), p) != c.tabs.end();
            EXPECT_EQ(window->isTabVisible(p), expected) << c.command << " " << p->objectName().toStdString();
        }
        EXPECT_EQ(window->lblInfo->text(), QString::fromUtf16(c.title)) << c.command;
        EXPECT_EQ(window->btnClose->text(), QStringLiteral("Отмена"));
        EXPECT_EQ(window->btnSave->isEnabled(), c.save) << c.command;
        waitForAnimations();
        // Page mode colours: a pale yellow title bar, an orange close holder, and a green save
        // holder when Save is enabled.
        EXPECT_EQ(window->pnlTitle->palette().color(QPalette::Window), QColor(255, 255, 225));
        EXPECT_EQ(window->pnlCloseHolder->palette().color(QPalette::Window), QColor(255, 128, 0));
        if (c.save) {
            EXPECT_EQ(window->pnlSaveHolder->palette().color(QPalette::Window), QColor(128, 255, 0));
        }
        window->btnClose->click(); // "Отмена"
        waitForAnimations();
        EXPECT_EQ(window->activePage(), window->tsList);
        // Back on the list the title bar is grey again and the close holder red.
        EXPECT_EQ(window->pnlTitle->palette().color(QPalette::Window), QColor(240, 240, 240));
        EXPECT_EQ(window->pnlCloseHolder->palette().color(QPalette::Window), QColor(255, 21, 21));
        EXPECT_FALSE(window->pnlSaveHolder->isVisible());
    }
    // Numbers above 9 only record themselves.
    window->RunCommand(200);
    EXPECT_EQ(window->CurrentCommand(), 200);
    EXPECT_EQ(window->activePage(), window->tsList);
    EXPECT_EQ(window->btnClose->text(), QStringLiteral("Закрыть"));
}

TEST_F(MainWindowTest, HelpTextAndInfoCopyMenu)
{
    EXPECT_TRUE(window->lblHelp->text().startsWith(
        QStringLiteral("Использования поиска - начните вводить фамилию или СНИЛС в списке.\n\rПоиск по ФИО")));
    // Lines are separated by "\n\r", in that order.
    EXPECT_TRUE(window->lblHelp->text().endsWith(QStringLiteral("\n\r  F1 - Помощь\n\r  F3 - Сведения")));
    EXPECT_FALSE(window->btnHelper->isVisible());
    EXPECT_FALSE(window->btnStatistics->isEnabled());

    // Command 7 shows the information page, whose copy action puts all of mInfo's text on the
    // clipboard.
    window->RunCommand(7);
    window->mInfo->setPlainText(QStringLiteral("Пациент: ИВАНОВ ИВАН"));
    window->miCopyAll->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Пациент: ИВАНОВ ИВАН"));
}

TEST_F(MainWindowTest, CloseFadesOutThenCloses)
{
    window->btnClose->click();
    // The click starts a fade; the window is still visible immediately after it.
    EXPECT_TRUE(window->isVisible());
    // Within two seconds the fade ends with the window hidden and its opacity at zero.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
    EXPECT_EQ(window->windowOpacity(), 0.0);
}

TEST_F(MainWindowTest, HeaderClickSortsUntilTheNextLoad)
{
    QHeaderView* header = window->dgList->horizontalHeader();
    // A point 5 pixels inside the ID column's header section, halfway down the header.
    const QPoint idTitle(header->sectionViewportPosition(0) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, idTitle);
    // The first click sorts by ID ascending, so ID 1 comes first; the second click reverses it.
    EXPECT_EQ(window->listModel()->data(window->listModel()->index(0, 0)).toString(), QStringLiteral("1"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, idTitle);
    EXPECT_EQ(window->listModel()->data(window->listModel()->index(0, 0)).toString(), QStringLiteral("3"));
    window->cbbFilter->setCurrentIndex(3);
    // A reload through the filter drops the header sort and returns to the query's order.
    EXPECT_EQ(window->listModel()->data(window->listModel()->index(0, 0)).toString(), QStringLiteral("1"));
}

} // namespace
} // namespace kantira::ui

namespace kantira::ui {
namespace {

TEST_F(MainWindowTest, EveryActivationChangeRefitsAndRetitles)
{
    // The expected geometry is the work area of the screen the window is on.
    const QRect workArea = window->screen()->availableGeometry();
    window->setGeometry(10, 10, 300, 200);
    window->cbbCurrentYear->setCurrentIndex(1);
    // An ActivationChange event, sent synchronously, is the only trigger: no real activation takes
    // place.
    QEvent deactivate(QEvent::ActivationChange);
    QApplication::sendEvent(window.get(), &deactivate);
    // The window is fitted to its screen's work area whatever geometry it had before.
    EXPECT_EQ(window->geometry(), workArea);
    // The title is rebuilt from the year combo (index 1 → 2015) without calling UpdateTitle.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Кантира v2.40, 2015 год"));
    // The menu and the search panel follow the new size.
    EXPECT_EQ(window->pnlMenu->x(), window->width());
    EXPECT_EQ(window->pnlSearch->y(), window->searchPanelHiddenTop());
}

} // namespace
} // namespace kantira::ui
