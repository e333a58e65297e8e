// The HTTP/1.1 listener (libmicrohttpd with a thread pool and keep-alive).
// It hands every complete request, body included (also on GET), to one
// handler and sends back what it returns.
#pragma once

#include "server/http_message.h"

#include <cstdint>
#include <functional>
#include <string>

struct MHD_Daemon;

namespace kantira::server {

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    static constexpr std::size_t kMaxBodyBytes = std::size_t(512) << 20;

    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts the worker threads; false with `error` set on failure.
    // Port 0 picks a free port (see port()).
    bool start(const std::string& address, std::uint16_t port, unsigned threads, std::string& error);
    void stop();
    std::uint16_t port() const { return m_port; }

    // Entry points for libmicrohttpd's C callbacks.
    HttpResponse handle(const HttpRequest& request) const { return m_handler(request); }

private:
    Handler m_handler;
    MHD_Daemon* m_daemon = nullptr;
    std::uint16_t m_port = 0;
};

} // namespace kantira::server
