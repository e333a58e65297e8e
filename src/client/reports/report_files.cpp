/*
 * Maps each report kind to its template and saved-file names, and reserves a free numbered output
 * path. Paths are plain concatenations, so each folder must already end in a separator.
 * ReserveOutputPath builds its candidates from OutputPath and NumberedPath and tries to create
 * each one exclusively until one succeeds.
 */
#include "client/reports/report_files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kantira::reports {

QString TemplateBaseName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::RegisterExport: return QStringLiteral("список");
    case ReportKind::Statistics: return QStringLiteral("отчет");
    case ReportKind::Prescriptions: return QStringLiteral("список НС и ПВ");
    case ReportKind::Beneficiaries: return QStringLiteral("список НС и ПВ уник");
    }
    // Reached only for a value outside the enumerators, which gets an empty base name.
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

QString NumberedPath(const QString& path, int n)
{
    if (n <= 1)
        return path;
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    // A dot at or before the last separator, or right after it (a name like ".xls"), is not taken
    // as an extension, so the suffix goes at the end.
    if (dot <= slash + 1)
        return path + suffix;
    // E.g. "a/b.c.xls" with n = 3 gives "a/b.c (3).xls", since only the last dot counts.
    return path.left(dot) + suffix + path.mid(dot);
}

QString ReserveOutputPath(const QString& exportDir, ReportKind kind, const QString& date, QString* error)
{
    // Far more files of one report on one day than anyone makes by hand.
    constexpr int kMostPerDay = 9999;
    const QString first = OutputPath(exportDir, kind, date);
    for (int n = 1; n <= kMostPerDay; ++n) {
        const QString candidate = NumberedPath(first, n);
        QFile file(candidate);
        // NewOnly fails if anything exists at the name, so two reports racing for one number
        // cannot both get it. The file stays behind empty when `file` closes.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        // Taken by a file, a folder or a link (even a broken one): the next
        // number. Anything else is the folder's fault and ends the search.
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink()) {
            if (error)
                *error = file.errorString();
            return {};
        }
    }
    if (error)
        *error = QStringLiteral("%1 files of this report already exist for the day").arg(kMostPerDay);
    return {};
}

}  // namespace kantira::reports
