// A rate-limited network link on this machine, for measuring what a list
// costs over a real office network: a network namespace joined to this
// one by a veth pair, each end shaped by a token bucket (tc tbf). The server
// listens on this end's address; a client thread moved into the namespace
// reaches it only over the shaped pair. Needs root and iproute2.
#pragma once

#include <functional>
#include <vector>
#include <string>

namespace kantira::bench {

class ShapedLink {
public:
    // Throws std::runtime_error (with what ip/tc said) when it cannot be set
    // up; whatever was made is removed again.
    explicit ShapedLink(int megabitsPerSecond);
    ~ShapedLink();
    ShapedLink(const ShapedLink&) = delete;
    ShapedLink& operator=(const ShapedLink&) = delete;

    // This end's address: the server listens here.
    const std::string& serverSideAddress() const { return m_hostAddress; }
    // Runs `work` on a new thread inside the namespace and waits for it.
    void runInside(const std::function<void()>& work) const;

private:
    void run(const std::vector<std::string>& argv);
    void tearDown();

    std::string m_namespace;
    std::string m_hostDevice;
    std::string m_hostAddress;
    bool m_namespaceMade = false;
    bool m_linkMade = false;
};

} // namespace kantira::bench
