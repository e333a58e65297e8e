#include "server/work_queue.h"

#include <algorithm>

namespace kantira::server {

void WorkQueue::start(unsigned workers)
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        return;
    m_running = true;
    for (unsigned i = 0; i < std::max(1u, workers); ++i)
        m_workers.emplace_back([this] { serve(); });
}

void WorkQueue::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_running) {
            m_jobs.push_back(std::move(job));
            m_ready.notify_one();
            return;
        }
    }
    job();
}

void WorkQueue::stop()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        m_running = false;
        m_ready.notify_all();
        workers.swap(m_workers);
    }
    for (std::thread& t : workers)
        t.join();
}

void WorkQueue::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_ready.wait(lock, [&] { return !m_jobs.empty() || !m_running; });
        if (m_jobs.empty())
            return; // stopped and drained
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr; // whatever it holds goes before the lock is taken again
        lock.lock();
    }
}

} // namespace kantira::server
