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
// date text of the day (dd.mm.yyyy): the name of the day's first file.
QString OutputPath(const QString& exportDir, ReportKind kind, const QString& date);

// `path` with " (n)" before its extension; n = 1 gives `path` itself.
QString NumberedPath(const QString& path, int n);

// The first free name of OutputPath, OutputPath " (2)", " (3)" …, created
// empty so that no other report (another page, a scheduled export) takes it
// meanwhile: an earlier file is never replaced. Empty, with `error` set, when
// the folder takes no new file.
QString ReserveOutputPath(const QString& exportDir, ReportKind kind, const QString& date, QString* error);

}  // namespace kantira::reports
