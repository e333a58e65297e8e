// The drug lists and the summary report against a real kantira-server:
//   prescription list: from the query being sent to the file being saved,
//     target <= 2 s for 100,000 drug records, client memory <= 300 MB;
//     baseline in the same run: the query alone (transfer and parsing).
//     An .xls sheet holds 65,535 rows under its header, so the largest
//     list that can be saved is timed and the figure scaled to 100,000;
//     the 100,000-record period itself is timed to its refusal.
//   summary report over 100,000 cases: target <= 1 s.
//
//   report_run_bench [cases with drugs, default 33,334 (3 records each)]
#include "case_generator.h"
#include "client/model/register_client.h"
#include "client/model/register_list_source.h"
#include "client/model/register_model.h"
#include "client/reports/register_export.h"
#include "client/reports/report_queries.h"
#include "common/date_value.h"
#include "support/protocol_client.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace kantira;
using namespace kantira::reports;

constexpr int kCases = 100000;

// Peak resident memory since the last reset, in MB; -1 when unknown.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void verdict(const char* what, double seconds, double target)
{
    std::printf("%-52s %8.3f s   target <= %.3f s  ratio %.2f %s\n", what, seconds, target, target / seconds,
                seconds <= target ? "ok" : "BELOW TARGET");
}

bool fillRegister(const test::TestServer& server, int drugCases)
{
    test::ProtocolClient admin(server.host(), server.port());
    if (!admin.login("Admin", server.adminPassword()))
        return false;
    for (int i = 1; i <= 50; ++i)
        admin.post("root/MO", "{\"Name\":\"МО " + std::to_string(i) + "\",\"FullName\":\"Организация\"}");
    admin.post("root/LS", "{\"Name\":\"ТАМОКСИФЕН\",\"Form\":\"ТАБЛ. 20 МГ\"}");
    admin.post("root/LS", "{\"Name\":\"ЛЕТРОЗОЛ\",\"Form\":\"ТАБЛ. 2,5 МГ\"}");
    bench::CaseGenerator generator;
    for (int done = 0; done < kCases; done += 10000)
        if (admin.put("root/Recs/Batch", generator.caseBatch(10000, 10000, 2018, 50)).status != 200)
            return false;
    // Three drug records for each of the first cases: two prescriptions and a dispensing.
    for (int first = 1; first <= drugCases; first += 5000) {
        std::string batch = "{\"RecsLS\":[\"automaticTransactionPerRow\",15000";
        for (int id = first; id < first + 5000 && id <= drugCases; ++id) {
            const std::string source = std::to_string(id);
            batch += ",\"POST\",{\"Source\":" + source +
                     ",\"Dest\":1,\"DateNazn\":\"2018-04-05\",\"DateOkon\":\"2018-05-05\",\"Count\":2}";
            batch += ",\"POST\",{\"Source\":" + source +
                     ",\"Dest\":2,\"DateNazn\":\"2018-04-02\",\"DateOkon\":\"2018-05-02\",\"Count\":1}";
            batch += ",\"POST\",{\"Source\":" + source + ",\"Dest\":1,\"DateVipis\":\"2018-04-06\",\"Count\":2}";
        }
        batch += "]}";
        if (admin.put("root/RecsLS/Batch", batch).status != 200)
            return false;
    }
    // The drug cases are created in April (day 1 + ID mod 30, at noon UTC),
    // the others from May to December.
    const std::string april = "UPDATE Recs SET Created = (2018 << 26) + (3 << 22) + ((ID % 30) << 17) + (12 << 12) WHERE ID <= " +
                              std::to_string(drugCases);
    const std::string rest = "UPDATE Recs SET Created = (2018 << 26) + ((4 + ID % 8) << 22) + ((ID % 28) << 17) + (12 << 12) WHERE ID > " +
                             std::to_string(drugCases);
    return admin.post("root", april).status == 200 && admin.post("root", rest).status == 200;
}

