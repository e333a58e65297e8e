/*
 * Holds the two constant tables the shell reads: the page slots in tab order, and the command rows
 * that say which pages a command shows, which page saves or acts for it, and which list key runs
 * it. A compile-time check rejects an inconsistent command table. Lookups are linear scans, and
 * command numbers travel on buttons as a Qt dynamic property.
 */
#include "client/ui/shell_contract/command_table.h"

#include <QObject>
#include <QVariant>
#include <QtCore/qnamespace.h>

#include <array>

namespace kantira::ui {

namespace {

using enum PageSlot;

// rowOfSlot indexes this array by the PageSlot value, so the rows must stay in enum order with one
// row per slot before None; only Patient and Referral save on Enter.
const std::array<PageSlotRow, kPageSlotCount> kPages{{
    {List, "tsList", u"Список", false},
    {Patient, "tsDataPat", u"Общие сведения", true},
    {Referral, "tsDataMO", u"Сведения МО", true},
    {Dispensary, "tsDataXEB", u"Сведения ОД", false},
    {Result, "tsDataRez", u"Результат лечения", false},
    {Prescription, "tsDataNazn", u"Назначение ЛС", false},
    {Dispensing, "tsDataVipis", u"Выписка ЛС", false},
    {Settings, "tsSetting", u"Настройки", false},
    {About, "tsAbout", u"О программе", false},
    {Help, "tsHelp", u"Помощь", false},
    {Info, "tsInfo", u"Информация", false},
    {Statistics, "tsStatistics", u"Статистика", false},
    {Export, "tsExport", u"Экспорт", false},
    {Doctors, "tsHelper", u"Врачи", false},
}};

// Opening a case saves through the same editor when Enter is pressed on its pages.
constexpr CommandRow kCommands[] = {
    {.command = Command::AddCase, .pages = pagesOf({Patient, Referral}), .active = Patient, .title = u"Добавление данных",
     .showsSave = true, .savedBy = Patient, .listKey = Qt::Key_Insert},
    {.command = Command::EditCase, .pages = pagesOf({Patient, Referral}), .active = Patient, .title = u"Изменение данных",
     .savedBy = Patient},
    {.command = Command::DeleteCase, .actor = Patient, .listKey = Qt::Key_Delete, .keyIgnoredInSearch = true},
    {.command = Command::Settings, .pages = pagesOf({Settings}), .active = Settings, .title = u"Настройки", .showsSave = true,
     .savedBy = Settings},
    {.command = Command::About, .pages = pagesOf({About}), .active = About,
     .title = u"О программе"},
    {.command = Command::Statistics, .pages = pagesOf({Statistics}), .active = Statistics,
     .title = u"Статистика"},
    {.command = Command::Help, .pages = pagesOf({Help}), .active = Help,
     .title = u"Помощь по программе", .listKey = Qt::Key_F1},
    {.command = Command::PatientInfo, .pages = pagesOf({Info}), .active = Info, .keepsList = true,
     .title = u"Информация о пациенте"},
    {.command = Command::Export, .pages = pagesOf({Export}), .active = Export,
     .title = u"Экспорт"},
    {.command = Command::Doctors, .pages = pagesOf({Doctors}), .active = Doctors, .title = u"Cправочник врачей"},
    {.command = Command::RecordOnly},
};

// What the shell relies on: a command shows its active page and never the
// list's own tab, a page's command runs through that page rather than an
// actor, and one saves only through a page it shows.
constexpr bool rowsHangTogether()
{
    for (const CommandRow& row : kCommands) {
        // A row with no active page changes no page, so it may carry no pages, no Save, no saving
        // page and no title; DeleteCase passes with only an actor, and RecordOnly with nothing
        // set.
        if (row.active == None) {
            if (row.pages != 0 || row.showsSave || row.savedBy != None || row.title[0] != u'\0')
                return false;
            continue;
        }
        // A page row must have no actor, must show its active page, must not include the list tab
        // and must have a title; e.g. AddCase shows {Patient, Referral} with Patient active.
        if (row.actor != None || !contains(row.pages, row.active) || contains(row.pages, List)
            || row.title[0] == u'\0')
            return false;
        if (row.savedBy != None && !contains(row.pages, row.savedBy))
            return false;
    }
    // Pairwise check: no two rows share a command or a nonzero list key, while any number of rows
    // may leave the key at 0.
    for (const CommandRow& a : kCommands) {
        for (const CommandRow& b : kCommands) {
            if (&a != &b && (a.command == b.command || (a.listKey != 0 && a.listKey == b.listKey)))
                return false;
        }
    }
    return true;
}
// Evaluated at compile time, so an edit that breaks these rules stops the build.
static_assert(rowsHangTogether());

constexpr const char* kCommandProperty = "command";

} // namespace

std::span<const PageSlotRow> pageSlots()
{
    return kPages;
}

const PageSlotRow& rowOfSlot(PageSlot slot)
{
    return kPages[std::size_t(slot)];
}

// A command number with no row, such as one read from an unknown tag, yields nullptr.
const CommandRow* findCommand(Command command)
{
    for (const CommandRow& row : kCommands) {
        if (row.command == command)
            return &row;
    }
    return nullptr;
}

const CommandRow* commandForListKey(int key)
{
    // Rows without a key hold 0, so without this check key 0 would match the first row that has no
    // key.
    if (key == 0)
        return nullptr;
    for (const CommandRow& row : kCommands) {
        if (row.listKey == key)
            return &row;
    }
    return nullptr;
}

void setCommandTag(QObject* button, Command command)
{
    button->setProperty(kCommandProperty, int(command));
}

std::optional<Command> commandTag(const QObject* button)
{
    const QVariant tag = button->property(kCommandProperty);
    // A button that was never tagged has no such property and gives nullopt rather than command 0,
    // which is AddCase.
    if (!tag.isValid())
        return std::nullopt;
    // The int is cut to its low byte; a number no enumerator names comes back as that raw value,
    // and findCommand then returns nullptr for it.
    return Command(std::uint8_t(tag.toInt()));
}

} // namespace kantira::ui
