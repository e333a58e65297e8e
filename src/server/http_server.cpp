/*
 * Serves HTTP through libmicrohttpd in three stages per request: onUri creates a PendingRequest,
 * onRequest fills it over several calls (headers first, then body chunks, then a final empty call
 * that runs the handler and queues the answer), and onCompleted frees it and gives its body buffer
 * back to the pool. Each answer's body is moved into a heap string that libmicrohttpd frees
 * through freeBody. start binds a numeric IPv4 or IPv6 address with a pool of polling threads;
 * stop shuts the daemon down.
 */
#include "server/http_server.h"

#include "server/buffer_pool.h"
#include "server/json_text.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>
#include <charconv>
#include <simdjson.h>
#include <memory>

namespace kantira::server {
namespace {

// What libmicrohttpd keeps for us between the calls of one request.
struct PendingRequest {
    HttpRequest request;
    bool headersSeen = false;
    // Set once the received body would pass kMaxBodyBytes; later chunks are then dropped and the
    // request is answered 413 without calling the handler.
    bool tooLarge = false;
};

// Runs before any onRequest call for the request; the pointer it returns becomes the *state that
// onRequest and onCompleted receive.
void* onUri(void*, const char* uri, MHD_Connection*)
{
    auto pending = std::make_unique<PendingRequest>();
    pending->request.uri = uri ? uri : "";
    return pending.release(); // owned by the connection until onCompleted
}

// Runs however the request ended, including errors and early closes, so the pending request and
// its body buffer are released on every path.
void onCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode)
{
    std::unique_ptr<PendingRequest> done(static_cast<PendingRequest*>(*state));
    *state = nullptr;
    if (done)
        buffer_pool::give(std::move(done->request.body));
}

void freeBody(void* body)
{
    std::unique_ptr<std::string> owned(static_cast<std::string*>(body));
    buffer_pool::give(std::move(*owned));
}

MHD_Result send(MHD_Connection* connection, HttpResponse&& answer)
{
    // The string lives on the heap so its bytes stay valid after this function returns, until
    // libmicrohttpd calls freeBody.
    auto body = std::make_unique<std::string>(std::move(answer.body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), &freeBody, body.get());
    // Here the unique_ptr still owns the string and frees it; MHD_NO makes libmicrohttpd close the
    // connection.
    if (!response)
        return MHD_NO;
    body.release(); // freed by libmicrohttpd through freeBody
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
    if (!answer.location.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_LOCATION, answer.location.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, "kantira-server");
    const MHD_Result r = MHD_queue_response(connection, unsigned(answer.status), response);
    // The queued response holds its own reference, so dropping ours here does not cut the answer
    // short.
    MHD_destroy_response(response);
    return r;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char*, const char* method,
                     const char*, const char* uploadData, size_t* uploadSize, void** state)
{
    auto* pending = static_cast<PendingRequest*>(*state);
    if (!pending)
        return MHD_NO;
    // The first call carries only the headers; returning MHD_YES asks libmicrohttpd for the body.
    if (!pending->headersSeen) {
        pending->headersSeen = true;
        pending->request.method = method;
        if (const char* enc =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Encoding"))
            pending->request.contentEncoding = enc;
        // One buffer for the whole body, with room for the JSON parser's
        // padding, from the thread's recycled ones.
        if (const char* length =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
            std::size_t n = 0;
            const std::string_view text(length);
            // A missing, unparsable, zero or over-limit Content-Length reserves nothing and the
            // body grows as chunks arrive; a length of 1000 reserves 1000 bytes plus the parser
            // padding.
            if (std::from_chars(text.data(), text.data() + text.size(), n).ec == std::errc() &&
                n > 0 && n <= HttpServer::kMaxBodyBytes) {
                pending->request.body = buffer_pool::take();
                pending->request.body.reserve(n + simdjson::SIMDJSON_PADDING);
            }
        }
        return MHD_YES;
    }
    // Setting *uploadSize to 0 marks the chunk consumed; chunks past the limit are consumed too,
    // so the upload drains instead of stalling.
    if (*uploadSize != 0) {
        if (pending->request.body.size() + *uploadSize > HttpServer::kMaxBodyBytes)
            pending->tooLarge = true;
        else
            pending->request.body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    // An empty call after the body means the upload is complete: the request is answered now.
    auto* server = static_cast<HttpServer*>(cls);
    HttpResponse answer;
    if (pending->tooLarge) {
        answer.status = 413;
        answer.body = errorBody(413, "Request body too large");
    } else {
        try {
            answer = server->handle(pending->request);
        } catch (const std::exception& e) {
            answer = HttpResponse{};
            answer.status = 500;
            answer.body = errorBody(500, e.what());
        }
    }
    return send(connection, std::move(answer));
}

} // namespace

HttpServer::HttpServer(Handler handler) : m_handler(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(const std::string& address, std::uint16_t port, unsigned threads,
                       std::string& error)
{
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* addr = nullptr;
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO;
    if (inet_pton(AF_INET, address.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        addr = reinterpret_cast<const sockaddr*>(&v4);
    } else if (inet_pton(AF_INET6, address.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        addr = reinterpret_cast<const sockaddr*>(&v6);
        flags |= MHD_USE_IPv6;
    } else {
        error = "not a numeric IP address: " + address;
        return false;
    }
    m_daemon = MHD_start_daemon(
        flags, port, nullptr, nullptr, &onRequest, this,                      //
        MHD_OPTION_SOCK_ADDR, addr,                                            //
        MHD_OPTION_THREAD_POOL_SIZE, threads < 1 ? 1u : threads,               //
        MHD_OPTION_URI_LOG_CALLBACK, &onUri, nullptr,                          //
        MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr,                    //
        // The pool is cleared for every request: keep it small.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(32 * 1024),                //
        MHD_OPTION_CONNECTION_TIMEOUT, 300u,                                   //
        MHD_OPTION_END);
    // Any start failure, such as a port in use, is reported with errno's text.
    if (!m_daemon) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " +
                std::strerror(errno);
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    // With port 0 the system picks a free port, read back here; if the daemon cannot tell, the
    // requested port is kept.
    m_port = info ? info->port : port;
    return true;
}

void HttpServer::stop()
{
    // A second call, such as the destructor after an explicit stop, does nothing.
    if (m_daemon) {
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }
}

} // namespace kantira::server
