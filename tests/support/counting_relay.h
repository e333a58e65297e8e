// A TCP relay on a free loopback port in front of a server, counting the
// HTTP requests that pass: a test reaches the server through it to check
// how many requests an operation costs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kantira::test {

class CountingRelay {
public:
    CountingRelay(std::string host, std::uint16_t port);
    ~CountingRelay();
    CountingRelay(const CountingRelay&) = delete;
    CountingRelay& operator=(const CountingRelay&) = delete;

    std::uint16_t port() const { return m_port; }
    // Requests relayed since the start or the last reset.
    int requests() const { return m_requests; }
    void reset() { m_requests = 0; }

private:
    void acceptLoop();
    void relay(int clientSocket);
    // Counts the request lines in a chunk sent to the server; `tail` keeps
    // the end of the previous chunk, where a request line may begin.
    void count(std::string& tail, const char* data, std::size_t size);

    std::string m_host;
    std::uint16_t m_targetPort;
    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::thread> m_relays;
    std::thread m_acceptor;
};

} // namespace kantira::test
