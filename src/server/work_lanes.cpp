/*
 * Runs posted jobs on worker threads, one pool per lane, with all of them sharing one mutex. post
 * queues a job on the chosen lane and wakes one of its workers. stop clears m_running, wakes every
 * worker and joins them outside the lock, because the workers must retake that mutex to drain what
 * is still queued.
 */
#include "server/work_lanes.h"

#include <algorithm>

namespace kantira::server {

void WorkLanes::start(unsigned shortWorkers, unsigned longWorkers)
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        return;
    m_running = true;
    // Each lane gets at least one worker even when zero is asked for, so a running lane always has
    // a worker to serve its jobs.
    for (unsigned i = 0; i < std::max(1u, shortWorkers); ++i)
        m_workers.emplace_back([this] { serve(m_short); });
    for (unsigned i = 0; i < std::max(1u, longWorkers); ++i)
        m_workers.emplace_back([this] { serve(m_long); });
}

void WorkLanes::post(Lane lane, Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running) {
            Queue& q = lane == Lane::Long ? m_long : m_short;
            q.jobs.push_back(std::move(job));
            q.ready.notify_one();
            return;
        }
    }
    job();
}

void WorkLanes::stop()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_running = false;
        m_short.ready.notify_all();
        m_long.ready.notify_all();
        workers.swap(m_workers);
    }
    for (std::thread& t : workers)
        t.join();
}

void WorkLanes::serve(Queue& queue)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        queue.ready.wait(lock, [&] { return !queue.jobs.empty() || !m_running; });
        if (queue.jobs.empty())
            return; // stopped and drained
        Job job = std::move(queue.jobs.front());
        queue.jobs.pop_front();
        lock.unlock();
        job();
        // Releasing the job while unlocked means a destructor of its captured state can call post
        // without deadlocking on the non-recursive mutex.
        job = nullptr; // whatever it holds goes before the lock is taken again
        lock.lock();
    }
}

} // namespace kantira::server
