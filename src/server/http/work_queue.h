// Work served off the network threads by workers of its own (the long-work
// lane: lists and batches; the write lane: one writer). Jobs queue per key
// (an account) and the keys are served in turn, so one account's many
// requests do not hold back another's single one. A key may have a bounded
// number of jobs running and waiting; beyond that, or when a job would wait
// longer than it may, it is refused at once instead of queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kantira::server {

class WorkQueue {
public:
    using Job = std::function<void()>;
    using Key = std::int64_t;
    using Clock = std::chrono::steady_clock;

    static constexpr unsigned kUnbounded = ~0u;
    struct Limits {
        unsigned runningPerKey = kUnbounded;
        unsigned queuedPerKey = kUnbounded; // waiting, not yet running
    };

    struct Entry;
    // A queued job, to take it back out before it starts (cancel()).
    using Ticket = std::shared_ptr<Entry>;

    enum class Refusal { None, TooMany, TooLong };
    struct Posted {
        Refusal refused = Refusal::None;
        // When a refused job may be tried again, by the recent run times.
        std::chrono::seconds retryAfter{0};
        Ticket ticket; // empty when refused or run at once
    };

    WorkQueue() = default;
    ~WorkQueue() { stop(); }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void start(unsigned workers, Limits limits);
    void start(unsigned workers) { start(workers, Limits()); }
    // Queues the job under `key`, unless the key has too many jobs or the
    // job would wait longer than `patience` before it starts. Once stopped
    // (or never started) it runs at once on the calling thread.
    Posted post(Job job, Key key = 0, Clock::duration patience = Clock::duration::max());
    // Takes a job back out before it starts; false once it has started.
    bool cancel(const Ticket& ticket);
    // Runs every queued job, then joins the workers.
    void stop();

    // The expected wait of a job posted now under `key` (0 while a worker
    // would take it at once), from the mean run time of recent jobs.
    Clock::duration expectedWait(Key key) const;

    // Called by a job about to wait long for a client rather than for the
    // database (a stalled stream): a new worker takes this thread's seat at
    // once, and this thread ends with its job. No effect outside a worker.
    static void leaveSeat();

private:
    struct KeyState {
        std::deque<Ticket> queued;
        unsigned running = 0;
    };

    // A worker thread: runs queued jobs until the queue is stopped and drained.
    void runWorker();
    void replaceWorker();
    Ticket nextLocked();
    Clock::duration expectedWaitLocked(Key key) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::unordered_map<Key, KeyState> m_keys;
    std::deque<Key> m_turns; // keys with queued jobs, next first
    Limits m_limits;
    unsigned m_workerCount = 0;
    unsigned m_busy = 0;
    Clock::duration m_meanRun{0};
    bool m_running = false;
    std::vector<std::thread> m_workers;
    std::vector<std::thread::id> m_leftAndDone; // to be joined
};

} // namespace kantira::server
