/*
 * Writes each formula of kCases into column C of a shipped template, below fixed operands in
 * column A. It then saves the workbook and reads it back with xlrd, comparing each cached result's
 * type and value with the expected ones. Malformed or unknown formulas must stay plain text, which
 * shows as an expected value equal to the formula text itself.
 */
#include "client/xls/sheet.h"
#include "client/xls/workbook.h"
#include "xls_reader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace kantira::xls;
using namespace kantira::reports::test;

namespace {

// Case N sits in cell C N, so later cases can refer to the results of earlier ones.
struct FormulaCase {
    const char* text;
    const char* type;     // as xlrd reads the cached result; "text" for a non-formula
    const char* value;    // number, text or error text
};

// A1 = 2, A2 = 3, A3 = "текст", A4 = "5" (text).
const FormulaCase kCases[] = {
    {"=A1+A2*2", "number", "8"},
    {"=(A1+A2)*2", "number", "10"},
    {"= A1 * ( A2 - 1 )", "number", "4"},
    {"=-A1^2", "number", "4"},
    {"=A2/A1", "number", "1.5"},
    {"=A1/0", "error", "#DIV/0!"},
    {"=A3+1", "error", "#VALUE!"},
    {"=A4+1", "number", "6"},
    {"=A1&\"-\"&A3", "text", "2-текст"},
    {"=\"он сказал \"\"да\"\"\"", "text", "он сказал \"да\""},
    {"=SUM(A1:A4)", "number", "5"},
    {"=sum(a1:a2;10)", "number", "15"},
    {"=COUNT(A1:A4,7)", "number", "3"},
    {"=AVERAGE(A1:A2)", "number", "2.5"},
    {"=AVERAGE(A3:A4)", "error", "#DIV/0!"},
    {"=MIN(A1:A2,1)", "number", "1"},
    {"=MAX(A1:A2)", "number", "3"},
    {"=MAX(A3)", "number", "0"},
    {"=IF(A2>A1,\"больше\",\"меньше\")", "text", "больше"},
    {"=IF(A1>=3,1)", "bool", "0"},
    {"=A1<>2", "bool", "0"},
    {"=A3=\"ТЕКСТ\"", "bool", "1"},
    {"=$A$1*10+A$2", "number", "23"},
    {"=50%", "number", "0.5"},
    {"=B1+1", "number", "1"},      // an empty cell counts as 0
    {"=C1*2", "number", "16"},     // a formula of another formula
    {"=1.5E3", "number", "1500"},
    {"=SUM(A1:A2", "text", "=SUM(A1:A2"},
    {"=FOO(1)", "text", "=FOO(1)"},
    {"=A0", "text", "=A0"},
    {"=IW1", "text", "=IW1"},
    {"=", "text", "="},
    {"=1+", "text", "=1+"},
    {"=IF(1)", "text", "=IF(1)"},
};

TEST(XlsFormulaTest, FormulasCarryCachedResultsReadersSee)
{
    QTemporaryDir dir;
    Workbook book;
    ASSERT_EQ(book.open(shippedTemplate(QStringLiteral("список НС и ПВ.xls"))), Workbook::Opened);
    Sheet& sheet = *book.firstSheet();
    sheet.cell(1, 1).setValue(2);
    sheet.cell(2, 1).setValue(3);
    sheet.cell(3, 1).setValue(QStringLiteral("текст"));
    // The leading apostrophe makes A4 the text "5", which =A4+1 still reads as 6, while SUM and
    // COUNT over A1:A4 skip it.
    sheet.cell(4, 1).setValue(QStringLiteral("'5"));
    // B1 is left empty, so =B1+1 gives 1.
    sheet.cell(1, 2).setValue(QString());
    int row = 0;
    for (const FormulaCase& c : kCases) {
        ++row;
        // Rows follow kCases, so =C1*2 in C26 doubles C1's =A1+A2*2, that is 2+3*2=8, giving 16;
        // =$A$1*10+A$2 gives 20+3=23.
        ASSERT_TRUE(sheet.cell(row, 3).setValue(QString::fromUtf8(c.text)));
        // A text that is not a formula is kept as it stands.
        EXPECT_EQ(sheet.cell(row, 3).isFormula(), std::string(c.text) != c.value) << c.text;
    }
    const QString file = dir.filePath(QStringLiteral("formulas.xls"));
    ASSERT_TRUE(book.save(file));

    // xlrd's view of the saved file, with cells looked up by A1 name.
    const QJsonObject saved = readWithXlrd(file);
    row = 0;
    for (const FormulaCase& c : kCases) {
        ++row;
        const QJsonObject cell = cellOf(saved, QStringLiteral("C%1").arg(row));
        EXPECT_EQ(cell[u"type"].toString().toStdString(), c.type) << c.text;
        const QJsonValue v = cell[u"value"];
        // Numeric values are compared as doubles with the expected text parsed, such as "1.5";
        // other values are compared as strings.
        if (v.isDouble())
            EXPECT_DOUBLE_EQ(v.toDouble(), QString::fromUtf8(c.value).toDouble()) << c.text;
        else
            EXPECT_EQ(v.toString(), QString::fromUtf8(c.value)) << c.text;
    }
}

}  // namespace
