#include "server/http/http_server.h"

#include "common/schema.h"
#include "server/answer/buffer_pool.h"
#include "server/answer/content_coding.h"
#include "server/answer/json_text.h"
#include "server/answer/list_cache.h"
#include "server/http/streamed_answer.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <simdjson.h>

namespace kantira::server {
namespace {

// Request bodies above this size go back to the system instead of the
// buffer pool: one large upload must not stay resident.
constexpr std::size_t kKeptBodyBytes = std::size_t(32) << 20;

// What libmicrohttpd keeps for us between the calls of one request. Shared
// with the worker handling it: a streamed answer's connection may close
// while the worker still reads rows for it.
struct PendingRequest {
    ~PendingRequest();
    HttpRequest request;
    bool headersSeen = false;
    bool tooLarge = false;
    bool acceptsGzip = false;
    bool longWork = false;
    bool write = false;
    std::int64_t account = 0;
    std::chrono::steady_clock::duration patience = std::chrono::steady_clock::duration::max();
    std::size_t maxBody = 0;
    // Queued on a lane: its ticket, and whether the watch took it back out
    // because its client went away (the connection is then closed).
    WorkQueue* lane = nullptr;
    WorkQueue::Ticket ticket;
    bool dropped = false;
    // Written by the worker that handled the request before it resumes the
    // connection; read by the network thread after.
    bool answered = false;
    HttpResponse answer;
    // Long work: its answer may be sent while it is built.
    std::shared_ptr<StreamedAnswer> stream;
};

// One per TCP connection, from its opening to its closing notification,
// which libmicrohttpd sends on every path. It owns the request in progress,
// so a request that never reaches its completion (the client went away
// during the headers, a malformed request line) is freed all the same.
struct ConnectionState : WatchedConnection {
    std::shared_ptr<PendingRequest> pending;
    MHD_Connection* connection = nullptr;
    // The request while it waits on a lane, for the watch.
    std::mutex waitingMutex;
    std::shared_ptr<PendingRequest> waiting;

    std::function<void()> clientGone() override
    {
        std::lock_guard lock(waitingMutex);
        if (!waiting || !waiting->lane->cancel(waiting->ticket))
            return {}; // started meanwhile: its worker sees the client gone
        waiting->dropped = true;
        waiting.reset();
        m_queued = false;
        // Nobody else resumes it now, and a suspended connection stays open.
        return [c = connection] { MHD_resume_connection(c); };
    }
};

std::int64_t secondsFromNow(unsigned seconds) { return WatchedConnection::nowMs() + std::int64_t(seconds) * 1000; }

ConnectionState* stateOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionState*>(info->socket_context) : nullptr;
}

PendingRequest::~PendingRequest()
{
    std::string body = std::move(request.body);
    if (body.capacity() <= kKeptBodyBytes) {
        buffer_pool::give(std::move(body));
        return;
    }
    body = std::string();
    malloc_trim(0);
}

void onConnection(void* cls, MHD_Connection* connection, void** socketContext,
                  MHD_ConnectionNotificationCode code)
{
    auto* server = static_cast<HttpServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* state = new ConnectionState;
        *socketContext = state;
        state->connection = connection;
        if (const MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
            state->m_fd = fd->connect_fd;
        state->m_headersDueMs = secondsFromNow(server->limitsInForce().headerSeconds);
        server->watch().add(state);
        MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                                  server->limitsInForce().requestTimeoutSeconds);
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        // The request in progress goes with it (or with its worker).
        auto* state = static_cast<ConnectionState*>(*socketContext);
        if (state)
            server->watch().remove(state);
        delete state;
        *socketContext = nullptr;
    }
}

// Answers a request libmicrohttpd would choke on before any callback of
// ours could: written straight to the socket, which is then closed for
// writing so that the client sees the end of the answer. Over TLS nothing
// can be written beside the library; the connection is just closed.
void answerOutOfBand(MHD_Connection* connection, bool tls, int status, std::string_view text)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return;
    const int fd = info->connect_fd;
    if (tls) {
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    const std::string body = errorBody(status, text);
    std::string message = "HTTP/1.1 " + std::to_string(status) +
                          " Bad Request\r\nServer: kantira-server\r\n"
                          "Content-Type: application/json; charset=UTF-8\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
}

