/*
 * Gathers samples and their nearest-rank statistics, reads a process's memory and CPU time from
 * /proc, runs programs with their output drained through pipes, times one raw HTTP request on a
 * fresh socket, and inflates gzip bodies. The only state kept between calls is leanList's
 * per-thread receive buffer, so each /proc figure is a snapshot taken at the moment of the call.
 */
#include "bench_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

// posix_spawnp takes the environment explicitly; passing this one gives the child the benchmark's
// own environment.
extern char** environ;

namespace kantira::bench {

void Samples::append(const Samples& other)
{
    m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end());
}

double Samples::best() const
{
    return m_values.empty() ? 0 : *std::min_element(m_values.begin(), m_values.end());
}

double Samples::max() const
{
    return m_values.empty() ? 0 : *std::max_element(m_values.begin(), m_values.end());
}

double Samples::percentile(double p) const
{
    if (m_values.empty())
        return 0;
    // Sorts a copy, so the samples keep their insertion order, which first() depends on.
    std::vector<double> sorted = m_values;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: with 10 samples, p 99 gives rank ceil(9.9) = 10, index 9, the largest; p 50
    // gives rank 5, the fifth smallest; p 0 gives rank 0 and falls back to index 0.
    const double rank = std::ceil(p / 100.0 * double(sorted.size()));
    const std::size_t at = rank < 1 ? 0 : std::min(sorted.size() - 1, std::size_t(rank) - 1);
    return sorted[at];
}

ProcessMemory memoryOf(pid_t pid)
{
    ProcessMemory m;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // atol skips the spaces after the colon and stops at the " kB" unit, so the number is
        // already in kilobytes; a process that is gone leaves both fields 0.
        if (line.rfind("VmRSS:", 0) == 0)
            m.rssKb = std::atol(line.c_str() + 6);
        else if (line.rfind("VmHWM:", 0) == 0)
            m.peakKb = std::atol(line.c_str() + 6);
    }
    return m;
}

double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream s;
    s << in.rdbuf();
    const std::string stat = s.str();
    // fields after the command name in parentheses; utime and stime are 14 and 15
    const std::size_t close = stat.rfind(')');
    // The command name may itself hold spaces or parentheses, so the last ')' is where the fixed
    // fields begin; +2 steps over ") ".
    if (close == std::string::npos || close + 2 >= stat.size())
        return 0;
    unsigned long utime = 0, stime = 0;
    // The skipped fields are state, ppid, pgrp, session, tty and tpgid, then flags and the four
    // fault counters; the two fields read are clock ticks.
    std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                &stime);
    // Ticks to seconds: 250 ticks at 100 ticks per second give 2.5 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double childrenCpuSeconds()
{
    rusage u{};
    // RUSAGE_CHILDREN counts only children already reaped by waitpid, so a program still running
    // adds nothing yet.
    getrusage(RUSAGE_CHILDREN, &u);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

int runProgram(const std::vector<std::string>& argv, std::string* out, std::string* err)
{
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    // O_CLOEXEC keeps the original pipe ends out of the child; the dup2 copies onto 1 and 2 do not
    // carry the flag and survive the exec.
    if ((out && pipe2(outPipe, O_CLOEXEC) != 0) || (err && pipe2(errPipe, O_CLOEXEC) != 0))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as standard input, a program that reads it gets end of file at once instead
    // of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (err)
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char*> args;
    // A mutable copy, because the spawn call takes char* arguments; it has to live until the spawn
    // returns.
    std::vector<std::string> copy = argv;
    for (std::string& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must close, or read would never see end of file after the child
    // exits.
    for (int fd : {outPipe[1], errPipe[1]})
        if (fd >= 0)
            ::close(fd);
    // Both pipes drained together: a full one would stall the program.
    std::vector<pollfd> fds;
    if (out)
        fds.push_back({outPipe[0], POLLIN, 0});
    if (err)
        fds.push_back({errPipe[0], POLLIN, 0});
    while (rc == 0 && !fds.empty()) {
        if (poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < fds.size();) {
            if (fds[i].revents == 0) {
                ++i;
                continue;
            }
            char buf[65536];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // Data is appended and the descriptor stays polled; end of file or a hard error
            // removes it, and the loop ends once both are gone.
            if (n > 0) {
                (fds[i].fd == outPipe[0] ? *out : *err).append(buf, std::size_t(n));
                fds[i].revents = 0;
                ++i;
            } else if (n < 0 && errno == EINTR) {
                ++i;
            } else {
                fds.erase(fds.begin() + std::ptrdiff_t(i));
            }
        }
    }
    for (int fd : {outPipe[0], errPipe[0]})
        if (fd >= 0)
            ::close(fd);
    if (rc != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports -1, the same as one that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double leanList(const std::string& host, int port, const std::string& signedUri, const std::string& sql,
                bool gzip, std::size_t minBytes)
{
    // Connection: close makes the server end the stream after its answer, so reading until recv
    // returns 0 takes the whole response without parsing its length.
    const std::string request = "GET /" + signedUri + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                std::to_string(sql.size()) + "\r\nConnection: close\r\n" +
                                (gzip ? "Accept-Encoding: gzip\r\n" : "") + "\r\n" + sql;
    // One MiB per thread, kept across calls so repeated timings do not allocate; apart from the
    // status line its contents are only overwritten.
    thread_local std::vector<char> buffer(std::size_t(1) << 20);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    const auto t0 = Clock::now();
    std::size_t total = 0;
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        ssize_t n;
        while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) {
            // Only the first chunk's status line decides success; later chunks just add to the
            // byte count.
            if (total == 0)
                ok = n > 12 && std::memcmp(buffer.data(), "HTTP/1.1 200", 12) == 0;
            total += std::size_t(n);
        }
    }
    const double seconds = secondsSince(t0);
    ::close(fd);
    return ok && total >= minBytes ? seconds : -1;
}

bool gunzip(const std::string& coded, std::string& plain)
{
    z_stream z{};
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a bare zlib stream.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return false;
    plain.clear();
    // Starts at four times the input or 64 KiB, whichever is larger: a 10 KB body gets 65536
    // bytes, doubled whenever inflate fills it.
    plain.resize(std::max<std::size_t>(coded.size() * 4, 1 << 16));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.data()));
    z.avail_in = uInt(coded.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.total_out == plain.size())
            plain.resize(plain.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(plain.data() + z.total_out);
        z.avail_out = uInt(plain.size() - z.total_out);
        // The loop ends on Z_STREAM_END or on any error, such as corrupt data or input ending
        // before the trailer.
        rc = inflate(&z, Z_NO_FLUSH);
    }
    plain.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

std::string megabytes(double bytes)
{
    char buf[32];
    // Decimal megabytes: 12345678 bytes print as 12.35 MB.
    std::snprintf(buf, sizeof buf, "%.2f MB", bytes / 1e6);
    return buf;
}

} // namespace kantira::bench
