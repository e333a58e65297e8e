/*
 * Tests how a list row's id cell is read and used to open its record, and how a string list is
 * filled from a table column. Rows are read from row 1 onward, with row 0 holding the column
 * names. A bad row or a missing id throws ConversionError. A record deleted since the list was
 * loaded opens as an empty record instead.
 */
#include "client/model/ls_doz.h"
#include "client/model/recs.h"
#include "client/model/record_operations.h"
#include "register_test_server.h"

#include <gtest/gtest.h>

namespace kantira {
namespace {

// In this table the id comes from the "ID" column, not the "r.id" column whose cells hold 0.
TEST(ListRowId, TakesTheIdCellOfAListRow)
{
    const auto t = TableResult::parse(
        R"({"fieldCount":3,"values":["Fam","r.id","ID",)"
        R"("A",0,12,"B",0,3000000000,"C",0,"x"],"rowCount":3})");
    ASSERT_TRUE(t);
    EXPECT_EQ(listRowId(&*t, 1), 12);
    EXPECT_EQ(listRowId(&*t, 2), 3000000000); // above 2^31 opens like any other
    // Row 0 is the names row, row 3 holds "x" in the id cell, and rows 4 and -1 lie outside the
    // table; each of these throws.
    for (const int row : {0, 3, 4, -1})
        EXPECT_THROW(listRowId(&*t, row), ConversionError) << row;
    EXPECT_THROW(listRowId(nullptr, 1), ConversionError);
    // A table in object form with no id column throws as well.
    const auto noId = TableResult::parse(R"([{"Fam":"A"}])");
    EXPECT_THROW(listRowId(&*noId, 1), ConversionError);
}

class RecordOperations : public ::testing::Test {
protected:
    test::RegisterTestServer server;
    std::unique_ptr<RegisterClient> client = server.adminClient();

    qint64 insertCase(const QString& fam)
    {
        Recs r;
        r.setFam(fam);
        return client->Add(r).valueOr(0);
    }
};

TEST_F(RecordOperations, GetCurrentOpensTheRowsRecord)
{
    const qint64 first = insertCase(QStringLiteral("Первый"));
    const qint64 second = insertCase(QStringLiteral("Второй"));
    auto list = client->ExecuteList(QStringLiteral("select r.id, Fam from Recs r order by Fam"));
    ASSERT_TRUE(list);
    // Sorted by surname, "Второй" comes before "Первый", so row 1 is the second case added.
    const Recs r = GetCurrent<Recs>(*client, &*list, 1);
    EXPECT_EQ(r.id(), second);
    EXPECT_EQ(r.fam(), QStringLiteral("Второй"));
    EXPECT_THROW(GetCurrent<Recs>(*client, &*list, 0), ConversionError);

    // Deleted since the list was loaded: an empty record.
    ASSERT_TRUE(client->Delete(tables::Recs, first));
    // The list still has the deleted row, and opening it gives id 0 instead of throwing.
    EXPECT_EQ(GetCurrent<Recs>(*client, &*list, 2).id(), 0);
}

TEST_F(RecordOperations, ColumnValuesToListSkipsEmptiesAndFoldsDistinctValues)
{
    for (const char* fam : {"Смирнов", "Смирнов ", "Антонов", ""})
        insertCase(QString::fromUtf8(fam));
    // The old entry must be replaced, not appended to.
    QStringList list{QStringLiteral("stale")};
    ColumnValuesToList(*client, tables::Recs, list, QStringLiteral("Fam"), QString(), true);
    // The test sorts the list itself, since the order of the folded values is not checked. Empty
    // values are skipped, and "Смирнов " folds into "Смирнов".
    list.sort();
    EXPECT_EQ(list, (QStringList{QStringLiteral("Антонов"), QStringLiteral("Смирнов")}));

    ColumnValuesToList(*client, tables::Recs, list, QStringLiteral("Fam"), QString(), false);
    // Without folding the two Смирнов entries both stay, which with Антонов gives three.
    EXPECT_EQ(list.size(), 3);

    ColumnValuesToList(*client, tables::LSDoz, list, QStringLiteral("Doz"),
                       QStringLiteral("Form = :('нет такой'):"), false);
    EXPECT_TRUE(list.isEmpty());

    list = QStringList{QStringLiteral("stale")};
    // An unknown column clears the list instead of throwing.
    ColumnValuesToList(*client, tables::Recs, list, QStringLiteral("NoSuchColumn"), QString(), false);
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
} // namespace kantira
