// The patient list against a real kantira-server holding N cases (default
// 100,000), in the offscreen platform:
//   load: from the list query being sent to the grid being filled,
//         target <= 0.5 s; baseline in the same run: the query alone
//         (transfer and parsing, no grid)
//   sort: one column-title click (ascending, then reversed)
//   scroll: one repaint of the grid at a random position
//   return: back to the list after a saved case (its row read again) and
//         after a cancel (nothing read), against the whole list read again
//         as every return did before, alternately in the same run
//   search: one key typed, answered from the rows shown, against the search
//         query per key sent to the server before, in the same run
//   login to painted list: a new client logs in, the window is set up and
//         shown, and its grid painted with the rows; against the list read
//         as before (the whole answer held, then parsed as one document, all
//         on the user-interface thread), alternately in the same run
//   memory: the process's high-water mark (VmHWM, reset before each load)
//         over a first load read as before and as now, alternately, beside
//         the size of the table they build
#include "case_generator.h"
#include "client/model/register_client.h"
#include "client/model/register_model.h"
#include "client/query/list_query.h"
#include "client/ui/list/list_page.h"
#include "client/ui/list/list_table_model.h"
#include "client/ui/shell/main_window.h"
#include "client/ui/shell/register_services.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kantira;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void verdict(const char* what, double seconds, double target)
{
    std::printf("%-40s %9.3f s   target <= %.3f s  ratio %.2f %s\n", what, seconds, target, target / seconds,
                seconds <= target ? "ok" : "BELOW TARGET");
}

// A field of /proc/self/status in MB ("VmHWM", "VmRSS").
double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ':';
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::atof(line.c_str() + prefix.size()) / 1024.0;
    }
    return 0;
}

// Starts a new high-water mark at the memory in use now, after handing the
// allocator's free memory back, so each load's peak is its own.
void resetHighWaterMark()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The list read as before this change: the whole answer held, then parsed
// as one document, on the caller's thread.
class WholeAnswerSource : public query::ListQuerySource {
public:
    WholeAnswerSource(const test::TestServer& server) : m_raw(server.host(), server.port())
    {
        m_raw.login("Admin", server.adminPassword());
    }
    query::ListAnswer ExecuteList(const QString& sql) override
    {
        const auto reply = m_raw.list(sql.toStdString());
        if (reply.status != 200)
            return Unexpected{QStringLiteral("HTTP %1").arg(reply.status)};
        std::optional<TableResult> table = TableResult::parse(reply.body);
        if (!table)
            return Unexpected{QStringLiteral("unreadable answer")};
        return std::move(*table);
    }

private:
    test::ProtocolClient m_raw;
};

