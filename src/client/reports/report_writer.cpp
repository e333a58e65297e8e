/*
 * Writes list reports into their template, saves them under a reserved name, and gives the text
 * shown for a failed result. RunListReport fixes the order: template, query, before hook, rows
 * with progress, after hook, then reservation and save. ResultColumns resolves column names once
 * per result, and DateTexts caches date formatting per distinct raw text.
 */
#include "client/reports/report_writer.h"

#include "client/reports/report_values.h"
#include "client/xls/sheet_helpers.h"
#include "client/xls/sheet.h"
#include "client/xls/workbook.h"
#include "client/query/value_formatting.h"

#include <QDir>
#include <QFile>

namespace kantira::reports {
namespace {

// How often the progress callback hears of the rows written.
constexpr int kProgressEvery = 1000;

}  // namespace

QString FailureText(const ReportResult& result)
{
    switch (result.status) {
    case ReportResult::Status::TooManyRows:
    case ReportResult::Status::SaveFailed:
        return result.message;
    case ReportResult::Status::Saved:
        return {};
    case ReportResult::Status::QueryFailed:
        // A failed query with an empty message, such as a report without a query, falls through to
        // the bare no-data text.
        if (!result.message.isEmpty())
            return QString::fromUtf16(kNoDataText) + QLatin1Char('\n') + result.message;
        break;
    case ReportResult::Status::NoData:
    case ReportResult::Status::TemplateFailed:
        break;
    }
    return QString::fromUtf16(kNoDataText);
}

ResultColumns::ResultColumns(const TableResult& result, std::initializer_list<std::string_view> names)
    : m_result(result)
{
    // Each name is looked up once, so rows are later read by the name's position in `names`. A
    // negative index reads as an empty cell.
    m_index.reserve(names.size());
    for (std::string_view name : names)
        m_index.push_back(result.fieldIndex(name));
}

std::string_view ResultColumns::utf8(int row, int name) const
{
    const int col = m_index[static_cast<std::size_t>(name)];
    return col < 0 ? std::string_view() : m_result.text(row, col);
}

QString ResultColumns::text(int row, int name) const
{
    const std::string_view cell = utf8(row, name);
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

const QString& DateTexts::text(std::string_view utf8)
{
    // Keyed by the raw UTF-8 text, so each distinct date is formatted once however many rows
    // repeat it.
    auto it = m_texts.find(std::string(utf8));
    if (it == m_texts.end()) {
        const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        it = m_texts.emplace(std::string(utf8), query::FormatDateText(text, false)).first;
    }
    return it->second;
}

const QString& DateTexts::valueText(std::string_view utf8)
{
    auto it = m_values.find(std::string(utf8));
    if (it == m_values.end()) {
        const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        // If ReadDateValue throws on a non-date, nothing is cached and the exception leaves the
        // report.
        it = m_values.emplace(std::string(utf8), query::FormatDateValue(false, ReadDateValue(text))).first;
    }
    return it->second;
}

void WriteUnwrapped(xls::Range cell, const QString& text)
{
    cell.setValue(text);
    cell.setWrapText(false);
}

ReportResult RunListReport(const ReportEnvironment& env, const ListReport& report)
{
    xls::Workbook book;
    if (!xls::OpenTemplate(TemplatePath(env.templateDir, report.kind), book, env.showMessage) || !book.firstSheet())
        return ReportResult::of(ReportResult::Status::TemplateFailed);
    xls::Sheet& sheet = *book.firstSheet();

    // A report without a query counts as a failed query with an empty message.
    const query::ListAnswer result = report.query ? report.query() : query::ListAnswer(Unexpected{QString()});
    // The before hook runs even when the query failed or matched nothing, but that sheet is then
    // never saved.
    if (report.before)
        report.before(sheet);
    if (!result)
        return ReportResult::of(ReportResult::Status::QueryFailed, {}, result.error());
    if (result->rowCount() == 0)
        return ReportResult::of(ReportResult::Status::NoData);

    const QString date = env.outputDate.isEmpty() ? query::FormatNow(false) : env.outputDate;
    const QString output = OutputPath(env.outputDir, report.kind, date);
    const int rows = result->rowCount();
    // An .xls sheet ends at row 65536: a list cut short there would look
    // complete, so it is refused instead.
    const long long lastRow = static_cast<long long>(report.firstDataRow) + rows - 1 + report.rowsAfterData;
    if (lastRow > xls::Sheet::kMaxRows) {
        const int room = xls::Sheet::kMaxRows - report.firstDataRow + 1 - report.rowsAfterData;
        return ReportResult::of(
            ReportResult::Status::TooManyRows, output,
            QStringLiteral("Отчёт не сохранён: %1 строк не помещаются на лист Excel (не больше %2). "
                           "Сократите период.")
                .arg(rows)
                .arg(room));
    }

    for (int n = 1; n <= rows; ++n) {
        report.writeRow(sheet, *result, n, report.firstDataRow + n - 1);
        if (env.progress && n % kProgressEvery == 0)
            env.progress(n, rows);
    }
    if (report.after)
        report.after(sheet, rows);
    if (env.progress)
        env.progress(rows, rows);

    auto refusedSave = [rows](const QString& file, const QString& reason) {
        ReportResult failed = ReportResult::of(
            ReportResult::Status::SaveFailed, file,
            QStringLiteral("Не удалось сохранить отчёт в файл\r\n%1\r\n%2").arg(QDir::toNativeSeparators(file), reason));
        failed.rows = rows;
        return failed;
    };
    QString reserveError;
    // The name is reserved only after the rows are written, so a report that stops earlier leaves
    // no empty file. If reservation fails, the day's first name is the one reported.
    const QString file = ReserveOutputPath(env.outputDir, report.kind, date, &reserveError);
    if (file.isEmpty())
        return refusedSave(output, reserveError);
    if (!book.save(file)) {
        QFile::remove(file);  // the empty file that held the name
        return refusedSave(file, book.errorString());
    }
    ReportResult saved = ReportResult::of(ReportResult::Status::Saved, file);
    saved.rows = rows;
    return saved;
}

}  // namespace kantira::reports
