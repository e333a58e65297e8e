// Authentication handshake nonces and the open sessions with their signature
// checks (private key hash, replay window, idle timeout).
#pragma once

#include "server/access_rights.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kantira::server {

struct Account {
    std::int64_t userId = 0;
    std::string logonName;
    std::string displayName;
    std::string passwordHash;
    std::int64_t groupId = 0;
    int sessionTimeoutMinutes = 60;
    AccessRights rights;
    bool isAdmin = false;
};

struct Session {
    std::uint32_t id = 0;
    std::string result; // "<id>+<64 hex key>"
    std::uint32_t key = 0;
    Account account;
    std::atomic<std::uint32_t> highestNonce{0};
    std::atomic<std::int64_t> lastUseMs{0};
};

class SessionManager {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint32_t kReplayWindow = 20; // nonce units of 256 ms

    SessionManager();

    // The handshake nonce of the current 5-minute period.
    std::string serverNonce() const;
    std::string previousServerNonce() const;
    // Current or previous period's nonce, compared ignoring case.
    bool isValidServerNonce(std::string_view nonce) const;

    std::shared_ptr<Session> open(Account account);

    enum class Refusal { None, NoSignature, UnknownSession, Expired, BadSignature, Replayed };
    // Checks the signature of a URI (no leading slash, as sent); renews the
    // session on success. With `renew` false nothing changes: the early
    // check made before a request's body is read.
    std::shared_ptr<Session> verify(std::string_view uri, Refusal& why, bool renew = true);

    // Closes a session; false when it is unknown.
    bool close(std::uint32_t sessionId);

    std::size_t count() const;

private:
    std::int64_t nowMs() const;
    std::string nonceOfPeriod(std::int64_t period) const;
    void dropExpiredLocked(std::int64_t now);

    std::string m_secret;
    mutable std::shared_mutex m_mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<Session>> m_sessions;
};

} // namespace kantira::server
