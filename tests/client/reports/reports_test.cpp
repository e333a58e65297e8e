// The reports against a real register server, every saved file read back
// with xlrd: the cells row by row, the period bounds, the routing of the
// export kinds, the organisation restriction, and what is saved (nothing)
// when a report fails.
#include "client/model/register_client.h"
#include "client/reports/register_export.h"
#include "client/reports/report_context.h"
#include "client/reports/report_files.h"
#include "client/xls/sheet.h"
#include "client/xls/workbook.h"
#include "report_register.h"
#include "../xls/xls_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <map>
#include <set>
#include <vector>

namespace kantira::reports::test {
namespace {

// The period every report test uses; the fixture's cases sit on and just outside its edges.
const DateValue kApril1 = day(2018, 4, 1);
const DateValue kApril30 = day(2018, 4, 30);
// A fixed output date, so saved file names do not depend on the day the tests run.
const QString kDate = QStringLiteral("01.05.2018");

// Column letters A.. of a row; a value "#n" is the number n, "" an empty cell.
using Row = std::vector<QString>;

// Reads a saved .xls once into a JSON dump and answers cell, row and column questions from that
// dump. Rows and cell names are 1-based, as in the sheet (A1).
class SavedSheet {
public:
    explicit SavedSheet(const QString& file) : dump_(readWithXlrd(file)) {}

    QJsonObject cell(const QString& name) const { return cellOf(dump_, name); }
    // nrows counts the header rows as well.
    int rows() const { return sheetOf(dump_).value(u"nrows").toInt(); }
    bool columnHidden(const QString& letters) const
    {
        return sheetOf(dump_).value(u"columns").toObject().value(letters).toObject().value(u"hidden").toBool();
    }
    // A missing cell converts to an empty string.
    QString text(const QString& name) const { return cell(name).value(u"value").toString(); }
    // Sheet row (from 1) whose column `column` holds `text`; 0 when none.
    int rowOf(const QString& column, const QString& text, int after = 0) const
    {
        // The search starts after `after`, so calling again with the last hit finds later rows.
        for (int r = after + 1; r <= rows(); ++r)
            if (this->text(column + QString::number(r)) == text)
                return r;
        return 0;
    }
    // Every text in a column below the header row(s).
    std::multiset<QString> column(const QString& letters, int firstRow = 2) const
    {
        std::multiset<QString> out;
        // Empty cells are added as empty texts, so a blank row still appears as an entry.
        for (int r = firstRow; r <= rows(); ++r)
            out.insert(text(letters + QString::number(r)));
        return out;
    }
    // Compares row `row` from column A with `expected`.
    void expectRow(int row, const Row& expected) const
    {
        // Expected values are coded. An empty string means the cell is absent or blank, "#n" means
        // a number equal to n, and anything else means text equal to the string. A number cell
        // never passes a text expectation, so "#1" and "1" differ.
        for (std::size_t c = 0; c < expected.size(); ++c) {
            const QString name = QStringLiteral("%1%2").arg(columnName(int(c) + 1)).arg(row);
            const QJsonObject got = cell(name);
            const QString& want = expected[c];
            const QString type = got.value(u"type").toString();
            if (want.isEmpty())
                EXPECT_TRUE(type.isEmpty() || type == u"blank") << name.toStdString() << " holds "
                                                               << got.value(u"value").toVariant().toString().toStdString();
            else if (want.startsWith(u'#'))
                EXPECT_TRUE(type == u"number" && got.value(u"value").toDouble() == want.mid(1).toDouble())
                    << name.toStdString() << ": " << type.toStdString() << " "
                    << got.value(u"value").toVariant().toString().toStdString();
            else
                EXPECT_TRUE(type == u"text" && got.value(u"value").toString() == want)
                    << name.toStdString() << ": " << type.toStdString() << " \""
                    << got.value(u"value").toVariant().toString().toStdString() << "\" instead of \""
                    << want.toStdString() << "\"";
        }
    }
    // Bijective base 26: 1 is A, 26 is Z, 27 is AA. For 28, (27 % 26) = 1 gives B, then n = 27 /
    // 26 = 1, and (0 % 26) = 0 gives A in front, for AB.
    static QString columnName(int n)
    {
        QString s;
        for (; n > 0; n = (n - 1) / 26)
            s.prepend(QChar(u'A' + (n - 1) % 26));
        return s;
    }

private:
    QJsonObject dump_;
};

class Reports : public ::testing::Test {
protected:
    // One fixture server for the whole suite, shared by every test, so a test that changed its
    // records would change what the others see.
    static void SetUpTestSuite() { s_register = new ReportRegister; }
    static void TearDownTestSuite()
    {
        delete s_register;
        s_register = nullptr;
    }

