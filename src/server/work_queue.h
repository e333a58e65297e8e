// Long work (lists, batches) served off the network threads by workers of
// its own, in arrival order: the network threads go on answering point
// reads and writes meanwhile, and long work queues fairly instead of piling
// onto whichever network thread its connection happened to land on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kantira::server {

class WorkQueue {
public:
    using Job = std::function<void()>;

    WorkQueue() = default;
    ~WorkQueue() { stop(); }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void start(unsigned workers);
    // Queues the job; once stopped (or never started) it runs at once on the
    // calling thread.
    void post(Job job);
    // Runs every queued job, then joins the workers.
    void stop();

private:
    void serve();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    bool m_running = false;
    std::vector<std::thread> m_workers;
};

} // namespace kantira::server
