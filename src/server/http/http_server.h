// The HTTP/1.1 listener (libmicrohttpd with a thread pool and keep-alive,
// optionally over TLS). It hands every complete request, body included (also
// on GET), to one handler and sends back what it returns. Before a body is
// read, an admission check sees the request line and may refuse it at once
// (unsigned requests), cap the body it will accept, or mark it as long work
// or as a write.
// Long work runs on workers of its own, and writes on one writer of their
// own, while their connection waits suspended; point reads and logins are
// answered at once on the network thread, never behind a write.
#pragma once

#include "common/result.h"
#include "server/http/connection_watch.h"
#include "server/answer/http_message.h"
#include "server/http/work_queue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <any>
#include <optional>
#include <string>

struct MHD_Daemon;

namespace kantira::server {

// What the admission check sees: the request line and the announced length.
struct RequestHead {
    std::string_view method;
    std::string_view uri; // as sent, with its leading slash
};

struct Admission {
    std::optional<HttpResponse> rejection; // answered at once, the body is never read
    std::size_t maxBody = 0;
    bool longWork = false; // lists and table reads: served by the long-work workers
    bool write = false;    // one write: served by the writer, one at a time
    // Whose request: long work and writes are served one account after
    // the other.
    std::int64_t account = 0;
    // Long work that could not start within this is refused at once.
    std::chrono::steady_clock::duration patience = std::chrono::steady_clock::duration::max();
    // Handed to the handler as HttpRequest::admitted.
    std::any admitted;
};

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    using AdmissionCheck = std::function<Admission(const RequestHead&)>;
    static constexpr std::size_t kMaxBodyBytes = std::size_t(512) << 20;

    struct Limits {
        // Connections held at once from one client address (a site behind
        // one NAT address runs two connections per client).
        unsigned perAddress = 256;
        // Inactivity allowed while a request's headers or body arrive, and
        // between the requests of a kept-alive connection.
        unsigned requestTimeoutSeconds = 30;
        unsigned idleTimeoutSeconds = 300;
        // A request's headers (a TLS handshake included) must be complete
        // this long after they began, however slowly they arrive.
        unsigned headerSeconds = 30;
        // Long work of one account running at once, and waiting beyond
        // those; more is refused with 503 and Retry-After.
        unsigned longRunningPerAccount = 2;
        unsigned longQueuedPerAccount = 4;
        // A client that takes nothing of a streamed list for this long is
        // dropped, and the list's worker freed.
        unsigned stallSeconds = 30;
    };

    explicit HttpServer(Handler handler, AdmissionCheck admit = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void setLimits(const Limits& limits) { m_limits = limits; }
    // Serve HTTPS with this certificate chain and key (PEM text).
    void setTls(std::string certificatePem, std::string keyPem);

    // Binds and starts the threads: `threads` network threads, one writer,
    // and as many long-work workers as there are cores (at least two, at
    // most `threads`) plus what one account may run, so that one account
    // cannot take them all. The error says why it could not listen.
    // Port 0 picks a free port (see port()).
    Result<void> start(const std::string& address, std::uint16_t port, unsigned threads);
    // Stops accepting, interrupts running list queries, answers what is
    // still queued with 503 and waits for the workers.
    void stop();
    std::uint16_t port() const { return m_port; }
    bool stopping() const { return m_stopping.load(std::memory_order_relaxed); }

    // Entry points for libmicrohttpd's C callbacks.
    // The answer to a request, gzip-coded when the client accepts it and it
    // is large (the answer's `coded` tells).
    HttpResponse produce(const HttpRequest& request, bool acceptsGzip) const;
    WorkQueue& lane(bool write) { return write ? m_writes : m_longWork; }
    ConnectionWatch& watch() { return m_watch; }
    Admission admit(const RequestHead& head) const;
    const Limits& limitsInForce() const { return m_limits; }
    bool tls() const { return !m_tlsCert.empty(); }
    // More query parameters than this are refused: libmicrohttpd cannot
    // answer a request whose parameters overflow its per-connection memory.
    static constexpr std::size_t kMaxQueryParameters = 100;

private:
    Handler m_handler;
    AdmissionCheck m_admit;
    Limits m_limits;
    std::string m_tlsCert, m_tlsKey;
    MHD_Daemon* m_daemon = nullptr;
    WorkQueue m_longWork;
    WorkQueue m_writes;
    ConnectionWatch m_watch;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
};

// Raises the soft limit of open descriptors to the hard limit; returns the
// limit in force.
std::size_t raiseDescriptorLimit();

} // namespace kantira::server