    // Each test gets a fresh output folder, so its first saved name is unnumbered.
    void SetUp() override { ASSERT_TRUE(out.isValid()); }

    // An environment of a logged-in user that saves into `out`.
    ReportEnvironment environment(ApplicationContext& context)
    {
        // EnvironmentOf takes everything else from the logged-in context; only the output folder,
        // the date and the messages are redirected here.
        ReportEnvironment env = EnvironmentOf(context);
        env.outputDir = out.path() + QLatin1Char('/');
        env.outputDate = kDate;
        env.showMessage = [this](const QString& text) { messages << text; };
        return env;
    }
    // The expected output name is the base name, a space, the fixed date and .xls.
    QString saved(const QString& baseName) const { return out.filePath(baseName + QLatin1Char(' ') + kDate + QStringLiteral(".xls")); }

    static ReportRegister* s_register;
    QTemporaryDir out;
    QStringList messages;
};

ReportRegister* Reports::s_register = nullptr;

TEST_F(Reports, PrescriptionListCellByCell)
{
    // Logs in with the pharmacist account, so the drug list covers every organisation.
    auto context = s_register->login(UserRole::Provizor);
    ReportEnvironment env = environment(*context);
    std::vector<std::pair<int, int>> progress;
    // progress reports (written, received) pairs; the last pair must show all five rows written of
    // five received.
    env.progress = [&](int written, int received) { progress.emplace_back(written, received); };

    const ReportResult result = PrescriptionList(env, kApril1, kApril30);
    ASSERT_TRUE(result.fileSaved()) << FailureText(result).toStdString();
    EXPECT_EQ(result.fileName, saved(QStringLiteral("список НС и ПВ")));
    EXPECT_EQ(result.rows, 5);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(5, 5));

    const SavedSheet sheet(result.fileName);
    // Five data rows below the template's single header row.
    ASSERT_EQ(sheet.rows(), 6);
    EXPECT_EQ(sheet.text(QStringLiteral("B1")), QStringLiteral("Фамилия"));  // the template's header stays
    // Every case of every organisation with a prescription date, created in
    // the period: not the case with an empty DateLSLastNazn (ЕГОРОВА), not
    // those created a second before or after it (ГУСЕВ, ВОЛКОВ).
    EXPECT_EQ(sheet.column(QStringLiteral("B")),
              (std::multiset<QString>{QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АЛЕКСЕЕВА"),
                                      QStringLiteral("БОРИСОВ"), QStringLiteral("ЖУКОВ")}));

