/*
 * Exercises the xls Workbook end to end: shipped templates and a fixture file are opened, cells,
 * formats and columns are changed, and the result is saved to a temporary folder. Each saved file
 * is read back with xlrd and compared with its source. The tests cover what a save keeps from the
 * template and totals rows built with the sheet helpers. They also cover untouched sheets and
 * compound-file streams copied through, and many long strings across two save generations. Sheet
 * size limits, open errors and the way saving replaces a file complete the set.
 */
#include "client/xls/compound_file.h"
#include "client/xls/sheet_helpers.h"
#include "client/xls/sheet.h"
#include "client/xls/workbook.h"
#include "xls_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace kantira::xls;
using namespace kantira::reports::test;

namespace {

// Each test writes under its own temporary folder, removed with the fixture.
class XlsWorkbookTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString out(const QString& name) const { return dir.filePath(name); }
};

TEST_F(XlsWorkbookTest, RegisterTemplateRoundTripKeepsValuesTypesAndHeader)
{
    Workbook book;
    ASSERT_EQ(book.open(shippedTemplate(QStringLiteral("список.xls"))), Workbook::Opened);
    Sheet* sheet = book.firstSheet();
    ASSERT_NE(sheet, nullptr);
    // Rows 2 to 4 go under the template's header row; column 11 gets an empty text.
    for (int n = 1; n <= 3; ++n) {
        const int row = n + 1;
        EXPECT_TRUE(sheet->cell(row, 1).setValue(n));
        EXPECT_TRUE(sheet->cell(row, 3).setValue(QStringLiteral("Иванов-%1").arg(n)));
        EXPECT_TRUE(sheet->cell(row, 6).setValue(QStringLiteral("01.02.1960")));
        EXPECT_TRUE(sheet->cell(row, 11).setValue(QString()));
    }
    sheet->cell(2, 22).setValue(QStringLiteral("строка 1\nстрока 2"));
    sheet->cell(2, 22).setWrapText(false);  // the export writes comments unwrapped
    sheet->cell(3, 22).setValue(QStringLiteral("строка 1\nстрока 2"));
    sheet->cell(2, 23).setValue(QStringLiteral("=1+2"));
    // A leading apostrophe keeps the rest as text without the apostrophe: X2 reads "=не формула"
    // and Z2 reads "0123" with its zero kept.
    sheet->cell(2, 24).setValue(QStringLiteral("'=не формула"));
    // An unparsable formula is kept as its text.
    sheet->cell(2, 25).setValue(QStringLiteral("=SUM("));
    sheet->cell(2, 26).setValue(QStringLiteral("'0123"));

    const Range used = sheet->usedRange();
    // The header plus three rows make 4; the 33 columns run to AG, the template's last header
    // cell.
    EXPECT_EQ(used.rowCount(), 4);
    EXPECT_EQ(used.columnCount(), 33);
    // Column 2 of the used range is B, which xlrd must report hidden while C stays shown.
    EXPECT_TRUE(used.column(2).setColumnHidden(true));
    ASSERT_TRUE(book.save(out(QStringLiteral("список 01.01.2024.xls")))) << book.errorString().toStdString();

    const QJsonObject original = readWithXlrd(shippedTemplate(QStringLiteral("список.xls")));
    const QJsonObject saved = readWithXlrd(out(QStringLiteral("список 01.01.2024.xls")));
    // Header row, its format and the column widths come from the template untouched.
    for (const QString& name : {u"A1"_qs, u"C1"_qs, u"AG1"_qs})
        EXPECT_EQ(cellOf(saved, name), cellOf(original, name)) << name.toStdString();
    EXPECT_TRUE(cellOf(saved, u"A1"_qs)[u"bold"].toBool());
    const QJsonObject columns = sheetOf(saved)[u"columns"].toObject();
    const QJsonObject originalColumns = sheetOf(original)[u"columns"].toObject();
    for (const QString& c : originalColumns.keys())
        EXPECT_EQ(columns[c][u"width"], originalColumns[c][u"width"]) << c.toStdString();
    EXPECT_TRUE(columns[u"B"][u"hidden"].toBool());
    EXPECT_FALSE(columns[u"C"][u"hidden"].toBool());

    // W2 must hold 3, the computed result of =1+2, as a number.
    struct Expect { const char16_t* cell; const char* type; QJsonValue value; };
    const Expect expected[] = {
        {u"A2", "number", 1}, {u"A4", "number", 3},
        {u"C3", "text", QStringLiteral("Иванов-2")},
        {u"F2", "text", QStringLiteral("01.02.1960")},
        {u"W2", "number", 3},
        {u"X2", "text", QStringLiteral("=не формула")},
        {u"Y2", "text", QStringLiteral("=SUM(")},
        {u"Z2", "text", QStringLiteral("0123")},
        {u"V2", "text", QStringLiteral("строка 1\nстрока 2")},
    };
    for (const Expect& e : expected) {
        const QJsonObject cell = cellOf(saved, QString::fromUtf16(e.cell));
        EXPECT_EQ(cell[u"type"].toString().toStdString(), e.type) << QString::fromUtf16(e.cell).toStdString();
        EXPECT_EQ(cell[u"value"], e.value) << QString::fromUtf16(e.cell).toStdString();
    }
    // The emptied K2 may be absent or a blank cell; either passes.
    EXPECT_TRUE(cellOf(saved, u"K2"_qs).isEmpty() || cellOf(saved, u"K2"_qs)[u"type"] == u"blank"_qs);
    EXPECT_FALSE(cellOf(saved, u"V2"_qs)[u"wrap"].toBool());
    // V3 kept the default, so its value with a line break reads as wrapped, unlike V2.
    EXPECT_TRUE(cellOf(saved, u"V3"_qs)[u"wrap"].toBool());
    EXPECT_FALSE(cellOf(saved, u"C3"_qs)[u"wrap"].toBool());
}

