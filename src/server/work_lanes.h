// Request work served off the network threads, in two lanes with their own
// worker threads: short requests (point reads, writes, logins) never wait
// behind lists and batches, and long work queues in arrival order instead of
// piling onto whichever network thread its connection happened to land on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kantira::server {

class WorkLanes {
public:
    enum class Lane { Short, Long };
    using Job = std::function<void()>;

    WorkLanes() = default;
    ~WorkLanes() { stop(); }
    WorkLanes(const WorkLanes&) = delete;
    WorkLanes& operator=(const WorkLanes&) = delete;

    void start(unsigned shortWorkers, unsigned longWorkers);
    // Queues the job; once stopped (or never started) it runs at once on the
    // calling thread.
    void post(Lane lane, Job job);
    // Runs every queued job, then joins the workers.
    void stop();

private:
    struct Queue {
        std::deque<Job> jobs;
        std::condition_variable ready;
    };
    void serve(Queue& queue);

    std::mutex m_mutex;
    Queue m_short, m_long;
    bool m_running = false;
    std::vector<std::thread> m_workers;
};

} // namespace kantira::server
