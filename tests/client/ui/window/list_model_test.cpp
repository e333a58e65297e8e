// The list model over a table result: row colours, titles, date display,
// alignment, truncation tooltips and sorting by permutation.
#include "client/ui/list/list_item_delegate.h"
#include "client/ui/common/colour_contrast.h"
#include "client/ui/list/list_columns.h"
#include "client/ui/list/list_row_colour.h"
#include "client/ui/list/list_table_model.h"

#include <QFontMetrics>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace kantira::ui {
namespace {

// One row of the colour table: the facts of a list row, its grid row number, whether it is
// selected, and the colour the model must give it, where nullopt means no background of its own,
// so the view's default shows.
struct ColourCase {
    const char* name;
    // The facts are a status code followed by two date fields; as the cases show, a date field
    // that is empty or "0" counts as absent.
    ListRowFacts facts;
    int gridRow;
    bool selected;
    std::optional<QColor> expected;
};

TEST(ListRowColour, FirstMatchingRuleWins)
{
    // The cases are ordered by rule priority. A refusal (status "1") wins even with both dates
    // set, death (status "2") wins over a third-field date, a third-field date wins over a
    // second-field date, and only a row with none of these falls to the plain stripe. Selection
    // only darkens the shade of the rule that matched. An empty status with a third-field date
    // still counts as dispensed, and status "3" is treated like no status.
    const ColourCase cases[] = {
        {"refused, selected", {"1", "", ""}, 1, true, QColor(228, 120, 51)},
        {"refused, with drugs", {"1", "2018-01-01", "2018-02-01"}, 2, false, QColor(244, 164, 96)},
        {"died, selected", {"2", "", "2018-02-01"}, 3, true, QColor(105, 105, 105)},
        {"died", {"2", "", ""}, 4, false, QColor(128, 128, 128)},
        {"dispensed, selected", {"0", "2018-01-01", "2018-02-01"}, 1, true, QColor(50, 200, 50)},
        {"dispensed, empty status", {"", "", "2018-02-01"}, 1, false, QColor(100, 250, 100)},
        {"prescribed, selected", {"", "2018-01-01", ""}, 1, true, QColor(242, 175, 0)},
        {"prescribed", {"0", "2018-01-01", "0"}, 2, false, QColor(255, 220, 125)},
        {"plain, selected", {"0", "", ""}, 5, true, QColor(192, 192, 192)},
        {"plain, even row", {"0", "0", ""}, 2, false, QColor(240, 240, 240)},
        {"plain, odd row keeps the default", {"", "", ""}, 3, false, std::nullopt},
        {"unknown status counts as none", {"3", "", ""}, 1, false, std::nullopt},
    };
    // Each case is checked on its own; the name streamed after the expectation says which case
    // failed.
    for (const ColourCase& c : cases)
        EXPECT_EQ(ListRowColour(c.facts, c.gridRow, c.selected), c.expected) << c.name;
}

// The numbers that the list shows as the query's data, named.
TEST(ListCodeName, OrganisationsAndStatusesByName)
{
    // Organisation names come only from the map passed in, keyed by number; status names are fixed
    // inside listCodeName.
    const std::map<qint64, QString> mo{{1, QStringLiteral("ГБ №1")}, {15, QStringLiteral("ООД")}};
    const struct {
        const char* field;
        const char* value;
        const char* name;
    } cases[] = {
        {"mo", "1", "ГБ №1"},
        {"MOCreator", "15", "ООД"},
        {"MO", " 15 ", "ООД"},
        {"mo", "2", ""}, // an organisation the list does not know
        {"mo", "", ""},
        {"status", "0", "Находится на лечении"},
        {"Status", "1", "Отказ от лечения"},
        {"status", "2", "Умер"},
        {"status", "5", ""},
        {"status", "x", ""},
        {"id", "1", ""}, // other numbers stand for nothing
    };
    // As the cases show, the field name matches in any letter case, the value is trimmed (" 15 "
    // finds 15), and an unknown number, an empty or non-numeric value, or any other field gives an
    // empty string.
    for (const auto& c : cases)
        EXPECT_EQ(listCodeName(c.field, c.value, mo), QString::fromUtf8(c.name)) << c.field << "=" << c.value;
}

// A selected row stands out on every row colour: the delegate's black
// frame is seen against the selected colour (3:1, as for any outline),
// and the text is legible on it in the colour the delegate picks.
TEST(ListRowColour, SelectedRowIsFramedVisiblyAndItsTextLegibleOnEveryColour)
{
    // One facts value per rule, in priority order: refused, died, dispensed, prescribed, plain.
    const ListRowFacts kinds[] = {{"1", "", ""}, {"2", "", ""}, {"0", "", "2018-02-01"}, {"0", "2018-01-01", ""},
                                  {"0", "", ""}};
    for (const ListRowFacts& facts : kinds) {
        // Grid rows 1 and 2 cover both stripes, because the plain rule gives odd and even rows
        // different colours.
        for (int gridRow : {1, 2}) {
            // A nullopt colour means the view's default background; white stands in for it so the
            // contrast can be computed.
            const QColor selected = ListRowColour(facts, gridRow, true).value_or(QColor(Qt::white));
            const QColor plain = ListRowColour(facts, gridRow, false).value_or(QColor(Qt::white));
            // Selection must always change the colour; otherwise the selected row would be marked
            // by its frame alone.
            EXPECT_NE(selected, plain) << std::string(facts.status) << gridRow;
            EXPECT_GE(contrastRatio(Qt::black, selected), 3.0) << selected.name().toStdString();
            // Legibility is checked for both shades, using the text colour that textColourOn
            // chooses rather than one fixed colour.
            for (const QColor& c : {selected, plain})
                EXPECT_GE(contrastRatio(textColourOn(c), c), kLegibleContrast) << c.name().toStdString();
        }
    }
}

// Three rows in a deliberate disorder. Ids 9, 10 and 2 sort differently as numbers and as text.
// The second row's "Dr" holds a date with a time part. The third row has null birth date and
// status and only a DateLSLastNazn date, which makes it a prescribed row. "Extra" is a field with
// no known title.
TableResult sampleList()
{
    TableResult t;
    t.setFieldNames({"id", "ss", "Fam", "Im", "Ot", "Sex", "Dr", "status", "DateLSLastNazn", "Extra"});
    t.appendRow({"9", "111-111-111 11", "ЯКОВЛЕВ", "ЯН", "ЯКОВЛЕВИЧ", "М", "1950-03-04", "0", "", "x"});
    t.appendRow({"10", "222-222-222 22", "АНДРЕЕВ", "АНДРЕЙ", "А", "М", "1960-12-31T10:20:30", "1", "", "y"});
    t.appendRow({"2", "333-333-333 33", "ЁЖИКОВ", "ЕГОР", "", "М", std::nullopt, std::nullopt,
                 "2018-05-01", "z"});
    return t;
}

// Reads one column in view order through data(), so the result reflects the sort permutation and
// the display form of dates.
std::vector<QString> column(const ListTableModel& m, int col)
{
    std::vector<QString> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.push_back(m.data(m.index(r, col)).toString());
    return out;
}

TEST(ListTableModel, ShowsTitlesDatesAlignmentAndColours)
{
    ListTableModel m;
    EXPECT_FALSE(m.hasTable());
    m.setTable(sampleList());
    ASSERT_EQ(m.rowCount(), 3);
    ASSERT_EQ(m.columnCount(), 10);
    // Known field names get their display titles ("id" shows as "№"); an unknown field such as
    // "Extra" keeps its own name as its title.
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("№"));
    EXPECT_EQ(m.headerData(6, Qt::Horizontal).toString(), QStringLiteral("Д/р"));
    EXPECT_EQ(m.headerData(7, Qt::Horizontal).toString(), QStringLiteral("Статус"));
    EXPECT_EQ(m.headerData(9, Qt::Horizontal).toString(), QStringLiteral("Extra"));

