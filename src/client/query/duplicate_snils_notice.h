// The notice shown when a SNILS typed into a new case is already registered.
// The queries go through a callback so that any client that runs list
// queries can serve them (RegisterClient's ExecuteList in the program).
#pragma once

#include "client/input/date_value.h"
#include "common/table_result.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kantira::query {

// Runs one list query; nullopt when the server gave no table.
using ListQueryRunner = std::function<std::optional<TableResult>(const QString& sql)>;

// The first case holding `snils`: its MO and DateMO.
QString DuplicateSnilsCaseQuery(const QString& snils);
// Name of the medical organisation `moId`.
QString DuplicateSnilsOrganisationQuery(std::int64_t moId);

// "Пациент с таким СНИЛС уже присутствует в <name>\n\rДата ввода записи: <date>".
QString DuplicateSnilsNoticeText(const QString& organisationName, DateValue dateMO,
                                 const QLocale& locale = QLocale::system());

// The notice for `snils`, or "" when no case holds it (a failed or empty
// query counts as none). An organisation that is not found gives an empty name.
QString DuplicateSnilsNotice(const QString& snils, const ListQueryRunner& runList,
                             const QLocale& locale = QLocale::system());

} // namespace kantira::query
