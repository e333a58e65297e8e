/*
 * Turns the program's argument list into a CommandLine: the command to run and the options it was
 * given. parse reads an optional leading command word and checks each "--" option against the set
 * that command accepts. It then converts and range-checks the values, and afterwards checks the
 * positional arguments and each command's required options. Any problem returns nullopt with a
 * message in `error`, and usage holds the help text.
 */
#include "server/command_line.h"

#include <charconv>
#include <set>

namespace kantira::server {
namespace {

// Succeeds only when from_chars consumes the whole string: "12" gives 12, while "12x", " 12", an
// empty string or a value out of range for T all fail.
template <typename T>
bool toNumber(const std::string& s, T& out)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

} // namespace

// The roles listed here match the 0 to 4 range that parse accepts for --role.
std::string CommandLine::usage()
{
    return "usage:\n"
           "  kantira-server [--db FILE] [--address ADDR] [--port N] [--threads N]\n"
           "                 [--query-seconds N] [--answer-mb N] [--connections-per-address N]\n"
           "                 [--batch-mb N] [--stall-seconds N] [--tls-cert FILE --tls-key FILE]\n"
           "                 [--max-long-running N] [--max-long-queued N] [--header-seconds N]\n"
           "  kantira-server init --db FILE --admin-password-file FILE\n"
           "  kantira-server add-user --db FILE --login L --password-file F --group NAME --role N"
           " --mo N [--display TEXT] [--any-case]\n"
           "  kantira-server passwd --db FILE --login L --password-file F [--any-case]\n"
           "  kantira-server close --db FILE --login L\n"
           "  kantira-server reopen --db FILE --login L\n"
           "  kantira-server list --db FILE\n"
           "  kantira-server import --db FILE [--from DIR]\n"
           "  kantira-server hash-password --password-file F\n"
           "  kantira-server backup --db FILE OUT\n"
           "  kantira-server --help | --version\n"
           "A password file of '-' is read from standard input. Roles: 0 none, 1 medical organisation,\n"
           "2 administrator, 3 auditor, 4 pharmacist. Logins and passwords are upper case (the login\n"
           "dialog upper-cases what is typed) unless --any-case: an account only programs sign in with.\n";
}

std::optional<CommandLine> CommandLine::parse(const std::vector<std::string>& args, std::string& error)
{
    CommandLine c;
    std::size_t i = 0;
    // A first argument not starting with "--" names the command. Without one, c.command keeps its
    // default value and parsing starts at the first argument.
    if (!args.empty() && !args[0].starts_with("--")) {
        const std::string& cmd = args[0];
        if (cmd == "init") c.command = Command::Init;
        else if (cmd == "add-user") c.command = Command::AddUser;
        else if (cmd == "hash-password") c.command = Command::HashPassword;
        else if (cmd == "backup") c.command = Command::Backup;
        else if (cmd == "passwd") c.command = Command::Passwd;
        else if (cmd == "close") c.command = Command::CloseAccount;
        else if (cmd == "reopen") c.command = Command::ReopenAccount;
        else if (cmd == "list") c.command = Command::ListAccounts;
        else if (cmd == "import") c.command = Command::Import;
        else {
            error = "unknown command: " + cmd;
            return std::nullopt;
        }
        // Options are then read from after the command word.
        i = 1;
    }
    // Only options in this set are accepted for the chosen command; "--port" given to init, for
    // example, is reported as an unknown option.
    std::set<std::string> allowed;
    switch (c.command) {
    case Command::Serve:
        allowed = {"--db", "--address", "--port", "--threads", "--query-seconds", "--answer-mb",
                   "--connections-per-address", "--batch-mb", "--stall-seconds", "--tls-cert", "--tls-key",
                   "--max-long-running", "--max-long-queued", "--header-seconds"};
        break;
    case Command::Init: allowed = {"--db", "--admin-password-file"}; break;
    case Command::AddUser:
        allowed = {"--db", "--login", "--password-file", "--group", "--role", "--mo", "--display", "--any-case"};
        break;
    case Command::HashPassword: allowed = {"--password-file"}; break;
    case Command::Backup: allowed = {"--db"}; break;
    case Command::Passwd: allowed = {"--db", "--login", "--password-file", "--any-case"}; break;
    case Command::CloseAccount:
    case Command::ReopenAccount: allowed = {"--db", "--login"}; break;
    case Command::ListAccounts: allowed = {"--db"}; break;
    case Command::Import: allowed = {"--db", "--from"}; break;
    }
    // seen records every option given with a value and feeds the required checks after the loop;
    // --any-case never enters it.
    std::set<std::string> seen;
    std::vector<std::string> positional;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Arguments not starting with "--" are collected here; only backup may have one.
        if (!a.starts_with("--")) {
            positional.push_back(a);
            continue;
        }
        if (!allowed.count(a)) {
            error = "unknown option: " + a;
            return std::nullopt;
        }
        // --any-case takes no value, so it is handled before the missing-value test; only add-user
        // and passwd allow it.
        if (a == "--any-case") { // a switch, without a value
            c.anyCase = true;
            continue;
        }
        // The next argument is always taken as the value, even when it starts with "--": "--db
        // --port" sets db to "--port".
        if (i + 1 >= args.size()) {
            error = "missing value for " + a;
            return std::nullopt;
        }
        const std::string& v = args[++i];
        // A repeated option is accepted, and its last value wins.
        seen.insert(a);
        bool ok = true;
        if (a == "--db") c.db = v;
        else if (a == "--address") c.address = v;
        else if (a == "--port") {
            unsigned p = 0;
            // The port is read into an unsigned first so that a value above 65535 is refused
            // rather than silently narrowed: "70000" fails.
            ok = toNumber(v, p) && p <= 65535;
            c.port = std::uint16_t(p);
        } else if (a == "--threads") ok = toNumber(v, c.threads) && c.threads >= 1 && c.threads <= 256;
        else if (a == "--query-seconds") ok = toNumber(v, c.querySeconds) && c.querySeconds >= 1;
        else if (a == "--answer-mb") ok = toNumber(v, c.answerMegabytes) && c.answerMegabytes >= 1 && c.answerMegabytes <= 4096;
        else if (a == "--batch-mb") ok = toNumber(v, c.batchMegabytes) && c.batchMegabytes >= 1 && c.batchMegabytes <= 2048;
        else if (a == "--connections-per-address") ok = toNumber(v, c.connectionsPerAddress) && c.connectionsPerAddress >= 1;
        else if (a == "--max-long-running") ok = toNumber(v, c.maxLongRunning) && c.maxLongRunning >= 1 && c.maxLongRunning <= 64;
        else if (a == "--max-long-queued") ok = toNumber(v, c.maxLongQueued) && c.maxLongQueued <= 1000;
        else if (a == "--header-seconds") ok = toNumber(v, c.headerSeconds) && c.headerSeconds >= 1 && c.headerSeconds <= 3600;
        else if (a == "--stall-seconds") ok = toNumber(v, c.stallSeconds) && c.stallSeconds >= 1;
        else if (a == "--tls-cert") c.tlsCert = v;
        else if (a == "--tls-key") c.tlsKey = v;
        else if (a == "--admin-password-file" || a == "--password-file") c.passwordFile = v;
        else if (a == "--login") c.login = v;
        else if (a == "--display") c.display = v;
        else if (a == "--group") c.group = v;
        else if (a == "--role") {
            // --role has its own message, which lists what each number means.
            if (!toNumber(v, c.role) || c.role < 0 || c.role > 4) {
                error = "bad value for --role: " + v +
                        " (0 none, 1 medical organisation, 2 administrator, 3 auditor, 4 pharmacist)";
                return std::nullopt;
            }
        } else if (a == "--from") c.importFrom = v;
        else if (a == "--mo") ok = toNumber(v, c.mo) && c.mo >= 0;
        // One message serves every conversion or range failure, for example "bad value for
        // --threads: 0".
        if (!ok) {
            error = "bad value for " + a + ": " + v;
            return std::nullopt;
        }
    }
    // Returns false at the first name not in seen and puts that name in error.
    auto require = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (!seen.count(n)) {
                error = std::string("missing ") + n;
                return false;
            }
        return true;
    };
    // Only backup takes a positional argument, its output file. Otherwise the first stray argument
    // is reported: "backup --db a.db" gives "backup needs one output file", and "list --db a.db
    // extra" gives "unexpected argument: extra".
    const std::size_t wantPositional = c.command == Command::Backup ? 1 : 0;
    if (positional.size() != wantPositional) {
        error = wantPositional ? "backup needs one output file" : "unexpected argument: " + positional[0];
        return std::nullopt;
    }
    switch (c.command) {
    case Command::Serve:
        // Serving takes both --tls-cert and --tls-key, or neither.
        if (c.tlsCert.empty() != c.tlsKey.empty()) {
            error = "--tls-cert and --tls-key go together";
            return std::nullopt;
        }
        break;
    case Command::Init:
        if (!require({"--db", "--admin-password-file"}))
            return std::nullopt;
        break;
    case Command::AddUser:
        if (!require({"--db", "--login", "--password-file", "--group", "--role", "--mo"}))
            return std::nullopt;
        // The display text defaults to the login.
        if (c.display.empty())
            c.display = c.login;
        break;
    case Command::HashPassword:
        if (!require({"--password-file"}))
            return std::nullopt;
        break;
    case Command::Passwd:
        if (!require({"--db", "--login", "--password-file"}))
            return std::nullopt;
        break;
    case Command::CloseAccount:
    case Command::ReopenAccount:
        if (!require({"--db", "--login"}))
            return std::nullopt;
        break;
    case Command::ListAccounts:
    case Command::Import:
        if (!require({"--db"}))
            return std::nullopt;
        break;
    case Command::Backup:
        if (!require({"--db"}))
            return std::nullopt;
        // positional holds exactly one entry here, as checked above.
        c.backupOut = positional[0];
        break;
    }
    return c;
}

} // namespace kantira::server