TEST_F(XlsWorkbookTest, TotalsRowHasSumsBoldFillAndHiddenFormulas)
{
    Workbook book;
    ASSERT_EQ(book.open(shippedTemplate(QStringLiteral("отчет.xls"))), Workbook::Opened);
    Sheet& sheet = *book.firstSheet();
    sheet.cell(1, 1).setValue(QStringLiteral("Отчет по ООД с 01.01.2018 по 31.12.2018"));
    // Three data rows of seven counts for columns C to I; the totals row sums each column, for
    // example C6 = 10 + 5 + 7 = 22.
    const int counts[3][7] = {{10, 4, 2, 3, 1, 0, 1}, {5, 5, 0, 0, 0, 0, 0}, {7, 1, 1, 1, 2, 1, 1}};
    for (int n = 0; n < 3; ++n) {
        sheet.cell(n + 3, 1).setValue(n + 1);
        sheet.cell(n + 3, 2).setValue(QStringLiteral("ГБУЗ «Больница № %1»").arg(n + 1));
        sheet.cell(n + 3, 2).setWrapText(true);
        for (int c = 0; c < 7; ++c)
            sheet.cell(n + 3, c + 3).setValue(counts[n][c]);
    }
    const Range used = sheet.usedRange();
    // A title row, a header row and three data rows make last 5, so the totals go in row 6.
    const int last = used.rowCount();
    const int cols = used.columnCount();
    ASSERT_EQ(last, 5);
    ASSERT_EQ(cols, 9);
    for (int c = 3; c <= cols; ++c)
        EXPECT_TRUE(WriteRangeFormula(sheet, QStringLiteral("SUM"), last + 1, c, 2, last, false));
    sheet.cell(last + 1, 1).setValue(QStringLiteral("Итого"));
    // The fill and bold cover all nine cells of row 6, the label cell included.
    EXPECT_TRUE(SetFillColour(sheet.cellRange(last + 1, 1, last + 1, cols), 14811135));
    EXPECT_TRUE(SetBold(sheet.cellRange(last + 1, 1, last + 1, cols), true));
    ASSERT_TRUE(book.save(out(QStringLiteral("отчет.xls"))));

    const QJsonObject saved = readWithXlrd(out(QStringLiteral("отчет.xls")));
    EXPECT_EQ(cellOf(saved, u"A6"_qs)[u"value"], u"Итого"_qs);
    const QJsonArray paleYellow{255, 255, 225};
    for (int c = 0; c < 9; ++c) {
        const QString name = ColumnLetters(c + 1) + QStringLiteral("6");
        const QJsonObject cell = cellOf(saved, name);
        EXPECT_TRUE(cell[u"bold"].toBool()) << name.toStdString();
        EXPECT_EQ(cell[u"fill"], paleYellow) << name.toStdString();
        // Columns C onward carry the sums, each checked against its column's counts added up.
        if (c >= 2) {
            EXPECT_EQ(cell[u"type"], u"number"_qs) << name.toStdString();
            EXPECT_EQ(cell[u"value"].toDouble(), counts[0][c - 2] + counts[1][c - 2] + counts[2][c - 2])
                << name.toStdString();
            EXPECT_TRUE(cell[u"hidden"].toBool()) << name.toStdString();
        }
    }
    EXPECT_TRUE(cellOf(saved, u"B4"_qs)[u"wrap"].toBool());
    // Bold stays on row 6; C4, a data cell, is not bold.
    EXPECT_FALSE(cellOf(saved, u"C4"_qs)[u"bold"].toBool());
    // The grey of the template's header keeps its colour.
    EXPECT_EQ(cellOf(saved, u"C2"_qs)[u"fill"], (QJsonArray{217, 217, 217}));
}

