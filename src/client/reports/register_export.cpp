/*
 * Writes the register exports to spreadsheet sheets. Each report fills a ListReport with a query
 * callback, optional before and after steps and a per-row writer, then hands it to RunListReport.
 * Each row writer maps the result's fields to positions once, on its first call, through
 * ResultColumns. It builds them from a name list whose order must match the local enum, then
 * writes cell by cell into the given row. Dates pass through DateTexts, and the statistics report
 * adds a title and a summed totals row and reads through a separate service client.
 */
#include "client/reports/register_export.h"

#include "client/reports/report_queries.h"
#include "client/reports/report_values.h"
#include "client/reports/report_writer.h"
#include "client/xls/sheet_helpers.h"
#include "client/xls/sheet.h"
#include "client/model/register_list_source.h"
#include "client/model/register_client.h"
#include "client/query/value_formatting.h"

namespace kantira::reports {
namespace {

// Both lists open with the patient: name, birth date, sex and address, the
// result's first ten columns, written to ten cells from `first` on.
void WritePatient(xls::Sheet& sheet, const ResultColumns& columns, DateTexts& dates, int n, int row, int first)
{
    // Position 3 of the name list is the birth date, which goes through the date text conversion;
    // the other nine are copied as text.
    constexpr int kBirthDate = 3;
    for (int name = 0; name < 10; ++name) {
        sheet.cell(row, first + name)
            .setValue(name == kBirthDate ? dates.text(columns.utf8(n, name)) : columns.text(n, name));
    }
}

} // namespace

ReportResult RegisterExport(const ReportEnvironment& env, int kind, DateValue dateFrom, DateValue dateTo)
{
    // kind is the item chosen in the export kind list: 7 and 8 give the prescription list, 9 and
    // 10 the beneficiary list, and any other item the register list built for that kind.
    switch (kind) {
    case 7:
    case 8: return PrescriptionList(env, dateFrom, dateTo);
    case 9:
    case 10: return BeneficiaryList(env, dateFrom, dateTo);
    default: return RegisterList(env, kind, dateFrom, dateTo);
    }
}

ReportResult RegisterList(const ReportEnvironment& env, int kind, DateValue dateFrom, DateValue dateTo)
{
    enum Name {
        Fam, Im, Ot, Dr, Sex, Region, Locality, Street, House, Flat, DateMO, VMO, DSP, PName,
        ObslRG, ObslUzi, ObslFGDS, ObslKalon, ObslFLG, CommentMO, DateXEB, VXEB, DSO, NName, Stad,
        CommentXEB, DateXEBOkon, LechHar, LechMesto, LechMetod, Rekomend,
    };
    static_assert(Dr == 3 && Flat == 9, "the patient's columns come first");
    ListReport report;
    report.kind = ReportKind::RegisterExport;
    // The callbacks capture locals by reference, so they may only run inside RunListReport, before
    // this function returns.
    report.query = [&] {
        return env.fetchList(RegisterExportQuery(kind, dateFrom, dateTo, 0, env.currentMO));
    };
    std::optional<ResultColumns> columns;
    DateTexts dates;
    report.writeRow = [&](xls::Sheet& sheet, const TableResult& result, int n, int row) {
        // Built on the first row from the result's field names; the names must stay in the order
        // of the Name enum, since enum values are used as positions.
        if (!columns)
            columns.emplace(result, std::initializer_list<std::string_view>{
                "Fam", "Im", "Ot", "Dr", "Sex", "Region", "Locality", "Street", "House", "Flat", "DateMO", "VMO",
                "DSP", "PName", "ObslRG", "ObslUzi", "ObslFGDS", "ObslKalon", "ObslFLG", "CommentMO", "DateXEB",
                "VXEB", "DSO", "NName", "Stad", "CommentXEB", "DateXEBOkon", "LechHar", "LechMesto", "LechMetod",
                "Rekomend"});
        auto text = [&](int name) { return columns->text(n, name); };
        auto set = [&](int column, const QString& value) { sheet.cell(row, column).setValue(value); };
        // Column 1 holds the running number n, written as a number.
        sheet.cell(row, 1).setValue(n);
        // Column 2 stays empty and is hidden at the end.
        WritePatient(sheet, *columns, dates, n, row, 3);
        set(13, dates.text(columns->utf8(n, DateMO)));
        set(14, text(VMO));
        set(15, text(DSP));
        set(16, text(PName));
        set(17, dates.text(columns->utf8(n, ObslRG)));
        set(18, dates.text(columns->utf8(n, ObslUzi)));
        set(19, dates.text(columns->utf8(n, ObslFGDS)));
        set(20, dates.text(columns->utf8(n, ObslKalon)));
        set(21, dates.text(columns->utf8(n, ObslFLG)));
        WriteUnwrapped(sheet.cell(row, 22), text(CommentMO));
        set(23, dates.text(columns->utf8(n, DateXEB)));
        set(24, text(VXEB));
        set(25, text(DSO));
        set(26, text(NName));
        set(27, text(Stad));
        WriteUnwrapped(sheet.cell(row, 28), text(CommentXEB));
        set(29, dates.text(columns->utf8(n, DateXEBOkon)));
        set(30, DecodeLechHar(ReadReportInteger(columns->utf8(n, LechHar))));
        set(31, DecodeLechMesto(ReadReportInteger(columns->utf8(n, LechMesto))));
        set(32, DecodeLechMetod(ReadReportInteger(columns->utf8(n, LechMetod))));
        WriteUnwrapped(sheet.cell(row, 33), text(Rekomend));
    };
    // Runs after all rows and hides column 2, which no row writes.
    report.after = [](xls::Sheet& sheet, int) { sheet.usedRange().column(2).setColumnHidden(true); };
    return RunListReport(env, report);
}

ReportResult PrescriptionList(const ReportEnvironment& env, DateValue dateFrom, DateValue dateTo)
{
    enum Name { Fam, Im, Ot, Dr, Sex, Region, Locality, Street, House, Flat, DSO, DateVkl, DateNazn, DateOkon, LS, Form, Count };
    static_assert(Dr == 3 && Flat == 9, "the patient's columns come first");
    ListReport report;
    report.kind = ReportKind::Prescriptions;
    report.query = [&] { return env.fetchList(PrescriptionListQuery(dateFrom, dateTo)); };
    std::optional<ResultColumns> columns;
    DateTexts dates;
    report.writeRow = [&](xls::Sheet& sheet, const TableResult& result, int n, int row) {
        if (!columns)
            columns.emplace(result, std::initializer_list<std::string_view>{
                "Fam", "Im", "Ot", "Dr", "Sex", "Region", "Locality", "Street", "House", "Flat", "DSO",
                "DateVkl", "DateNazn", "DateOkon", "LS", "Form", "Count"});
        auto text = [&](int name) { return columns->text(n, name); };
        auto set = [&](int column, const QString& value) { sheet.cell(row, column).setValue(value); };
        sheet.cell(row, 1).setValue(n);
        // Here the patient block fills columns 2 to 11, one column left of the register list;
        // column 16 takes env.responsibleOfficial for every row instead of a result field.
        WritePatient(sheet, *columns, dates, n, row, 2);
        set(12, text(DSO));
        set(13, dates.text(columns->utf8(n, DateVkl)));
        set(14, dates.text(columns->utf8(n, DateNazn)));
        set(15, dates.text(columns->utf8(n, DateOkon)));
        set(16, env.responsibleOfficial);
        set(17, text(LS));
        set(18, text(Form));
        // Column 19 always gets the number 1, not text.
        sheet.cell(row, 19).setValue(1);
        set(20, text(Count));
    };
    return RunListReport(env, report);
}

ReportResult BeneficiaryList(const ReportEnvironment& env, DateValue dateFrom, DateValue dateTo)
{
    enum Name { SS, Fam, Im, Ot, Dr, DateVkl };
    ListReport report;
    report.kind = ReportKind::Beneficiaries;
    report.query = [&] { return env.fetchList(BeneficiaryListQuery(dateFrom, dateTo)); };
    std::optional<ResultColumns> columns;
    DateTexts dates;
    // Beneficiary rows begin with SS, so no patient block is written.
    report.writeRow = [&](xls::Sheet& sheet, const TableResult& result, int n, int row) {
        if (!columns)
            columns.emplace(result, std::initializer_list<std::string_view>{"SS", "Fam", "Im", "Ot", "Dr", "DateVkl"});
        auto text = [&](int name) { return columns->text(n, name); };
        auto set = [&](int column, const QString& value) { sheet.cell(row, column).setValue(value); };
        sheet.cell(row, 1).setValue(n);
        set(2, text(SS));
        set(3, text(Fam));
        set(4, text(Im));
        set(5, text(Ot));
        // Read as date values: no date gives "отсутствует".
        set(6, dates.valueText(columns->utf8(n, Dr)));
        set(7, dates.valueText(columns->utf8(n, DateVkl)));
    };
    return RunListReport(env, report);
}

ReportResult StatisticsReport(const ReportEnvironment& env, DateValue dateFrom, DateValue dateTo)
{
    enum Name { MOName, All, Xeb, NotXebDo, NotXebPosle, Other, Otkaz, Umer };
    ListReport report;
    report.kind = ReportKind::Statistics;
    // The title written by before sits in row 1, and after adds the totals row below the data.
    report.firstDataRow = 3;
    report.rowsAfterData = 1;
    report.query = [&] {
        // The service account sees every organisation; its client (and
        // session) lives only for this query. Without one (not set, or its
        // login refused) the query fails and nothing is saved.
        std::unique_ptr<RegisterClient> service = env.openServiceClient ? env.openServiceClient() : nullptr;
        // CallerThreadOnly keeps the read on this thread, inside the lambda, while service still
        // exists; the source reaches the client only through the getter.
        return RegisterListSource([&service] { return service.get(); }, RegisterListSource::Reads::CallerThreadOnly)
            .ExecuteList(StatisticsQuery(dateFrom, dateTo));
    };
    report.before = [&](xls::Sheet& sheet) {
        sheet.cell(1, 1).setValue(QStringLiteral("Отчет по ООД с ") + query::FormatDateValue(false, dateFrom) +
                                  QStringLiteral(" по ") + query::FormatDateValue(false, dateTo));
    };
    std::optional<ResultColumns> columns;
    report.writeRow = [&](xls::Sheet& sheet, const TableResult& result, int n, int row) {
        if (!columns)
            columns.emplace(result, std::initializer_list<std::string_view>{
                "MOName", "cnt_all", "cnt_xeb", "cnt_not_xeb_do", "cnt_not_xeb_posle", "cnt_other", "cnt_otkaz",
                "cnt_umer"});
        // Column 1 numbers the row and column 2 holds the wrapped organisation name; the counts
        // All through Umer (positions 1 to 7) land in columns 3 to 9 as 2 + position.
        sheet.cell(row, 1).setValue(n);
        xls::Range name = sheet.cell(row, 2);
        name.setValue(columns->text(n, MOName));
        name.setWrapText(true);
        // Columns G, H, I hold refusal-or-death, refusals, deaths in this order.
        for (int c = All; c <= Umer; ++c)
            sheet.cell(row, 2 + c).setValue(ReadReportInteger(columns->utf8(n, c)));
    };
    report.after = [](xls::Sheet& sheet, int) {
        const xls::Range used = sheet.usedRange();
        const int last = used.lastRow();  // the used range starts at the title in row 1
        const int cols = used.lastColumn();
        // Writes a SUM formula below the last used row for each count column from 3 on; with two
        // or fewer columns there is nothing to sum.
        if (cols > 2)
            for (int c = 3; c <= cols; ++c)
                xls::WriteRangeFormula(sheet, QStringLiteral("SUM"), last + 1, c, 2, last, false);
        // The totals row is labelled, then filled and made bold across all used columns.
        sheet.cell(last + 1, 1).setValue(QStringLiteral("Итого"));
        const xls::Range totals = sheet.cellRange(last + 1, 1, last + 1, cols);
        xls::SetFillColour(totals, 14811135);  // E1FFFF, red in the low byte: pale yellow
        xls::SetBold(totals, true);
    };
    return RunListReport(env, report);
}

}  // namespace kantira::reports
