/*
 * Checks how the export command line becomes ExportOptions. Each test builds an argument list,
 * passes it to ParseExportOptions and then inspects either the filled options or the error text.
 * Most lines reuse kBase, either extending it or dropping its --server pair with mid(2) so that
 * another connection can be put in front. A refused line must leave options empty and give a
 * one-line error that names the offending switch. ReadPassword is checked against a temporary file
 * and a missing path.
 */
#include "client/export/export_options.h"
#include "common/date_value.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

namespace kantira::exporter {
namespace {

// Splits on spaces and skips empty pieces, so a lone "--out" gives one argument and "" gives an
// empty list; an argument that contains a space cannot be written this way.
QStringList args(const char* line)
{
    return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

// Its first two entries are the --server pair, which mid(2) removes. With --report register and no
// --mo, this line alone is refused, as the case with an empty extra list shows.
const char* const kBase = "--server 10.0.0.5 --user u --password-file p --report register --from 2018-04-01 --to 2018-04-30";

TEST(ExportOptions, ReadsTheCommandLine)
{
    // One line covers several things at once: the host and port split at the colon, a Cyrillic
    // user name, "-" as the password file, ISO dates, the default kind of 0 and --out.
    const ParsedOptions p = ParseExportOptions(args(
        "--server reg.local:9000 --user провизор --password-file - --report beneficiaries --from 2018-04-01 --to 2018-04-30 --out /tmp/x"));
    ASSERT_TRUE(p.options) << p.error.toStdString();
    const ExportOptions& o = *p.options;
    EXPECT_EQ(o.host, QStringLiteral("reg.local"));
    EXPECT_EQ(o.port, QStringLiteral("9000"));
    EXPECT_EQ(o.user, QStringLiteral("провизор"));
    EXPECT_EQ(o.passwordFile, QStringLiteral("-"));
    EXPECT_EQ(o.report, ExportReport::Beneficiaries);
    // Both dates are compared as day numbers at midnight, so the parsed --from and --to carry no
    // time of day.
    EXPECT_EQ(o.dateFrom.days(), calendarToDateValue({2018, 4, 1, 0, 0, 0}));
    EXPECT_EQ(o.dateTo.days(), calendarToDateValue({2018, 4, 30, 0, 0, 0}));
    EXPECT_EQ(o.kind, 0);
    EXPECT_EQ(o.outDir, QStringLiteral("/tmp/x"));

    // A host with no port gets "8068". Kind 9 is accepted without --mo, and mo then stays 0.
    const ParsedOptions d = ParseExportOptions(args(kBase) << QStringLiteral("--kind") << QStringLiteral("9"));
    ASSERT_TRUE(d.options) << d.error.toStdString();
    EXPECT_EQ(d.options->port, QStringLiteral("8068"));
    EXPECT_EQ(d.options->kind, 9);
    EXPECT_EQ(d.options->mo, 0);
    // The brackets around an IPv6 host are stripped, and the port after them is kept. A bare host
    // with no scheme leaves https false.
    const ParsedOptions v6 = ParseExportOptions(QStringList{QStringLiteral("--server"), QStringLiteral("[::1]:8070")} +
                                                args(kBase).mid(2) + args("--mo 12"));
    ASSERT_TRUE(v6.options) << v6.error.toStdString();
    EXPECT_EQ(v6.options->host, QStringLiteral("::1"));
    EXPECT_EQ(v6.options->port, QStringLiteral("8070"));
    EXPECT_EQ(v6.options->kind, 0);
    EXPECT_EQ(v6.options->mo, 12);
    EXPECT_FALSE(v6.options->https);
}

TEST(ExportOptions, ReadsTheWayToTheServer)
{
    const struct {
        const char* connection;
        const char* host;
        const char* port;
        bool https;
        const char* caCertificate;
        const char* configFile;
    } cases[] = {
        {"--server https://reg.local:9443 --cacert ca.pem", "reg.local", "9443", true, "ca.pem", ""},
        {"--server https://reg.local", "reg.local", "8068", true, "", ""},
        {"--server https://[::1]:8070/", "::1", "8070", true, "", ""},
        {"--server http://10.0.0.5", "10.0.0.5", "8068", false, "", ""},
        {"--config /etc/kantira/config.xml", "", "", false, "", "/etc/kantira/config.xml"},
    };
    for (const auto& c : cases) {
        // "--mo 1" is appended because kBase asks for the register report, which is refused
        // without it.
        const ParsedOptions p = ParseExportOptions(args(c.connection) + args(kBase).mid(2) + args("--mo 1"));
        // The connection text goes into each failure message, so a failing row of the table can be
        // told apart.
        ASSERT_TRUE(p.options) << c.connection << ": " << p.error.toStdString();
        EXPECT_EQ(p.options->host, QLatin1String(c.host)) << c.connection;
        EXPECT_EQ(p.options->port, QLatin1String(c.port)) << c.connection;
        EXPECT_EQ(p.options->https, c.https) << c.connection;
        EXPECT_EQ(p.options->caCertificate, QLatin1String(c.caCertificate)) << c.connection;
        EXPECT_EQ(p.options->configPath, QLatin1String(c.configFile)) << c.connection;
    }
}

TEST(ExportOptions, RefusesWhatItCannotUse)
{
    // The rows show the refusals: a kind outside 0..10 or one that is not a number; an unknown
    // switch; --out with no value; an unknown report; an impossible or non-ISO date; port 0 or
    // 70000; no --server; --kind with statistics; --mo with prescriptions; --cacert without an
    // https server or together with --config; an ftp scheme.
    const struct {
        QStringList extra;  // appended to, or replacing, the base line
        bool replace;
        // Only a substring of the error is checked, so the wording around the switch name may
        // change.
        const char* mentions;
    } cases[] = {
        {args("--kind 11"), false, "--kind"},
        {args("--kind -1"), false, "--kind"},
        {args("--kind x"), false, "--kind"},
        {args("--verbose"), false, "--verbose"},
        {args("--out"), false, "--out"},
        {args("--server h --user u --password-file p --report list --from 2018-04-01 --to 2018-04-30"), true, "--report"},
        {args("--server h --user u --password-file p --report register --from 2018-02-30 --to 2018-04-30"), true, "--from"},
        {args("--server h --user u --password-file p --report register --from 2018-04-01 --to 30.04.2018"), true, "--to"},
        {args("--server h:0 --user u --password-file p --report register --from 2018-04-01 --to 2018-04-30"), true, "--server"},
        {args("--server h:70000 --user u --password-file p --report register --from 2018-04-01 --to 2018-04-30"), true, "--server"},
        {args("--user u --password-file p --report register --from 2018-04-01 --to 2018-04-30"), true, "--server"},
        {args("--server h --user u --password-file p --report statistics --from 2018-04-01 --to 2018-04-30 --kind 3"), true, "--kind"},
        // The register export is of one organisation: a pharmacist names it.
        {{}, false, "--mo"},
        {args("--kind 6"), false, "--mo"},
        {args("--mo 0"), false, "--mo"},
        {args("--mo x"), false, "--mo"},
        {args("--kind 7 --mo 3"), false, "--mo"},
        {args("--server h --user u --password-file p --report prescriptions --from 2018-04-01 --to 2018-04-30 --mo 3"), true, "--mo"},
        {args("--cacert ca.pem --mo 1"), false, "--cacert"},
        {args("--config c.xml --mo 1"), false, "--config"},
        {args("--config c.xml --cacert ca.pem --user u --password-file p --report register --from 2018-04-01 --to 2018-04-30 --mo 1"), true, "--cacert"},
        {args("--server ftp://h --user u --password-file p --report register --from 2018-04-01 --to 2018-04-30 --mo 1"), true, "--server"},
        {args("--server https://h:0 --user u --password-file p --report register --from 2018-04-01 --to 2018-04-30 --mo 1"), true, "--server"},
    };
    for (const auto& c : cases) {
        // With replace set, the extra list is the whole command line and kBase is not used.
        const QStringList line = c.replace ? c.extra : args(kBase) + c.extra;
        const ParsedOptions p = ParseExportOptions(line);
        EXPECT_FALSE(p.options) << line.join(u' ').toStdString();
        EXPECT_TRUE(p.error.contains(QLatin1String(c.mentions))) << p.error.toStdString();
        // The error must fit on one line, because the program prints it as a single line on
        // standard error.
        EXPECT_FALSE(p.error.contains(u'\n'));
    }
}

// The file ends in a space and then "\r\n". ReadPassword must drop the line end but keep the
// space. A missing file gives no value and an error that contains the path.
TEST(ExportOptions, PasswordFileWithoutItsLineEnd)
{
    QTemporaryFile f;
    ASSERT_TRUE(f.open());
    f.write("пароль с пробелом \r\n");
    f.close();
    QString error;
    EXPECT_EQ(ReadPassword(f.fileName(), &error), std::optional<QString>(QStringLiteral("пароль с пробелом ")));
    EXPECT_FALSE(ReadPassword(QStringLiteral("/nonexistent/file"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/file")));
}

}  // namespace
}  // namespace kantira::exporter
