// The lanes of the server under contention: point reads and logins while
// single-row writers commit (and a large batch runs), and one account's
// heavy queries beside another account's patient list.
#pragma once

#include <string>

namespace kantira::test {
class TestServer;
}

namespace kantira::bench {

struct LaneOptions {
    int cases = 0;          // IDs 1..cases exist
    double seconds = 5;     // each phase of the readers
    int writers = 12;       // single-row writers
    std::string batchBody;  // a large batch PUT run during the last phase
    std::string batchUri;
    std::string listSql;    // the patient list
    int rounds = 5;
    // An account of its own for the heavy queries (logged in as such).
    std::string heavyUser, heavyPassword;
};

// Prints the figures with their ratios to the quiet ones; returns the
// number of failed operations.
long runLanes(test::TestServer& server, const LaneOptions& options);

} // namespace kantira::bench
