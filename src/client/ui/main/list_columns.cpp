/*
 * Maps a field name from the list query to its header title, its display and sort kind, and
 * whether the column is centred, using a fixed table matched through equalsIgnoreCase.
 */
#include "client/ui/main/list_columns.h"

#include "common/schema.h"

#include <array>

namespace kantira::ui {

namespace {

struct ColumnRow {
    std::string_view field;
    const char* title;
    ListColumnKind kind;
};

// Each field name appears once, so only the first match can ever be found.
const std::array<ColumnRow, 18> kColumns{{
    {"id", "№", ListColumnKind::Integer},
    {"ss", "СНИЛС", ListColumnKind::Text},
    {"Fam", "Фамилия", ListColumnKind::AsSent},
    {"Im", "Имя", ListColumnKind::AsSent},
    {"Ot", "Отчество", ListColumnKind::AsSent},
    {"Sex", "Пол", ListColumnKind::AsSent},
    {"Dr", "Д/р", ListColumnKind::Date},
    {"Region", "Район", ListColumnKind::AsSent},
    {"Locality", "Населенный пункт", ListColumnKind::AsSent},
    {"DateMO", "Направлен", ListColumnKind::Date},
    {"DateXEB", "Явка", ListColumnKind::Date},
    {"DSPred", "Диагноз предварительный", ListColumnKind::AsSent},
    {"MOName", "Медицинская организация", ListColumnKind::AsSent},
    {"mo", "МО №", ListColumnKind::Integer},
    {"MOCreator", "МО создало", ListColumnKind::Integer},
    {"DateLSLastNazn", "Дата назначения", ListColumnKind::Date},
    {"DateLSLastVipis", "Дата выписки", ListColumnKind::Date},
    {"status", "Статус", ListColumnKind::Integer},
}};

} // namespace

ListColumnInfo listColumnInfo(std::string_view fieldName)
{
    for (const ColumnRow& c : kColumns) {
        // Only the Sex column is centred. For example, a field named Sex gets the title Пол, kind
        // AsSent and centred true.
        if (equalsIgnoreCase(c.field, fieldName))
            return {QString::fromUtf8(c.title), c.kind, equalsIgnoreCase(c.field, "Sex")};
    }
    // An unknown field keeps its own name as title, is shown as sent and is not centred. A new
    // query column therefore still appears without a table row.
    return {QString::fromUtf8(fieldName.data(), qsizetype(fieldName.size())),
            ListColumnKind::AsSent, false};
}

} // namespace kantira::ui
