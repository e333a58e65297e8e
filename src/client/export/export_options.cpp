/*
 * Turns kantira-export's arguments into ExportOptions, then supplies the connection and the
 * password. ParseExportOptions checks only the text of the arguments. ReadPassword later reads the
 * password file or standard input. ResolveConnection fills host, port, https and CA from
 * config.xml when --config was given, and checks that a CA file can be opened. Each step reports a
 * failure as one line of text: ParsedOptions::error, or the error out-parameter returned beside
 * false or nullopt.
 */
#include "client/export/export_options.h"

#include "client/core/config_file.h"
#include "client/core/startup_constants.h"
#include "common/date_value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace kantira::exporter {
namespace {

// A calendar day written YYYY-MM-DD, as a whole-day date value.
std::optional<DateValue> dayOf(const QString& text)
{
    // The pattern fixes only the shape; a day such as month 02, day 30 still matches and is
    // refused by isValidCalendarTime below.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    CalendarTime t;
    t.year = m.captured(1).toInt();
    t.month = m.captured(2).toInt();
    t.day = m.captured(3).toInt();
    if (t.year < 1900 || !isValidCalendarTime(t))
        return std::nullopt;
    return DateValue(calendarToDateValue(t));
}

}  // namespace

QString ExportUsage()
{
    return QStringLiteral(
        "usage: kantira-export (--server [https://]HOST[:PORT] [--cacert FILE] | --config FILE) "
        "--user LOGIN --password-file FILE "
        "--report register|prescriptions|beneficiaries|statistics --from YYYY-MM-DD --to YYYY-MM-DD "
        "[--kind N] [--mo N] [--out DIR]");
}

QString ExportHelp()
{
    return ExportUsage() + QStringLiteral(
        "\n       kantira-export --help | --version\n"
        "Writes the Export page's .xls lists from a shell and prints the saved file's path.\n"
        "--server names the register server (https:// for HTTPS, checked against --cacert or the\n"
        "system's authorities); --config reads it from a client's config.xml instead. The password\n"
        "file holds the pharmacist's password ('-': standard input). Exit status: 0 saved, 3 nothing\n"
        "matched, 1 failed (one line on standard error). See kantira-export(1).\n");
}

ParsedOptions ParseExportOptions(const QStringList& args)
{
    ParsedOptions parsed;
    // Resets options, so a result carrying an error never carries options too, and returns the
    // whole struct so that each check can end with return fail(...).
    auto fail = [&](const QString& text) {
        parsed.options.reset();
        parsed.error = text;
        return parsed;
    };
    ExportOptions o;
    QString server, report, from, to, kind, mo;
    for (int i = 0; i < args.size(); ++i) {
        const QString& name = args[i];
        // Every known flag takes exactly one value. target points at the string it fills: locals
        // that are parsed later, or ExportOptions fields directly.
        QString* target = nullptr;
        if (name == QLatin1String("--server"))
            target = &server;
        else if (name == QLatin1String("--cacert"))
            target = &o.caCertificate;
        else if (name == QLatin1String("--config"))
            target = &o.configPath;
        else if (name == QLatin1String("--user"))
            target = &o.user;
        else if (name == QLatin1String("--password-file"))
            target = &o.passwordFile;
        else if (name == QLatin1String("--report"))
            target = &report;
        else if (name == QLatin1String("--from"))
            target = &from;
        else if (name == QLatin1String("--to"))
            target = &to;
        else if (name == QLatin1String("--kind"))
            target = &kind;
        else if (name == QLatin1String("--mo"))
            target = &mo;
        else if (name == QLatin1String("--out"))
            target = &o.outDir;
        else
            return fail(QStringLiteral("unknown argument %1; %2").arg(name, ExportUsage()));
        // A missing or empty next argument is an error; a repeated flag overwrites its earlier
        // value.
        if (i + 1 >= args.size() || args[i + 1].isEmpty())
            return fail(QStringLiteral("%1 needs a value").arg(name));
        *target = args[++i];
    }
    // Exactly one source of the server is allowed: both empty or both set compare equal and fail.
    if (server.isEmpty() == o.configPath.isEmpty())
        return fail(QStringLiteral("give either --server or --config; %1").arg(ExportUsage()));
    if (!o.configPath.isEmpty() && !o.caCertificate.isEmpty())
        return fail(QStringLiteral("--cacert goes with --server; with --config the file's <cacert> applies"));
    // Checked in this order, so the first missing flag is the one reported.
    for (const auto& [value, name] : {std::pair{&o.user, "--user"},
                                      std::pair{&o.passwordFile, "--password-file"},
                                      std::pair{&report, "--report"}, std::pair{&from, "--from"},
                                      std::pair{&to, "--to"}})
        if (value->isEmpty())
            return fail(QStringLiteral("%1 is required; %2").arg(QLatin1String(name), ExportUsage()));

    if (!server.isEmpty()) {
        // [http:// or https://]HOST[:PORT]; an IPv6 address goes in brackets.
        static const QRegularExpression hostPort(
            QStringLiteral("^(?:(https?)://)?(\\[[^\\]]+\\]|[^:/\\[\\]]+)(?::(\\d{1,5}))?/?$"));
        const QRegularExpressionMatch hp = hostPort.match(server);
        if (!hp.hasMatch() || (hp.hasCaptured(3) && (hp.captured(3).toInt() < 1 || hp.captured(3).toInt() > 65535)))
            return fail(QStringLiteral("--server: expected HOST, HOST:PORT or https://HOST[:PORT], got \"%1\"")
                            .arg(server));
        // The scheme match is case-sensitive, so only lower-case http or https is accepted.
        o.https = hp.captured(1) == QLatin1String("https");
        // Checked here and not with the other flags, because only now is the scheme known.
        if (!o.https && !o.caCertificate.isEmpty())
            return fail(QStringLiteral("--cacert applies to an https:// server only"));
        o.host = hp.captured(2);
        if (o.host.startsWith(u'['))
            o.host = o.host.mid(1, o.host.size() - 2);
        o.port = hp.hasCaptured(3) ? hp.captured(3) : DefaultServerPort;
    }

    if (report == QLatin1String("register"))
        o.report = ExportReport::Register;
    else if (report == QLatin1String("prescriptions"))
        o.report = ExportReport::Prescriptions;
    else if (report == QLatin1String("beneficiaries"))
        o.report = ExportReport::Beneficiaries;
    else if (report == QLatin1String("statistics"))
        o.report = ExportReport::Statistics;
    else
        return fail(QStringLiteral("--report: expected register, prescriptions, beneficiaries or statistics, got \"%1\"")
                        .arg(report));

    // Both dates are parsed before either is reported, with --from's error first; whether from
    // comes before to is not compared.
    const std::optional<DateValue> dayFrom = dayOf(from);
    const std::optional<DateValue> dayTo = dayOf(to);
    if (!dayFrom)
        return fail(QStringLiteral("--from: expected a date YYYY-MM-DD, got \"%1\"").arg(from));
    if (!dayTo)
        return fail(QStringLiteral("--to: expected a date YYYY-MM-DD, got \"%1\"").arg(to));
    o.dateFrom = *dayFrom;
    o.dateTo = *dayTo;

    // Absent, kind stays 0. Given, it needs the register report and an integer from 0 to 10; toInt
    // refuses text such as "3a".
    if (!kind.isEmpty()) {
        if (o.report != ExportReport::Register)
            return fail(QStringLiteral("--kind applies to --report register only"));
        bool ok = false;
        o.kind = kind.toInt(&ok);
        if (!ok || o.kind < 0 || o.kind > 10)
            return fail(QStringLiteral("--kind: expected 0 to 10, got \"%1\"").arg(kind));
    }
    // The drug lists (kinds 7..10) take every organisation.
    const bool byOrganisation = o.report == ExportReport::Register && o.kind <= 6;
    // Example: register with kind 3 and no --mo fails here, while kind 8 with --mo fails at the
    // next check.
    if (mo.isEmpty() && byOrganisation)
        return fail(QStringLiteral("--report register --kind %1 needs --mo N, the organisation's ID: "
                                   "a pharmacist's account has none of its own")
                        .arg(o.kind));
    if (!mo.isEmpty()) {
        if (!byOrganisation)
            return fail(QStringLiteral("--mo applies to --report register with --kind 0 to 6 only"));
        bool ok = false;
        o.mo = mo.toInt(&ok);
        // Zero and negative values are refused, so mo is 0 only when --mo was absent.
        if (!ok || o.mo < 1)
            return fail(QStringLiteral("--mo: expected an organisation ID from 1, got \"%1\"").arg(mo));
    }
    parsed.options = o;
    return parsed;
}

