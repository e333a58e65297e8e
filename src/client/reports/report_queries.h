#pragma once

// The SQL texts of the reports. Pure functions: the period is two date values
// of whole local days (see query::CreatedBetween for how they become UTC
// bounds), the filters are those of the patient list (query::AddFilterCondition).

#include "client/input/date_value.h"

#include <QString>
#include <QTimeZone>

namespace kantira::reports {

// The register export: every case of organisation `mo` created in the
// period, with the filter of item `kind`. `mo` 0 means `currentMO`.
QString RegisterExportQuery(int kind, DateValue dateFrom, DateValue dateTo, int mo, int currentMO,
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

// One row per drug record of every case that has a prescription date and
// was created in the period, of every organisation.
QString PrescriptionListQuery(DateValue dateFrom, DateValue dateTo,
                              const QTimeZone& zone = QTimeZone::systemTimeZone());
// One row per distinct patient (SNILS, name, birth and inclusion dates) of
// the same cases.
QString BeneficiaryListQuery(DateValue dateFrom, DateValue dateTo,
                             const QTimeZone& zone = QTimeZone::systemTimeZone());

// Cases per organisation ("mo", "cnt") created in the period and matching
// the filter of item `kind` (0 for all).
QString CountQuery(int kind, DateValue dateFrom, DateValue dateTo,
                   const QTimeZone& zone = QTimeZone::systemTimeZone());
// The seven counts side by side, one row per organisation name.
QString StatisticsQuery(DateValue dateFrom, DateValue dateTo, const QTimeZone& zone = QTimeZone::systemTimeZone());

}  // namespace kantira::reports
