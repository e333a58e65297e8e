#pragma once

// The reports of the Export page and of the command-line exporter.

#include "client/input/date_value.h"
#include "client/reports/report_environment.h"

namespace kantira::reports {

// The export kind: an item of the list filters (0..10). Kinds 7 and 8 give
// the prescription list, 9 and 10 the list of distinct beneficiaries (their
// filter is not applied); every other kind the register export.
ReportResult RegisterExport(const ReportEnvironment& env, int kind, DateValue dateFrom, DateValue dateTo);

// The register export proper: the cases of the user's organisation created
// in the period, under the filter of `kind`, one row each.
ReportResult RegisterList(const ReportEnvironment& env, int kind, DateValue dateFrom, DateValue dateTo);

// One row per drug record of the cases with a prescription date created in
// the period, of every organisation.
ReportResult PrescriptionList(const ReportEnvironment& env, DateValue dateFrom, DateValue dateTo);

// One row per distinct beneficiary of the same cases.
ReportResult BeneficiaryList(const ReportEnvironment& env, DateValue dateFrom, DateValue dateTo);

// The summary report: the seven counts per organisation with a totals row,
// queried under the service account.
ReportResult StatisticsReport(const ReportEnvironment& env, DateValue dateFrom, DateValue dateTo);

}  // namespace kantira::reports