bool ResolveConnection(ExportOptions& o, QString* error)
{
    // Writes the text only when a pointer was given; always returns false.
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // --server was refused together with --config, so host, port and https are set only from the
    // file.
    if (!o.configPath.isEmpty()) {
        const QFileInfo file(o.configPath);
        const ConfigFile::Content c = ConfigFile::read(o.configPath);
        // Every status other than Ok returns, so past the switch c holds a complete connection.
        switch (c.status) {
        case ConfigFile::Status::Ok:
            break;
        case ConfigFile::Status::Missing:
            return fail(QStringLiteral("no connection settings %1").arg(file.absoluteFilePath()));
        case ConfigFile::Status::Unreadable:
            return fail(QStringLiteral("cannot read the connection settings %1: not readable or not well-formed XML")
                            .arg(file.absoluteFilePath()));
        case ConfigFile::Status::NoConnection:
        case ConfigFile::Status::Incomplete:
            return fail(QStringLiteral("the connection settings %1 have no <connection> with <ip> and <port>")
                            .arg(file.absoluteFilePath()));
        }
        o.host = c.address;
        o.port = c.port;
        o.https = c.https;
        // A relative <cacert> resolves against config.xml's folder, not the working directory; an
        // absolute one is kept as it stands.
        o.caCertificate = c.caCertificate.isEmpty() ? QString() : file.absoluteDir().absoluteFilePath(c.caCertificate);
    }
    // The file is only opened to prove it is readable; its contents are not checked here.
    if (!o.caCertificate.isEmpty()) {
        QFile ca(o.caCertificate);
        if (!ca.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the CA certificate %1: %2")
                            .arg(QFileInfo(o.caCertificate).absoluteFilePath(), ca.errorString()));
    }
    return true;
}

std::optional<QString> ReadPassword(const QString& path, QString* error)
{
    QFile f;
    // "-" wraps the process's standard input; any other value is a file name, set by the comma
    // expression before it is opened.
    const bool opened = path == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                   : (f.setFileName(path), f.open(QIODevice::ReadOnly));
    if (!opened) {
        if (error)
            *error = QStringLiteral("cannot read the password file %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    // Decoded as UTF-8. Only trailing CR and LF characters are removed: "pw\r\n" gives "pw", while
    // spaces anywhere stay.
    QString text = QString::fromUtf8(f.readAll());
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

}  // namespace kantira::exporter
