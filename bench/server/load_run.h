// Many keep-alive clients at once, each looping over a mix of the
// operations pharmacists' clients send: the whole patient list, a case by
// ID, an update of one field of a case.
#pragma once

#include <string>

namespace kantira::test {
class TestServer;
}

namespace kantira::bench {

struct LoadMix {
    int listPercent = 5;
    int readPercent = 80;
    int writePercent = 15;
};

struct LoadOptions {
    int clients = 50;
    double seconds = 60;
    int cases = 0;        // IDs 1..cases exist
    std::string listSql;  // the patient list query
    LoadMix mix;
    double warmListSeconds = 0; // single-client median, measured just before
};

// Runs the load against the started server and prints the figures per
// kind of operation. Returns the number of failed operations.
long runLoad(test::TestServer& server, const LoadOptions& options);

} // namespace kantira::bench
