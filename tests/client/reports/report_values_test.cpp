// The small pure pieces of the reports: the lenient integer reading, the
// treatment words, file names and the query texts that must stay as they
// are (the server compares nothing, but peers and stored texts do).
#include "client/reports/report_files.h"
#include "client/reports/report_queries.h"
#include "client/reports/report_runner.h"
#include "client/reports/report_values.h"
#include "client/input/date_conversion_error.h"
#include "common/date_value.h"

#include <gtest/gtest.h>

namespace kantira::reports {
namespace {

// Reading skips leading whitespace and control characters, takes a sign even with spaces after it,
// and stops at the first non-digit ("3.9" gives 3, "1 2" gives 1). Text with no digit gives 0, and
// overflow clamps to the largest long long.
TEST(ReportValues, IntegerReading)
{
    const struct {
        const char* text;
        long long value;
    } cases[] = {
        {"", 0}, {"abc", 0}, {"12", 12}, {"  \t\n7x", 7}, {"-5", -5}, {"+ 9", 9}, {"- 42", -42},
        {"3.9", 3}, {"0012", 12}, {"-", 0}, {"1 2", 1}, {"\x01\x1f 8", 8}, {"99999999999999999999999", 9223372036854775807LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadReportInteger(std::string_view(c.text)), c.value) << '"' << c.text << '"';
        // The std::string_view and QString overloads must agree on every case.
        EXPECT_EQ(ReadReportInteger(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
    }
}

TEST(ReportValues, TreatmentWords)
{
    const struct {
        QString (*decode)(long long);
        std::vector<const char*> words;  // for 0..6
    } fields[] = {
        {DecodeLechHar, {"", "РАДИКАЛЬНОЕ", "ПАЛЛИАТИВНОЕ", "СИМПТОМАТИЧЕСКОЕ", "ОБСЛЕДОВАНИЕ", "", ""}},
        {DecodeLechMesto, {"", "АМБУЛАТОРНО", "СТАЦИОНАРНО", "", "", "", ""}},
        {DecodeLechMetod, {"", "ХИРУРГИЧЕСКОЕ", "ЛУЧЕВОЕ", "ЛЕКАРСТВЕННОЕ", "КОМБИНИРОВАННОЕ", "КОМПЛЕКСНОЕ", ""}},
    };
    // Every decoder gives an empty word for 0, for codes past its list, and for -1 on the negative
    // side.
    for (const auto& f : fields) {
        for (int v = 0; v <= 6; ++v)
            EXPECT_EQ(f.decode(v), QString::fromUtf8(f.words[std::size_t(v)])) << v;
        EXPECT_TRUE(f.decode(-1).isEmpty());
    }
}

// A null QString gives a null DateValue rather than an error, and a date without a time reads as
// midnight. An invalid month, or text that is no date, throws DateConversionError.
TEST(ReportValues, DateValuesOfResultTexts)
{
    EXPECT_TRUE(ReadDateValue(QString()).isNull());
    EXPECT_EQ(ReadDateValue(QStringLiteral("2018-03-05")).days(), calendarToDateValue({2018, 3, 5, 0, 0, 0}));
    EXPECT_EQ(ReadDateValue(QStringLiteral("2018-03-05T14:07:00")).days(), calendarToDateValue({2018, 3, 5, 14, 7, 0}));
    EXPECT_THROW(ReadDateValue(QStringLiteral("2018-13-05T00:00:00")), input::DateConversionError);
    EXPECT_THROW(ReadDateValue(QStringLiteral("завтра")), input::DateConversionError);
}

TEST(ReportFiles, TemplatesAndOutputNames)
{
    const struct {
        ReportKind kind;
        const char* templ;
        const char* output;
    } cases[] = {
        {ReportKind::RegisterExport, "/d/список.xls", "/e/список 05.03.2018.xls"},
        {ReportKind::Statistics, "/d/отчет.xls", "/e/список 05.03.2018.xls"},
        {ReportKind::Prescriptions, "/d/список НС и ПВ.xls", "/e/список НС и ПВ 05.03.2018.xls"},
        {ReportKind::Beneficiaries, "/d/список НС и ПВ уник.xls", "/e/список НС и ПВ 05.03.2018.xls"},
    };
    // Each kind has its own template, but Statistics shares the register export's output name and
    // Beneficiaries shares the prescription list's.
    for (const auto& c : cases) {
        EXPECT_EQ(TemplatePath(QStringLiteral("/d/"), c.kind), QString::fromUtf8(c.templ));
        EXPECT_EQ(OutputPath(QStringLiteral("/e/"), c.kind, QStringLiteral("05.03.2018")), QString::fromUtf8(c.output));
    }
}

TEST(ReportQueries, CountQueryText)
{
    const DateValue from(calendarToDateValue({2018, 1, 1, 0, 0, 0}));
    const DateValue to(calendarToDateValue({2018, 12, 31, 0, 0, 0}));
    const QString between = QStringLiteral("r.Created BETWEEN :(135425687552): AND :(135475855099):");
    // The texts are compared character for character, so the double spaces are part of the
    // expected query.
    EXPECT_EQ(CountQuery(0, from, to, QTimeZone::utc()),
              QStringLiteral("select mo, Count(id) as cnt  FROM Recs r  WHERE ") + between + QStringLiteral(" GROUP BY mo"));
    // Kind 4 appends `status = 1` after the period condition; kind 0 appends nothing.
    EXPECT_EQ(CountQuery(4, from, to, QTimeZone::utc()),
              QStringLiteral("select mo, Count(id) as cnt  FROM Recs r  WHERE ") + between +
                  QStringLiteral(" AND status = 1 GROUP BY mo"));
    // The drug lists test the prescription date through Date(), which is
    // NULL for the empty text an unset date is stored as.
    for (const QString& sql : {PrescriptionListQuery(from, to, QTimeZone::utc()), BeneficiaryListQuery(from, to, QTimeZone::utc())}) {
        EXPECT_TRUE(sql.contains(QStringLiteral(" WHERE  Date(r.DateLSLastNazn) is not Null  AND ") + between)) << sql.toStdString();
        EXPECT_TRUE(sql.contains(QStringLiteral("(SELECT Source, min(DateNazn) as DateVkl FROM RecsLS where Date(DateNazn) is not Null GROUP BY Source) v on v.Source = r.ID")))
            << sql.toStdString();
    }
    // The export puts the organisation condition first, then the period, then the kind's status
    // filter. With organisation 0 the second argument, 7, is used, as in MOCondition.
    EXPECT_TRUE(RegisterExportQuery(4, from, to, 0, 7, QTimeZone::utc())
                    .endsWith(QStringLiteral(" WHERE r.mo = :(7): AND ") + between + QStringLiteral(" AND status = 1")));
}

// What the page sees around one report: busy on and off on every path, the
// saved file opened, anything else told and nothing opened.
TEST(ReportRunner, OpensTheSavedFileOrTellsWhyNot)
{
    using Status = ReportResult::Status;
    // Only Saved opens a file. Every other status shows one message, and a query failure shows its
    // cause on a second line.
    const struct {
        ReportResult result;
        QStringList opened;
        QStringList shown;
    } cases[] = {
        {ReportResult::of(Status::Saved, QStringLiteral("/e/список 05.03.2018.xls")), {QStringLiteral("/e/список 05.03.2018.xls")}, {}},
        {ReportResult::of(Status::NoData), {}, {QStringLiteral("Данные отсутствуют")}},
        {ReportResult::of(Status::QueryFailed, {}, QStringLiteral("нет связи")), {}, {QStringLiteral("Данные отсутствуют\nнет связи")}},
        {ReportResult::of(Status::TemplateFailed), {}, {QStringLiteral("Данные отсутствуют")}},
        {ReportResult::of(Status::SaveFailed, QStringLiteral("/e/x.xls"), QStringLiteral("Не удалось сохранить /e/x.xls")), {},
         {QStringLiteral("Не удалось сохранить /e/x.xls")}},
        {ReportResult::of(Status::TooManyRows, QStringLiteral("/e/x.xls"), QStringLiteral("много")), {}, {QStringLiteral("много")}},
    };
    for (const auto& c : cases) {
        QStringList busy, opened, shown;
        ReportRunner runner;
        runner.setBusy = [&](bool on) { busy << (on ? QStringLiteral("on") : QStringLiteral("off")); };
        runner.openFile = [&](const QString& f) { opened << f; };
        runner.showMessage = [&](const QString& t) { shown << t; };
        // This check runs inside the report: busy must already be on while the report runs.
        RunReport(runner, [&] {
            EXPECT_EQ(busy, QStringList{QStringLiteral("on")});
            return c.result;
        });
        // Busy goes off after every status.
        EXPECT_EQ(busy, (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(shown, c.shown);
    }

    QStringList busy;
    ReportRunner runner;
    runner.setBusy = [&](bool on) { busy << (on ? QStringLiteral("on") : QStringLiteral("off")); };
    runner.openFile = [](const QString&) { ADD_FAILURE() << "nothing to open"; };
    // An exception from the report passes through RunReport unchanged. Busy still goes off and
    // nothing is opened; showMessage is left unset here.
    EXPECT_THROW(RunReport(runner, []() -> ReportResult { throw input::DateConversionError(QStringLiteral("31.02.2018")); }),
                 input::DateConversionError);
    EXPECT_EQ(busy, (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
}

}  // namespace
}  // namespace kantira::reports