void* onUri(void* cls, const char* uri, MHD_Connection* connection)
{
    ConnectionState* state = stateOf(connection);
    if (!state)
        return nullptr; // answered by closing the connection
    const auto* server = static_cast<const HttpServer*>(cls);
    const std::string_view text = uri ? uri : "";
    if (const std::size_t q = text.find('?'); q != std::string_view::npos &&
        std::size_t(std::count(text.begin() + q, text.end(), '&')) >= HttpServer::kMaxQueryParameters) {
        answerOutOfBand(connection, server->tls(), 400, "Too many query parameters");
        state->pending.reset();
        return nullptr;
    }
    state->pending = std::make_shared<PendingRequest>();
    state->pending->request.uri = text;
    // On a kept-alive connection the next request's headers began at the
    // latest now.
    const std::int64_t due = secondsFromNow(server->limitsInForce().headerSeconds);
    if (const std::int64_t was = state->m_headersDueMs.load(); was == 0 || due < was)
        state->m_headersDueMs = due;
    // A request in progress gets the short timeout until it is answered.
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                              server->limitsInForce().requestTimeoutSeconds);
    return state->pending.get();
}

void onCompleted(void* cls, MHD_Connection* connection, void** requestState,
                 MHD_RequestTerminationCode code)
{
    *requestState = nullptr;
    if (ConnectionState* state = stateOf(connection))
        state->pending.reset();
    if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
        const auto* server = static_cast<const HttpServer*>(cls);
        MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                                  server->limitsInForce().idleTimeoutSeconds);
        // The next request may idle first, then its headers have their bound.
        if (ConnectionState* state = stateOf(connection))
            state->m_headersDueMs =
                secondsFromNow(server->limitsInForce().idleTimeoutSeconds + server->limitsInForce().headerSeconds);
    }
}

void freeBody(void* body)
{
    std::unique_ptr<std::string> owned(static_cast<std::string*>(body));
    buffer_pool::give(std::move(*owned));
}

void freeBlocks(void* blocks) { delete static_cast<BlockBody*>(blocks); }

void freeCached(void* list) { delete static_cast<std::shared_ptr<const CachedList>*>(list); }

// Sent straight from the blocks (scatter-gather): no copy into one buffer.
// `owner` keeps them alive until `freeOwner` runs.
MHD_Response* responseOfBlocks(const BlockBody& body, MHD_ContentReaderFreeCallback freeOwner, void* owner)
{
    std::vector<MHD_IoVec> pieces;
    pieces.reserve(body.blocks().size());
    for (const std::string& b : body.blocks())
        pieces.push_back({b.data(), b.size()});
    return MHD_create_response_from_iovec(pieces.data(), unsigned(pieces.size()), freeOwner, owner);
}

MHD_Response* responseOf(HttpResponse& answer)
{
    if (answer.cached) {
        // Shared with other requests.
        auto holder = std::make_unique<std::shared_ptr<const CachedList>>(std::move(answer.cached));
        const CachedList& list = **holder;
        MHD_Response* response =
            responseOfBlocks(answer.coded ? *list.coded() : list.plain(), &freeCached, holder.get());
        if (response)
            holder.release(); // freed by libmicrohttpd through freeCached
        return response;
    }
    if (!answer.blocks.empty()) {
        auto blocks = std::make_unique<BlockBody>(std::move(answer.blocks));
        MHD_Response* response = responseOfBlocks(*blocks, &freeBlocks, blocks.get());
        if (response)
            blocks.release(); // freed by libmicrohttpd through freeBlocks
        return response;
    }
    auto body = std::make_unique<std::string>(std::move(answer.body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), &freeBody, body.get());
    if (response)
        body.release(); // freed by libmicrohttpd through freeBody
    return response;
}

MHD_Result queue(MHD_Connection* connection, MHD_Response* response, int status, const std::string& contentType,
                 const std::string& location, bool coded, unsigned retryAfter = 0)
{
    if (!response)
        return MHD_NO;
    if (retryAfter != 0)
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(retryAfter).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType.c_str());
    if (!location.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_LOCATION, location.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_SERVER, "kantira-server");
    if (coded) {
        // Only on coded answers: the others stay byte for byte as before.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
        MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    }
    const MHD_Result r = MHD_queue_response(connection, unsigned(status), response);
    MHD_destroy_response(response);
    return r;
}

MHD_Result send(MHD_Connection* connection, HttpResponse&& answer)
{
    const bool coded = answer.coded;
    return queue(connection, responseOf(answer), answer.status, answer.contentType, answer.location, coded,
                 answer.retryAfterSeconds);
}

