// Times the import of a 15,000-line ICD-10 file (windows-1251, CR LF) into a
// real register server on loopback: once into an empty table (all adds) and
// once more (every line found and updated). Target: 5 s per import. The
// baseline, measured in the same run, is the 15,000 lookups alone, which
// the import cannot avoid (one round trip per line).
#include "client/core/reference_import.h"
#include "client/model/diagnose.h"
#include "common/protocol_crypto.h"
#include "support/test_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace kantira;

namespace {

// Used both in each printed verdict and in the exit status.
constexpr double kTargetSeconds = 5.0;

// Each code is a letter from i / 1000 mod 26, three digits of i mod 1000, a dot and i / 26000. So
// i = 1234 gives B234.0, and i = 27000 gives B000.1, which differs from i = 1000's B000.0. Each
// description ends with i.
QByteArray icd10File(int lines)
{
    QByteArray out = "Code;Desc\r\n";
    out.reserve(lines * 64);
    // "Злокачественное новообразование" in windows-1251
    const QByteArray desc = "\xC7\xEB\xEE\xEA\xE0\xF7\xE5\xF1\xF2\xE2\xE5\xED\xED\xEE\xE5 "
                            "\xED\xEE\xE2\xEE\xEE\xE1\xF0\xE0\xE7\xEE\xE2\xE0\xED\xE8\xE5";
    for (int i = 0; i < lines; ++i) {
        const char letter = char('A' + i / 1000 % 26);
        out += QByteArray(1, letter) + QByteArray::number(i % 1000).rightJustified(3, '0') + '.' +
               QByteArray::number(i / 26000) + ';' + desc + ' ' + QByteArray::number(i) + "\r\n";
    }
    return out;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// A ratio above 1 means under target. The last figure is how many times the lookups alone the
// import took.
void verdict(const char* what, double measured, double baseline)
{
    std::printf("%-28s %7.2f s  target <= %.1f s  ratio %.2f %s   (%.2fx the lookups alone)\n", what,
                measured, kTargetSeconds, kTargetSeconds / measured,
                measured <= kTargetSeconds ? "ok" : "ABOVE TARGET", measured / baseline);
}

} // namespace

int main(int argc, char** argv)
{
    const int lines = argc > 1 ? std::atoi(argv[1]) : 15000;
    test::TestServer server(false);
    // A fresh random password on each run.
    const std::string password = "svc-" + protocol::randomHex(8);
    server.addUser("АДМИН", password, "Supervisor", 2, 0);
    server.start();

    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("MKB10.csv")));
        // A file that cannot be opened or written ends the run with status 1.
        if (!f.open(QIODevice::WriteOnly) || f.write(icd10File(lines)) < 0)
            return 1;
    }

    RegisterModel model;
    RegisterClient client(QString::fromStdString(server.host()), QString::number(server.port()), model,
                          ClientTimeouts::extended());
    if (!client.ServerTimestampSynchronize() ||
        !client.SetUser(QStringLiteral("АДМИН"), QString::fromStdString(password))) {
        std::fprintf(stderr, "cannot reach the server\n");
        return 1;
    }
    ReferenceImport importer(client, dir.path() + QLatin1Char('/'), QLocale(QLocale::Russian, QLocale::Russia));
    const auto runImport = [&] {
        QElapsedTimer t;
        t.start();
        importer.ImportDictionary(tables::Diagnose, QStringLiteral("MKB10.csv"), {QStringLiteral("Code")},
                                  false, 100);
        return seconds(t);
    };

    // The second import runs over the rows the first one stored. Matching counts after both show
    // it updated rows rather than adding them.
    const double fresh = runImport();
    const auto stored = client.ExecuteList(QStringLiteral("SELECT count(*) AS n FROM Diagnose"));
    const int rows = stored ? std::atoi(std::string(stored->text(1, 0)).c_str()) : -1;
    const double again = runImport();
    const auto afterAgain = client.ExecuteList(QStringLiteral("SELECT count(*) AS n FROM Diagnose"));
    const int rowsAgain = afterAgain ? std::atoi(std::string(afterAgain->text(1, 0)).c_str()) : -1;

    QElapsedTimer t;
    t.start();
    Diagnose d;
    // Every generated code has a letter, three digits, a dot and a digit, so "Z<i>" never matches.
    // Each lookup is therefore a round trip that finds nothing.
    for (int i = 0; i < lines; ++i)
        static_cast<void>(client.Retrieve(QStringLiteral("Code = ?"), {QStringLiteral("Z%1").arg(i)}, d));
    const double lookups = seconds(t);

    std::printf("%d lines, %d rows stored after the first import, %d after the second\n", lines, rows,
                rowsAgain);
    std::printf("%-28s %7.2f s\n", "baseline: lookups alone", lookups);
    verdict("import into an empty table", fresh, lookups);
    verdict("re-import (all updates)", again, lookups);
    // Exit 0 only if both imports kept exactly one row per line and both finished within the
    // target; otherwise 2.
    return rows == lines && rowsAgain == lines && fresh <= kTargetSeconds && again <= kTargetSeconds ? 0 : 2;
}
