// The columns of the patient list: header titles and the types declared for
// them, looked up by the result field name.
#pragma once

#include <QString>

#include <string_view>

namespace kantira::ui {

// How a list column is shown and sorted.
enum class ListColumnKind { AsSent, Text, Integer, Date };

struct ListColumnInfo {
    QString title;       // header title; the field name when the column is unknown
    ListColumnKind kind = ListColumnKind::AsSent;
    bool centred = false;
};

// Title and declared type of a result field of the list query.
ListColumnInfo listColumnInfo(std::string_view fieldName);

} // namespace kantira::ui
