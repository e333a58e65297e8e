// The case editor against a real kantira-server holding N cases (default
// 100,000, every surname and street distinct) and a full-size ICD-10
// dictionary (15,000 codes), in the offscreen platform:
//   window: the main window created and set up, its list loaded and every
//           lookup list filled, target <= 1.5 s; in the same run the parts
//           alone: the list query, and the lookup lists' queries
//   key:    one key typed into the diagnosis code edit, its lookup answered
//           and shown, target <= 5 ms at the median; in the same run a bare
//           record read by ID (one round trip)
#include "case_generator.h"
#include "client/model/case_lookups.h"
#include "client/model/case_store.h"
#include "client/model/record_operations.h"
#include "client/model/register_client.h"
#include "client/model/register_model.h"
#include "client/ui/list/list_page.h"
#include "client/ui/list/list_table_model.h"
#include "client/ui/shell/main_window.h"
#include "client/ui/shell/register_services.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kantira;

// Picks the upper middle element without averaging, so {1,2,3,4} gives 3. Every caller passes a
// non-empty vector.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void verdict(const char* what, double seconds, double target)
{
    // A ratio above 1 means within target.
    std::printf("%-44s %9.4f s   target <= %.4f s  ratio %.2f %s\n", what, seconds, target, target / seconds,
                seconds <= target ? "ok" : "BELOW TARGET");
}

std::string code(int i)
{
    // The form is a letter from i / 1000 mod 26, two digits from (100 + i mod 900) with its first
    // digit dropped, a dot, and i mod 10. So i = 1234 gives B34.4, five characters in all.
    return std::string(1, char('A' + i / 1000 % 26)) + std::to_string(100 + i % 900).substr(1) + "." +
           std::to_string(i % 10);
}

