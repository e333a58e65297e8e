// The patient list, its search and the reporting year against a real
// register server holding a small register.
#include "client/core/option_store.h"
#include "client/model/diagnose.h"
#include "client/model/mo.h"
#include "client/model/recs.h"
#include "client/model/register_client.h"
#include "client/ui/list/list_page.h"
#include "client/ui/list/list_table_model.h"
#include "client/ui/shell/main_window.h"
#include "client/ui/shell/register_services.h"
#include "common/packed_time.h"
#include "support/test_server.h"
#include "window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace kantira::ui {
namespace {

struct FixtureCase {
    const char16_t* fam;
    const char16_t* im;
    const char16_t* ot;
    const char16_t* ss;
    int createdYear;
    int createdMonth;
    int createdDay;
    int status;
    bool knownDiagnosis;
    bool dispensed;
};

// ids 1..6 in this order.
const FixtureCase kCases[] = {
    {u"ИВАНОВ", u"ИВАН", u"ИВАНОВИЧ", u"123-456-789 01", 2017, 12, 31, 0, true, false},
    {u"ИВАНЦОВ", u"ИВАН", u"ПЕТРОВИЧ", u"222-333-444 55", 2018, 1, 5, 1, true, false},
    {u"ПЕТРОВ", u"ПЁТР", u"", u"333-444-555 66", 2018, 3, 1, 0, true, true},
    {u"СИДОРОВ", u"СИДОР", u"", u"444-555-666 77", 2018, 4, 1, 0, false, false},
    {u"ИВАШОВ", u"ИВЕЛИН", u"ИГОРЕВИЧ", u"555-666-777 88", 2018, 5, 1, 2, true, false},
};

class ListAgainstServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new test::TestServer();
        model = new RegisterModel();
        client = new RegisterClient(QStringLiteral("127.0.0.1"), QString::number(server->port()), *model);
        // The timestamp sync and the admin log-in come before any Add, and every later call in
        // this suite runs on this session.
        ASSERT_TRUE(client->ServerTimestampSynchronize());
        ASSERT_TRUE(client->SetUser(QStringLiteral("Admin"), QString::fromStdString(server->adminPassword())));

