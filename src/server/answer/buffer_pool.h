// Large request and response buffers kept per worker thread for reuse:
// touching fresh memory is costly (page faults), and list results and
// batches are megabytes.
#pragma once

#include <string>

namespace kantira::server::buffer_pool {

// An empty string, with the capacity of a buffer given back earlier on
// this thread when there is one.
std::string take();
// Keeps the buffer's memory for a later take() on this thread (up to a
// few MB); larger ones are freed.
void give(std::string&& buffer);

} // namespace kantira::server::buffer_pool
