#pragma once

// The command line of kantira-export:
//   kantira-export (--server [https://]HOST[:PORT] [--cacert FILE] | --config FILE)
//                  --user LOGIN --password-file FILE
//                  --report register|prescriptions|beneficiaries|statistics
//                  --from YYYY-MM-DD --to YYYY-MM-DD [--kind N] [--mo N] [--out DIR]
// A pharmacist's account has no organisation: the register export (kinds
// 0..6) is made for the one given with --mo, and is refused without it.
//   kantira-export --help | --version

#include "client/input/date_value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kantira::exporter {

enum class ExportReport { Register, Prescriptions, Beneficiaries, Statistics };

struct ExportOptions {
    QString host;
    QString port;           // the standard port when HOST has none
    bool https = false;     // --server https://...
    QString caCertificate;  // --cacert: PEM file the server's certificate must chain to
    QString configPath;     // --config: config.xml giving the four above instead
    QString user;
    QString passwordFile;   // "-" reads standard input
    ExportReport report = ExportReport::Register;
    DateValue dateFrom;     // whole days
    DateValue dateTo;
    int kind = 0;           // export kind of the register export, 0..10
    int mo = 0;             // organisation of the register export (kinds 0..6)
    QString outDir;         // empty: the export folder beside the program
};

struct ParsedOptions {
    std::optional<ExportOptions> options;
    QString error;          // one line, when options is empty
};

// `args` without the program name.
ParsedOptions ParseExportOptions(const QStringList& args);

QString ExportUsage();
// What --help prints: the usage and what the program does, several lines.
QString ExportHelp();

// With --config, fills the connection from that config.xml as the client
// reads it (a relative <cacert> is taken from the file's folder); a file that
// is missing, unreadable or without a complete <connection> is an error
// here, since a scheduled job must not fall back to another address. Then
// checks that a CA file given can be read. False with `error` set.
bool ResolveConnection(ExportOptions& options, QString* error);

// The password file's text without its trailing line end(s).
std::optional<QString> ReadPassword(const QString& path, QString* error);

}  // namespace kantira::exporter
