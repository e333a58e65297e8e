// The columns of the patient list: header titles and the types declared for
// them, looked up by the result field name.
#pragma once

#include <QString>

#include <map>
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
ListColumnInfo columnInfoOf(std::string_view fieldName);

// What a number of the list stands for: the organisation of "МО №" and "МО
// создало" by the names in `moNames` (by ID), the patient's status of
// "Статус". Empty for other columns and for numbers without a name.
QString listCodeName(std::string_view fieldName, std::string_view value, const std::map<qint64, QString>& moNames);

} // namespace kantira::ui
