/*
 * Parses the command line and runs the one command it names, returning that command's own exit
 * code as the process status; help and version requests are answered before any parsing.
 */
#include "server/account_commands.h"
#include "server/command_line.h"
#include "server/reference_import_command.h"
#include "server/server_commands.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using kantira::server::CommandLine;
    // Drops the program name, so every later check and the parser see only the user's arguments.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help and version are recognised only as the first argument, so they work even when the rest
    // would not parse.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << CommandLine::usage();
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::cout << "kantira-server " KANTIRA_VERSION "\n";
        return 0;
    }
    std::string error;
    const auto c = CommandLine::parse(args, error);
    // A parse failure exits with status 2, after the reason and the usage text on standard error.
    if (!c) {
        std::cerr << "kantira-server: " << error << '\n' << CommandLine::usage();
        return 2;
    }
    switch (c->command) {
    case CommandLine::Command::Init: return kantira::server::runInit(*c);
    case CommandLine::Command::AddUser: return kantira::server::runAddUser(*c);
    case CommandLine::Command::HashPassword: return kantira::server::runHashPassword(*c);
    case CommandLine::Command::Backup: return kantira::server::runBackup(*c);
    case CommandLine::Command::Passwd: return kantira::server::runPasswd(*c);
    case CommandLine::Command::CloseAccount: return kantira::server::runSetClosed(*c, true);
    case CommandLine::Command::ReopenAccount: return kantira::server::runSetClosed(*c, false);
    case CommandLine::Command::ListAccounts: return kantira::server::runListAccounts(*c);
    case CommandLine::Command::Import: return kantira::server::runImport(*c);
    // Serve leaves the switch so that runServe below handles it.
    case CommandLine::Command::Serve: break;
    }
    return kantira::server::runServe(*c);
}