    // Dates show as day.month.year, the time part of a date-time is dropped, and a null cell shows
    // as empty.
    EXPECT_EQ(column(m, 6), (std::vector<QString>{"04.03.1950", "31.12.1960", ""}));
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), QStringLiteral("ЯКОВЛЕВ"));
    // Column 5 ("Sex") is centred; column 4 ("Ot") is not.
    EXPECT_EQ(m.data(m.index(0, 5), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
    EXPECT_NE(m.data(m.index(0, 4), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);

    // Row 2 (grid row 2) refused; row 3 prescribed; row 1 odd and plain.
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
    // The background depends on the row's facts whatever the column: model row 1 is grid row 2,
    // which is the refused row.
    EXPECT_EQ(m.data(m.index(1, 3), Qt::BackgroundRole).value<QColor>(), QColor(244, 164, 96));
    EXPECT_EQ(m.data(m.index(2, 9), Qt::BackgroundRole).value<QColor>(), QColor(255, 220, 125));
    // Moving the selection recolours both rows. Row 1 gets the refused selected shade; after the
    // selection moves to row 0, row 1 returns to its plain refused colour, and row 0, which is
    // plain and odd, gets the grey used for a selected plain row.
    m.setSelectedRow(1);
    EXPECT_EQ(m.data(m.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(228, 120, 51));
    m.setSelectedRow(0);
    EXPECT_EQ(m.data(m.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(192, 192, 192));
    EXPECT_EQ(m.data(m.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(244, 164, 96));
}

TEST(ListTableModel, SortsAscendingThenReversesAndResetsOnLoad)
{
    ListTableModel m;
    m.setTable(sampleList());
    // Numbers sort as numbers, not as text.
    m.sortByColumnClick(0);
    // Compared as text, the order would be "10", "2", "9".
    EXPECT_EQ(column(m, 0), (std::vector<QString>{"2", "9", "10"}));
    EXPECT_FALSE(m.sortDescending());
    // A second click on the same column reverses the order instead of sorting again.
    m.sortByColumnClick(0);
    EXPECT_EQ(column(m, 0), (std::vector<QString>{"10", "9", "2"}));
    EXPECT_TRUE(m.sortDescending());
    // A new column starts ascending; Cyrillic by code point puts Ё first.
    m.sortByColumnClick(2);
    // Ё (U+0401) comes before А (U+0410) in code point order, so no locale collation is applied.
    EXPECT_EQ(column(m, 2), (std::vector<QString>{"ЁЖИКОВ", "АНДРЕЕВ", "ЯКОВЛЕВ"}));
    // Dates: no date first, then by date; display stays date only.
    m.sortByColumnClick(6);
    EXPECT_EQ(column(m, 6), (std::vector<QString>{"", "04.03.1950", "31.12.1960"}));
    // The third appended row comes first and tableRow gives 3 for it, so tableRow counts from 1;
    // id "10" has the latest birth date, which puts it at view row 2.
    EXPECT_EQ(m.tableRow(0), 3);
    EXPECT_EQ(m.findViewRow(0, "10"), 2);

    // Loading a table drops the sort: sortColumn is -1 and the rows return to table order.
    m.setTable(sampleList());
    EXPECT_EQ(m.sortColumn(), -1);
    EXPECT_EQ(column(m, 0), (std::vector<QString>{"9", "10", "2"}));
}

TEST(ListItemDelegate, TooltipOnlyForTruncatedText)
{
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 20);
    const QString longText = QStringLiteral("МЕДИЦИНСКАЯ ОРГАНИЗАЦИЯ НОМЕР ОДИН");
    EXPECT_TRUE(ListItemDelegate::isTruncated(option, longText));
    EXPECT_FALSE(ListItemDelegate::isTruncated(option, QStringLiteral("М")));
    // Once the cell is as wide as the text plus 20 px, the text counts as fitting, so the check
    // allows for padding inside the rect.
    option.rect.setWidth(option.fontMetrics.horizontalAdvance(longText) + 20);
    EXPECT_FALSE(ListItemDelegate::isTruncated(option, longText));
}

} // namespace
} // namespace kantira::ui
