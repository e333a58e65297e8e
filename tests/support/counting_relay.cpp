/*
 * Forwards each accepted loopback connection to the target server on its own thread and counts the
 * request lines going from client to server. The constructor binds port 0 so the system picks a
 * free port, then starts the accept thread. Each accepted socket gets a relay thread that connects
 * to the target and copies bytes both ways. All threads poll with a 50 ms timeout so they notice
 * the stop flag set by the destructor.
 */
#include "support/counting_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kantira::test {

namespace {

// Every request line of HTTP/1.1 ends so; no body these tests send holds it.
constexpr std::string_view kRequestLineEnd = " HTTP/1.1\r\n";

bool sendAll(int socket, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer fail here instead of raising SIGPIPE;
        // partial sends are continued until every byte is out.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

} // namespace

CountingRelay::CountingRelay(std::string host, std::uint16_t port) : m_host(std::move(host)), m_targetPort(port)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("counting relay: cannot listen");
    // The address was zeroed and so asked for port 0; getsockname reads back the port the kernel
    // chose.
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

CountingRelay::~CountingRelay()
{
    // Shutting the listening socket down wakes the accept loop. It is joined before the socket is
    // closed and before the relay threads are joined, so the thread list no longer grows while it
    // is walked.
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listen);
    for (std::thread& t : m_relays)
        t.join();
}

void CountingRelay::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            continue;
        const std::lock_guard lock(m_mutex);
        // Each connection gets its own relay thread; threads are joined only in the destructor.
        m_relays.emplace_back([this, client] { relay(client); });
    }
}

void CountingRelay::count(std::string& tail, const char* data, std::size_t size)
{
    tail.append(data, size);
    // The request line end is 11 bytes long. Keeping the last 10 bytes lets an end split across
    // two chunks be found, while no full match fits in what is kept, so none is counted twice.
    for (std::size_t at = tail.find(kRequestLineEnd); at != std::string::npos;
         at = tail.find(kRequestLineEnd, at + kRequestLineEnd.size()))
        ++m_requests;
    if (tail.size() >= kRequestLineEnd.size())
        tail.erase(0, tail.size() - (kRequestLineEnd.size() - 1));
}

void CountingRelay::relay(int clientSocket)
{
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_targetPort);
    ::inet_pton(AF_INET, m_host.c_str(), &address.sin_addr);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(clientSocket);
        if (server >= 0)
            ::close(server);
        return;
    }
    const int on = 1;
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(clientSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string tail;
    char buffer[64 * 1024];
    while (!m_stop) {
        pollfd p[2] = {{clientSocket, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0)
            continue;
        bool open = true;
        // Both sides are served in one round. A zero-byte read means that side closed, and either
        // side closing ends both connections.
        for (int side = 0; side < 2 && open; ++side) {
            if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(p[side].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                open = false;
                break;
            }
            // Only bytes going to the server are counted, since requests travel that way.
            if (side == 0)
                count(tail, buffer, std::size_t(n));
            open = sendAll(side == 0 ? server : clientSocket, buffer, std::size_t(n));
        }
        if (!open)
            break;
    }
    ::close(clientSocket);
    ::close(server);
}

} // namespace kantira::test
