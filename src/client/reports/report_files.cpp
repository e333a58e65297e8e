#include "client/reports/report_files.h"

namespace kantira::reports {

QString TemplateBaseName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::RegisterExport: return QStringLiteral("список");
    case ReportKind::Statistics: return QStringLiteral("отчет");
    case ReportKind::Prescriptions: return QStringLiteral("список НС и ПВ");
    case ReportKind::Beneficiaries: return QStringLiteral("список НС и ПВ уник");
    }
    return {};
}

QString OutputBaseName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::RegisterExport:
    case ReportKind::Statistics: return QStringLiteral("список");
    case ReportKind::Prescriptions:
    case ReportKind::Beneficiaries: return QStringLiteral("список НС и ПВ");
    }
    return {};
}

QString TemplatePath(const QString& dataDir, ReportKind kind)
{
    return dataDir + TemplateBaseName(kind) + QStringLiteral(".xls");
}

QString OutputPath(const QString& exportDir, ReportKind kind, const QString& date)
{
    return exportDir + OutputBaseName(kind) + QLatin1Char(' ') + date + QStringLiteral(".xls");
}

}  // namespace kantira::reports
