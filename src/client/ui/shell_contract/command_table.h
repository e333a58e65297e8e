// The pages of the main window and the commands that show them: one table
// that the command dispatcher, the Save dispatcher and the key handler read.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

class QObject;

namespace kantira::ui {

// The pages in their tab order.
enum class PageSlot : std::uint8_t {
    List,
    Patient,
    Referral,
    Dispensary,
    Result,
    Prescription,
    Dispensing,
    Settings,
    About,
    Help,
    Info,
    Statistics,
    Export,
    Doctors,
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
const PageSlotRow& rowOfSlot(PageSlot slot);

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

// The commands of the window. The numbers are the ones the command buttons
// carry in their tags; a number no row names only records itself.
enum class Command : std::uint8_t {
    AddCase = 0,
    EditCase = 1,
    DeleteCase = 2,
    Settings = 3,
    About = 4,
    Statistics = 5,
    Help = 6,
    PatientInfo = 7,
    Export = 8,
    Doctors = 9,
    RecordOnly = 99, // the doctors page's buttons: recorded, nothing runs
};

// One command and what the shell does for it: either show its pages (the
// list's tab stays only with keepsList) or, without a page, run the actor's
// act(). A row that does neither only records the command.
struct CommandRow {
    Command command;
    PageSet pages = 0;
    PageSlot active = PageSlot::None; // None: the command changes no page
    bool keepsList = false;
    const char16_t* title = u"";
    bool showsSave = false;
    PageSlot savedBy = PageSlot::None; // whose save() the Save dispatcher runs
    PageSlot actor = PageSlot::None;
    int listKey = 0;                   // the key that runs it on the list page; 0: none
    bool keyIgnoredInSearch = false;   // that key does nothing while the search box has the focus
};

// The row of `command`; nullptr for a command no row handles.
const CommandRow* findCommand(Command command);
// The row run by `key` on the list page; nullptr when none.
const CommandRow* commandForListKey(int key);

// A command button carries its command's number in the "command" property;
// these are the only ways to write and read it.
void setCommandTag(QObject* button, Command command);
std::optional<Command> commandTag(const QObject* button);

} // namespace kantira::ui
