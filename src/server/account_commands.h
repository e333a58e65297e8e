// The shell's account commands: add, change a password, close, reopen and
// list accounts. Each change is one transaction with its AuditLog row,
// written under "(shell:<OS user>)". Messages go to stderr; the exit code is
// 0 on success and 1 otherwise.
#pragma once

#include "server/command_line.h"

#include <string>

namespace kantira::server {

int runAddUser(const CommandLine& c);
int runPasswd(const CommandLine& c);
// close (sets DateE to today) or reopen (clears it).
int runSetClosed(const CommandLine& c, bool closed);
// One account a line, tab-separated, with a header; never a hash.
int runListAccounts(const CommandLine& c);

// The audit account of changes made from the shell.
std::string shellAccount();

} // namespace kantira::server