        MO mo;
        mo.setName(QStringLiteral("ГБ №1"));
        // valueOr(0) turns a failed Add into 0, so this fails unless the MO gets id 1. Each
        // fixture record refers to MO 1, and a known diagnosis refers to diagnose 1.
        ASSERT_EQ(client->Add(mo).valueOr(0), 1);
        Diagnose d;
        d.setCode(QStringLiteral("C50.1"));
        ASSERT_EQ(client->Add(d).valueOr(0), 1);
        // Each case is added, then its Created column is rewritten by a direct UPDATE. This way
        // the year filter sees the date given in kCases.
        for (const FixtureCase& c : kCases) {
            Recs r;
            r.setFam(QString::fromUtf16(c.fam));
            r.setIm(QString::fromUtf16(c.im));
            r.setOt(QString::fromUtf16(c.ot));
            r.setSS(QString::fromUtf16(c.ss));
            r.setMO(1);
            // A DSPred of 0 refers to no diagnose. Only СИДОРОВ has that, and the list tests
            // expect it in no result.
            r.setDSPred(c.knownDiagnosis ? 1 : 0);
            r.setStatus(c.status);
            if (c.dispensed)
                r.setDateLSLastVipis(DateValue(calendarToDateValue({2018, 6, 1})));
            const qint64 id = client->Add(r).valueOr(0);
            ASSERT_GT(id, 0);
            // Noon of the given day, so case 1 packs 2017-12-31 12:00:00 and falls in 2017, at
            // year index 3.
            const quint64 created = packTime({c.createdYear, c.createdMonth, c.createdDay, 12, 0, 0});
            ASSERT_TRUE(client->Execute(
                QStringLiteral("UPDATE Recs SET Created = %1 WHERE ID = %2").arg(created).arg(id)));
        }
    }
    // The client holds a reference to the model, so it is deleted before it. The server goes last.
    static void TearDownTestSuite()
    {
        delete client;
        delete model;
        delete server;
    }

    void SetUp() override { open(); }

    // Builds a fresh window on the shared server. ReportingYearIsSavedAndReadBack calls it again
    // after a reset to read the stored year back.
    void open()
    {
        MainWindowServices s = test::windowServices(listSource, reportingYear, errorReporter);
        // Ends up in the title: the reporting-year test expects "Кантира v2.40, …".
        s.titleVersion = QStringLiteral(" v2.40");
        window = std::make_unique<MainWindow>(std::move(s));
        ASSERT_NO_FATAL_FAILURE(test::showMainWindow(*window));
        // The grid takes focus so that the first character typed by typeInList reaches the list.
        grid()->setFocus();
    }

    template <class T = QWidget>
    T* child(const char* name) const
    {
        return test::namedChild<T>(window.get(), name);
    }
    QTableView* grid() const { return child<QTableView>("dgList"); }
    QComboBox* year() const { return child<QComboBox>("cbbCurrentYear"); }
    QComboBox* filter() const { return child<QComboBox>("cbbFilter"); }
    QLineEdit* searchBox() const { return child<QLineEdit>("edtSearch"); }

    // The ids of the list as shown.
    QStringList ids() const
    {
        // Column 0 of the list model holds the record id, so this yields ids such as "1", "2".
        QStringList out;
        const ListTableModel* m = window->patientList()->listModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, 0)).toString();
        return out;
    }
    QString selectedId() const
    {
        // The grid's current row is read through the list model, so the grid's row numbers must
        // match the model's.
        const QModelIndex i = grid()->currentIndex();
        const ListTableModel* m = window->patientList()->listModel();
        return m->data(m->index(i.row(), 0)).toString();
    }
    // Each character to wherever the focus is by then: the first one moves it.
    void typeInList(const QString& text)
    {
        // Characters go one at a time, because the first one moves the focus to the search box.
        // Sending the whole text to the starting widget would miss that.
        for (QChar c : text)
            test::typeCharacters(QApplication::focusWidget(), QString(c));
    }

    // These are shared by every test. The capture-free lambdas below read client at each call, so
    // swapping client redirects the next load.
    static test::TestServer* server;
    static RegisterModel* model;
    static RegisterClient* client;
    // Loads on the test's thread; BackgroundLoads compares the worker
    // thread's loads with these.
    RegisterListSource listSource{[] { return client; }, RegisterListSource::Reads::CallerThreadOnly};
    // A new OptionStore is built on each read. The year is stored under the MO option
    // "CurrentYear" as the combo index, e.g. "2" for 2016.
    OptionReportingYear reportingYear{[] { return OptionStore(*client, 0); }};
    QStringList errors;
    // Title and message are joined into one entry. Most tests end by expecting this list empty.
    FunctionErrorReporter errorReporter{[this](const QString& t, const QString& m) { errors << t + m; }};
    std::unique_ptr<MainWindow> window;
};

test::TestServer* ListAgainstServer::server = nullptr;
RegisterModel* ListAgainstServer::model = nullptr;
RegisterClient* ListAgainstServer::client = nullptr;

