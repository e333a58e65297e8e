// A request as the routes see it and the answer they give.
#pragma once

#include "server/block_body.h"

#include <functional>
#include <string>

namespace kantira::server {

struct HttpRequest {
    std::string method;
    std::string uri;  // as sent on the wire: path and query, percent-encoded
    std::string body;
    std::string contentEncoding;
    // Polled by long work: true once the client has gone away or the server
    // is stopping. Empty when nobody can tell.
    std::function<bool()> abandoned;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    BlockBody blocks; // a large body: sent in place of `body` when not empty
    std::string contentType = "application/json; charset=UTF-8";
    std::string location; // Location header of 201 answers
};

} // namespace kantira::server
