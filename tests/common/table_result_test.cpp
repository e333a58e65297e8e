/*
 * Checks TableResult's parsing of the two JSON answer forms: a list of objects, or fieldCount with
 * a flat "values" list of field names followed by the cells row by row, with rowCount. Row 0 holds
 * the field names and data rows count from 1. Numbers keep their written text and a JSON null
 * stays distinct from an empty string. The row edit test copies rows between two tables and checks
 * that the other rows keep their place.
 */
#include "common/table_result.h"

#include <gtest/gtest.h>

using kantira::TableResult;

TEST(TableResult, ReadsBothFormsAlike)
{
    const char* expanded =
        R"J([{"ID":1,"Fam":"Иванов","Date(DateMO)":"2024-03-15","Date(Dr)":null,"Created":136010574684},)J"
        R"J({"ID":2,"Fam":"O'Neil \"Q\"\n","Date(DateMO)":null,"Date(Dr)":"","Created":1.5}])J"
        "\n";
    const char* compact =
        R"J({"fieldCount":5,"values":["ID","Fam","Date(DateMO)","Date(Dr)","Created",)J"
        R"J(1,"Иванов","2024-03-15",null,136010574684,2,"O'Neil \"Q\"\n",null,"",1.5],"rowCount":2})J"
        "\n";
    // Both forms hold the same table, so every check must pass for each.
    for (const char* json : {expanded, compact}) {
        const auto t = TableResult::parse(json);
        ASSERT_TRUE(t) << json;
        ASSERT_EQ(t->fieldCount(), 5);
        ASSERT_EQ(t->rowCount(), 2);
        EXPECT_EQ(t->fieldName(2), "Date(DateMO)");
        // The lookup ignores case: "id" finds the field "ID", and a missing name gives -1.
        EXPECT_EQ(t->fieldIndex("id"), 0);
        EXPECT_EQ(t->fieldIndex("nope"), -1);
        EXPECT_EQ(t->text(1, 1), "Иванов");
        // A number comes back as the text it was written with, so 136010574684 and 1.5 keep their
        // digits.
        EXPECT_EQ(t->text(1, 4), "136010574684");
        EXPECT_TRUE(t->isNull(1, 3));
        EXPECT_FALSE(t->isNull(2, 3)); // an empty date is empty text, not null
        EXPECT_EQ(t->text(2, 1), "O'Neil \"Q\"\n");
        EXPECT_EQ(t->text(2, 4), "1.5");
    }
}

TEST(TableResult, ZeroRowsAndMalformedInput)
{
    // A header with zero rows is still a table whose field names can be read.
    const auto empty = TableResult::parse(R"J({"fieldCount":4,"values":["ID","MO","Name","Value"],"rowCount":0})J");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->rowCount(), 0);
    EXPECT_EQ(empty->fieldName(3), "Value");

    // Refused: empty text, null, an error object, a list of non-objects, too few values for the
    // fields, rows with different keys, a cut-off list, and a rowCount of 5 that one value row
    // does not meet.
    for (const char* bad : {"", "null", "{\"errorCode\":400}", "[1,2]", "{\"fieldCount\":2,\"values\":[\"a\"]}",
                            "[{\"a\":1},{\"b\":2}]", "[{\"a\":1", "{\"fieldCount\":1,\"values\":[\"a\",1],\"rowCount\":5}"})
        EXPECT_FALSE(TableResult::parse(bad)) << bad;
}

namespace kantira {
namespace {

// Row edits keep every other row's cells, nulls included, and take the
// source's cells as they are.
TEST(TableResult, RowEditsKeepTheOtherRows)
{
    // Flattens each data row to "id|Fam", writing "null" for a null name, so whole tables compare
    // as lists.
    const auto rows = [](const TableResult& t) {
        std::vector<std::string> out;
        for (int r = 1; r <= t.rowCount(); ++r)
            out.push_back(std::string(t.text(r, 0)) + (t.isNull(r, 1) ? "|null" : "|" + std::string(t.text(r, 1))));
        return out;
    };
    TableResult t;
    t.setFieldNames({"id", "Fam"});
    t.appendRow({"1", "А"});
    t.appendRow({"2", std::nullopt});
    t.appendRow({"3", "В"});
    TableResult fresh;
    fresh.setFieldNames({"id", "Fam"});
    fresh.appendRow({"2", "БЕЛОВ"});
    fresh.appendRow({"9", std::nullopt});

    // Row 2 of t takes row 1 of fresh; rows 1 and 3 keep their cells.
    t.replaceRow(2, fresh, 1);
    EXPECT_EQ(rows(t), (std::vector<std::string>{"1|А", "2|БЕЛОВ", "3|В"}));
    // Inserting at 4, one past the last of three rows, appends fresh's row 2 with its null;
    // inserting at 1 then puts a copy of row 1 first and moves the others down.
    t.insertRow(4, fresh, 2);
    t.insertRow(1, fresh, 1);
    EXPECT_EQ(rows(t), (std::vector<std::string>{"2|БЕЛОВ", "1|А", "2|БЕЛОВ", "3|В", "9|null"}));
    // Row 3 is the replaced "2|БЕЛОВ" from the first edit; removing row 1 after it takes out the
    // inserted copy and leaves the original order.
    t.removeRow(3);
    t.removeRow(1);
    EXPECT_EQ(rows(t), (std::vector<std::string>{"1|А", "3|В", "9|null"}));
    EXPECT_EQ(t.fieldName(1), "Fam");
}

} // namespace
} // namespace kantira