MHD_Result sendStream(MHD_Connection* connection, const std::shared_ptr<StreamedAnswer>& stream)
{
    static const HttpResponse kHeaders; // the usual content type, no location
    return queue(connection, StreamedAnswer::response(stream), MHD_HTTP_OK, kHeaders.contentType, kHeaders.location,
                 stream->coded());
}

// 503 with the seconds after which the client may try again.
HttpResponse busy(unsigned retryAfter, std::string_view text)
{
    HttpResponse answer;
    answer.status = 503;
    answer.body = errorBody(503, text);
    answer.retryAfterSeconds = std::max(1u, retryAfter);
    return answer;
}

MHD_Result refuse(MHD_Connection* connection, int status, std::string_view text)
{
    HttpResponse answer;
    answer.status = status;
    answer.body = errorBody(status, text);
    return send(connection, std::move(answer));
}

// A client's address as text; valid while its connection lasts.
std::string addressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address && address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address && address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

// Two Content-Length headers that differ leave the end of the body in
// doubt: what one reader takes for the body, another takes for the next
// request.
bool conflictingLengths(MHD_Connection* connection)
{
    struct Lengths {
        const char* first = nullptr;
        bool conflict = false;
    } lengths;
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
            auto* l = static_cast<Lengths*>(cls);
            if (!equalsIgnoreCase(key, MHD_HTTP_HEADER_CONTENT_LENGTH))
                return MHD_YES;
            value = value ? value : "";
            if (!l->first)
                l->first = value;
            else if (std::strcmp(l->first, value) != 0)
                l->conflict = true;
            return MHD_YES;
        },
        &lengths);
    return lengths.conflict;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char*, const char* method,
                     const char*, const char* uploadData, size_t* uploadSize, void** state)
{
    auto* pending = static_cast<PendingRequest*>(*state);
    if (!pending || pending->dropped)
        return MHD_NO;
    auto* server = static_cast<HttpServer*>(cls);
    if (!pending->headersSeen) {
        pending->headersSeen = true;
        if (ConnectionState* connectionState = stateOf(connection))
            connectionState->m_headersDueMs = 0;
        pending->request.method = method;
        // Only plain chunking is understood; anything else would leave the
        // body's end unknown.
        if (const char* coding =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
            coding && !equalsIgnoreCase(coding, "chunked"))
            return refuse(connection, 501, "Unsupported Transfer-Encoding");
        if (conflictingLengths(connection))
            return refuse(connection, 400, "Conflicting Content-Length headers");
        // Decided on the request line, before a byte of the body is read.
        Admission admission = server->admit({pending->request.method, pending->request.uri});
        if (admission.rejection)
            return send(connection, std::move(*admission.rejection));
        pending->maxBody = admission.maxBody;
        pending->longWork = admission.longWork;
        pending->write = admission.write;
        pending->account = admission.account;
        pending->patience = admission.patience;
        pending->request.admitted = std::move(admission.admitted);
        if (const char* enc =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Encoding"))
            pending->request.contentEncoding = enc;
        if (const char* accepted =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING))
            pending->acceptsGzip = content_coding::acceptsGzip(accepted);
        // One buffer for the whole body, with room for the JSON parser's
        // padding, from the thread's recycled ones.
        if (const char* length =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
            std::size_t n = 0;
            const std::string_view text(length);
            const auto parsed = std::from_chars(text.data(), text.data() + text.size(), n);
            if (parsed.ec == std::errc() && parsed.ptr == text.data() + text.size() && n > pending->maxBody)
                return refuse(connection, 413, "Request body too large");
            if (parsed.ec == std::errc() && n > 0) {
                pending->request.body = buffer_pool::take();
                pending->request.body.reserve(n + simdjson::SIMDJSON_PADDING);
            }
        }
        if (const MHD_ConnectionInfo* client =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            pending->request.peer = [address = client->client_addr] { return addressText(address); };
        if (const MHD_ConnectionInfo* fd =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
            const int socket = fd->connect_fd;
            // The stream knows first when a started answer's connection has
            // closed (its socket may then belong to someone else).
            pending->request.abandoned = [server, socket, pending] {
                return server->stopping() || (pending->stream && pending->stream->abandoned()) ||
                       peerGone(socket);
            };
        }
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        if (pending->request.body.size() + *uploadSize > pending->maxBody)
            pending->tooLarge = true;
        else
            pending->request.body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    if (pending->answered)
        return send(connection, std::move(pending->answer));
    if (pending->stream && pending->stream->started())
        return sendStream(connection, pending->stream);
    if (pending->tooLarge)
        return refuse(connection, 413, "Request body too large");
    pending->request.arrival = std::chrono::steady_clock::now();
    if (!pending->longWork && !pending->write) {
        // A point read or a login: answered here, at once.
        return send(connection, server->produce(pending->request, pending->acceptsGzip));
    }
    ConnectionState* connectionState = stateOf(connection);
    if (!connectionState || connectionState->pending.get() != pending)
        return MHD_NO;
    std::shared_ptr<PendingRequest> owner = connectionState->pending;
    if (pending->longWork) {
        StreamLimits streamLimits{std::chrono::seconds(server->limitsInForce().stallSeconds),
                                  [server] { return server->stopping(); }};
        const bool gzip = content_coding::choosesGzip(pending->acceptsGzip, content_coding::AnswerShape::Streamed);
        pending->stream = std::make_shared<StreamedAnswer>(connection, gzip,
                                                           [connection] { MHD_resume_connection(connection); },
                                                           std::move(streamLimits));
        pending->request.stream = pending->stream.get();
    }
    // The network thread goes on with its other connections while a worker
    // handles this one. Suspended before it is posted: the worker may
    // finish and resume it at once. This connection stays ours until this
    // call returns.
    MHD_suspend_connection(connection);
    WorkQueue& lane = server->lane(pending->write);
    pending->lane = &lane;
    const auto queuedAt = std::chrono::steady_clock::now();
    const WorkQueue::Job job = [server, connection, connectionState, owner, queuedAt] {
        {
            std::lock_guard lock(connectionState->waitingMutex);
            connectionState->waiting.reset();
            connectionState->m_queued = false;
        }
        PendingRequest& p = *owner;
        HttpResponse answer = std::chrono::steady_clock::now() - queuedAt > p.patience
                                  ? busy(1, "The request waited longer than its time limit")
                                  : server->produce(p.request, p.acceptsGzip);
        if (p.stream && p.stream->started()) {
            // Sent, or cut short by a failure after the start.
            if (!answer.streamed)
                p.stream->finish(false);
            return;
        }
        p.answer = std::move(answer);
        p.answered = true;
        MHD_resume_connection(connection);
    };
    auto enqueue = [&] {
        {
            std::lock_guard lock(connectionState->waitingMutex);
            connectionState->waiting = owner;
            connectionState->m_queued = true;
        }
        const WorkQueue::Posted posted = lane.post(job, pending->account, pending->patience);
        std::lock_guard lock(connectionState->waitingMutex);
        if (posted.refused == WorkQueue::Refusal::None) {
            pending->ticket = posted.ticket;
        } else {
            connectionState->waiting.reset();
            connectionState->m_queued = false;
        }
        return posted;
    };
    WorkQueue::Posted posted = enqueue();
    if (posted.refused == WorkQueue::Refusal::TooMany) {
        // Some of the account's queued requests may have lost their clients
        // since the last round of the watch.
        server->watch().sweep();
        posted = enqueue();
    }
    if (posted.refused == WorkQueue::Refusal::None)
        return MHD_YES;
    pending->answer = busy(unsigned(posted.retryAfter.count()),
                           posted.refused == WorkQueue::Refusal::TooMany
                               ? "Too many long requests of this account at once"
                               : "The request would wait longer than its time limit");
    pending->answered = true;
    MHD_resume_connection(connection);
    return MHD_YES;
}

} // namespace

std::size_t raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : std::size_t(limit.rlim_cur);
}

