/*
 * Builds a throwaway rate-limited link for benchmarks. The constructor creates a network namespace
 * and a veth pair, gives both ends addresses in one /30, and puts the same token-bucket qdisc on
 * each end, so traffic is shaped in both directions. Each step is an ip or tc command run through
 * run(), which throws with that command's error text. Two flags record what exists, so tearDown()
 * removes only that, both when setup fails and in the destructor.
 */
#include "shaped_link.h"

#include "bench_support.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kantira::bench {

ShapedLink::ShapedLink(int megabitsPerSecond)
{
    // Named after this process so that two runs do not meet.
    const int id = int(getpid());
    const std::string net = "10.213." + std::to_string(id % 250) + '.';
    m_namespace = "kantira-bench-" + std::to_string(id);
    m_hostDevice = "kb" + std::to_string(id) + "h";
    const std::string peerDevice = "kb" + std::to_string(id) + "p";
    m_hostAddress = net + "1";
    // The bucket holds a few full-size (segmentation offloaded) packets,
    // so none is dropped for being larger than the burst.
    const std::vector<std::string> shape = {"root", "tbf", "rate", std::to_string(megabitsPerSecond) + "mbit",
                                            "burst", "256kb", "latency", "100ms"};
    try {
        run({"ip", "netns", "add", m_namespace});
        // Each flag is set just after its step succeeds, so a failure later in the block leaves
        // tearDown() to undo exactly what was made.
        m_namespaceMade = true;
        run({"ip", "link", "add", m_hostDevice, "type", "veth", "peer", "name", peerDevice});
        m_linkMade = true;
        run({"ip", "link", "set", peerDevice, "netns", m_namespace});
        run({"ip", "addr", "add", m_hostAddress + "/30", "dev", m_hostDevice});
        run({"ip", "link", "set", m_hostDevice, "up"});
        run({"ip", "-n", m_namespace, "addr", "add", net + "2/30", "dev", peerDevice});
        run({"ip", "-n", m_namespace, "link", "set", peerDevice, "up"});
        run({"ip", "-n", m_namespace, "link", "set", "lo", "up"});
        std::vector<std::string> tc = {"tc", "qdisc", "add", "dev", m_hostDevice};
        tc.insert(tc.end(), shape.begin(), shape.end());
        run(tc);
        // The peer end now lives in the namespace, so its qdisc is added there through -n.
        tc = {"tc", "-n", m_namespace, "qdisc", "add", "dev", peerDevice};
        tc.insert(tc.end(), shape.begin(), shape.end());
        run(tc);
    } catch (...) {
        tearDown();
        throw;
    }
}

ShapedLink::~ShapedLink() { tearDown(); }

void ShapedLink::run(const std::vector<std::string>& argv)
{
    std::string err;
    // A negative return is reported as "cannot run". Any other non-zero code reports the captured
    // error output, after the command joined with spaces.
    const int rc = runProgram(argv, nullptr, &err);
    if (rc != 0) {
        std::string command;
        for (const std::string& a : argv)
            command += (command.empty() ? "" : " ") + a;
        throw std::runtime_error(command + ": " + (rc < 0 ? "cannot run" : err));
    }
}

void ShapedLink::tearDown()
{
    // Removing one end of a veth pair removes both.
    if (m_linkMade)
        runProgram({"ip", "link", "del", m_hostDevice}, nullptr, nullptr);
    if (m_namespaceMade)
        runProgram({"ip", "netns", "del", m_namespace}, nullptr, nullptr);
    // Clearing both flags makes a second call do nothing.
    m_linkMade = m_namespaceMade = false;
}

void ShapedLink::runInside(const std::function<void()>& work) const
{
    std::exception_ptr failure;
    // A new thread is used so the calling thread keeps its own namespace. The reference captures
    // stay valid because the thread is joined before runInside returns.
    std::thread inside([&] {
        try {
            // The network namespace is per thread: only sockets this thread
            // opens from now on live in the namespace.
            const int fd = ::open(("/var/run/netns/" + m_namespace).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                throw std::runtime_error("cannot open the namespace " + m_namespace);
            const int rc = setns(fd, CLONE_NEWNET);
            ::close(fd);
            if (rc != 0)
                throw std::runtime_error("cannot enter the namespace " + m_namespace);
            work();
        } catch (...) {
            // A failure to open or enter the namespace, or an exception from work, is carried out
            // of the thread and rethrown on the caller's thread after the join.
            failure = std::current_exception();
        }
    });
    inside.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kantira::bench
