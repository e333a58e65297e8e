/*
 * Checks that TableStreamParser, fed an answer in arbitrary pieces, gives exactly the table
 * TableResult::parse gives for the whole text, and refuses exactly what that parser refuses. It
 * also checks that rowsRead rises row by row while bytes arrive and that firstRows copies the
 * leading complete rows before the end. Tables are compared through cellsOf, which flattens the
 * size, every cell and every null.
 */
#include "common/table_stream_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kantira {
namespace {

// Everything a table holds, for comparing two of them.
std::vector<std::string> cellsOf(const TableResult& t)
{
    // The first entry is "fields x rows", so tables of different shape never compare equal by
    // their cells alone.
    std::vector<std::string> out{std::to_string(t.fieldCount()) + "x" + std::to_string(t.rowCount())};
    // Starts at row 0 so the field names are compared too.
    for (int r = 0; r <= t.rowCount(); ++r)
        for (int c = 0; c < t.fieldCount(); ++c)
            out.push_back(t.isNull(r, c) ? std::string("<null>") : "[" + std::string(t.text(r, c)) + "]");
    return out;
}

std::optional<TableResult> parseInPieces(std::string_view json, std::size_t cut, std::size_t step)
{
    TableStreamParser parser;
    // The first piece is cut bytes long, which may be empty; the rest follows in pieces of step
    // bytes, the last one possibly shorter.
    parser.feed(json.substr(0, cut));
    for (std::size_t at = cut; at < json.size(); at += step)
        parser.feed(json.substr(at, step));
    return parser.finish();
}

// Whatever the pieces, the streamed table is the one the whole-answer
// parser gives; answers it refuses are refused too.
TEST(TableStreamParser, GivesTheWholeAnswerParsersTableHoweverCut)
{
    // The accepted answers cover both forms, both JSON escape kinds and a surrogate pair, unsigned
    // integers up to 18446744073709551615, exponents, nested arrays and objects as cells, keys out
    // of order, an empty list and zero rows. The refused ones break JSON or the table rules in one
    // place each.
    const std::string answers[] = {
        // Both forms, escapes, a surrogate pair, numbers written back, nulls, booleans.
        R"J([{"ID":1,"Fam":"Иванов","Date(Dr)":null,"Created":136010574684,"x":true},)J"
        R"J({"ID":-2,"Fam":"O'Neil \"Q\"\n\\ \/ \u0416 \ud83d\ude00","Date(Dr)":"","Created":1.50,"x":false},)J"
        R"J({"ID":18446744073709551615,"Fam":"","Date(Dr)":"2024-03-15","Created":2.5e3,"x":-0.125}])J"
        "\n",
        R"J( { "fieldCount" : 2 , "values" : [ "ID" , "Fam" , 1 , "А\tБ" , 2 , null ] , "rowCount" : 2 } )J",
        R"J({"values":["a",1e2,"b",[1, {"k" : "v"}]],"extra":{"values":[1]},"fieldCount":1})J",
        R"J({"fieldCount":4,"values":["ID","MO","Name","Value"],"rowCount":0})J",
        R"J([])J",
        R"J([{"a":[1,2.50],"b":{"c":null}}])J",
        // Refused by both.
        "", "null", "7", R"J("text")J", R"J({"errorCode":400})J", "[1,2]", R"J({"fieldCount":2,"values":["a"]})J",
        R"J([{"a":1},{"b":2}])J", R"J([{"a":1},{"a":1,"b":2}])J", R"J([{"a":1,"b":2},{"a":1}])J", R"J([{"a":1})J",
        R"J({"fieldCount":1,"values":["a",1],"rowCount":5})J", R"J({"fieldCount":1.0,"values":["a",1]})J",
        R"J({"fieldCount":1,"values":"a"})J", R"J([{"a":01}])J", R"J([{"a":1.}])J", R"J([{"a":-}])J",
        R"J([{"a":nul}])J", R"J([{"a":nulll}])J", R"J([{"a":"\x"}])J", R"J([{"a":"\ud83d"}])J", R"J([{"a":1}] x)J",
        R"J([{"a":1}][])J", R"J([{"a" 1}])J", R"J([{"a":1,}])J", R"J([{"a":1}}])J", R"J({"fieldCount":1,"values":["a",1]})J",
        R"J([{"a":"unterminated}])J", R"J([{"a":99999999999999999999999}])J",
    };
    for (const std::string& json : answers) {
        const std::optional<TableResult> whole = TableResult::parse(json);
        // Every cut point from 0 to the full length is tried, so each token is split at every byte
        // at least once.
        for (std::size_t cut = 0; cut <= json.size(); ++cut) {
            // Steps of 1 and 7 split the rest finely; size + 1 feeds the whole rest in one piece.
            for (std::size_t step : {std::size_t(1), std::size_t(7), json.size() + 1}) {
                const std::optional<TableResult> streamed = parseInPieces(json, cut, step);
                // ASSERT stops at the first mismatch, so one broken cut does not flood the log
                // with failures.
                ASSERT_EQ(bool(streamed), bool(whole)) << json << " cut at " << cut << " step " << step;
                if (whole) {
                    ASSERT_EQ(cellsOf(*streamed), cellsOf(*whole)) << json << " cut at " << cut;
                }
            }
        }
    }
}

// rowsRead must rise one row at a time as each row object or each complete group of fieldCount
// values closes.
TEST(TableStreamParser, CountsAndGivesTheFirstRowsAsTheyArrive)
{
    const std::string expanded = R"J([{"a":1},{"a":2},{"a":3}])J";
    const std::string compact = R"J({"fieldCount":1,"values":["a",1,2,3]})J";
    for (const std::string& json : {expanded, compact}) {
        TableStreamParser parser;
        std::vector<int> seen;
        for (char c : json) {
            parser.feed(std::string_view(&c, 1));
            // Records each new count once, so the list holds the values in the order seen.
            if (seen.empty() || seen.back() != parser.rowsRead())
                seen.push_back(parser.rowsRead());
        }
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3})) << json;
        ASSERT_TRUE(parser.finish());
    }

    // The first rows of the expanded form, copied while the rest arrives.
    TableStreamParser parser;
    parser.feed(R"J([{"a":1,"b":null},{"a":2,"b":"x"},{"a":3,)J");
    // Only two rows are complete, since the third has no "b" yet, so three cannot be given.
    EXPECT_FALSE(parser.firstRows(3));
    // Asking for rows does not consume them: the parser goes on with the rest and still finishes
    // with the full table.
    const std::optional<TableResult> first = parser.firstRows(2);
    ASSERT_TRUE(first);
    EXPECT_EQ(cellsOf(*first), (std::vector<std::string>{"2x2", "[a]", "[b]", "[1]", "<null>", "[2]", "[x]"}));
    parser.feed(R"J("b":"y"}])J");
    ASSERT_TRUE(parser.finish());
}

} // namespace
} // namespace kantira