HttpServer::HttpServer(Handler handler, AdmissionCheck admit)
    : m_handler(std::move(handler)), m_admit(std::move(admit))
{
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::setTls(std::string certificatePem, std::string keyPem)
{
    m_tlsCert = std::move(certificatePem);
    m_tlsKey = std::move(keyPem);
}

HttpResponse HttpServer::produce(const HttpRequest& request, bool acceptsGzip) const
{
    using content_coding::AnswerShape;
    using content_coding::choosesGzip;
    HttpResponse answer;
    if (stopping()) {
        answer.status = 503;
        answer.body = errorBody(503, "Server is stopping");
        return answer;
    }
    try {
        answer = m_handler(request);
    } catch (const std::exception& e) {
        answer = HttpResponse{};
        answer.status = 500;
        answer.body = errorBody(500, e.what());
    }
    answer.coded = false;
    if (answer.cached) {
        // Coded once by the cache, on the first request that asks for it.
        answer.coded = choosesGzip(acceptsGzip, AnswerShape::Kept, answer.cached->plain().size()) &&
                       answer.cached->coded();
        return answer;
    }
    const bool large = !answer.blocks.empty();
    if (answer.streamed ||
        !choosesGzip(acceptsGzip, AnswerShape::Whole, large ? answer.blocks.size() : answer.body.size()))
        return answer;
    std::vector<std::string_view> pieces;
    if (large)
        pieces.assign(answer.blocks.blocks().begin(), answer.blocks.blocks().end());
    else
        pieces.push_back(answer.body);
    if (std::optional<BlockBody> packed = content_coding::gzip(pieces)) {
        buffer_pool::give(std::move(answer.body));
        answer.body.clear();
        answer.blocks = std::move(*packed);
        answer.coded = true;
    }
    return answer;
}

Admission HttpServer::admit(const RequestHead& head) const
{
    if (m_admit)
        return m_admit(head);
    Admission open;
    open.maxBody = kMaxBodyBytes;
    return open;
}

Result<void> HttpServer::start(const std::string& address, std::uint16_t port, unsigned threads)
{
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* addr = nullptr;
    unsigned flags =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME;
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
        return Unexpected{"not a numeric IP address: " + address};
    }
    const bool tls = !m_tlsCert.empty();
    if (tls)
        flags |= MHD_USE_TLS;
    // Every descriptor the process may open, less a reserve for the database
    // files of the workers and the listening sockets.
    const std::size_t descriptors = raiseDescriptorLimit();
    const unsigned networkThreads = threads < 1 ? 1u : threads;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // One account may take as many as it may run; the others' lists still
    // find the workers of the cores.
    const unsigned longWorkers = std::min(networkThreads, std::max(2u, cores)) + m_limits.longRunningPerAccount;
    const std::size_t reserve = 32 + std::size_t(networkThreads + longWorkers + 1) * 8;
    const unsigned connections =
        unsigned(std::min<std::size_t>(descriptors > reserve * 2 ? descriptors - reserve : descriptors / 2,
                                       std::size_t(1) << 20));
    m_stopping = false;
    m_longWork.start(longWorkers, {m_limits.longRunningPerAccount, m_limits.longQueuedPerAccount});
    // One writer: writes never wait for each other's locks, and the network
    // threads never wait for a write.
    m_writes.start(1);
    m_watch.start(std::chrono::milliseconds(250));
    MHD_OptionItem tlsOptions[] = {
        {tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0, const_cast<char*>(m_tlsCert.c_str())},
        {tls ? MHD_OPTION_HTTPS_MEM_KEY : MHD_OPTION_END, 0, const_cast<char*>(m_tlsKey.c_str())},
        {MHD_OPTION_END, 0, nullptr},
    };
    m_daemon = MHD_start_daemon(
        flags, port, nullptr, nullptr, &onRequest, this,                       //
        MHD_OPTION_SOCK_ADDR, addr,                                             //
        MHD_OPTION_THREAD_POOL_SIZE, networkThreads,                            //
        MHD_OPTION_NOTIFY_CONNECTION, &onConnection, this,                      //
        MHD_OPTION_URI_LOG_CALLBACK, &onUri, this,                              //
        MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, this,                        //
        // The pool is cleared for every request: keep it small.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(32 * 1024),                 //
        MHD_OPTION_CONNECTION_TIMEOUT, m_limits.requestTimeoutSeconds,          //
        MHD_OPTION_CONNECTION_LIMIT, connections,                               //
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, m_limits.perAddress,                //
        MHD_OPTION_ARRAY, tlsOptions,                                           //
        MHD_OPTION_END);
    if (!m_daemon) {
        m_watch.stop();
        m_longWork.stop();
        m_writes.stop();
        return Unexpected{"cannot listen on " + address + ":" + std::to_string(port) +
                          (tls ? " over TLS (check the certificate and key)" : "") + ": " + std::strerror(errno)};
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = info ? info->port : port;
    return {};
}

void HttpServer::stop()
{
    if (m_daemon) {
        // Running list queries poll this and stop within milliseconds, so
        // the workers come back; queued requests are answered 503. Every
        // suspended connection is resumed before the daemon is stopped.
        m_stopping = true;
        m_watch.stop();
        m_longWork.stop();
        m_writes.stop();
        MHD_stop_daemon(m_daemon);
        m_daemon = nullptr;
    }
}

} // namespace kantira::server
