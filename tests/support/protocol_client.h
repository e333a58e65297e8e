// A small synchronous client of the register's protocol for tests: the
// handshake, signed requests with bodies (GET included), list queries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace httplib {
class Client;
}

namespace kantira::test {

struct Reply {
    int status = 0; // 0 when the server could not be reached
    std::string body;
    std::string location;
    std::string contentType;
    std::string contentEncoding;
};

class ProtocolClient {
public:
    // Over HTTPS when `caCertFile` is given: the server's certificate must
    // be signed by it (a self-signed one is its own).
    ProtocolClient(const std::string& host, std::uint16_t port, const std::string& caCertFile = {});
    ~ProtocolClient();
    ProtocolClient(const ProtocolClient&) = delete;
    ProtocolClient& operator=(const ProtocolClient&) = delete;

    Reply timestamp();
    // The whole handshake; true when a session is open. The logon answer
    // stays in lastLogon().
    bool login(const std::string& user, const std::string& password);
    // Same with an already hashed password.
    bool loginWithHash(const std::string& user, const std::string& passwordHash);
    const Reply& lastLogon() const { return m_logon; }
    // Closes the session (signed /root/Auth?UserName=..&Session=..).
    Reply logout();

    // Signed requests; `uri` has no leading slash ("root/Recs/12").
    Reply get(const std::string& uri, const std::string& body = {});
    Reply post(const std::string& uri, const std::string& body);
    Reply put(const std::string& uri, const std::string& body);
    Reply del(const std::string& uri);
    Reply list(const std::string& sql) { return get("root", sql); }

    // Unsigned request exactly as given (uri with its leading slash).
    Reply raw(const std::string& method, const std::string& uri, const std::string& body = {});

    // The signed form of a URI with the next nonce.
    std::string sign(const std::string& uri);
    // Pins the nonce (replay tests); nullopt returns to the clock.
    void setNonce(std::optional<std::uint32_t> nonce) { m_fixedNonce = nonce; }
    // Sends this Accept-Encoding on every request and hands coded bodies
    // back as they came (no decoding), so the coding itself can be checked.
    void setAcceptEncoding(std::string value);

    std::uint32_t sessionId() const { return m_sessionId; }
    const std::string& logonName() const { return m_user; }
    bool hasSession() const { return m_sessionId != 0; }

private:
    Reply send(const std::string& method, const std::string& uri, const std::string& body);

    std::unique_ptr<httplib::Client> m_http;
    std::string m_user;
    std::string m_passwordHash;
    std::uint32_t m_sessionId = 0;
    std::uint32_t m_key = 0;
    std::optional<std::uint32_t> m_fixedNonce;
    std::optional<std::string> m_acceptEncoding;
    Reply m_logon;
};

} // namespace kantira::test
