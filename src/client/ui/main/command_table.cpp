/*
 * Holds the page table and the command table as constant arrays and answers lookups on them.
 * pageSlots and commandRows hand out whole tables as spans. pageSlot indexes the page table
 * directly by enum value. findCommand and commandForListKey scan the command rows in order and
 * return the first match, or nullptr.
 */
#include "client/ui/main/command_table.h"

#include <QtCore/qnamespace.h>

#include <array>

namespace kantira::ui {

namespace {

using enum PageSlot;

// Rows stand in PageSlot order, because pageSlot indexes this array by the enum's value. Only the
// patient and organisation pages have Enter run the Save dispatcher.
const std::array<PageSlotRow, kPageSlotCount> kPages{{
    {List, "tsList", u"Список", false},
    {DataPat, "tsDataPat", u"Общие сведения", true},
    {DataMO, "tsDataMO", u"Сведения МО", true},
    {DataXEB, "tsDataXEB", u"Сведения ОД", false},
    {DataRez, "tsDataRez", u"Результат лечения", false},
    {DataNazn, "tsDataNazn", u"Назначение ЛС", false},
    {DataVipis, "tsDataVipis", u"Выписка ЛС", false},
    {Setting, "tsSetting", u"Настройки", false},
    {About, "tsAbout", u"О программе", false},
    {Help, "tsHelp", u"Помощь", false},
    {Info, "tsInfo", u"Информация", false},
    {Statistics, "tsStatistics", u"Статистика", false},
    {Export, "tsExport", u"Экспорт", false},
    {Helper, "tsHelper", u"Врачи", false},
}};

// Command 1 saves through the same editor when Enter is pressed on its pages.
const CommandRow kCommands[] = {
    {0, pagesOf({DataPat, DataMO}), DataPat, false, u"Добавление данных", true, DataPat, Qt::Key_Insert, false, None},
    {1, pagesOf({DataPat, DataMO}), DataPat, false, u"Изменение данных", false, DataPat, 0, false, None},
    {2, pagesOf({}), None, false, u"", false, None, Qt::Key_Delete, true, DataPat},
    {3, pagesOf({Setting}), Setting, false, u"Настройки", true, Setting, 0, false, None},
    {4, pagesOf({About}), About, false, u"О программе", false, None, 0, false, None},
    {5, pagesOf({Statistics}), Statistics, false, u"Статистика", false, None, 0, false, None},
    {6, pagesOf({Help}), Help, false, u"Помощь по программе", false, None, Qt::Key_F1, false, None},
    {7, pagesOf({Info}), Info, true, u"Информация о пациенте", false, None, 0, false, None},
    {8, pagesOf({Export}), Export, false, u"Экспорт", false, None, 0, false, None},
    {9, pagesOf({Helper}), Helper, false, u"Cправочник врачей", false, None, 0, false, None},
};

} // namespace

std::span<const PageSlotRow> pageSlots()
{
    return kPages;
}

const PageSlotRow& pageSlot(PageSlot slot)
{
    // There is no search here: row i must describe slot i. The slot must not be None, whose value
    // equals kPageSlotCount and lies one past the last row.
    return kPages[std::size_t(slot)];
}

std::span<const CommandRow> commandRows()
{
    return kCommands;
}

const CommandRow* findCommand(std::uint8_t n)
{
    // Commands 0 to 9 each have exactly one row, so any other number falls through to nullptr.
    for (const CommandRow& row : kCommands) {
        if (row.number == n)
            return &row;
    }
    return nullptr;
}

const CommandRow* commandForListKey(int key)
{
    // Every row without a list key stores 0. Without this check, key 0 would match the first such
    // row, command 1.
    if (key == 0)
        return nullptr;
    for (const CommandRow& row : kCommands) {
        if (row.listKey == key)
            return &row;
    }
    return nullptr;
}

} // namespace kantira::ui