bool fillRegister(const test::TestServer& server, int cases, int codes)
{
    test::ProtocolClient admin(server.host(), server.port());
    if (!admin.login("Admin", server.adminPassword()))
        return false;
    for (int i = 1; i <= 50; ++i)
        admin.post("root/MO", "{\"Name\":\"МО " + std::to_string(i) + "\",\"FullName\":\"Организация\"}");
    // 20 doctors: odd i go to organisation 15 and even i to organisation 1.
    for (int i = 0; i < 20; ++i)
        admin.post("root/Vrach", "{\"MO\":" + std::to_string(i % 2 ? 15 : 1) + ",\"Fam\":\"ВРАЧ" + std::to_string(i) +
                                     "\",\"Im\":\"ИВАН\",\"Ot\":\"ИВАНОВИЧ\",\"Spec\":\"ОНКОЛОГ\"}");
    // Codes are sent in batches of 1000 rows, the last one shorter, so 15,000 codes take 15
    // requests.
    for (int first = 0; first < codes; first += 1000) {
        std::string batch = "{\"Diagnose\":[\"automaticTransactionPerRow\",1000";
        for (int i = first; i < std::min(codes, first + 1000); ++i)
            batch += ",\"POST\",{\"Code\":\"" + code(i) + "\",\"Desc\":\"Злокачественное новообразование " +
                     std::to_string(i) + "\"}";
        batch += "]}";
        if (admin.put("root/Diagnose/Batch", batch).status != 200)
            return false;
    }
    bench::CaseGenerator generator;
    return admin.put("root/Recs/Batch", generator.caseBatch(cases, 1000, 2018, 50)).status == 200;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, because the platform plugin is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cases = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int codes = 15000;

    test::TestServer server;
    if (!fillRegister(server, cases, codes)) {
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
    // Suggestion lists at their worst: every surname and street distinct.
    if (!client.Execute(QStringLiteral("UPDATE Recs SET Fam = Fam || ID, Street = Street || ID, DSPred = 1 + ID % 500"))) {
        std::fprintf(stderr, "cannot vary the names\n");
        return 1;
    }

    RegisterListSource listSource([&] { return &client; });
    CaseStore store([&] { return &client; }, [] { return qint64(1); });
    // Answers every message Closed, so no modal dialog can stop the timed runs.
    ui::FunctionModalMessages messages([](ui::MessageKind, const QString&, const QString&) { return ui::ModalAnswer::Closed; });
    // The timed span covers setup, waiting for the list to load, show, and one pass of pending
    // events.
    const auto makeWindow = [&] {
        ui::MainWindowServices services;
        services.programName = QStringLiteral("Кантира");
        services.titleVersion = QStringLiteral(" v2.40");
        services.listSource = &listSource;
        services.cases = &store;
        services.messages = &messages;
        auto w = std::make_unique<ui::MainWindow>(services);
        w->SetUpMainWindow();
        w->patientList()->waitForLoad();
        w->show();
        QApplication::processEvents();
        return w;
    };

    std::vector<double> windowTimes, listAlone, listsAlone;
    std::unique_ptr<ui::MainWindow> window;
    // The previous window is destroyed before the timer starts, so its teardown is not counted.
    // Three runs feed each median.
    for (int i = 0; i < 3; ++i) {
        window.reset();
        QElapsedTimer t;
        t.start();
        window = makeWindow();
        windowTimes.push_back(double(t.nsecsElapsed()) / 1e9);
        t.restart();
        // Runs alone the very query the window issued for its list.
        if (!client.ExecuteList(window->patientList()->lastListQuery()))
            return 1;
        listAlone.push_back(double(t.nsecsElapsed()) / 1e9);
        t.restart();
        const EditorLists lists = loadEditorLists(client, 1);
        listsAlone.push_back(double(t.nsecsElapsed()) / 1e9);
        // Counts come from the first run only.
        if (i == 0)
            std::printf("%d cases listed; suggestions: %lld surnames, %lld streets; %lld organisations\n",
                        window->patientList()->listModel()->rowCount(), qlonglong(lists.fam.size()),
                        qlonglong(lists.street.size()), qlonglong(lists.mo.size()));
    }
    {
        QElapsedTimer t;
        t.start();
        QStringList fam;
        // Surnames fetched and sorted separately, to split their cost.
        ColumnValuesToList(client, tables::Recs, fam, QStringLiteral("Fam"), QString(), true);
        std::printf("%-44s %9.4f s\n", "  of which the surnames' query", double(t.nsecsElapsed()) / 1e9);
        t.restart();
        sortForDisplay(fam);
        std::printf("%-44s %9.4f s\n", "  of which the surnames' sort", double(t.nsecsElapsed()) / 1e9);
    }
    std::printf("%-44s %9.4f s\n", "list query alone", median(listAlone));
    std::printf("%-44s %9.4f s\n", "lookup lists' queries alone", median(listsAlone));
    verdict("window created, list and lookup lists ready", median(windowTimes), 1.5);

    // Keys into the diagnosis code edit of a new case.
    window->RunCommand(ui::Command::AddCase);
    window->activatePage(ui::PageSlot::Referral);
    // The edit is found by object name. Focus is set so the key events go to it.
    auto* edit = window->findChild<QLineEdit*>(QStringLiteral("edtDSPred"));
    edit->setFocus();
    std::vector<double> keys, reads;
    for (int n = 0; n < 40; ++n) {
        edit->clear();
        // n * 373 mod codes spreads the 40 codes over the dictionary: n = 3 gives 1119, which is
        // B19.9.
        const std::string c = code(n * 373 % codes);
        for (char ch : c) {
            QElapsedTimer t;
            t.start();
            // Only the press and release calls are inside the timer, and no event-loop pass runs
            // between keys.
            QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(QLatin1Char(ch)), {});
            QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(QLatin1Char(ch)), {});
            keys.push_back(double(t.nsecsElapsed()) / 1e9);
        }
        QElapsedTimer t;
        t.start();
        Recs r;
        // One read by ID per typed code, of records 1 to 40, as the per-round-trip comparison.
        static_cast<void>(client.Retrieve(1 + n, r));
        reads.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    std::printf("%-44s %9.4f s\n", "a record read by ID alone", median(reads));
    verdict("one key in the diagnosis code, looked up", median(keys), 0.005);
    std::printf("%-44s %9.2f\n", "key / read by ID", median(keys) / median(reads));
    // Exit 0 only when both medians meet their targets; otherwise 2.
    return median(windowTimes) <= 1.5 && median(keys) <= 0.005 ? 0 : 2;
}