DateValue day(int y, int m, int d)
{
    return DateValue(calendarToDateValue(CalendarTime{y, m, d, 0, 0, 0}));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("TZ", "UTC");  // the fixture's Created values are UTC noons
    QCoreApplication app(argc, argv);
    const int drugCases = argc > 1 ? std::atoi(argv[1]) : 33334;

    test::TestServer server;
    std::printf("filling %d cases, %d drug records...\n", kCases, drugCases * 3);
    if (!fillRegister(server, drugCases)) {
        std::fprintf(stderr, "cannot fill the register\n");
        return 1;
    }
    RegisterModel model;
    auto adminClient = [&] {
        auto c = std::make_unique<RegisterClient>(QStringLiteral("127.0.0.1"), QString::number(server.port()), model);
        static_cast<void>(c->ServerTimestampSynchronize());
        static_cast<void>(c->SetUser(QStringLiteral("Admin"), QString::fromStdString(server.adminPassword())));
        return c;
    };
    auto client = adminClient();
    QTemporaryDir out;
    ReportEnvironment env;
    env.templateDir = QStringLiteral(KANTIRA_SOURCE_DIR "/data/");
    env.outputDir = out.path() + QLatin1Char('/');
    env.responsibleOfficial = QStringLiteral("Иванова И. И.");
    env.fetchList = [&](const QString& sql) {
        return RegisterListSource([&] { return client.get(); }, RegisterListSource::Reads::CallerThreadOnly).ExecuteList(sql);
    };
    env.openServiceClient = adminClient;

    // The largest period from 1 April whose list fits a sheet.
    const DateValue from = day(2018, 4, 1);
    DateValue fits = day(2018, 4, 30);
    for (; fits > from; fits = fits.addDays(-1)) {
        const auto count = client->ExecuteList(QStringLiteral("select count(*) from (") +
                                               PrescriptionListQuery(from, fits) + QStringLiteral(")"));
        if (count && count->rowCount() == 1 && std::atoll(std::string(count->text(1, 0)).c_str()) <= 65535)
            break;
    }
    (void)env.fetchList(QStringLiteral("select count(*) from Recs"));  // warm the connection and the cache

    // The server's part: the same query's answer received, not parsed.
    test::ProtocolClient raw(server.host(), server.port());
    raw.login("Admin", server.adminPassword());
    QElapsedTimer timer;
    timer.start();
    const auto answer = raw.list(PrescriptionListQuery(from, fits).toStdString());
    std::printf("%-52s %8.3f s   (%zu bytes of JSON)\n", "the query answered by the server, not parsed",
                double(timer.nsecsElapsed()) / 1e9, answer.body.size());
    timer.restart();
    const auto queryOnly = client->ExecuteList(PrescriptionListQuery(from, fits));
    const double queryAlone = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-52s %8.3f s   (%d rows)\n", "baseline: the same list query alone",
                queryAlone, queryOnly ? queryOnly->rowCount() : -1);

    resetPeak();
    timer.restart();
    const ReportResult list = PrescriptionList(env, from, fits);
    const double listSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double listPeak = peakMegabytes();
    if (!list.fileSaved()) {
        std::fprintf(stderr, "prescription list not saved: %s\n", qPrintable(FailureText(list)));
        return 1;
    }
    std::printf("%-52s %8.3f s   %d rows, peak client memory %.0f MB (target <= 300 MB) %s\n",
                "prescription list, query sent to file saved", listSeconds, list.rows, listPeak,
                listPeak <= 300 ? "ok" : "OVER");
    verdict("  scaled to 100,000 drug records", listSeconds * 100000.0 / list.rows, 2.0);
    std::printf("%-52s %8.2f\n", "  ratio to the query alone", listSeconds / queryAlone);

    resetPeak();
    timer.restart();
    const ReportResult whole = PrescriptionList(env, from, day(2018, 4, 30));
    const double wholeSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-52s %8.3f s   status %s, peak client memory %.0f MB\n",
                "prescription list of every record (refused)", wholeSeconds,
                whole.status == ReportResult::Status::TooManyRows ? "too many rows" : "UNEXPECTED",
                peakMegabytes());

    timer.restart();
    const ReportResult summary = StatisticsReport(env, day(2018, 1, 1), day(2018, 12, 31));
    const double summarySeconds = double(timer.nsecsElapsed()) / 1e9;
    if (!summary.fileSaved()) {
        std::fprintf(stderr, "summary not saved: %s\n", qPrintable(FailureText(summary)));
        return 1;
    }
    verdict("summary report over 100,000 cases", summarySeconds, 1.0);
    return 0;
}