bool fillRegister(const test::TestServer& server, int cases)
{
    test::ProtocolClient admin(server.host(), server.port());
    if (!admin.login("Admin", server.adminPassword()))
        return false;
    for (int i = 1; i <= 50; ++i)
        admin.post("root/MO", "{\"Name\":\"МО " + std::to_string(i) + "\",\"FullName\":\"Организация\"}");
    std::string diagnoses = "{\"Diagnose\":[\"automaticTransactionPerRow\",1000";
    for (int i = 0; i < 1000; ++i)
        diagnoses += ",\"POST\",{\"Code\":\"C" + std::to_string(i / 10) + "." + std::to_string(i % 10) +
                     "\",\"Desc\":\"Диагноз\"}";
    diagnoses += "]}";
    if (admin.put("root/Diagnose/Batch", diagnoses).status != 200)
        return false;
    bench::CaseGenerator generator;
    // In parts: the server caps a batch body (32 MB by default).
    for (int done = 0; done < cases; done += 20000) {
        if (admin.put("root/Recs/Batch", generator.caseBatch(std::min(20000, cases - done), 1000, 2018, 50)).status
            != 200)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cases = argc > 1 ? std::atoi(argv[1]) : 100000;

    test::TestServer server;
    if (!fillRegister(server, cases)) {
        std::fprintf(stderr, "cannot fill the register\n");
        return 1;
    }
    RegisterModel model;
    RegisterClient client(QStringLiteral("127.0.0.1"), QString::number(server.port()), model);
    if (!client.ServerTimestampSynchronize() ||
        !client.SetUser(QStringLiteral("Admin"), QString::fromStdString(server.adminPassword()))) {
        std::fprintf(stderr, "cannot log in\n");
        return 1;
    }

    RegisterListSource listSource([&] { return &client; });
    ui::MainWindowServices services;
    services.programName = QStringLiteral("Кантира");
    services.titleVersion = QStringLiteral(" v2.40");
    services.listSource = &listSource;
    // Login to the painted list, and the memory a first load takes, as
    // before and as now in turns.
    std::vector<double> loginBefore, loginNow, shownNow, firstNow, peakBefore, peakNow;
    double modelMegabytes = 0, baseMegabytes = 0;
    for (int i = 0; i < 6; ++i) {
        const bool now = i % 2 == 1;
        resetHighWaterMark();
        const double base = statusMegabytes("VmRSS");
        baseMegabytes = std::max(baseMegabytes, base);
        QElapsedTimer t;
        t.start();
        RegisterClient user(QStringLiteral("127.0.0.1"), QString::number(server.port()), model);
        if (!user.ServerTimestampSynchronize() ||
            !user.SetUser(QStringLiteral("Admin"), QString::fromStdString(server.adminPassword())))
            return 1;
        RegisterListSource userSource([&] { return &user; });
        WholeAnswerSource before(server);
        ui::MainWindowServices s = services;
        s.listSource = now ? static_cast<query::ListQuerySource*>(&userSource) : &before;
        {
            ui::MainWindow w(s);
            w.SetUpMainWindow();
            w.show();
            w.repaint();
            if (now)
                shownNow.push_back(t.nsecsElapsed() / 1e9);
            QTableView* shownGrid = w.findChild<QTableView*>(QStringLiteral("dgList"));
            bool firstRows = false;
            while (w.patientList()->isLoading()) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                if (!firstRows && w.patientList()->listModel()->rowCount() > 0) {
                    // The first piece of the answer on screen.
                    shownGrid->viewport()->repaint();
                    firstNow.push_back(t.nsecsElapsed() / 1e9);
                    firstRows = true;
                }
            }
            shownGrid->viewport()->repaint();
            (now ? loginNow : loginBefore).push_back(t.nsecsElapsed() / 1e9);
            (now ? peakNow : peakBefore).push_back(statusMegabytes("VmHWM"));
            modelMegabytes = double(w.patientList()->listModel()->table().memoryBytes()) / 1e6;
        }
        QApplication::processEvents();
    }
    std::printf("%-40s %9.3f s\n", "login to painted list, before", median(loginBefore));
    std::printf("%-40s %9.3f s  ratio %.2f (target <= 0.7)\n", "login to painted list, now", median(loginNow),
                median(loginNow) / median(loginBefore));
    std::printf("%-40s %9.3f s  (window usable, list loading)\n", "login to shown window, now", median(shownNow));
    if (!firstNow.empty())
        std::printf("%-40s %9.3f s  ratio %.2f (target <= 0.7)\n", "login to first rows painted, now",
                    median(firstNow), median(firstNow) / median(loginBefore));
    std::printf("%-40s %9.1f MB\n", "memory in use before a load", baseMegabytes);
    std::printf("%-40s %9.1f MB\n", "the list's table", modelMegabytes);
    std::printf("%-40s %9.1f MB  (%.1fx the table over the base)\n", "high-water mark, load as before",
                *std::max_element(peakBefore.begin(), peakBefore.end()),
                (*std::max_element(peakBefore.begin(), peakBefore.end()) - baseMegabytes) / modelMegabytes);
    std::printf("%-40s %9.1f MB  (%.1fx the table over the base) target <= 200 MB, <= 2x\n",
                "high-water mark, load now", *std::max_element(peakNow.begin(), peakNow.end()),
                (*std::max_element(peakNow.begin(), peakNow.end()) - baseMegabytes) / modelMegabytes);

    ui::MainWindow window(services);
    window.SetUpMainWindow();
    window.show();
    window.patientList()->waitForLoad();
    QApplication::processEvents();
    ui::ListPage& list = *window.patientList();
    QTableView& grid = *window.findChild<QTableView*>(QStringLiteral("dgList"));
    const int rows = list.listModel()->rowCount();
    std::printf("list of %d cases (%d of them joined and listed)\n", cases, rows);
    if (rows < cases * 9 / 10) {
        std::fprintf(stderr, "the list is incomplete\n");
        return 1;
    }

    std::vector<double> baseline, load, transfer, parse, fill;
    double bodyMegabytes = 0;
    test::ProtocolClient raw(server.host(), server.port());
    raw.login("Admin", server.adminPassword());
    for (int i = 0; i < 5; ++i) {
        // The parts: the server's answer over the wire, its parsing, the grid.
        QElapsedTimer t;
        t.start();
        const auto reply = raw.list(list.lastListQuery().toStdString());
        transfer.push_back(t.nsecsElapsed() / 1e9);
        if (reply.status != 200)
            return 1;
        bodyMegabytes = double(reply.body.size()) / 1e6;
        t.restart();
        std::optional<TableResult> parsed = TableResult::parse(reply.body);
        parse.push_back(t.nsecsElapsed() / 1e9);
        if (!parsed)
            return 1;
        t.restart();
        list.listModel()->setTable(std::move(*parsed));
        grid.resizeColumnsToContents();
        grid.viewport()->repaint();
        fill.push_back(t.nsecsElapsed() / 1e9);

        // The baseline: the client's list query alone.
        t.restart();
        const auto table = client.ExecuteList(list.lastListQuery());
        baseline.push_back(t.nsecsElapsed() / 1e9);
        if (!table)
            return 1;

        // The whole load as the user sees it.
        t.restart();
        list.LoadList();
        list.waitForLoad();
        grid.viewport()->repaint();
        load.push_back(t.nsecsElapsed() / 1e9);
    }
    const double loadMedian = median(load);
    std::printf("%-40s %9.3f s\n", "server answer and transfer alone", median(transfer));
    std::printf("%-40s %9.3f s  (%.1f MB)\n", "parse of the answer", median(parse), bodyMegabytes);
    std::printf("%-40s %9.3f s\n", "grid filled and painted", median(fill));
    std::printf("%-40s %9.3f s\n", "baseline: list query, transfer, parse", median(baseline));
    verdict("load: query to grid filled and painted", loadMedian, 0.5);
    std::printf("%-40s %9.2f\n", "load / baseline", loadMedian / median(baseline));

    // New columns sort; a second click on the same title only reverses.
    std::vector<double> sorts;
    for (int column : {2, 6, 0, 12, 1, 8}) {
        QElapsedTimer t;
        t.start();
        grid.horizontalHeader()->sectionClicked(column);
        grid.viewport()->repaint();
        sorts.push_back(t.nsecsElapsed() / 1e9);
    }
    verdict("sort: one title click, repainted", median(sorts), 0.1);
    std::printf("%-40s %9.3f s\n", "sort: slowest column", *std::max_element(sorts.begin(), sorts.end()));

    std::mt19937 random(2018);
    std::vector<double> frames;
    QScrollBar* bar = grid.verticalScrollBar();
    for (int i = 0; i < 100; ++i) {
        QElapsedTimer t;
        t.start();
        bar->setValue(int(random() % std::uint32_t(std::max(1, bar->maximum()))));
        grid.viewport()->repaint();
        frames.push_back(t.nsecsElapsed() / 1e9);
    }
    verdict("scroll: one frame at a random position", median(frames), 1.0 / 60);

    list.LoadList();
    list.waitForLoad();
    ui::ListTableModel& shown = *list.listModel();
    const qint64 caseId = std::atoll(std::string(shown.table().text(rows / 2, shown.columnOf("id"))).c_str());
    std::vector<double> fullReturn, savedReturn, cancelReturn;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        list.LoadList();
        list.waitForLoad();
        grid.viewport()->repaint();
        fullReturn.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        list.markCaseChanged(caseId);
        list.returnToList();
        grid.viewport()->repaint();
        savedReturn.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        list.returnToList();
        grid.viewport()->repaint();
        cancelReturn.push_back(t.nsecsElapsed() / 1e9);
    }
    std::printf("%-40s %9.3f s\n", "return, before: whole list read", median(fullReturn));
    std::printf("%-40s %9.4f s  ratio %.3f (target <= 0.1)\n", "return after a saved case", median(savedReturn),
                median(savedReturn) / median(fullReturn));
    std::printf("%-40s %9.4f s  ratio %.4f (target <= 0.1)\n", "return after a cancel", median(cancelReturn),
                median(cancelReturn) / median(fullReturn));

    // Surnames and first names of listed cases typed key by key.
    std::vector<QString> typed;
    const int fam = shown.columnOf("Fam"), im = shown.columnOf("Im");
    for (int k = 1; k <= 8; ++k) {
        const int row = 1 + int(random() % std::uint32_t(rows));
        const auto cell = [&](int column) {
            const std::string_view s = shown.table().text(row, column);
            return QString::fromUtf8(s.data(), qsizetype(s.size())).toUpper();
        };
        const QString words = cell(fam) + QLatin1Char(' ') + cell(im).left(3);
        for (qsizetype n = 1; n <= words.size(); ++n) {
            if (words.at(n - 1) != QLatin1Char(' '))
                typed.push_back(words.left(n));
        }
    }
    const QString year = window.reportingYearText();
    QElapsedTimer firstKey;
    firstKey.start();
    shown.searchViewRow(typed.front());
    const double indexBuild = firstKey.nsecsElapsed() / 1e9;
    std::vector<double> serverKey, indexKey;
    int agree = 0;
    for (const QString& text : typed) {
        QElapsedTimer t;
        t.start();
        const RegisterResult<TableResult> found = client.ExecuteList(query::SearchQuery(text, year));
        const int before = found && found->rowCount() > 0 ? shown.findViewRow(shown.columnOf("id"), found->text(1, 0)) : -1;
        serverKey.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        const int now = shown.searchViewRow(text);
        indexKey.push_back(t.nsecsElapsed() / 1e9);
        agree += before == now ? 1 : 0;
    }
    std::printf("%-40s %9.4f s\n", "search key, before: query per key", median(serverKey));
    std::printf("%-40s %9.6f s  ratio %.4f (target <= 0.2), slowest %.6f s\n", "search key from the rows shown",
                median(indexKey), median(indexKey) / median(serverKey),
                *std::max_element(indexKey.begin(), indexKey.end()));
    std::printf("%-40s %9.4f s  (once per load, at the first key)\n", "search index built", indexBuild);
    std::printf("%-40s %6d of %zu keys\n", "same row as the server's search", agree, typed.size());
    return loadMedian <= 0.5 ? 0 : 2;
}
