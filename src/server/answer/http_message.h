// A request as the routes see it and the answer they give.
#pragma once

#include "server/answer/block_body.h"

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kantira::server {

class CachedList;

// An answer kept whole from its stream for the list cache: the blocks as
// read, and the gzip form as sent when it went out coded.
struct KeptAnswer {
    BlockBody plain;
    std::optional<BlockBody> coded;
};

// Lets long work send a large 200 answer while it is still being built: the
// client reads the first rows while the last ones are found.
class AnswerStream {
public:
    virtual ~AnswerStream() = default;
    // Sends these blocks; the first call starts the answer (200, length
    // unknown, so chunked).
    virtual void send(BlockBody&& blocks) = 0;
    // Ends a started answer. Not complete: the work failed after the start,
    // and the connection is broken off so that the client cannot take the
    // part for the whole.
    virtual void finish(bool complete) = 0;
    // True once the client has gone.
    virtual bool abandoned() const = 0;
    // Runs `beforeWaiting` once, on the worker inside send(), when the
    // client does not keep up and the worker is about to wait for it; an
    // empty function clears it.
    virtual void onWait(std::function<void()> beforeWaiting) = 0;
    // Keeps the blocks sent (and, when coded, the blocks read as well), for
    // the list cache, instead of giving them back to the pool. After
    // finish(true), takeKept() hands over the whole answer: nothing when it
    // was not kept, or when part of it was dropped (the client went away)
    // or could not be coded.
    virtual void keep(bool keep) = 0;
    virtual std::optional<KeptAnswer> takeKept() = 0;
};

struct HttpRequest {
    std::string method;
    std::string uri;  // as sent on the wire: path and query, percent-encoded
    std::string body;
    std::string contentEncoding;
    // Polled by long work: true once the client has gone away or the server
    // is stopping. Empty when nobody can tell.
    std::function<bool()> abandoned;
    // The client's address as text ("192.0.2.7"), made only when asked (the
    // journal's login lines). Empty when nobody can tell.
    std::function<std::string()> peer;
    // Set for long work; the answer then carries `streamed`.
    AnswerStream* stream = nullptr;
    // When the whole request had arrived.
    std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now();
    // What the admission check found on the request line (the route and the
    // caller), handed to the handler so that neither is worked out twice.
    std::any admitted;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    BlockBody blocks; // a large body: sent in place of `body` when not empty
    std::string contentType = "application/json; charset=UTF-8";
    std::string location; // Location header of 201 answers
    bool streamed = false; // already sent through the request's stream
    std::shared_ptr<const CachedList> cached; // a list answer shared with other requests
    unsigned retryAfterSeconds = 0; // a Retry-After header when set (503)
    // Set by the transport alone, once it has coded the answer: blocks (or
    // the cached list's coded form) are gzip.
    bool coded = false;
};

} // namespace kantira::server
