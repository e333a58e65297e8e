// kantira-export: the Export page's reports from a shell, for the monthly
// lists the site's administrators schedule. It logs in as the login dialog
// does, writes the same file the page would, prints its full path and exits
// 0; prints "Данные отсутствуют" and exits 3 when nothing matched; any
// other failure is one line on standard error and exit 1, naming its cause
// (settings, connection, certificate, service account or password). The
// path printed is the file actually written: a name taken earlier that day
// gets " (2)"…
#include "client/core/application_context.h"
#include "client/core/installation_settings.h"
#include "client/core/login_result.h"
#include "client/core/startup_constants.h"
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

    ExportOptions connection = o;
    if (!ResolveConnection(connection, &error))
        return failWith(error);

    // Without the service account's hash no login can be checked: say so
    // rather than blame the password.
    const QString settingsPath = InstallationSettings::defaultPath();
    const QString settingsProblem = InstallationSettings::readProblem(settingsPath);
    if (!settingsProblem.isEmpty())
        return failWith(settingsProblem);
    ApplicationContext context(InstallationSettings::load(settingsPath));
    if (!context.installation().serviceAccount().isSet())
        return failWith((QFileInfo::exists(settingsPath)
                             ? QStringLiteral("the installation settings %1 hold no service account "
                                              "([ServiceAccount] PasswordHashHexa), so no login can be checked")
                             : QStringLiteral("there are no installation settings %1 (with the service account's "
                                              "password hash), so no login can be checked"))
                            .arg(QFileInfo(settingsPath).absoluteFilePath()));

    context.SetServer(connection.host, connection.port, {connection.https, connection.caCertificate});
    const QString address = QStringLiteral("%1%2:%3")
                                .arg(connection.https ? QStringLiteral("https://") : QString(), connection.host,
                                     connection.port);
    if (const RegisterResult<void> connected = context.ConnectToServer(ApplicationContext::ConnectWork::StartUp); !connected)
        return failWith(connected.error().reason == RegisterError::Reason::CertificateRefused
                            ? QStringLiteral("the certificate of the register server at %1 is not trusted: not "
                                             "signed by %2, or not made for %3")
                                  .arg(address,
                                       connection.caCertificate.isEmpty() ? QStringLiteral("an authority the system trusts")
                                                                          : connection.caCertificate,
                                       connection.host)
                            : QStringLiteral("the register server at %1 does not answer").arg(address));
    // The login dialog's check and its fields' upper case.
    if (const LoginResult login = context.VerifyLogin(o.user.toUpper(), password->toUpper()); !login) {
        switch (login.error().kind) {
        case LoginRefusal::Kind::NotReached:
            return failWith(QStringLiteral("the register server at %1 did not answer the login check").arg(address));
        case LoginRefusal::Kind::NotConfigured:
            return failWith(QStringLiteral("the register at %1 refused the service account %2 of %3: its password "
                                           "hash is not this register's, or the account is closed")
                                .arg(address, context.installation().serviceAccount().userName,
                                     QFileInfo(settingsPath).absoluteFilePath()));
        case LoginRefusal::Kind::Refused:
            return failWith(
                QStringLiteral("login refused for %1: wrong login or password, or not a pharmacist's account")
                    .arg(o.user.toUpper()));
        }
    }

    ReportEnvironment env = EnvironmentOf(context);
    if (o.mo > 0)
        env.currentMO = o.mo;
    // Without --out: the client's export folder (beside the program in a
    // build, the user's documents folder when installed).
    const QString out = o.outDir.isEmpty() ? env.outputDir : QDir(o.outDir).absolutePath();
    if (!QDir().mkpath(out))
        return failWith(QStringLiteral("cannot create the folder %1").arg(out));
    if (!o.outDir.isEmpty())
        env.outputDir = out + QLatin1Char('/');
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
    case ReportResult::Status::QueryFailed:
        // Not "no data": a cron job must see that the register did not answer.
        return failWith(QStringLiteral("the register's query failed: %1").arg(result.message));
    case ReportResult::Status::TemplateFailed:
        if (messageShown)
            return kExitFailed;
        return failWith(QStringLiteral("the template %1 is not a workbook that can be read")
                            .arg(TemplatePath(env.templateDir, templateOf(o))));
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
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::printf("%s", qUtf8Printable(ExportHelp()));
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::printf("kantira-export %s\n", qUtf8Printable(VersionText(ClientVersion)));
        return 0;
    }
    const ParsedOptions parsed = ParseExportOptions(args);
    if (!parsed.options)
        return failWith(parsed.error);
    try {
        return run(*parsed.options);
    } catch (const std::exception& e) {
        // A date the register holds that cannot be read, and the like.
        return failWith(QString::fromUtf8(e.what()));
    }
}
