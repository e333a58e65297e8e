// Times the work of a report on each template: open it, write 10,000 rows of
// mixed text, number and formula cells across all its columns, save it.
// The budget is one second per template; the baseline is the same open and
// save without any rows, measured in the same run.

#include "client/xls/sheet.h"
#include "client/xls/workbook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kantira::xls;

namespace {

constexpr int kRows = 10000;
constexpr int kRuns = 3;
constexpr double kBudgetMs = 1000;

// Milliseconds of the best of kRuns; negative on failure.
double timeReport(const QString& templateFile, const QString& output, int rows)
{
    double best = -1;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        Workbook book;
        if (book.open(templateFile) != Workbook::Opened)
            return -1;
        Sheet& sheet = *book.firstSheet();
        const int columns = sheet.usedRange().columnCount();
        const int first = sheet.usedRange().lastRow() + 1;
        for (int n = 1; n <= rows; ++n) {
            const int row = first + n - 1;
            sheet.cell(row, 1).setValue(n);
            for (int c = 2; c <= columns; ++c) {
                switch (c % 4) {
                case 0: sheet.cell(row, c).setValue(QStringLiteral("Иванов Пётр %1").arg(n % 977)); break;
                case 1: sheet.cell(row, c).setValue(n * 10 + c); break;
                case 2: sheet.cell(row, c).setValue(QStringLiteral("=A%1*2+%2").arg(row).arg(c)); break;
                default: sheet.cell(row, c).setValue(QStringLiteral("%1.%2.2018").arg(1 + n % 28).arg(1 + c % 12)); break;
                }
            }
        }
        if (!book.save(output))
            return -1;
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

}  // namespace

// An optional argument names a folder that keeps the last file of each template.
int main(int argc, char** argv)
{
    const QString data = QStringLiteral(KANTIRA_SOURCE_DIR "/data/");
    const QStringList templates{QStringLiteral("список.xls"), QStringLiteral("отчет.xls"),
                                QStringLiteral("список НС и ПВ.xls"), QStringLiteral("список НС и ПВ уник.xls")};
    QTemporaryDir dir;
    int over = 0;
    std::printf("%-28s %10s %12s %8s %s\n", "template", "empty, ms", "10000 rows", "ratio", "budget 1000 ms");
    for (const QString& name : templates) {
        const QString out = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).filePath(name) : dir.filePath(name);
        const double baseline = timeReport(data + name, out, 0);
        const double full = timeReport(data + name, out, kRows);
        if (baseline < 0 || full < 0) {
            std::printf("%s failed\n", qPrintable(name.leftJustified(28)));
            ++over;
            continue;
        }
        const bool ok = full <= kBudgetMs;
        over += !ok;
        std::printf("%s %10.1f %12.1f %8.1f %s\n", qPrintable(name.leftJustified(28)), baseline, full, full / std::max(baseline, 0.001),
                    ok ? "ok" : "OVER");
    }
    return over == 0 ? 0 : 1;
}
