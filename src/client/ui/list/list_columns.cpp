/*
 * Maps the list query's field names to header titles, column kinds and centring from one fixed
 * table. It also turns number cells of the organisation and status columns into names. Both
 * lookups match field names with equalsIgnoreCase, and an unknown field falls back to its own name
 * with the AsSent kind.
 */
#include "client/ui/list/list_columns.h"

#include "common/schema.h"

#include <array>
#include <charconv>
#include <optional>

namespace kantira::ui {

namespace {

// One row of kColumns; the UTF-8 title becomes a QString on each lookup.
struct ColumnRow {
    std::string_view field;
    const char* title;
    ListColumnKind kind;
};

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

// Parses the whole cell as a signed decimal after trimming the space character only. " 12 " gives
// 12, while "12a", "+5" and "" give nothing.
std::optional<qint64> number(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    qint64 v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return v;
}

} // namespace

QString listCodeName(std::string_view fieldName, std::string_view value, const std::map<qint64, QString>& moNames)
{
    const std::optional<qint64> n = number(value);
    if (!n)
        return {};
    // Both organisation columns share the ID-to-name map; an ID missing from it gives an empty
    // name.
    if (equalsIgnoreCase(fieldName, "mo") || equalsIgnoreCase(fieldName, "MOCreator")) {
        const auto found = moNames.find(*n);
        return found != moNames.end() ? found->second : QString();
    }
    if (equalsIgnoreCase(fieldName, "status")) {
        // The captions of the status buttons of the patient page.
        static const char16_t* const kStatuses[] = {u"Находится на лечении", u"Отказ от лечения", u"Умер"};
        // Statuses 0 to 2 index the captions: "1" gives "Отказ от лечения", and a negative or
        // larger number gives nothing.
        return *n >= 0 && *n < 3 ? QString::fromUtf16(kStatuses[*n]) : QString();
    }
    return {};
}

ListColumnInfo columnInfoOf(std::string_view fieldName)
{
    // A linear scan of the 18 rows in which the first matching field wins; only the "Sex" column
    // is centred.
    for (const ColumnRow& c : kColumns) {
        if (equalsIgnoreCase(c.field, fieldName))
            return {QString::fromUtf8(c.title), c.kind, equalsIgnoreCase(c.field, "Sex")};
    }
    return {QString::fromUtf8(fieldName.data(), qsizetype(fieldName.size())),
            ListColumnKind::AsSent, false};
}

} // namespace kantira::ui