TEST_F(ListAgainstServer, YearsAndFiltersSelectTheRightCases)
{
    // The year is a combo index: 0 is all years, 2 is 2016, 3 is 2017, 4 is 2018.
    struct Case {
        int year;
        int filter;
        QStringList ids;
    };
    // The filter indices are traced from the data. Index 4 picks only id 2, the one case with
    // status 1. Index 5 picks only id 5 with status 2. Index 9 picks only id 3, the case with a
    // discharge date.
    const Case cases[] = {
        {0, 0, {"1", "2", "3", "5"}}, // the case without a known diagnosis is never listed
        {3, 0, {"1"}},                // created on 31 December 2017
        {4, 0, {"2", "3", "5"}},
        {0, 4, {"2"}},                // refused treatment
        {4, 5, {"5"}},                // died
        {4, 9, {"3"}},                // dispensed
        {3, 4, {}},
    };
    for (const Case& c : cases) {
        year()->setCurrentIndex(c.year);
        filter()->setCurrentIndex(c.filter);
        // The load runs only after both indices are set, so each expectation sees both choices at
        // once.
        window->patientList()->LoadList();
        EXPECT_EQ(ids(), c.ids) << c.year << "/" << c.filter;
        // The count follows the rows. For example, year index 4 gives three rows and "Кол-во
        // записей: 3".
        EXPECT_EQ(child<QLabel>("lblCountInfo")->text(), QStringLiteral("Кол-во записей: %1").arg(c.ids.size()));
    }
    EXPECT_TRUE(errors.isEmpty());

    // Row colours come from the real rows: refused, dispensed, died.
    year()->setCurrentIndex(4);
    filter()->setCurrentIndex(0);
    const ListTableModel* m = window->patientList()->listModel();
    window->patientList()->selectListRow(1);
    EXPECT_EQ(m->data(m->index(0, 3), Qt::BackgroundRole).value<QColor>(), QColor(244, 164, 96));
    EXPECT_EQ(m->data(m->index(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(50, 200, 50));
    EXPECT_EQ(m->data(m->index(2, 3), Qt::BackgroundRole).value<QColor>(), QColor(128, 128, 128));
    EXPECT_EQ(m->headerData(11, Qt::Horizontal).toString(), QStringLiteral("Диагноз предварительный"));
    // Row 0 is id 2, whose DSPred points at diagnose 1, code C50.1.
    EXPECT_EQ(m->data(m->index(0, 11)).toString(), QStringLiteral("C50.1"));
}

TEST_F(ListAgainstServer, SearchFindsByNamesAndSnils)
{
    year()->setCurrentIndex(0);
    filter()->setCurrentIndex(0);
    window->patientList()->selectListRow(0);

    // Space-separated parts are matched against surname, name and patronymic. Here ИВАНОВ ИВАН
    // ИВАНОВИЧ is the first row that fits.
    typeInList(QStringLiteral("ив ив и"));
    EXPECT_EQ(selectedId(), QStringLiteral("1")); // first match in the register's order
    // Escape ends the search before the next part of the test.
    QTest::keyClick(searchBox(), Qt::Key_Escape);

    // With 2018 the 2017 case is out of reach: the next match is found.
    year()->setCurrentIndex(4);
    window->patientList()->LoadList();
    window->patientList()->selectListRow(0);
    typeInList(QStringLiteral("ив ив"));
    EXPECT_EQ(selectedId(), QStringLiteral("2"));
    // The search text is kept in upper case. The added letter narrows the name to ИВЕ…, which only
    // ИВЕЛИН (id 5) starts with.
    typeInList(QStringLiteral("е"));
    EXPECT_EQ(searchBox()->text(), QStringLiteral("ИВ ИВЕ"));
    EXPECT_EQ(selectedId(), QStringLiteral("5"));
    QTest::keyClick(searchBox(), Qt::Key_Escape);

    // SNILS by its first digits.
    year()->setCurrentIndex(0);
    window->patientList()->LoadList();
    // Id 2's SNILS 222-333-444 55 contains "333-4" but does not start with it, and id 2 is listed
    // before id 3. So id 3 being selected shows that the match is on the start.
    typeInList(QStringLiteral("333-4"));
    EXPECT_EQ(selectedId(), QStringLiteral("3"));
    QTest::keyClick(searchBox(), Qt::Key_Escape);

    // A case the filter hides: the last row.
    filter()->setCurrentIndex(10); // not dispensed: 1, 2 and 5
    ASSERT_EQ(ids(), (QStringList{"1", "2", "5"}));
    window->patientList()->selectListRow(0);
    // ПЕТРОВ is filtered out, and the selection ends on the last row, id 5.
    typeInList(QStringLiteral("петров"));
    EXPECT_EQ(selectedId(), QStringLiteral("5"));
}

TEST_F(ListAgainstServer, ReportingYearIsSavedAndReadBack)
{
    // The year combo is changed between the settings and save buttons, and only the saved value is
    // expected in the title and in the option store.
    child<QPushButton>("btnSetting")->click();
    year()->setCurrentIndex(2);
    child<QPushButton>("btnSave")->click();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Кантира v2.40, 2016 год"));
    EXPECT_EQ(OptionStore(*client, 0).GetMOOption(QStringLiteral("CurrentYear"), 0).toString(), QStringLiteral("2"));
    // No fixture case was created in 2016, so the list is empty.
    EXPECT_TRUE(ids().isEmpty());

    // The old window is destroyed before the new one reads the stored year.
    window.reset();
    open();
    EXPECT_EQ(year()->currentText(), QStringLiteral("2016"));
    child<QPushButton>("btnSetting")->click();
    // Setting the year back to all years matters because the option lives on the server shared
    // with the suite's other tests. The four ids are 1, 2, 3 and 5.
    year()->setCurrentIndex(0);
    child<QPushButton>("btnSave")->click();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Кантира v2.40, Все года"));
    EXPECT_EQ(ids().size(), 4);
}

// Everything a load leaves on the page: the rows as shown, their colours,
// the selection, the count and what the search finds.
QStringList pageState(MainWindow& window)
{
    // Each row becomes its column texts joined by '|', plus the background colour of column 0. Two
    // windows can then be compared with one equality.
    QStringList out;
    const ListTableModel* m = window.patientList()->listModel();
    for (int r = 0; r < m->rowCount(); ++r) {
        QString row;
        for (int c = 0; c < m->columnCount(); ++c)
            row += m->data(m->index(r, c)).toString() + QLatin1Char('|');
        out << row + m->data(m->index(r, 0), Qt::BackgroundRole).value<QColor>().name();
    }
    out << QStringLiteral("selected %1").arg(window.findChild<QTableView*>(QStringLiteral("dgList"))->currentIndex().row());
    out << window.findChild<QLabel*>(QStringLiteral("lblCountInfo"))->text();
    // No fixture surname starts with "Я", so the result for a text with no match is compared as
    // well.
    for (const char16_t* text : {u"ИВ", u"ИВАШ", u"П", u"333-4", u"Я"})
        out << QStringLiteral("search %1").arg(m->searchViewRow(QString::fromUtf16(text)));
    return out;
}

// Adds a second window whose source loads on a worker thread. It shares reportingYear and
// errorReporter with the window from the base fixture, so failures of either land in errors.
class BackgroundLoads : public ListAgainstServer {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the synchronous window already exists as the reference.
        ListAgainstServer::SetUp();
        MainWindowServices s;
        s.programName = QStringLiteral("Кантира");
        s.listSource = &backgroundSource;
        s.reportingYear = &reportingYear;
        s.errors = &errorReporter;
        background = std::make_unique<MainWindow>(std::move(s));
        // Set up and shown directly rather than through test::showMainWindow. The test then finds
        // its first load still running.
        background->SetUpMainWindow();
        background->show();
    }
    ListPage* backgroundList() const { return background->patientList(); }
    QComboBox* backgroundChild(const char* name) const
    {
        return background->findChild<QComboBox*>(QLatin1String(name));
    }

    RegisterListSource backgroundSource{[] { return client; }};
    std::unique_ptr<MainWindow> background;
};

TEST_F(BackgroundLoads, ShowWhatALoadOnTheUserInterfaceThreadShows)
{
    // The first load runs behind the window: busy, no rows yet.
    EXPECT_TRUE(backgroundList()->isLoading());
    EXPECT_FALSE(background->findChild<QProgressBar*>(QStringLiteral("pbListLoading"))->isHidden());
    backgroundList()->waitForLoad();
    EXPECT_FALSE(backgroundList()->isLoading());
    EXPECT_TRUE(background->findChild<QProgressBar*>(QStringLiteral("pbListLoading"))->isHidden());

    // Each year and filter pair is loaded in both windows. The worker's page must match the
    // synchronous one exactly.
    const std::pair<int, int> yearAndFilter[] = {{0, 0}, {4, 0}, {0, 4}, {4, 9}, {3, 4}, {0, 10}};
    for (const auto& [y, f] : yearAndFilter) {
        year()->setCurrentIndex(y);
        filter()->setCurrentIndex(f);
        window->patientList()->LoadList();
        backgroundChild("cbbCurrentYear")->setCurrentIndex(y);
        backgroundChild("cbbFilter")->setCurrentIndex(f); // starts a load when the item changes
        // Loading again makes a load run even when neither index changed, as for the first pair
        // {0, 0}.
        backgroundList()->LoadList();
        backgroundList()->waitForLoad();
        EXPECT_EQ(pageState(*background), pageState(*window)) << y << "/" << f;
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(BackgroundLoads, ANewLoadSupersedesOneUnderWay)
{
    backgroundList()->waitForLoad();
    year()->setCurrentIndex(0);
    filter()->setCurrentIndex(10);
    window->patientList()->LoadList();
    // The foreground window is left at filter 10, so the comparison at the end checks that the
    // last request won.
    backgroundChild("cbbCurrentYear")->setCurrentIndex(0);
    // Three loads asked for in a row: only the last one's rows are shown,
    // and they are shown once.
    for (int f : {0, 4, 10})
        backgroundChild("cbbFilter")->setCurrentIndex(f);
    int shown = 0;
    // The counter is connected after the three requests and before the wait, so it counts every
    // loaded signal that arrives from then on.
    QObject::connect(backgroundList(), &ListPage::loaded, backgroundList(), [&shown] { ++shown; });
    backgroundList()->waitForLoad();
    QCoreApplication::processEvents(); // the cancelled loads' ends, if any still queued
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(errors.isEmpty()); // a cancelled load is no failure
    EXPECT_FALSE(backgroundList()->isLoading());
    EXPECT_EQ(pageState(*background), pageState(*window));
}

TEST_F(BackgroundLoads, AFailedLoadIsReportedAndKeepsTheRowsShown)
{
    backgroundList()->waitForLoad();
    const QStringList before = pageState(*background);
    // A register no one answers for: the worker's connection is refused.
    RegisterClient nowhere(QStringLiteral("127.0.0.1"), QStringLiteral("1"), *model);
    RegisterListSource deadSource{[&nowhere] { return &nowhere; }};
    QStringList deadErrors;
    FunctionErrorReporter deadReporter{[&](const QString& t, const QString& m) { deadErrors << t + m; }};
    MainWindowServices s;
    s.listSource = &deadSource;
    s.reportingYear = &reportingYear;
    s.errors = &deadReporter;
    // Built on the stack after nowhere, deadSource and deadReporter, so it is destroyed before the
    // objects it points to.
    MainWindow dead(std::move(s));
    // A first load in the background does not fail the set-up: its failure
    // is reported as any later one's.
    ASSERT_NO_THROW(dead.SetUpMainWindow());
    dead.patientList()->waitForLoad();
    ASSERT_EQ(deadErrors.size(), 1);
    EXPECT_TRUE(deadErrors[0].contains(QStringLiteral("Не удалось загрузить список")));
    // The failed first load leaves no table, and the progress bar is hidden again.
    EXPECT_FALSE(dead.patientList()->isListTablePresent());
    EXPECT_TRUE(dead.findChild<QProgressBar*>(QStringLiteral("pbListLoading"))->isHidden());

    // A later load that fails leaves the rows and the count as they were.
    RegisterClient* const live = client;
    // The background source reads the static client when a load starts, so this load goes to
    // nowhere. The live client is restored right after the wait, because later tests and
    // TearDownTestSuite, which deletes client, rely on it.
    client = &nowhere;
    backgroundList()->LoadList();
    backgroundList()->waitForLoad();
    client = live;
    // Only the background window's failure reaches errors. The dead window reports to deadErrors.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(pageState(*background), before);
}

} // namespace
} // namespace kantira::ui