    const QString official = ReportRegister::Official;
    const Row alekseeva = {QString(), QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АННА"), QStringLiteral("ПЕТРОВНА"),
                           QStringLiteral("05.03.1950"), QStringLiteral("Ж"), QStringLiteral("СЕВЕРНЫЙ"),
                           QStringLiteral("С. ЮЖНОЕ"), QStringLiteral("УЛ. МИРА"), QStringLiteral("5"),
                           QStringLiteral("12"), QStringLiteral("C34.2"),
                           // the inclusion date is the earliest prescription, not the dispensing's empty date
                           QStringLiteral("03.04.2018")};
    struct Drug {
        QString nazn, okon, ls, form, count;
    };
    const std::map<QString, Drug> drugsOfAlekseeva = {
        {QStringLiteral("05.04.2018"), {QStringLiteral("05.04.2018"), QStringLiteral("05.05.2018"), QStringLiteral("ТАМОКСИФЕН"), QStringLiteral("ТАБЛ. 20 МГ"), QStringLiteral("3")}},
        {QStringLiteral("03.04.2018"), {QStringLiteral("03.04.2018"), QStringLiteral("30.04.2018"), QStringLiteral("ЛЕТРОЗОЛ"), QStringLiteral("ТАБЛ. 2,5 МГ"), QStringLiteral("1")}},
        // the dispensing: no prescription or end date
        {QString(), {QString(), QString(), QStringLiteral("ТАМОКСИФЕН"), QStringLiteral("ТАБЛ. 20 МГ"), QStringLiteral("3")}},
    };
    // Rows come in no fixed order. Each row is identified by its surname, and the first case's
    // three rows by their column N date, before it is compared.
    for (int r = 2; r <= 6; ++r) {
        SCOPED_TRACE(r);
        const QString fam = sheet.text(QStringLiteral("B%1").arg(r));
        Row row;
        Drug drug;
        if (fam == u"АЛЕКСЕЕВА") {
            row = alekseeva;
            // Column N is the prescription date. The dispensing has it empty, which matches the
            // QString() key.
            const auto it = drugsOfAlekseeva.find(sheet.text(QStringLiteral("N%1").arg(r)));
            ASSERT_NE(it, drugsOfAlekseeva.end());
            drug = it->second;
        } else if (fam == u"БОРИСОВ") {
            // no birth date: an empty cell here; no final diagnosis
            row = {QString(), fam, QStringLiteral("ИМЯ"), QStringLiteral("ОТЧЕСТВО"), QString(), QStringLiteral("М"),
                   QString(), QString(), QString(), QString(), QString(), QString(), QStringLiteral("25.04.2018")};
            drug = {QStringLiteral("25.04.2018"), QStringLiteral("25.05.2018"), QStringLiteral("ЛЕТРОЗОЛ"), QStringLiteral("ТАБЛ. 2,5 МГ"), QStringLiteral("2")};
        } else {
            ASSERT_EQ(fam, QStringLiteral("ЖУКОВ"));
            row = {QString(), fam, QStringLiteral("ИМЯ"), QStringLiteral("ОТЧЕСТВО"), QStringLiteral("15.01.1960"),
                   QStringLiteral("М"), QString(), QString(), QString(), QString(), QString(), QString(),
                   QStringLiteral("17.04.2018")};
            drug = {QStringLiteral("17.04.2018"), QStringLiteral("17.05.2018"), QStringLiteral("ЛЕТРОЗОЛ"), QStringLiteral("ТАБЛ. 2,5 МГ"), QStringLiteral("4")};
        }
        // Column A holds the running number, one less than the sheet row.
        row[0] = QStringLiteral("#%1").arg(r - 1);
        // Columns N to T follow the case columns: prescription and end date, the installation's
        // responsible official, drug name and form, the number 1, and the count.
        row.insert(row.end(), {drug.nazn, drug.okon, official, drug.ls, drug.form, QStringLiteral("#1"), drug.count});
        sheet.expectRow(r, row);
    }
}

TEST_F(Reports, BeneficiaryListBesideTheDaysPrescriptionList)
{
    auto context = s_register->login(UserRole::Provizor);
    const ReportEnvironment env = environment(*context);
    // The prescription list is saved first, so the beneficiary list, which shares its output name,
    // has to find a free one.
    const ReportResult first = PrescriptionList(env, kApril1, kApril30);
    ASSERT_TRUE(first.fileSaved());
    EXPECT_EQ(first.fileName, saved(QStringLiteral("список НС и ПВ")));
    const ReportResult result = BeneficiaryList(env, kApril1, kApril30);
    ASSERT_TRUE(result.fileSaved()) << FailureText(result).toStdString();
    // The prescription list's name, not the template's, numbered: the day's
    // first list stays as it was.
    EXPECT_EQ(result.fileName, out.filePath(QStringLiteral("список НС и ПВ ") + kDate + QStringLiteral(" (2).xls")));
    // Exactly two files: the second save did not overwrite the first.
    QStringList files = QDir(out.path()).entryList(QDir::Files);
    files.sort();
    QStringList expectedFiles{QFileInfo(first.fileName).fileName(), QFileInfo(result.fileName).fileName()};
    expectedFiles.sort();
    EXPECT_EQ(files, expectedFiles);
    EXPECT_EQ(SavedSheet(first.fileName).rows(), 6) << "the prescription list's five rows and its header";

    const SavedSheet sheet(result.fileName);
    // Header plus three cases, one row per case, though the first case has three drug records.
    ASSERT_EQ(sheet.rows(), 4);
    const std::map<QString, Row> expected = {
        {QStringLiteral("АЛЕКСЕЕВА"), {QString(), QStringLiteral("112-233-445 95"), QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АННА"),
                                      QStringLiteral("ПЕТРОВНА"), QStringLiteral("05.03.1950"), QStringLiteral("03.04.2018")}},
        // read as date values: no birth date is written "отсутствует"
        {QStringLiteral("БОРИСОВ"), {QString(), QString(), QStringLiteral("БОРИСОВ"), QStringLiteral("ИМЯ"), QStringLiteral("ОТЧЕСТВО"),
                                    QStringLiteral("отсутствует"), QStringLiteral("25.04.2018")}},
        {QStringLiteral("ЖУКОВ"), {QString(), QString(), QStringLiteral("ЖУКОВ"), QStringLiteral("ИМЯ"), QStringLiteral("ОТЧЕСТВО"),
                                  QStringLiteral("15.01.1960"), QStringLiteral("17.04.2018")}},
    };
    std::set<QString> seen;
    // Surnames are in column C in this list.
    for (int r = 2; r <= 4; ++r) {
        const QString fam = sheet.text(QStringLiteral("C%1").arg(r));
        ASSERT_TRUE(expected.count(fam)) << fam.toStdString();
        seen.insert(fam);
        Row row = expected.at(fam);
        row[0] = QStringLiteral("#%1").arg(r - 1);
        sheet.expectRow(r, row);
    }
    // All three expected cases appeared, each once.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Reports, RegisterExportOfTheUsersOrganisation)
{
    auto context = s_register->login(UserRole::MO);
    // The export is limited to this organisation, A.
    ASSERT_EQ(context->userOrganisation(), s_register->moA);
    const ReportEnvironment env = environment(*context);
    // Kind 0 applies no status filter.
    const ReportResult result = RegisterExport(env, 0, kApril1, kApril30);
    ASSERT_TRUE(result.fileSaved()) << FailureText(result).toStdString();
    EXPECT_EQ(result.fileName, saved(QStringLiteral("список")));

    const SavedSheet sheet(result.fileName);
    // Organisation A only (not ЕГОРОВА of B nor ЖУКОВ of C), created in the
    // period, with an existing referring doctor (not ДЕНИСОВ).
    EXPECT_EQ(sheet.column(QStringLiteral("C")),
              (std::multiset<QString>{QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("БОРИСОВ"), QStringLiteral("ЗАЙЦЕВА")}));
    // Column B is hidden; it is also empty in the first case's row checked below.
    EXPECT_TRUE(sheet.columnHidden(QStringLiteral("B")));
    EXPECT_FALSE(sheet.columnHidden(QStringLiteral("C")));
    // Column A numbers the rows 1, 2, 3 from sheet row 2.
    for (int r = 2; r <= 4; ++r)
        EXPECT_EQ(sheet.cell(QStringLiteral("A%1").arg(r)).value(u"value").toDouble(), r - 1);

    const int a = sheet.rowOf(QStringLiteral("C"), QStringLiteral("АЛЕКСЕЕВА"));
    ASSERT_GT(a, 0);
    // Doctors appear as surname, initials and speciality. LechHar 4 and LechMetod 2 decode to
    // words, while LechMesto 3 has none and leaves its cell empty.
    sheet.expectRow(a, {QStringLiteral("#%1").arg(a - 1), QString(), QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АННА"),
                        QStringLiteral("ПЕТРОВНА"), QStringLiteral("05.03.1950"), QStringLiteral("Ж"), QStringLiteral("СЕВЕРНЫЙ"),
                        QStringLiteral("С. ЮЖНОЕ"), QStringLiteral("УЛ. МИРА"), QStringLiteral("5"), QStringLiteral("12"),
                        QStringLiteral("02.04.2018"), QStringLiteral("ПЕТРОВ И.С., ТЕРАПЕВТ"), QStringLiteral("C50.1"),
                        QStringLiteral("ГИСТОЛОГИЯ"), QStringLiteral("03.04.2018"), QString(), QString(), QString(), QString(),
                        QStringLiteral("первая строка\nвторая строка"), QStringLiteral("10.04.2018"),
                        QStringLiteral("СОКОЛОВА Е.П., ОНКОЛОГ"), QStringLiteral("C34.2"), QStringLiteral("ПЛАНОВОЕ"),
                        QStringLiteral("T2N0M0"), QStringLiteral("к\nонкологу"), QStringLiteral("12.04.2018"),
                        QStringLiteral("ОБСЛЕДОВАНИЕ"), QString() /* LechMesto 3 */, QStringLiteral("ЛУЧЕВОЕ"),
                        QStringLiteral("ТАМОКСИФЕН\nНАБЛЮДЕНИЕ")});
    // The comments keep their line feeds with wrapping off.
    for (const char* column : {"V", "AB", "AG"})
        EXPECT_FALSE(sheet.cell(QStringLiteral("%1%2").arg(QLatin1String(column)).arg(a)).value(u"wrap").toBool()) << column;

    const int b = sheet.rowOf(QStringLiteral("C"), QStringLiteral("БОРИСОВ"));
    ASSERT_GT(b, 0);
    EXPECT_TRUE(sheet.text(QStringLiteral("F%1").arg(b)).isEmpty());   // no birth date
    EXPECT_TRUE(sheet.text(QStringLiteral("X%1").arg(b)).isEmpty());   // no dispensary doctor
    EXPECT_TRUE(sheet.text(QStringLiteral("AD%1").arg(b)).isEmpty());  // LechHar 5
    const int z = sheet.rowOf(QStringLiteral("C"), QStringLiteral("ЗАЙЦЕВА"));
    ASSERT_GT(z, 0);
    EXPECT_TRUE(sheet.text(QStringLiteral("N%1").arg(z)).isEmpty());   // the doctor's speciality is null
    // With a speciality present, the same column holds the doctor's name, initials and speciality.
    EXPECT_EQ(sheet.text(QStringLiteral("N%1").arg(b)), QStringLiteral("ПЕТРОВ И.С., ТЕРАПЕВТ"));
}

TEST_F(Reports, ExportKindsFilterAndRoute)
{
    auto context = s_register->login(UserRole::MO);
    const ReportEnvironment env = environment(*context);
    // Kinds 1, 4, 5 and 6 filter the export by status (6 takes what 4 and 5 take together). Kinds
    // 7 and 8 route to the prescription list, and 9 and 10 to the beneficiary list, whose surname
    // column is C.
    const struct {
        int kind;
        QString file;
        QString column;
        std::multiset<QString> names;
    } cases[] = {
        {1, QStringLiteral("список"), QStringLiteral("C"), {QStringLiteral("АЛЕКСЕЕВА")}},
        {4, QStringLiteral("список"), QStringLiteral("C"), {QStringLiteral("БОРИСОВ")}},
        {5, QStringLiteral("список"), QStringLiteral("C"), {QStringLiteral("ЗАЙЦЕВА")}},
        {6, QStringLiteral("список"), QStringLiteral("C"), {QStringLiteral("БОРИСОВ"), QStringLiteral("ЗАЙЦЕВА")}},
        // 7-10: the drug lists, without the filter and of every organisation
        {7, QStringLiteral("список НС и ПВ"), QStringLiteral("B"),
         {QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("БОРИСОВ"), QStringLiteral("ЖУКОВ")}},
        {8, QStringLiteral("список НС и ПВ"), QStringLiteral("B"),
         {QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("БОРИСОВ"), QStringLiteral("ЖУКОВ")}},
        {9, QStringLiteral("список НС и ПВ"), QStringLiteral("C"), {QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("БОРИСОВ"), QStringLiteral("ЖУКОВ")}},
        {10, QStringLiteral("список НС и ПВ"), QStringLiteral("C"), {QStringLiteral("АЛЕКСЕЕВА"), QStringLiteral("БОРИСОВ"), QStringLiteral("ЖУКОВ")}},
    };
    // Each export of the day is a file of its own, numbered after the first.
    std::map<QString, int> made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const ReportResult result = RegisterExport(env, c.kind, kApril1, kApril30);
        ASSERT_TRUE(result.fileSaved()) << FailureText(result).toStdString();
        // made counts saves per base name. The first save uses NumberedPath(path, 1), which is the
        // plain path, and later ones get (2), (3) and so on.
        EXPECT_EQ(result.fileName, NumberedPath(saved(c.file), ++made[c.file]));
        EXPECT_EQ(SavedSheet(result.fileName).column(c.column), c.names);
    }
    // The same day bounds: only the case created at 23:59:59 of the 30th.
    const ReportResult lastDay = RegisterExport(env, 0, kApril30, kApril30);
    ASSERT_TRUE(lastDay.fileSaved());
    EXPECT_EQ(SavedSheet(lastDay.fileName).column(QStringLiteral("C")), std::multiset<QString>{QStringLiteral("БОРИСОВ")});

    // A pharmacist has no organisation of their own: nothing to export.
    auto pharmacist = s_register->login(UserRole::Provizor);
    // The pharmacist's account has organisation 0, so the restricted export finds no rows and
    // saves nothing.
    EXPECT_EQ(RegisterExport(environment(*pharmacist), 0, kApril1, kApril30).status, ReportResult::Status::NoData);
}

TEST_F(Reports, SummaryReportUnderTheServiceAccount)
{
    auto context = s_register->login(UserRole::Provizor);
    RegisterClient* user = context->connection();
    // The session id is recorded before the report, to show that the summary's separate service
    // client leaves the user's session as it was.
    const quint32 session = user->sessionId();
    ASSERT_NE(session, 0u);
    const ReportEnvironment env = environment(*context);

    const ReportResult result = StatisticsReport(env, kApril1, kApril30);
    ASSERT_TRUE(result.fileSaved()) << FailureText(result).toStdString();
    EXPECT_EQ(result.fileName, saved(QStringLiteral("список")));
    // The user's own session carries on as before.
    EXPECT_EQ(user->sessionId(), session);
    EXPECT_TRUE(user->ExecuteList(QStringLiteral("select ID from MO")).ok());

    const SavedSheet sheet(result.fileName);
    // The title carries both period dates in dd.MM.yyyy form.
    EXPECT_EQ(sheet.text(QStringLiteral("A1")), QStringLiteral("Отчет по ООД с 01.04.2018 по 30.04.2018"));
    ASSERT_EQ(sheet.rows(), 5);  // title, header, two organisation names, totals
    // A and C share their name: one row, their counts added up.
    const int poly = sheet.rowOf(QStringLiteral("B"), QStringLiteral("ПОЛИКЛИНИКА №1"));
    const int hosp = sheet.rowOf(QStringLiteral("B"), QStringLiteral("БОЛЬНИЦА"));
    ASSERT_TRUE(poly >= 3 && hosp >= 3 && poly != hosp);
    //                 all  attended  <30 days  >30 days  refused/died  refused  died
    sheet.expectRow(poly, {QStringLiteral("#%1").arg(poly - 2), QStringLiteral("ПОЛИКЛИНИКА №1"), "#5", "#1", "#1", "#1", "#2", "#1", "#1"});
    sheet.expectRow(hosp, {QStringLiteral("#%1").arg(hosp - 2), QStringLiteral("БОЛЬНИЦА"), "#1", "#0", "#0", "#1", "#0", "#0", "#0"});
    EXPECT_TRUE(sheet.cell(QStringLiteral("B%1").arg(poly)).value(u"wrap").toBool());

    // The totals row: sums from row 2 (the header's texts add nothing).
    sheet.expectRow(5, {QStringLiteral("Итого"), QString(), "#6", "#1", "#1", "#2", "#2", "#1", "#1"});
    for (int c = 1; c <= 9; ++c) {
        const QJsonObject cell = sheet.cell(SavedSheet::columnName(c) + QStringLiteral("5"));
        SCOPED_TRACE(c);
        EXPECT_TRUE(cell.value(u"bold").toBool());
        // The fill colour as RGB components.
        EXPECT_EQ(cell.value(u"fill").toArray(), (QJsonArray{255, 255, 225}));
        EXPECT_EQ(cell.value(u"hidden").toBool(), c >= 3);  // the formulas are hidden
    }
    // xlrd shows the sums' results; that they are formulas the workbook
    // engine reads back.
    xls::Workbook book;
    ASSERT_EQ(book.open(result.fileName), xls::Workbook::Opened);
    for (int c = 1; c <= 9; ++c)
        EXPECT_EQ(book.firstSheet()->cell(5, c).isFormula(), c >= 3) << c;
}

TEST_F(Reports, NothingMatchedOrTemplateMissingSavesNothing)
{
    auto context = s_register->login(UserRole::Provizor);
    ReportEnvironment env = environment(*context);
    // A year without cases, and an empty end date (a period ending in 1899).
    for (DateValue to : {day(2017, 12, 31), DateValue()}) {
        // Both periods hold no case, so each report returns NoData and saves nothing.
        EXPECT_EQ(PrescriptionList(env, day(2017, 1, 1), to).status, ReportResult::Status::NoData);
        EXPECT_EQ(BeneficiaryList(env, day(2017, 1, 1), to).status, ReportResult::Status::NoData);
        EXPECT_EQ(StatisticsReport(env, day(2017, 1, 1), to).status, ReportResult::Status::NoData);
    }
    // A default-constructed result gives the plain no-data text.
    EXPECT_EQ(FailureText(ReportResult{}), QStringLiteral("Данные отсутствуют"));

    // A query that failed is not "nothing matched": its cause shows beneath.
    {
        ReportEnvironment failing = env;
        // fetchList serves the list queries and openServiceClient serves the summary. The null
        // client makes the summary fail as well, with some cause text after the first line.
        failing.fetchList = [](const QString&) -> query::ListAnswer { return Unexpected{QStringLiteral("нет связи")}; };
        failing.openServiceClient = [] { return std::unique_ptr<RegisterClient>(); };
        const ReportResult list = PrescriptionList(failing, kApril1, kApril30);
        EXPECT_EQ(list.status, ReportResult::Status::QueryFailed);
        EXPECT_EQ(FailureText(list), QStringLiteral("Данные отсутствуют\nнет связи"));
        const ReportResult statistics = StatisticsReport(failing, kApril1, kApril30);
        EXPECT_EQ(statistics.status, ReportResult::Status::QueryFailed);
        EXPECT_TRUE(FailureText(statistics).startsWith(QStringLiteral("Данные отсутствуют\n")))
            << FailureText(statistics).toStdString();
        // The summary's cause text is not fixed; the check is only that something follows the line
        // feed.
        EXPECT_GT(FailureText(statistics).size(), QStringLiteral("Данные отсутствуют\n").size());
    }

    // The template missing: its message with the path; no query is sent.
    QTemporaryDir emptyData;
    // The template folder is empty, so every report fails before it queries. Both query paths
    // count calls to show that none is made.
    env.templateDir = emptyData.path() + QLatin1Char('/');
    int queries = 0;
    env.fetchList = [&](const QString&) -> query::ListAnswer {
        ++queries;
        return Unexpected{QString()};
    };
    env.openServiceClient = [&]() -> std::unique_ptr<RegisterClient> {
        ++queries;
        return nullptr;
    };
    for (int kind : {0, 7, 9}) {
        messages.clear();
        const ReportResult r = RegisterExport(env, kind, kApril1, kApril30);
        EXPECT_EQ(r.status, ReportResult::Status::TemplateFailed);
        EXPECT_EQ(FailureText(r), QStringLiteral("Данные отсутствуют"));
        // The missing template follows the kind: 0 is the register list, 7 the prescription list
        // and 9 the beneficiary list.
        const QString name = kind == 0 ? QStringLiteral("список.xls")
                             : kind == 7 ? QStringLiteral("список НС и ПВ.xls")
                                         : QStringLiteral("список НС и ПВ уник.xls");
        // The template message goes through showMessage, once per report, with the full template
        // path, while FailureText stays the plain no-data text.
        EXPECT_EQ(messages, QStringList{QStringLiteral("Ошибка при работе с excel файлом, возможно он открыть.\r\n") +
                                        env.templateDir + name});
    }
    messages.clear();
    EXPECT_EQ(StatisticsReport(env, kApril1, kApril30).status, ReportResult::Status::TemplateFailed);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(queries, 0);
    // Nothing at all was left in the output folder.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(Reports, SaveFailureNamesThePathAndTheReason)
{
    auto context = s_register->login(UserRole::Provizor);
    ReportEnvironment env = environment(*context);

    std::vector<QString> folders;
    QTemporaryDir readOnly;
    if (geteuid() != 0) {  // permissions do not stop root
        // The owner may read and enter the folder but not write to it, so creating the report file
        // fails.
        QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::ExeOwner);
        folders.push_back(readOnly.path() + QLatin1Char('/'));
    }
    // A folder that does not exist.
    folders.push_back(out.filePath(QStringLiteral("нет такой")) + QLatin1Char('/'));

    // For each folder the status is SaveFailed, fileName keeps the intended name, and the message
    // holds that path followed by a reason.
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        env.outputDir = folder;
        const ReportResult r = PrescriptionList(env, kApril1, kApril30);
        EXPECT_EQ(r.status, ReportResult::Status::SaveFailed);
        const QString expectedFile = folder + QStringLiteral("список НС и ПВ ") + kDate + QStringLiteral(".xls");
        EXPECT_EQ(r.fileName, expectedFile);
        EXPECT_TRUE(FailureText(r).contains(expectedFile)) << FailureText(r).toStdString();
        // the reason follows the path
        EXPECT_GT(FailureText(r).size(), FailureText(r).indexOf(expectedFile) + expectedFile.size() + 4);
        EXPECT_FALSE(QFileInfo(expectedFile).isFile());
    }
    // Write permission is restored so QTemporaryDir can remove the folder and its contents.
    QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A name taken, by a file or a folder in its way, is passed over.
    QTemporaryDir taken;
    const QString first = taken.filePath(QStringLiteral("список НС и ПВ ") + kDate + QStringLiteral(".xls"));
    // A directory takes the first name, so the report moves on to the (2) name instead of failing.
    ASSERT_TRUE(QDir().mkdir(first));
    env.outputDir = taken.path() + QLatin1Char('/');
    const ReportResult r = PrescriptionList(env, kApril1, kApril30);
    ASSERT_TRUE(r.fileSaved()) << FailureText(r).toStdString();
    EXPECT_EQ(r.fileName, NumberedPath(first, 2));
}

