#pragma once

// The machinery every report shares: open the template, run one query,
// write its rows under the template's header, save under the dated name.

#include "client/reports/report_environment.h"
#include "client/reports/report_files.h"
#include "client/xls/range.h"

#include <QString>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kantira::reports {

// The columns of a result by name, looked up once; a name the result lacks
// reads as a null cell.
class ResultColumns {
public:
    ResultColumns(const TableResult& result, std::initializer_list<std::string_view> names);
    // The cell of the n-th name (from 0) in result row `row` (from 1).
    QString text(int row, int name) const;
    std::string_view utf8(int row, int name) const;

private:
    const TableResult& m_result;
    std::vector<int> m_index;
};

// The report date texts of a result's date texts, remembered for one
// report: a long list repeats the same few hundred dates. A text that cannot
// be read throws input::DateConversionError each time it is asked for.
class DateTexts {
public:
    // query::FormatDateText without time: "" for "".
    const QString& text(std::string_view utf8);
    // query::FormatDateValue without time of the text read as a date value:
    // "отсутствует" for "".
    const QString& valueText(std::string_view utf8);

private:
    std::unordered_map<std::string, QString> m_texts;
    std::unordered_map<std::string, QString> m_values;
};

struct ListReport {
    ReportKind kind = ReportKind::RegisterExport;
    int firstDataRow = 2;    // sheet row of result row 1
    int rowsAfterData = 0;   // rows the report writes below the data (a totals row)
    // The query's result, or why it failed.
    std::function<query::ListAnswer()> query;
    // Optional: writes what comes before the rows (runs once the query answered).
    std::function<void(xls::Sheet&)> before;
    // Writes result row n (from 1) into sheet row `row`.
    std::function<void(xls::Sheet&, const TableResult&, int n, int row)> writeRow;
    // Optional: writes what comes after the rows.
    std::function<void(xls::Sheet&, int rows)> after;
};

// Runs the report: the template message goes through env.showMessage, the
// progress through env.progress. A date text that cannot be read throws
// input::DateConversionError out of writeRow and nothing is saved.
ReportResult RunListReport(const ReportEnvironment& env, const ListReport& report);

// Sets a text cell's value and then turns its wrapping off (a comment with
// line feeds would have switched it on).
void WriteUnwrapped(xls::Range cell, const QString& text);

}  // namespace kantira::reports
