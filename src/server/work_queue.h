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

    // Called by a job about to wait long for a client rather than for the
    // database (a stalled stream): a new worker takes this thread's seat at
    // once, and this thread ends with its job. No effect outside a worker.
    static void leaveSeat();

private:
    void serve();
    void replaceWorker();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    bool m_running = false;
    std::vector<std::thread> m_workers;
    std::vector<std::thread::id> m_leftAndDone; // to be joined
};

} // namespace kantira::server