// Number 1 leaves the path unchanged. Otherwise the number goes before the file's own extension
// and never into a dot in a folder name.
TEST(ReportFiles, NumberedNamesGoBeforeTheExtension)
{
    const struct {
        const char* path;
        int n;
        const char* expected;
    } cases[] = {
        {"/e/список НС и ПВ 01.05.2018.xls", 1, "/e/список НС и ПВ 01.05.2018.xls"},
        {"/e/список НС и ПВ 01.05.2018.xls", 2, "/e/список НС и ПВ 01.05.2018 (2).xls"},
        {"/e/список 01.05.2018.xls", 12, "/e/список 01.05.2018 (12).xls"},
        {"/e.d/список", 3, "/e.d/список (3)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberedPath(QString::fromUtf8(c.path), c.n), QString::fromUtf8(c.expected)) << c.path;
}

// A list longer than an .xls sheet is refused, not cut short.
TEST(ReportRows, MoreRowsThanASheetHoldsAreRefused)
{
    // No server is used: the rows come from fetchList, so only the sheet-size limit is exercised.
    QTemporaryDir out;
    ReportEnvironment env;
    env.templateDir = QStringLiteral(KANTIRA_SOURCE_DIR "/data/");
    env.outputDir = out.path() + QLatin1Char('/');
    env.outputDate = kDate;
    auto rows = [](int count) {
        TableResult t;
        t.setFieldNames({"SS", "Fam", "Im", "Ot", "Dr", "DateVkl"});
        for (int i = 0; i < count; ++i)
            t.appendRow({std::string("SS"), std::string("FAM"), std::string("IM"), std::string("OT"),
                         std::string("1950-01-01"), std::string("2018-04-01")});
        return t;
    };
    // 65536 data rows plus the header would need 65537 rows, one more than an .xls sheet holds.
    int count = 65536;
    env.fetchList = [&](const QString&) -> query::ListAnswer { return rows(count); };
    const ReportResult over = BeneficiaryList(env, kApril1, kApril30);
    EXPECT_EQ(over.status, ReportResult::Status::TooManyRows);
    EXPECT_TRUE(FailureText(over).contains(QStringLiteral("65536"))) << FailureText(over).toStdString();
    // The report is refused before any file is written.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());

    count = 65535;  // rows 2..65536: the last row of the sheet
    const ReportResult full = BeneficiaryList(env, kApril1, kApril30);
    ASSERT_TRUE(full.fileSaved()) << FailureText(full).toStdString();
    // Only the extent and the last row: a full dump of the sheet takes long.
    QProcess reader;
    // A short Python script reads only the row count, column A's number and column C's surname
    // from the last row.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xlrd\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                 "print(s.nrows, int(s.cell_value(s.nrows - 1, 0)), s.cell_value(s.nrows - 1, 2))"),
                  full.fileName});
    // Allows two minutes for xlrd to open a sheet of 65536 rows.
    ASSERT_TRUE(reader.waitForFinished(120000));
    // 65536 rows in the sheet, the last numbered 65535, with the surname in column C.
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), QStringLiteral("65536 65535 FAM"))
        << reader.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace kantira::reports::test
