// kantira-export: the Export page's reports from a shell, for the monthly
// lists the site's administrators schedule. It logs in as the login dialog
// does, writes the same file the page would, prints its full path and exits
// 0; prints "Данные отсутствуют" and exits 3 when nothing matched; any
// other failure is one line on standard error and exit 1. The path printed
// is the file actually written: a name taken earlier that day gets " (2)"…
#include "client/core/application_context.h"
#include "client/core/installation_settings.h"
#include "client/export/export_options.h"
#include "client/reports/register_export.h"
#include "client/reports/report_context.h"
#include "client/reports/report_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>

using namespace kantira;
using namespace kantira::exporter;
using namespace kantira::reports;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitNoData = 3;

// Messages meant for a dialog hold line breaks; here they are one line.
QString oneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text.simplified();
}

int failWith(const QString& text)
{
    std::fprintf(stderr, "kantira-export: %s\n", qUtf8Printable(oneLine(text)));
    return kExitFailed;
}

ReportKind templateOf(const ExportOptions& o)
{
    switch (o.report) {
    case ExportReport::Register:
        return o.kind == 7 || o.kind == 8   ? ReportKind::Prescriptions
               : o.kind == 9 || o.kind == 10 ? ReportKind::Beneficiaries
                                             : ReportKind::RegisterExport;
    case ExportReport::Prescriptions: return ReportKind::Prescriptions;
    case ExportReport::Beneficiaries: return ReportKind::Beneficiaries;
    case ExportReport::Statistics: return ReportKind::Statistics;
    }
    return ReportKind::RegisterExport;
}

int run(const ExportOptions& o)
{
    QString error;
    const std::optional<QString> password = ReadPassword(o.passwordFile, &error);
    if (!password)
        return failWith(error);

    ApplicationContext context(InstallationSettings::load(InstallationSettings::defaultPath()));
    context.SetServer(o.host, o.port);
    if (!context.ConnectToServer(0))
        return failWith(QStringLiteral("the register server at %1:%2 does not answer").arg(o.host, o.port));
    // The login dialog's fields upper-case what is typed.
    if (!context.CheckLogin(o.user.toUpper(), password->toUpper()))
        return failWith(QStringLiteral("login refused for %1: wrong login or password, or not a pharmacist's account")
                            .arg(o.user.toUpper()));

    ReportEnvironment env = EnvironmentOf(context);
    if (o.mo > 0)
        env.currentMO = o.mo;
    if (!o.outDir.isEmpty()) {
        const QString out = QDir(o.outDir).absolutePath();
        if (!QDir().mkpath(out))
            return failWith(QStringLiteral("cannot create the folder %1").arg(out));
        env.exportDir = out + QLatin1Char('/');
    }
    bool messageShown = false;
    env.showMessage = [&](const QString& text) {
        messageShown = true;
        failWith(text);
    };

    ReportResult result;
    switch (o.report) {
    case ExportReport::Register: result = RegisterExport(env, o.kind, o.dateFrom, o.dateTo); break;
    case ExportReport::Prescriptions: result = PrescriptionList(env, o.dateFrom, o.dateTo); break;
    case ExportReport::Beneficiaries: result = BeneficiaryList(env, o.dateFrom, o.dateTo); break;
    case ExportReport::Statistics: result = StatisticsReport(env, o.dateFrom, o.dateTo); break;
    }

    switch (result.status) {
    case ReportResult::Status::Saved:
        std::printf("%s\n", qUtf8Printable(QDir::toNativeSeparators(QFileInfo(result.fileName).absoluteFilePath())));
        return 0;
    case ReportResult::Status::NoData:
        std::printf("%s\n", qUtf8Printable(QString::fromUtf16(kNoDataText)));
        return kExitNoData;
    case ReportResult::Status::TemplateFailed:
        if (messageShown)
            return kExitFailed;
        return failWith(QStringLiteral("the template %1 is not a workbook that can be read")
                            .arg(TemplatePath(env.dataDir, templateOf(o))));
    case ReportResult::Status::TooManyRows:
    case ReportResult::Status::SaveFailed:
        return failWith(result.message);
    }
    return kExitFailed;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const ParsedOptions parsed = ParseExportOptions(app.arguments().mid(1));
    if (!parsed.options)
        return failWith(parsed.error);
    try {
        return run(*parsed.options);
    } catch (const std::exception& e) {
        // A date the register holds that cannot be read, and the like.
        return failWith(QString::fromUtf8(e.what()));
    }
}
