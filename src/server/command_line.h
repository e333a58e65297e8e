// The server's command line:
//   kantira-server [--db FILE] [--address ADDR] [--port N] [--threads N]
//                  [--query-seconds N] [--answer-mb N] [--connections-per-address N]
//                  [--batch-mb N] [--stall-seconds N] [--tls-cert FILE --tls-key FILE]
//                  [--max-long-running N] [--max-long-queued N] [--header-seconds N]
//   kantira-server init --db FILE --admin-password-file FILE
//   kantira-server add-user --db FILE --login L --password-file F --group NAME --role N --mo N [--display TEXT] [--any-case]
//   kantira-server passwd --db FILE --login L --password-file F [--any-case]
//   kantira-server close|reopen --db FILE --login L
//   kantira-server list --db FILE
//   kantira-server import --db FILE [--from DIR]
//   kantira-server hash-password --password-file F
//   kantira-server backup --db FILE OUT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kantira::server {

struct CommandLine {
    enum class Command {
        Serve, Init, AddUser, HashPassword, Backup, Passwd, CloseAccount, ReopenAccount, ListAccounts, Import
    };
    Command command = Command::Serve;
    std::string db = "register.db";
    std::string address = "127.0.0.1";
    std::uint16_t port = 8068;
    unsigned threads = 8;
    unsigned querySeconds = 120;       // longest list query
    unsigned answerMegabytes = 512;    // largest list answer
    unsigned connectionsPerAddress = 256;
    // Largest batch body; the client's largest, a whole ICD-10 dictionary,
    // is a few MB.
    unsigned batchMegabytes = 32;
    unsigned maxLongRunning = 2;       // long requests of one account running at once
    unsigned maxLongQueued = 4;        // and waiting beyond those (0: none wait)
    unsigned headerSeconds = 30;       // a request's headers, however slowly sent
    unsigned stallSeconds = 30;        // a streamed list's client taking nothing
    std::string tlsCert, tlsKey;       // PEM files; both or neither
    std::string passwordFile; // --admin-password-file or --password-file
    std::string login;
    std::string display;
    std::string group;
    int role = 0;
    std::int64_t mo = 0;
    std::string backupOut;
    // Lower-case letters allowed in login and password: an account that a
    // program signs in with, never typed in the login dialog.
    bool anyCase = false;
    std::string importFrom; // import: the folder of the reference files; empty: the default

    // nullopt with `error` set on a bad command line.
    static std::optional<CommandLine> parse(const std::vector<std::string>& args, std::string& error);
    static std::string usage();
};

} // namespace kantira::server
