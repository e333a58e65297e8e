#include "server/answer/buffer_pool.h"

#include <algorithm>
#include <vector>

namespace kantira::server::buffer_pool {
namespace {

// Kept per thread: at most kMaxKept * kMaxCapacity. Larger buffers (a big
// list answer) go back to the system at once, so a worker that served one
// does not hold its size for good.
constexpr std::size_t kMaxKept = 2;
constexpr std::size_t kMaxCapacity = std::size_t(4) << 20;
constexpr std::size_t kWorthKeeping = std::size_t(64) << 10;

std::vector<std::string>& spares()
{
    thread_local std::vector<std::string> pool;
    return pool;
}

} // namespace

std::string take()
{
    auto& pool = spares();
    if (pool.empty())
        return {};
    // the largest one: big requests and answers come back to back
    auto it = std::max_element(pool.begin(), pool.end(),
                               [](const std::string& a, const std::string& b) { return a.capacity() < b.capacity(); });
    std::string out = std::move(*it);
    pool.erase(it);
    out.clear();
    return out;
}

void give(std::string&& buffer)
{
    if (buffer.capacity() < kWorthKeeping || buffer.capacity() > kMaxCapacity)
        return;
    auto& pool = spares();
    if (pool.size() >= kMaxKept) {
        auto smallest = std::min_element(pool.begin(), pool.end(),
                                         [](const std::string& a, const std::string& b) { return a.capacity() < b.capacity(); });
        if (smallest->capacity() >= buffer.capacity())
            return;
        *smallest = std::move(buffer);
        return;
    }
    pool.push_back(std::move(buffer));
}

} // namespace kantira::server::buffer_pool
