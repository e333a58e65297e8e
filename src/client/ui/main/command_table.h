// The pages of the main window and the commands that show them: one table
// that the command dispatcher, the Save dispatcher and the key handler read.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <span>

namespace kantira::ui {

// The pages in their tab order.
enum class PageSlot : std::uint8_t {
    List,
    DataPat,
    DataMO,
    DataXEB,
    DataRez,
    DataNazn,
    DataVipis,
    Setting,
    About,
    Help,
    Info,
    Statistics,
    Export,
    Helper,
    None, // no page
};
inline constexpr int kPageSlotCount = int(PageSlot::None);

struct PageSlotRow {
    PageSlot slot;
    const char* objectName; // the component name: tests and logs find pages by it
    const char16_t* caption;
    bool enterSaves;        // Enter on this page runs the Save dispatcher
};

// Every page slot, in tab order.
std::span<const PageSlotRow> pageSlots();
const PageSlotRow& pageSlot(PageSlot slot);

// A set of page slots.
using PageSet = std::uint32_t;
constexpr PageSet pagesOf(std::initializer_list<PageSlot> pages)
{
    PageSet set = 0;
    for (PageSlot s : pages)
        set |= PageSet(1) << unsigned(s);
    return set;
}
constexpr bool contains(PageSet set, PageSlot slot)
{
    return slot != PageSlot::None && (set >> unsigned(slot) & 1u) != 0;
}

struct CommandRow {
    std::uint8_t number;
    // The tabs the command shows; the list's tab stays only with keepsList.
    PageSet pages;
    PageSlot active;         // None: the command changes no page
    bool keepsList;
    const char16_t* title;
    bool showsSave;
    PageSlot savedBy;        // whose save() the Save dispatcher runs; None: nothing is saved
    int listKey;             // the key that runs it on the list page; 0: none
    bool keyIgnoredInSearch; // that key does nothing while the search box has the focus
    PageSlot actor;          // a command without a page: whose act() runs it; None: nothing
};

// The row of command `n`; nullptr for numbers no row handles (they only
// record themselves).
const CommandRow* findCommand(std::uint8_t n);
// The row run by `key` on the list page; nullptr when none.
const CommandRow* commandForListKey(int key);
std::span<const CommandRow> commandRows();

} // namespace kantira::ui