TEST_F(XlsWorkbookTest, LibreOfficeWorkbookKeepsWhatWasNotChanged)
{
    // A fixture with two sheets, a kept formula and its own formatting, to show that a save leaves
    // unchanged parts alone.
    const QString source = fixturePath(QStringLiteral("libreoffice.xls"));
    Workbook book;
    ASSERT_EQ(book.open(source), Workbook::Opened);
    EXPECT_EQ(book.sheetNames(), (QStringList{u"Данные"_qs, u"Прочее"_qs}));
    Sheet& sheet = *book.firstSheet();
    EXPECT_EQ(sheet.cell(3, 2).value().text, u"текст"_qs);
    EXPECT_DOUBLE_EQ(sheet.cell(3, 3).value().number, 6.28318);  // cached result of a kept formula
    // Enough new rows to move the second sheet well away from where it was.
    for (int r = 5; r < 505; ++r) {
        // 500 new rows, 5 to 504, move the second sheet's records away from their old place in the
        // file.
        sheet.cell(r, 1).setValue(r);
        sheet.cell(r, 2).setValue(QStringLiteral("строка %1").arg(r));
    }
    sheet.cell(3, 5).setValue(QStringLiteral("=C3*10"));
    // Column F shares its column record with its neighbours; hiding it must not hide them.
    EXPECT_TRUE(sheet.cellRange(1, 4, 1, 6).column(3).setColumnHidden(true));
    // Column 3 of the range D1:F1 is F; only F turns hidden, and E stays shown though the columns
    // shared one record.
    EXPECT_TRUE(sheet.cell(1, 6).isColumnHidden());
    EXPECT_FALSE(sheet.cell(1, 5).isColumnHidden());
    ASSERT_TRUE(book.save(out(QStringLiteral("copy.xls"))));

    const QJsonObject before = readWithXlrd(source, false);
    const QJsonObject after = readWithXlrd(out(QStringLiteral("copy.xls")), false);
    EXPECT_EQ(sheetOf(after, 1), sheetOf(before, 1));  // the second sheet, verbatim
    const QJsonObject first = sheetOf(after, 0), firstBefore = sheetOf(before, 0);
    for (const char16_t* key : {u"merged", u"name"})
        EXPECT_EQ(first[QString::fromUtf16(key)], firstBefore[QString::fromUtf16(key)]);
    // The expected columns are the source's with F marked hidden, so nothing else about the
    // columns may change.
    QJsonObject columnsBefore = firstBefore[u"columns"].toObject();
    QJsonObject f = columnsBefore[u"F"].toObject();
    f[u"hidden"] = true;
    columnsBefore[u"F"] = f;
    EXPECT_EQ(first[u"columns"].toObject(), columnsBefore);
    for (const char16_t* row : {u"1", u"2", u"3"})  // heights of the template's rows
        EXPECT_EQ(first[u"rows"][QString::fromUtf16(row)], firstBefore[u"rows"][QString::fromUtf16(row)]);
    // Every cell of the source must read back the same, by name.
    const QJsonObject cellsBefore = firstBefore[u"cells"].toObject();
    for (const QString& name : cellsBefore.keys())
        EXPECT_EQ(cellOf(after, name), cellsBefore[name].toObject()) << name.toStdString();
    EXPECT_EQ(cellOf(after, u"A3"_qs)[u"format"], u"0.00"_qs);
    EXPECT_EQ(cellOf(after, u"D3"_qs)[u"type"], u"date"_qs);
    EXPECT_EQ(cellOf(after, u"A1"_qs)[u"colour"], (QJsonArray{192, 0, 0}));
    EXPECT_EQ(cellOf(after, u"B504"_qs)[u"value"], u"строка 504"_qs);
    // E3's =C3*10 takes C3's cached 6.28318, giving 62.8318.
    EXPECT_DOUBLE_EQ(cellOf(after, u"E3"_qs)[u"value"].toDouble(), 62.8318);

    // The other streams of the compound file (summary information...) are copied.
    CompoundFile in, copy;
    // Both files are loaded as compound files so their stream lists can be compared.
    ASSERT_EQ(in.load(QFile::encodeName(source).toStdString()).code, Error::Code::None);
    ASSERT_EQ(copy.load(QFile::encodeName(out(u"copy.xls"_qs)).toStdString()).code, Error::Code::None);
    ASSERT_EQ(copy.entries().size(), in.entries().size());
    ASSERT_GT(in.entries().size(), 1u);
    for (std::size_t i = 0; i < in.entries().size(); ++i) {
        EXPECT_EQ(copy.entries()[i].path, in.entries()[i].path);
        // Every stream but Workbook must match byte for byte; Workbook holds the sheets, which
        // changed.
        if (in.entries()[i].path != std::vector<std::string>{"Workbook"}) {
            EXPECT_EQ(copy.entries()[i].data, in.entries()[i].data) << in.entries()[i].path.back();
        }
    }
}

