// Deadlines of the open connections, kept by a thread of its own. A request's
// headers (and before them a TLS handshake) must be complete by a deadline,
// however slowly they drip in: past it the connection is shut down, which
// libmicrohttpd then closes. A connection whose request waits in a queue is
// suspended, so libmicrohttpd does not see its client go: the watch polls
// such clients and lets their owner take the request back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace kantira::server {

// True once the peer has closed or reset the connection.
bool peerGone(int fd);

class WatchedConnection {
public:
    virtual ~WatchedConnection() = default;

    int m_fd = -1;
    // Milliseconds of the steady clock by which the request's headers must
    // be complete; 0 while none are awaited.
    std::atomic<std::int64_t> m_headersDueMs{0};
    // True while a request of this connection waits in a queue.
    std::atomic<bool> m_queued{false};

    // Its queued request's client has gone. Called under the watch's lock;
    // returns what to do once the lock is released (empty: nothing).
    virtual std::function<void()> clientGone() = 0;

    static std::int64_t nowMs();
};

class ConnectionWatch {
public:
    ConnectionWatch() = default;
    ~ConnectionWatch() { stop(); }
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    void start(std::chrono::milliseconds period);
    void stop();

    // From a connection's opening to its closing (before its socket closes).
    void add(WatchedConnection* connection);
    void remove(WatchedConnection* connection);

    // One round of checks (the thread runs one every period).
    void sweep();

private:
    std::mutex m_mutex;
    std::unordered_set<WatchedConnection*> m_connections;
    std::condition_variable m_wake;
    bool m_running = false;
    std::thread m_thread;
};

} // namespace kantira::server
