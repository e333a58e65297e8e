/*
 * Wraps an httplib client that speaks HTTP, or HTTPS when a CA file is given, and adds the
 * server's two-step login and URI signing. Login stores the session id and key that sign() uses.
 * get, post, put and del sign the URI and then go through send, while raw and timestamp send the
 * URI unchanged. A failed login leaves the session id at 0, and a logout answered with 200 resets
 * it.
 */
#include "support/protocol_client.h"

#include "common/protocol_crypto.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace kantira::test {
namespace {

constexpr const char* kContentType = "application/json; charset=UTF-8";

std::uint32_t clockNonce()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // Milliseconds since the steady clock's epoch are divided by 256, so the nonce moves on once
    // every 256 ms: 1000 ms gives 3, and 1024 ms gives 4.
    return std::uint32_t(ms / 256);
}

} // namespace

ProtocolClient::ProtocolClient(const std::string& host, std::uint16_t port, const std::string& caCertFile)
    : m_http(std::make_unique<httplib::Client>((caCertFile.empty() ? "http://" : "https://") + host +
                                               ':' + std::to_string(port)))
{
    if (!caCertFile.empty()) {
        m_http->set_ca_cert_path(caCertFile.c_str());
        m_http->enable_server_certificate_verification(true);
    }
    m_http->set_keep_alive(true);
    m_http->set_url_encode(false); // URIs are signed exactly as they travel
    m_http->set_tcp_nodelay(true);
    m_http->set_connection_timeout(5);
    m_http->set_read_timeout(60);
    m_http->set_write_timeout(60);
}

ProtocolClient::~ProtocolClient() = default;

Reply ProtocolClient::send(const std::string& method, const std::string& uri, const std::string& body)
{
    httplib::Request req;
    req.method = method;
    req.path = uri;
    req.body = body;
    req.set_header("Content-Type", kContentType);
    if (m_acceptEncoding)
        req.set_header("Accept-Encoding", *m_acceptEncoding);
    auto res = m_http->send(req);
    Reply r;
    // With no response, as on a failed connection, the default Reply is returned.
    if (!res)
        return r;
    r.status = res->status;
    r.body = std::move(res->body);
    r.location = res->get_header_value("Location");
    r.contentType = res->get_header_value("Content-Type");
    r.contentEncoding = res->get_header_value("Content-Encoding");
    return r;
}

void ProtocolClient::setAcceptEncoding(std::string value)
{
    m_acceptEncoding = std::move(value);
    // Decompression is turned off so the body and Content-Encoding come back as the server sent
    // them.
    m_http->set_decompress(false);
}

Reply ProtocolClient::raw(const std::string& method, const std::string& uri, const std::string& body)
{
    return send(method, uri, body);
}

Reply ProtocolClient::timestamp() { return send("GET", "/root/Timestamp", {}); }

bool ProtocolClient::login(const std::string& user, const std::string& password)
{
    return loginWithHash(user, protocol::passwordHashHexa(password));
}

bool ProtocolClient::loginWithHash(const std::string& user, const std::string& passwordHash)
{
    // Cleared first so that any failed step leaves no earlier session id in use.
    m_sessionId = 0;
    const std::string name = protocol::urlEncode(user);
    const Reply nonceReply = send("GET", "/root/Auth?UserName=" + name, {});
    // Kept even when this first step fails, so lastLogon shows whichever step refused.
    m_logon = nonceReply;
    if (nonceReply.status != 200)
        return false;
    const auto nonceJson = nlohmann::json::parse(nonceReply.body, nullptr, false);
    if (!nonceJson.is_object() || !nonceJson.contains("result"))
        return false;
    const std::string serverNonce = nonceJson["result"].get<std::string>();
    // A fresh client nonce is drawn for each login. The challenge combines the server nonce, this
    // nonce, the user and the password hash.
    const std::string clientNonce = protocol::randomHex(32);
    const std::string challenge =
        protocol::authChallenge("root", serverNonce, clientNonce, user, passwordHash);
    m_logon = send("GET", "/root/Auth?UserName=" + name + "&Password=" + challenge +
                              "&ClientNonce=" + clientNonce,
                   {});
    if (m_logon.status != 200)
        return false;
    const auto answer = nlohmann::json::parse(m_logon.body, nullptr, false);
    if (!answer.is_object() || !answer.contains("result") || !answer["result"].is_string())
        return false;
    const std::string result = answer["result"].get<std::string>();
    // The result must hold a '+'. The digits before it are the session id, and the whole result
    // goes into the session key.
    const std::size_t plus = result.find('+');
    if (plus == std::string::npos)
        return false;
    m_user = user;
    m_passwordHash = passwordHash;
    m_sessionId = std::uint32_t(std::stoul(result.substr(0, plus)));
    m_key = protocol::sessionKey(result, passwordHash);
    return true;
}

std::string ProtocolClient::sign(const std::string& uri)
{
    // A fixed nonce, when one is set, is used in place of the clock nonce.
    return protocol::signUri(uri, m_sessionId, m_key, m_fixedNonce ? *m_fixedNonce : clockNonce());
}

Reply ProtocolClient::logout()
{
    // The logout is a signed GET on Auth that names the user and the current session.
    const Reply r = get("root/Auth?UserName=" + protocol::urlEncode(m_user) +
                        "&Session=" + std::to_string(m_sessionId));
    if (r.status == 200)
        m_sessionId = 0;
    return r;
}

Reply ProtocolClient::get(const std::string& uri, const std::string& body)
{
    return send("GET", '/' + sign(uri), body);
}

Reply ProtocolClient::post(const std::string& uri, const std::string& body)
{
    return send("POST", '/' + sign(uri), body);
}

Reply ProtocolClient::put(const std::string& uri, const std::string& body)
{
    return send("PUT", '/' + sign(uri), body);
}

Reply ProtocolClient::del(const std::string& uri) { return send("DELETE", '/' + sign(uri), {}); }

} // namespace kantira::test
