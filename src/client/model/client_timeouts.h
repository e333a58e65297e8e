// Time-outs of the register client's HTTP connection, in milliseconds.
#pragma once

namespace kantira {

struct ClientTimeouts {
    int connectMs = 60000;
    int sendMs = 30000;
    int receiveMs = 30000;

    // Normal start-up: the HTTP client's own defaults.
    static constexpr ClientTimeouts standard() { return {60000, 30000, 30000}; }
    // Every other connect mode (long imports and maintenance).
    static constexpr ClientTimeouts extended() { return {500000, 1000000, 500000}; }

    friend constexpr bool operator==(const ClientTimeouts&, const ClientTimeouts&) = default;
};

} // namespace kantira
