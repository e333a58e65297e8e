/*
 * Runs a background thread that wakes every period, or at once on stop, and calls sweep. Each
 * sweep shuts down connections whose header deadline has passed, and asks queued connections whose
 * peer has left to give back their request. Connections are tracked by pointer between add and
 * remove, under one mutex shared with the thread's loop.
 */
#include "server/http/connection_watch.h"

#include <poll.h>
#include <sys/socket.h>

#include <vector>

namespace kantira::server {

bool peerGone(int fd)
{
    // Zero timeout makes this a non-blocking check; only hang-up events are asked for, so unread
    // data alone does not count.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

std::int64_t WatchedConnection::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ConnectionWatch::start(std::chrono::milliseconds period)
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        return;
    m_running = true;
    m_thread = std::thread([this, period] {
        std::unique_lock held(m_mutex);
        while (m_running) {
            // The predicate lets stop wake the thread early instead of waiting out the period.
            m_wake.wait_for(held, period, [&] { return !m_running; });
            if (!m_running)
                break;
            // sweep takes m_mutex itself, so the loop's hold must be dropped first.
            held.unlock();
            sweep();
            held.lock();
        }
    });
}

void ConnectionWatch::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_running = false;
        m_wake.notify_all();
    }
    // Joined outside the lock, because the thread must reacquire it to see m_running false and
    // exit.
    m_thread.join();
}

void ConnectionWatch::add(WatchedConnection* connection)
{
    std::lock_guard lock(m_mutex);
    m_connections.insert(connection);
}

void ConnectionWatch::remove(WatchedConnection* connection)
{
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection);
}

void ConnectionWatch::sweep()
{
    std::vector<std::function<void()>> releases;
    {
        // Under the lock a connection's socket is still its own: it is
        // removed from here before libmicrohttpd closes it.
        std::lock_guard lock(m_mutex);
        const std::int64_t now = WatchedConnection::nowMs();
        for (WatchedConnection* c : m_connections) {
            const std::int64_t due = c->m_headersDueMs.load();
            if (due != 0 && now > due) {
                // Cleared so a connection past its deadline is shut down only once.
                c->m_headersDueMs = 0;
                ::shutdown(c->m_fd, SHUT_RDWR);
            }
            if (c->m_queued.load() && peerGone(c->m_fd))
                if (std::function<void()> release = c->clientGone())
                    releases.push_back(std::move(release));
        }
    }
    // Run after the lock is released, as clientGone's contract requires.
    for (const auto& release : releases)
        release();
}

} // namespace kantira::server
