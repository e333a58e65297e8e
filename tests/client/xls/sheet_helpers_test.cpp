/*
 * Checks ColumnLetters for bijective base-26 letters (703 = 26·26 + 26 + 1 gives AAA, 0 and
 * negatives give empty text) and CellName's letters-then-row form for row 7, column 3.
 */
#include "client/xls/sheet_helpers.h"

#include <gtest/gtest.h>

using namespace kantira::xls;

TEST(XlsHelpersTest, ColumnLettersAndCellNames)
{
    const std::pair<int, const char*> cases[] = {
        {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {256, "IV"},
        {675, "YY"}, {676, "YZ"}, {702, "ZZ"}, {703, "AAA"}, {0, ""}, {-3, ""},
    };
    for (const auto& [n, letters] : cases)
        EXPECT_EQ(ColumnLetters(n).toStdString(), letters) << n;
    EXPECT_EQ(CellName(7, 3), QStringLiteral("C7"));
    EXPECT_EQ(CellName(25, 3), QStringLiteral("C25"));
}
