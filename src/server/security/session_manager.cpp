/*
 * Issues handshake nonces and keeps the open sessions. A handshake nonce is the SHA-256 of a
 * random per-process secret and the number of the current 5-minute period, so nonces change on
 * each restart. open() creates a session with a random id and key and derives its signing key from
 * them and the password hash; each request then passes check(), which finds the session and tests
 * idle time, signature and nonce without changing anything, and renew(), which records the nonce
 * and the time of use. m_mutex guards only the session map; per-session state is atomic or behind
 * the session's own mutex.
 */
#include "server/security/session_manager.h"

#include "common/protocol_crypto.h"

#include <cctype>
#include <mutex>

namespace kantira::server {
namespace {

constexpr std::int64_t kNoncePeriodSeconds = 300;

bool equalsHexIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // ORs every case-folded byte difference, with no early exit once the lengths match.
    unsigned diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= unsigned(std::tolower(static_cast<unsigned char>(a[i])) ^
                         std::tolower(static_cast<unsigned char>(b[i])));
    return diff == 0;
}

std::int64_t currentPeriod()
{
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    // The period number, e.g. 1000 s after the epoch gives period 3.
    return s / kNoncePeriodSeconds;
}

} // namespace

std::shared_ptr<const Account> Session::holder() const
{
    std::lock_guard lock(m_accountMutex);
    return m_account;
}

void Session::setAccount(Account account, std::uint64_t version)
{
    // The shared copy is built before locking, so the lock covers only the version test and the
    // swap.
    auto fresh = std::make_shared<const Account>(std::move(account));
    std::lock_guard lock(m_accountMutex);
    // Two requests of one session may read the account at once: the older
    // reading must not replace the newer one.
    if (m_account && version < accountsVersion.load())
        return;
    timeoutMinutes = fresh->sessionTimeoutMinutes;
    m_account = std::move(fresh);
    accountsVersion = version;
}

SessionManager::SessionManager() : m_secret(protocol::randomHex(32)) {}

std::string SessionManager::nonceOfPeriod(std::int64_t period) const
{
    return protocol::sha256Hex(m_secret + ':' + std::to_string(period));
}

std::string SessionManager::serverNonce() const { return nonceOfPeriod(currentPeriod()); }

std::string SessionManager::previousServerNonce() const
{
    return nonceOfPeriod(currentPeriod() - 1);
}

bool SessionManager::isValidServerNonce(std::string_view nonce) const
{
    const std::int64_t period = currentPeriod();
    // Accepting the previous period gives a nonce a life of 300 to 600 s: one issued at 1199 s
    // (period 3) is still accepted until 1499 s.
    return equalsHexIgnoreCase(nonce, nonceOfPeriod(period)) ||
           equalsHexIgnoreCase(nonce, nonceOfPeriod(period - 1));
}

std::int64_t SessionManager::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

void SessionManager::dropExpiredLocked(std::int64_t now)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const Session& s = *it->second;
        // Idle longer than the session's timeout: 60 minutes is 3,600,000 ms. The caller holds
        // m_mutex.
        if (now - s.lastUseMs.load() > std::int64_t(s.timeoutMinutes.load()) * 60000)
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

std::shared_ptr<Session> SessionManager::open(Account account)
{
    auto session = std::make_shared<Session>();
    // Copied before the account is moved into the session, since the signing key needs it below.
    const std::string passwordHash = account.passwordHash;
    session->setAccount(std::move(account));
    std::string key = protocol::randomHex(32);
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    session->lastUseMs = nowMs();

    std::lock_guard lock(m_mutex);
    // Expired sessions are dropped only here, at most once every 10 s, under the map lock.
    if (session->lastUseMs >= m_nextDropMs) {
        dropExpiredLocked(session->lastUseMs);
        m_nextDropMs = session->lastUseMs + 10000;
    }
    do {
        const std::string r = protocol::randomHex(4);
        // Four random bytes reduced to 31 bits, drawn again while the id is 0 or already open.
        session->id = std::uint32_t(std::stoul(r, nullptr, 16)) & 0x7fffffffu;
    } while (session->id == 0 || m_sessions.count(session->id));
    // The id in decimal, "+", then the upper-cased key: id 12345 gives "12345+" followed by 64 hex
    // digits.
    session->result = std::to_string(session->id) + '+' + key;
    session->key = protocol::sessionKey(session->result, passwordHash);
    m_sessions.emplace(session->id, session);
    return session;
}

