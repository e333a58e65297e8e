// Small helpers of the server benchmarks: samples and their statistics,
// what /proc says about the server process, running a program, gunzip.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kantira::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Durations (or any values) of one measured kind.
class Samples {
public:
    void add(double v) { m_values.push_back(v); }
    void append(const Samples& other);
    std::size_t count() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    double first() const { return m_values.empty() ? 0 : m_values.front(); }
    double best() const;
    double max() const;
    double median() const { return percentile(50); }
    // Nearest-rank percentile (p in 0..100); 0 when there is no sample.
    double percentile(double p) const;

private:
    std::vector<double> m_values;
};

// The server process as the kernel sees it.
struct ProcessMemory {
    long rssKb = 0;  // VmRSS
    long peakKb = 0; // VmHWM
};
ProcessMemory memoryOf(pid_t pid);
// CPU seconds (user + system) the process has used so far.
double processCpuSeconds(pid_t pid);
// CPU seconds of the calling thread, and of this process's children that
// have ended and been waited for (runProgram's), to the microsecond.
double threadCpuSeconds();
double childrenCpuSeconds();

// Runs `argv` (argv[0] searched in PATH) and waits for it. Standard output
// goes to /dev/null unless `out` is given; standard error is kept in `err`
// when given. Returns the exit code, -1 when it could not run.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr, std::string* err = nullptr);

// A list read by a lean client, as the sqlite3 shell's output goes to
// /dev/null: a connection of its own, every byte read into one buffer of
// the calling thread and thrown away. `signedUri` without its leading
// slash. Returns the seconds, or a negative value unless the answer was a
// 200 of at least `minBytes`.
double leanList(const std::string& host, int port, const std::string& signedUri, const std::string& sql,
                bool gzip, std::size_t minBytes);

// Decodes a gzip body; false on malformed input.
bool gunzip(const std::string& coded, std::string& plain);

// Server options that admit batch bodies of `bytes`: none within the
// server's default cap of 32 MB, --batch-mb beyond it (which builds before
// that setting do not know).
inline std::vector<std::string> batchOptions(std::size_t bytes)
{
    if (bytes <= (std::size_t(32) << 20))
        return {};
    return {"--batch-mb", std::to_string((bytes >> 20) + 1)};
}

// "12.3 MB" for a byte count.
std::string megabytes(double bytes);

} // namespace kantira::bench
