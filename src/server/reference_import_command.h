// `kantira-server import`: the six dictionaries of a new register loaded
// from the reference files into the database file, by the rules the client's
// import follows (common/reference_files.h). Every file is read and checked
// before anything is written; then all rows go in one transaction with their
// audit rows. Running it again adds nothing that is already there.
#pragma once

#include "server/command_line.h"

#include <string>

namespace kantira::server {

// The folder the files are read from when none is given, the first that
// holds them: data/ beside the program (a build), <prefix>/share/kantira-server
// (the server's package), <prefix>/share/kantira (the client's).
std::string defaultReferenceFolder();

int runImport(const CommandLine& c);

} // namespace kantira::server
