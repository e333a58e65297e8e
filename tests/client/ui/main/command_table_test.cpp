// The command table's rows hang together: what a row names exists, and
// every number and key leads to at most one row.
#include "client/ui/main/command_table.h"

#include <QtCore/qnamespace.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kantira::ui {
namespace {

TEST(CommandTable, PagesAreInTabOrderWithDistinctNames)
{
    std::set<std::string> names;
    int index = 0;
    for (const PageSlotRow& row : pageSlots()) {
        EXPECT_EQ(int(row.slot), index++);
        EXPECT_EQ(&pageSlot(row.slot), &row);
        EXPECT_TRUE(names.insert(row.objectName).second) << row.objectName;
    }
    EXPECT_EQ(index, kPageSlotCount);
    EXPECT_STREQ(pageSlot(PageSlot::List).objectName, "tsList");
    EXPECT_STREQ(pageSlot(PageSlot::Helper).objectName, "tsHelper");
}

TEST(CommandTable, RowsNameTheirOwnPages)
{
    std::set<int> numbers;
    for (const CommandRow& row : commandRows()) {
        EXPECT_TRUE(numbers.insert(row.number).second) << int(row.number);
        EXPECT_EQ(findCommand(row.number), &row);
        if (row.active == PageSlot::None) {
            // A command without a page changes no state: no tabs, no title, no Save.
            EXPECT_EQ(row.pages, PageSet(0)) << int(row.number);
            EXPECT_FALSE(row.showsSave) << int(row.number);
            continue;
        }
        // A command that shows a page runs through that page, not an actor.
        EXPECT_EQ(row.actor, PageSlot::None) << int(row.number);
        EXPECT_TRUE(contains(row.pages, row.active)) << int(row.number);
        EXPECT_FALSE(contains(row.pages, PageSlot::List)) << int(row.number);
        EXPECT_FALSE(QString::fromUtf16(row.title).isEmpty()) << int(row.number);
        if (row.savedBy != PageSlot::None) {
            EXPECT_TRUE(contains(row.pages, row.savedBy)) << int(row.number);
        }
    }
    for (int n : {10, 99, 200, 255})
        EXPECT_EQ(findCommand(std::uint8_t(n)), nullptr) << n;
}

TEST(CommandTable, CaseCommandsGoThroughThePatientPage)
{
    // New and opened cases save through the editor's first page; deleting
    // acts there without showing a page.
    EXPECT_EQ(findCommand(0)->savedBy, PageSlot::DataPat);
    EXPECT_EQ(findCommand(1)->savedBy, PageSlot::DataPat);
    EXPECT_EQ(findCommand(2)->actor, PageSlot::DataPat);
    EXPECT_EQ(findCommand(2)->active, PageSlot::None);
}

TEST(CommandTable, ListKeys)
{
    struct Case {
        int key;
        int command; // -1: none
    };
    const Case cases[] = {
        {Qt::Key_F1, 6}, {Qt::Key_Insert, 0}, {Qt::Key_Delete, 2},
        // Enter opens the selected row through the list page; F3 does nothing.
        {Qt::Key_Return, -1}, {Qt::Key_F3, -1}, {0, -1},
    };
    for (const Case& c : cases) {
        const CommandRow* row = commandForListKey(c.key);
        EXPECT_EQ(row ? int(row->number) : -1, c.command) << c.key;
    }
    EXPECT_TRUE(commandForListKey(Qt::Key_Delete)->keyIgnoredInSearch);
    EXPECT_FALSE(commandForListKey(Qt::Key_Insert)->keyIgnoredInSearch);
}

} // namespace
} // namespace kantira::ui
