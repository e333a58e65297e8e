// Authentication handshake nonces and the open sessions with their signature
// checks (private key hash, replay window, idle timeout).
#pragma once

#include "server/security/account.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kantira::server {

struct Session {
    std::uint32_t id = 0;
    std::string result; // "<id>+<64 hex key>"
    std::uint32_t key = 0;
    // Highest nonce seen, with bit 32 set once there is one.
    std::atomic<std::uint64_t> highestNonce{0};
    std::atomic<std::int64_t> lastUseMs{0};
    std::atomic<int> timeoutMinutes{60};
    // SessionManager::accountsVersion() when the account was last read.
    std::atomic<std::uint64_t> accountsVersion{0};
    // When the account was last read (the manager's clock, ms).
    std::atomic<std::int64_t> accountReadMs{0};

    // The account as last read; a copy that stays valid for the caller while
    // an administrator's change replaces it.
    std::shared_ptr<const Account> holder() const;
    // The account as read under `version`, together with it.
    void setAccount(Account account, std::uint64_t version = 0);

private:
    mutable std::mutex m_accountMutex;
    std::shared_ptr<const Account> m_account;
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
    // The two halves of verify(): check() finds the session and checks the
    // signature and the nonce, changing nothing, and gives the nonce;
    // renew() then takes the nonce and renews the session, once the request
    // has arrived (false when it was closed, expired or the nonce was used
    // since). The signature is computed once per request.
    std::shared_ptr<Session> check(std::string_view uri, Refusal& why, std::uint32_t& nonce) const;
    bool renew(const std::shared_ptr<Session>& session, std::uint32_t nonce, Refusal& why);

    // Closes a session; false when it is unknown.
    bool close(std::uint32_t sessionId);

    std::size_t count() const;

    // Counts changes of accounts and groups: a session whose account was
    // read under an older count reads it again before its next request.
    std::uint64_t accountsVersion() const { return m_accountsVersion.load(); }
    void accountsChanged() { m_accountsVersion.fetch_add(1); }

    // Accounts also change from the shell (another process): a session's
    // account is read again when it is older than this.
    static constexpr std::int64_t kAccountRecheckMs = 5000;
    // True when the session's account must be read again before a request.
    bool accountDue(const Session& session) const
    {
        return session.accountsVersion.load() != accountsVersion() ||
               nowMs() - session.accountReadMs.load() > kAccountRecheckMs;
    }
    // Never lowers the session's version: a slower, older reading must not
    // hide a change that a newer one has seen.
    void accountRead(Session& session, std::uint64_t version) const
    {
        std::uint64_t seen = session.accountsVersion.load();
        while (seen < version && !session.accountsVersion.compare_exchange_weak(seen, version)) {
        }
        session.accountReadMs = nowMs();
    }

    // Nonces are ticks of a 32-bit clock: compared with wrap-around, so a
    // nonce far ahead counts as old instead of locking the session out.
    static bool nonceIsNewer(std::uint32_t nonce, std::uint32_t than)
    {
        return std::int32_t(nonce - than) > 0;
    }

private:
    std::int64_t nowMs() const;
    bool hasLapsed(const Session& session) const;
    // Within the replay window below the highest nonce seen, or newer.
    static bool fresh(std::uint32_t nonce, std::uint64_t highest);
    std::string nonceOfPeriod(std::int64_t period) const;
    void dropExpiredLocked(std::int64_t now);

    std::string m_secret;
    // A plain mutex, held for a lookup or an insert: under a reader-writer
    // lock a login waited behind the shared holds of every other request.
    mutable std::mutex m_mutex;
    std::int64_t m_nextDropMs = 0; // expired sessions are dropped now and then
    std::unordered_map<std::uint32_t, std::shared_ptr<Session>> m_sessions;
    std::atomic<std::uint64_t> m_accountsVersion{1};
};

} // namespace kantira::server
