// Maps the protocol's URIs onto the operations (time, handshake, records,
// list queries, where-queries, statements, batches, session close) through
// one route table, read by both the admission check and the handler.
#pragma once

#include "server/answer/http_message.h"
#include "server/http/http_server.h"
#include "server/security/session_manager.h"
#include "server/storage/sql_runner.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kantira::server {

class SqliteConnection;

class RequestRouter {
public:
    explicit RequestRouter(std::string dbPath);

    HttpResponse handle(const HttpRequest& request);
    // Judged on the request line before the body is read: unsigned requests
    // to signed routes are refused at once, bodies capped by route.
    Admission admit(const RequestHead& head);

    // Largest body of a record, a list query or a statement; only batches
    // are larger (up to setMaxBatchBytes()).
    static constexpr std::size_t kMaxSmallBody = std::size_t(4) << 20;
    // Batch bodies above this are refused with 413 before they are read
    // (the command line sets the site's limit).
    void setMaxBatchBytes(std::size_t bytes) { m_maxBatchBytes = bytes; }
    // Timestamp, handshake and unknown routes carry no body worth reading.
    static constexpr std::size_t kMaxUnsignedBody = std::size_t(64) << 10;

    SessionManager& sessions() { return m_sessions; }
    // Time and answer size allowed to one list query.
    void setQueryLimits(const QueryLimits& limits) { m_queryLimits = limits; }

private:
    // A request with its route and caller, as the handlers see it.
    struct Call;
    struct Routes;
    struct Admitted;
    // The route of a URI and, on a signed route, its session checked
    // (nothing renewed): what admission decides on.
    Admitted examine(std::string_view uri) const;
    // Reads the session's account again when it may have changed; an answer
    // when the session has ended because of it.
    std::optional<HttpResponse> refreshAccount(Session& session);

    // The calling worker thread's own connection.
    SqliteConnection& connection();

    // One handler per route of the table in request_router.cpp.
    HttpResponse answerTimestamp(const Call& call);
    HttpResponse answerAuth(const Call& call);
    HttpResponse answerSql(const Call& call);
    HttpResponse answerCacheFlush(const Call& call);
    HttpResponse answerTable(const Call& call);
    HttpResponse answerBatch(const Call& call);
    HttpResponse answerRecord(const Call& call);
    // The query limits with the request's stream, cancellation and arrival.
    QueryLimits limitsFor(const HttpRequest& request);
    HttpResponse answerLogin(std::string_view userName, std::string_view challenge, std::string_view clientNonce,
                             const std::string& peer);

    std::string m_dbPath;
    std::uint64_t m_generation;
    SessionManager m_sessions;
    QueryLimits m_queryLimits;
    std::size_t m_maxBatchBytes = HttpServer::kMaxBodyBytes;
    ListCache m_listCache;
};

} // namespace kantira::server
