/*
 * Serves posted jobs on a pool of workers, and lets a job that is about to block on a client hand
 * its worker's place to a new thread. leaveSeat marks the calling worker through thread-local
 * state and has replaceWorker start a replacement at once. When that job returns, serve records
 * the thread's id in m_leftAndDone and the thread ends. The next replaceWorker joins those ended
 * threads, and stop joins whatever is still in m_workers.
 */
#include "server/work_queue.h"

#include <algorithm>

namespace kantira::server {
namespace {

thread_local WorkQueue* t_queue = nullptr; // the queue this worker serves
// This flag is set once per thread, so a second leaveSeat from the same job starts no second
// replacement.
thread_local bool t_leftSeat = false;

} // namespace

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

void WorkQueue::leaveSeat()
{
    if (!t_queue || t_leftSeat)
        return;
    t_leftSeat = true;
    t_queue->replaceWorker();
}

// The caller's own id is added to m_leftAndDone only after its job returns, so it is never among
// the threads joined here. When the queue is stopped no replacement starts, but the caller still
// ends after its job.
void WorkQueue::replaceWorker()
{
    std::vector<std::thread> done;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return;
        // Workers that left their seats earlier and have ended.
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (std::find(m_leftAndDone.begin(), m_leftAndDone.end(), it->get_id()) != m_leftAndDone.end()) {
                done.push_back(std::move(*it));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
        m_leftAndDone.clear();
        m_workers.emplace_back([this] { serve(); });
    }
    for (std::thread& t : done)
        t.join();
}

void WorkQueue::serve()
{
    t_queue = this;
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
        if (t_leftSeat) {
            m_leftAndDone.push_back(std::this_thread::get_id());
            return;
        }
    }
}

} // namespace kantira::server
