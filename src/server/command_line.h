// The server's command line:
//   kantira-server [--db FILE] [--address ADDR] [--port N] [--threads N]
//                  [--query-seconds N] [--answer-mb N] [--connections-per-address N]
//                  [--stall-seconds N]
//                  [--tls-cert FILE --tls-key FILE]
//   kantira-server init --db FILE --admin-password-file FILE
//   kantira-server add-user --db FILE --login L --password-file F --group NAME --role N --mo N [--display TEXT]
//   kantira-server hash-password --password-file F
//   kantira-server backup --db FILE OUT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kantira::server {

struct CommandLine {
    enum class Command { Serve, Init, AddUser, HashPassword, Backup };
    Command command = Command::Serve;
    std::string db = "register.db";
    std::string address = "127.0.0.1";
    std::uint16_t port = 8068;
    unsigned threads = 8;
    unsigned querySeconds = 120;       // longest list query
    unsigned answerMegabytes = 512;    // largest list answer
    unsigned connectionsPerAddress = 256;
    unsigned stallSeconds = 30;        // a streamed list's client taking nothing
    std::string tlsCert, tlsKey;       // PEM files; both or neither
    std::string passwordFile; // --admin-password-file or --password-file
    std::string login;
    std::string display;
    std::string group;
    int role = 0;
    std::int64_t mo = 0;
    std::string backupOut;

    // nullopt with `error` set on a bad command line.
    static std::optional<CommandLine> parse(const std::vector<std::string>& args, std::string& error);
    static std::string usage();
};

} // namespace kantira::server
