// gzip content coding of large answers, for clients that ask for it in
// Accept-Encoding. Other clients get the answer exactly as before.
#pragma once

#include "server/answer/block_body.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kantira::server::content_coding {

// Answers up to this size travel as they are: coding them saves little.
constexpr std::size_t kMinCodedBytes = std::size_t(64) << 10;

// True when an Accept-Encoding value admits gzip: "gzip" (or "x-gzip", or
// "*" when gzip is not named) with a q-value above zero.
bool acceptsGzip(std::string_view acceptEncoding);

// A gzip stream coded piece by piece, its output appended to a block body.
class GzipEncoder {
public:
    GzipEncoder();
    ~GzipEncoder();
    GzipEncoder(const GzipEncoder&) = delete;
    GzipEncoder& operator=(const GzipEncoder&) = delete;

    // False once zlib has failed; nothing more is coded then.
    bool add(std::string_view piece, BlockBody& out);
    // Writes what zlib still holds and the trailer.
    bool finish(BlockBody& out);

private:
    bool pump(int flush, BlockBody& out);
    struct State;
    std::unique_ptr<State> m_state;
    bool m_ok = false;
};

// The gzip stream of the pieces one after the other; nullopt if coding fails
// (then send them plain).
std::optional<BlockBody> gzip(const std::vector<std::string_view>& pieces);

} // namespace kantira::server::content_coding
