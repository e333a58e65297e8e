// What each command of the command line does. Every function returns the
// process exit code and reports problems on stderr; passwords are read from
// files (or standard input) and never printed.
#pragma once

#include "server/command_line.h"

#include <optional>
#include <string>

namespace kantira::server {

// The password in a file ("-" for standard input), one trailing newline
// removed; nullopt with `error` set when unreadable or empty.
std::optional<std::string> readPasswordFile(const std::string& path, std::string& error);

int runInit(const CommandLine& c);
int runHashPassword(const CommandLine& c);
int runBackup(const CommandLine& c);
// Serves until SIGINT or SIGTERM.
int runServe(const CommandLine& c);

} // namespace kantira::server