TEST_F(XlsWorkbookTest, ManyAndLongStringsSurviveTwoGenerations)
{
    // Texts long enough to be split over several records of the string table.
    auto text = [](int r, int c) {
        // Every 97th row repeats its text 1000 times; row 194's 13 characters become 13000.
        const int repeat = (r % 97 == 0) ? 1000 : 1;
        return QStringLiteral("ячейка %1:%2 ").arg(r).arg(c).repeated(repeat);
    };
    const int rows = 3000;
    {
        Workbook book;
        ASSERT_EQ(book.open(shippedTemplate(QStringLiteral("список НС и ПВ уник.xls"))), Workbook::Opened);
        for (int r = 2; r <= rows; ++r) {
            book.firstSheet()->cell(r, 1).setValue(r - 1);
            book.firstSheet()->cell(r, 2).setValue(text(r, 2));
            book.firstSheet()->cell(r, 3).setValue(QStringLiteral("latin %1").arg(r));
        }
        // A cell holds at most 32767 characters; longer texts are cut there.
        book.firstSheet()->cell(rows + 1, 2).setValue(QString(40000, u'я'));
        ASSERT_TRUE(book.save(out(QStringLiteral("gen1.xls"))));
    }
    Workbook again;
    ASSERT_EQ(again.open(out(QStringLiteral("gen1.xls"))), Workbook::Opened);
    // Row 194 = 2 × 97 holds a long text, checked right after reopening the first generation.
    EXPECT_EQ(again.firstSheet()->cell(194, 2).value().text, text(194, 2));
    // The second generation adds column D on rows 2, 9, 16 and so on, matching (r - 2) % 7 == 0
    // below.
    for (int r = 2; r <= rows; r += 7)
        again.firstSheet()->cell(r, 4).setValue(text(r, 4));
    ASSERT_TRUE(again.save(out(QStringLiteral("gen2.xls"))));

    const QJsonObject saved = readWithXlrd(out(QStringLiteral("gen2.xls")));
    // Rows 1 to 3001: the header, data rows 2 to 3000 and the cut text in 3001.
    EXPECT_EQ(sheetOf(saved)[u"nrows"].toInt(), rows + 1);
    EXPECT_EQ(cellOf(saved, QStringLiteral("B%1").arg(rows + 1))[u"value"].toString(), QString(32767, u'я'));
    int mismatches = 0;
    for (int r = 2; r <= rows; ++r) {
        // Each comparison adds 0 or 1, so the total counts every differing cell.
        mismatches += cellOf(saved, QStringLiteral("B%1").arg(r))[u"value"].toString() != text(r, 2);
        mismatches += cellOf(saved, QStringLiteral("C%1").arg(r))[u"value"].toString() != QStringLiteral("latin %1").arg(r);
        mismatches += cellOf(saved, QStringLiteral("A%1").arg(r))[u"value"].toInt() != r - 1;
        if ((r - 2) % 7 == 0)
            mismatches += cellOf(saved, QStringLiteral("D%1").arg(r))[u"value"].toString() != text(r, 4);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(cellOf(saved, u"B1"_qs)[u"value"], u"СНИЛС"_qs);
}

TEST_F(XlsWorkbookTest, SheetLimitsAreRespected)
{
    Workbook book;
    ASSERT_EQ(book.open(shippedTemplate(QStringLiteral("список.xls"))), Workbook::Opened);
    Sheet& sheet = *book.firstSheet();
    // 65536 rows by 256 columns gives the last valid cell, IV65536.
    EXPECT_TRUE(sheet.cell(65536, 256).setValue(QStringLiteral("последняя")));
    EXPECT_TRUE(sheet.cell(65536, 1).setValue(65536));
    for (auto [row, column] : {std::pair{65537, 1}, {1, 257}, {0, 1}, {1, 0}}) {
        // One past either limit, or a zero index, is invalid, and setValue refuses it.
        EXPECT_FALSE(sheet.cell(row, column).isValid());
        EXPECT_FALSE(sheet.cell(row, column).setValue(1));
    }
    // A range reaching row 65537 is refused as a whole, so A65000 below is not bold.
    EXPECT_FALSE(sheet.cellRange(65000, 1, 65537, 1).setFontBold(true));
    ASSERT_TRUE(book.save(out(QStringLiteral("limits.xls"))));

    const QJsonObject saved = readWithXlrd(out(QStringLiteral("limits.xls")));
    EXPECT_EQ(sheetOf(saved)[u"nrows"].toInt(), 65536);
    EXPECT_EQ(sheetOf(saved)[u"ncols"].toInt(), 256);
    EXPECT_EQ(cellOf(saved, u"IV65536"_qs)[u"value"], u"последняя"_qs);
    EXPECT_EQ(cellOf(saved, u"A65536"_qs)[u"value"].toInt(), 65536);
    EXPECT_FALSE(cellOf(saved, u"A65000"_qs)[u"bold"].toBool());
}

TEST_F(XlsWorkbookTest, OpenReportsWhyAFileIsNotAWorkbook)
{
    QFile text(out(QStringLiteral("text.xls")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("№;Фамилия\n1;Иванов\n");
    text.close();
    QFile original(shippedTemplate(QStringLiteral("отчет.xls")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QFile truncated(out(QStringLiteral("truncated.xls")));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // The first 1536 bytes of a real file, which open must reject with a negative code.
    truncated.write(original.read(1536));
    truncated.close();

    Workbook book;
    EXPECT_EQ(book.open(out(QStringLiteral("missing.xls"))), Workbook::CannotRead);
    EXPECT_EQ(book.error().code, Error::Code::CannotRead);
    EXPECT_EQ(book.open(out(QStringLiteral("text.xls"))), Workbook::NotWorkbook);
    EXPECT_EQ(book.error().code, Error::Code::NotWorkbook);
    EXPECT_FALSE(book.error().message.empty());
    EXPECT_LT(book.open(out(QStringLiteral("truncated.xls"))), 0);
    // One shape at every layer: the number open() gives is the error's code.
    EXPECT_EQ(int(book.error().code), book.open(out(QStringLiteral("truncated.xls"))));
    // After a failed open there is no sheet, and save fails with NotOpen.
    EXPECT_EQ(book.firstSheet(), nullptr);
    EXPECT_FALSE(book.save(out(QStringLiteral("nothing.xls"))));
    EXPECT_EQ(book.error().code, Error::Code::NotOpen);

    QStringList messages;
    auto show = [&messages](const QString& m) { messages << m; };
    // OpenTemplate shows a message only for an unreadable file: the text, then "\r\n", then the
    // path.
    EXPECT_FALSE(OpenTemplate(out(QStringLiteral("missing.xls")), book, show));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], u"Ошибка при работе с excel файлом, возможно он открыть.\r\n"_qs
                               + out(QStringLiteral("missing.xls")));
    EXPECT_FALSE(OpenTemplate(out(QStringLiteral("text.xls")), book, show));
    EXPECT_EQ(messages.size(), 1);  // other failures are silent
    EXPECT_TRUE(OpenTemplate(shippedTemplate(QStringLiteral("отчет.xls")), book, show));
}

TEST_F(XlsWorkbookTest, SaveReplacesAtomicallyAndReportsFailure)
{
    Workbook book;
    ASSERT_EQ(book.open(shippedTemplate(QStringLiteral("отчет.xls"))), Workbook::Opened);
    const QString target = out(QStringLiteral("список 01.01.2024.xls"));
    book.firstSheet()->cell(3, 1).setValue(QStringLiteral("первый"));
    ASSERT_TRUE(book.save(target));
    book.firstSheet()->cell(3, 1).setValue(QStringLiteral("второй"));
    ASSERT_TRUE(book.save(target));
    EXPECT_EQ(cellOf(readWithXlrd(target), u"A3"_qs)[u"value"], u"второй"_qs);
    // Hidden files are listed too, so no temporary file from the save may remain beside the
    // target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(target).fileName()});

    // A missing folder makes the save fail with CannotWrite and a message.
    EXPECT_FALSE(book.save(out(QStringLiteral("нет такой папки/отчет.xls"))));
    EXPECT_FALSE(book.errorString().isEmpty());
    EXPECT_EQ(book.error().code, Error::Code::CannotWrite);
    // A folder under the target name makes the save fail; the file list still shows only the first
    // target.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("занято.xls")));
    EXPECT_FALSE(book.save(out(QStringLiteral("занято.xls"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(target).fileName()});
}

}  // namespace