std::shared_ptr<Session> SessionManager::verify(std::string_view uri, Refusal& why, bool renew)
{
    std::uint32_t nonce = 0;
    std::shared_ptr<Session> session = check(uri, why, nonce);
    // Expired is set only after the URI has parsed, so parseSignedUri succeeds again here.
    if (!session && renew && why == Refusal::Expired)
        close(protocol::parseSignedUri(uri)->sessionId);
    if (!session || !renew)
        return session;
    return this->renew(session, nonce, why) ? session : nullptr;
}

std::shared_ptr<Session> SessionManager::check(std::string_view uri, Refusal& why, std::uint32_t& nonce) const
{
    const auto parsed = protocol::parseSignedUri(uri);
    if (!parsed) {
        why = Refusal::NoSignature;
        return nullptr;
    }
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sessions.find(parsed->sessionId);
        if (it != m_sessions.end())
            session = it->second;
    }
    if (!session) {
        why = Refusal::UnknownSession;
        return nullptr;
    }
    if (hasLapsed(*session)) {
        why = Refusal::Expired;
        return nullptr;
    }
    if (protocol::uriSignature(session->key, parsed->nonceHex, parsed->unsignedUri) !=
        parsed->signature) {
        why = Refusal::BadSignature;
        return nullptr;
    }
    if (!fresh(parsed->nonce, session->highestNonce.load())) {
        why = Refusal::Replayed;
        return nullptr;
    }
    nonce = parsed->nonce;
    why = Refusal::None;
    return session;
}

bool SessionManager::renew(const std::shared_ptr<Session>& session, std::uint32_t nonce, Refusal& why)
{
    // Closed since it was checked: a logout or an account change.
    {
        std::lock_guard lock(m_mutex);
        auto it = m_sessions.find(session->id);
        // A different Session under the same id also counts as closed.
        if (it == m_sessions.end() || it->second != session) {
            why = Refusal::UnknownSession;
            return false;
        }
    }
    if (hasLapsed(*session)) {
        close(session->id);
        why = Refusal::Expired;
        return false;
    }
    // Bit 32 marks that a nonce has been seen, so a nonce of 0 differs from the empty value 0.
    const std::uint64_t mine = (std::uint64_t(1) << 32) | nonce;
    std::uint64_t highest = session->highestNonce.load();
    for (;;) {
        if (!fresh(nonce, highest)) {
            why = Refusal::Replayed;
            return false;
        }
        // A nonce inside the window but not newer is accepted and leaves highest as it is; a newer
        // one is stored by compare-exchange, and on a lost race highest is reloaded and freshness
        // tested again.
        if ((highest != 0 && !nonceIsNewer(nonce, std::uint32_t(highest))) ||
            session->highestNonce.compare_exchange_weak(highest, mine))
            break;
    }
    // The idle clock advances only on a successful renew, never on check().
    session->lastUseMs = nowMs();
    why = Refusal::None;
    return true;
}

bool SessionManager::hasLapsed(const Session& session) const
{
    return nowMs() - session.lastUseMs.load() > std::int64_t(session.timeoutMinutes.load()) * 60000;
}

bool SessionManager::fresh(std::uint32_t nonce, std::uint64_t highest)
{
    const auto top = std::uint32_t(highest);
    // With highest nonce 1000, 1001 is newer, 980 lies inside the 20-tick window and 979 does not;
    // the subtraction wraps like the nonces themselves.
    return highest == 0 || nonceIsNewer(nonce, top) || std::uint32_t(top - nonce) <= kReplayWindow;
}

bool SessionManager::close(std::uint32_t sessionId)
{
    std::lock_guard lock(m_mutex);
    return m_sessions.erase(sessionId) > 0;
}

std::size_t SessionManager::count() const
{
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

} // namespace kantira::server
