#include "server/http/work_queue.h"

#include <algorithm>

namespace kantira::server {
namespace {

thread_local WorkQueue* t_queue = nullptr; // the queue this worker serves
thread_local bool t_leftSeat = false;

} // namespace

struct WorkQueue::Entry {
    Job job;
    Key key = 0;
    bool started = false; // under the queue's mutex
};

void WorkQueue::start(unsigned workers, Limits limits)
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        return;
    m_running = true;
    m_limits = limits;
    m_workerCount = std::max(1u, workers);
    for (unsigned i = 0; i < m_workerCount; ++i)
        m_workers.emplace_back([this] { runWorker(); });
}

WorkQueue::Posted WorkQueue::post(Job job, Key key, Clock::duration patience)
{
    Posted posted;
    std::unique_lock lock(m_mutex);
    if (!m_running) {
        lock.unlock();
        job();
        return posted;
    }
    // The key's own jobs, running and waiting (some of them may not have
    // reached a worker yet).
    const auto found = m_keys.find(key);
    const std::uint64_t own = found == m_keys.end() ? 0 : found->second.running + found->second.queued.size();
    const bool mustWait = own >= m_limits.runningPerKey || m_busy >= m_workerCount;
    const Clock::duration wait = mustWait ? expectedWaitLocked(key) : Clock::duration::zero();
    auto seconds = [](Clock::duration d) {
        return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(d));
    };
    if (own >= std::uint64_t(m_limits.runningPerKey) + m_limits.queuedPerKey) {
        posted.refused = Refusal::TooMany;
        posted.retryAfter = seconds(m_meanRun); // about when one of its own is done
        return posted;
    }
    if (wait > patience) {
        posted.refused = Refusal::TooLong;
        posted.retryAfter = seconds(wait - patience);
        return posted;
    }
    auto entry = std::make_shared<Entry>();
    entry->job = std::move(job);
    entry->key = key;
    KeyState& state = m_keys[key];
    if (state.queued.empty())
        m_turns.push_back(key);
    state.queued.push_back(entry);
    posted.ticket = std::move(entry);
    m_ready.notify_one();
    return posted;
}

bool WorkQueue::cancel(const Ticket& ticket)
{
    if (!ticket)
        return false;
    Job dropped; // released after the lock
    std::lock_guard lock(m_mutex);
    if (ticket->started)
        return false;
    const auto found = m_keys.find(ticket->key);
    if (found == m_keys.end())
        return false;
    auto& queued = found->second.queued;
    const auto at = std::find(queued.begin(), queued.end(), ticket);
    if (at == queued.end())
        return false;
    queued.erase(at);
    ticket->started = true; // never runs now
    dropped = std::move(ticket->job);
    if (queued.empty()) {
        m_turns.erase(std::find(m_turns.begin(), m_turns.end(), ticket->key));
        if (found->second.running == 0)
            m_keys.erase(found);
    }
    return true;
}

WorkQueue::Clock::duration WorkQueue::expectedWait(Key key) const
{
    std::lock_guard lock(m_mutex);
    return expectedWaitLocked(key);
}

WorkQueue::Clock::duration WorkQueue::expectedWaitLocked(Key key) const
{
    // Served in turn: before the new job run the key's own queued jobs and,
    // of every other key, as many as the key's own plus one.
    const auto found = m_keys.find(key);
    const std::size_t own = found == m_keys.end() ? 0 : found->second.queued.size();
    std::size_t ahead = own;
    for (const auto& [other, state] : m_keys)
        if (other != key)
            ahead += std::min(state.queued.size(), own + 1);
    const std::size_t rounds = ahead / std::max(1u, m_workerCount) + 1;
    return m_meanRun * rounds;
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

WorkQueue::Ticket WorkQueue::nextLocked()
{
    // The first key in turn that may run one more; once stopping, any.
    for (auto turn = m_turns.begin(); turn != m_turns.end(); ++turn) {
        KeyState& state = m_keys[*turn];
        if (m_running && state.running >= m_limits.runningPerKey)
            continue;
        Ticket next = std::move(state.queued.front());
        state.queued.pop_front();
        const Key key = *turn;
        m_turns.erase(turn);
        if (!state.queued.empty())
            m_turns.push_back(key); // its next job waits for the others' turns
        ++state.running;
        next->started = true;
        return next;
    }
    return nullptr;
}

void WorkQueue::leaveSeat()
{
    if (!t_queue || t_leftSeat)
        return;
    t_leftSeat = true;
    t_queue->replaceWorker();
}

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
        --m_busy; // the seat is free; the job's key still counts it as running
        m_workers.emplace_back([this] { runWorker(); });
    }
    for (std::thread& t : done)
        t.join();
}

void WorkQueue::runWorker()
{
    t_queue = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
        Ticket next;
        m_ready.wait(lock, [&] { return (next = nextLocked()) || (!m_running && m_turns.empty()); });
        if (!next)
            return; // stopped and drained
        ++m_busy;
        Job job = std::move(next->job);
        lock.unlock();
        const Clock::time_point began = Clock::now();
        job();
        job = nullptr; // whatever it holds goes before the lock is taken again
        const Clock::duration took = Clock::now() - began;
        lock.lock();
        if (!t_leftSeat)
            --m_busy;
        // A running mean that follows the recent jobs.
        m_meanRun = m_meanRun == Clock::duration::zero() ? took : (m_meanRun * 4 + took) / 5;
        const auto state = m_keys.find(next->key);
        if (state != m_keys.end() && --state->second.running == 0 && state->second.queued.empty())
            m_keys.erase(state);
        // The key may run one more now.
        m_ready.notify_all();
        if (t_leftSeat) {
            m_leftAndDone.push_back(std::this_thread::get_id());
            return;
        }
    }
}

} // namespace kantira::server
