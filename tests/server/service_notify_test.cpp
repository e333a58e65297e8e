// The server under systemd (Type=notify): READY=1 only once it listens, so
// an address or port it cannot bind fails the service's start; STOPPING=1
// when it is stopped. The datagram socket stands in for systemd's NOTIFY_SOCKET.
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kantira::test {
namespace {

class NotifySocket {
public:
    explicit NotifySocket(const std::string& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (m_bound)
            ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
    }
    ~NotifySocket()
    {
        ::unsetenv("NOTIFY_SOCKET");
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_bound; }
    // The next message, empty when none comes within `waitMs` (a server that
    // already ended has sent all it ever will).
    std::string next(int waitMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return {};
        char buf[512];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

TEST(ServiceNotify, ReadyOnlyOnceListening)
{
    TestServer server(false);
    NotifySocket notify((server.folder() / "notify").string());
    ASSERT_TRUE(notify.bound());

    // A port another program holds: the server ends without ever saying it
    // is ready.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    const int taken = ntohs(addr.sin_port);
    EXPECT_NE(TestServer::run({"--db", server.dbPath(), "--address", "127.0.0.1", "--port", std::to_string(taken)}), 0);
    ::close(holder);
    EXPECT_EQ(notify.next(0), "");

    server.start(); // returns once the server answers
    EXPECT_EQ(notify.next(20000), "READY=1");
    EXPECT_EQ(server.stop(), 0);
    EXPECT_EQ(notify.next(20000), "STOPPING=1");
}

}  // namespace
}  // namespace kantira::test
