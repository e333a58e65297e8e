#pragma once

// The template each report starts from (in the data folder) and the name of
// the file it saves (in the export folder). Both folders end in a separator.

#include <QString>

namespace kantira::reports {

enum class ReportKind {
    RegisterExport,   // "список"
    Statistics,       // "отчет", saved under the register export's name
    Prescriptions,    // "список НС и ПВ"
    Beneficiaries,    // "список НС и ПВ уник", saved under the prescription list's name
};

// The template's base name, without ".xls".
QString TemplateBaseName(ReportKind kind);
// The saved file's base name, without the date and ".xls".
QString OutputBaseName(ReportKind kind);

// dataDir + template name + ".xls".
QString TemplatePath(const QString& dataDir, ReportKind kind);
// exportDir + output name + " " + date + ".xls", where date is the report
// date text of the day (dd.mm.yyyy), so a second report of a day replaces
// the first.
QString OutputPath(const QString& exportDir, ReportKind kind, const QString& date);

}  // namespace kantira::reports
