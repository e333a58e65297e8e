#include "server/http/streamed_answer.h"

#include "server/http/work_queue.h"

#include <microhttpd.h>
#include <sys/socket.h>

#include <cstring>
#include <utility>

namespace kantira::server {

struct StreamedAnswerReader {
    static ssize_t read(void* cls, uint64_t, char* buffer, size_t max)
    {
        StreamedAnswer& self = **static_cast<std::shared_ptr<StreamedAnswer>*>(cls);
        std::lock_guard lock(self.m_mutex);
        std::size_t n = 0;
        while (n < max && !self.m_ready.empty()) {
            std::string& front = self.m_ready.front();
            const std::size_t take = std::min(max - n, front.size() - self.m_offset);
            std::memcpy(buffer + n, front.data() + self.m_offset, take);
            n += take;
            self.m_offset += take;
            if (self.m_offset == front.size()) {
                BlockBody::recycle(std::move(front));
                self.m_ready.pop_front();
                self.m_offset = 0;
            }
        }
        if (n > 0) {
            self.m_queued -= n;
            self.m_lastTake = std::chrono::steady_clock::now();
            if (self.m_queued <= StreamedAnswer::kMaxQueuedBytes / 2)
                self.m_taken.notify_all();
            return ssize_t(n);
        }
        if (self.m_finished && self.m_complete)
            return MHD_CONTENT_READER_END_OF_STREAM;
        if (self.m_finished) {
            // Broken off at once: libmicrohttpd alone would leave the
            // connection open until its timeout, the client waiting for
            // the rest.
            if (const MHD_ConnectionInfo* info =
                    MHD_get_connection_info(self.m_connection, MHD_CONNECTION_INFO_CONNECTION_FD))
                ::shutdown(info->connect_fd, SHUT_RDWR);
            return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        // Caught up with the worker: wait without polling until it queues more.
        self.m_waiting = true;
        MHD_suspend_connection(self.m_connection);
        return 0;
    }

    static void release(void* cls)
    {
        std::unique_ptr<std::shared_ptr<StreamedAnswer>> owner(static_cast<std::shared_ptr<StreamedAnswer>*>(cls));
        StreamedAnswer& self = **owner;
        std::lock_guard lock(self.m_mutex);
        self.m_gone = true;
        self.m_waiting = false;
        for (std::string& block : self.m_ready)
            BlockBody::recycle(std::move(block));
        self.m_ready.clear();
        self.m_queued = 0;
        self.m_taken.notify_all();
    }
};

StreamedAnswer::StreamedAnswer(MHD_Connection* connection, bool gzip, std::function<void()> start,
                               StreamLimits limits)
    : m_connection(connection), m_start(std::move(start)), m_limits(std::move(limits)),
      m_lastTake(std::chrono::steady_clock::now())
{
    if (gzip)
        m_encoder.emplace();
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
        m_socket = info->connect_fd;
}

void StreamedAnswer::send(BlockBody&& blocks)
{
    if (m_encoder) {
        for (const std::string& b : blocks.blocks())
            m_codingFailed = m_codingFailed || !m_encoder->add(b, m_coded);
        blocks.clear();
        m_coded.breakIfFull();
        blocks = m_coded.takeSealed();
        copyCoded(blocks);
        if (blocks.empty() && !started())
            return; // nothing coded to send yet
    }
    std::unique_lock lock(m_mutex);
    queue(std::move(blocks), lock);
    waitForClient(lock);
}

void StreamedAnswer::waitForClient(std::unique_lock<std::mutex>& lock)
{
    using Clock = std::chrono::steady_clock;
    // A client on a good link takes a few MB within moments.
    constexpr auto kShortWait = std::chrono::milliseconds(100);
    constexpr auto kStopCheck = std::chrono::milliseconds(250);
    const auto caughtUp = [this] { return m_gone || m_queued <= kMaxQueuedBytes / 2; };
    if (m_queued <= kMaxQueuedBytes || m_taken.wait_for(lock, kShortWait, caughtUp))
        return;
    // A slow or stalled client: other lists go on without this worker.
    lock.unlock();
    if (m_onWait)
        std::exchange(m_onWait, nullptr)();
    WorkQueue::leaveSeat();
    lock.lock();
    while (!caughtUp()) {
        if (m_limits.stopping && m_limits.stopping())
            return;
        const auto now = Clock::now();
        if (now - m_lastTake >= m_limits.stall) {
            // Dropped: the connection closes, and the reading, polling
            // abandoned(), stops.
            if (m_socket >= 0)
                ::shutdown(m_socket, SHUT_RDWR);
            m_gone = true;
            return;
        }
        m_taken.wait_until(lock, std::min<Clock::time_point>(m_lastTake + m_limits.stall, now + kStopCheck),
                           caughtUp);
    }
}

void StreamedAnswer::keepCodedCopy(bool keep)
{
    m_keepingCopy = keep && m_encoder.has_value();
    if (!m_keepingCopy)
        m_codedCopy.clear();
}

void StreamedAnswer::copyCoded(const BlockBody& blocks)
{
    if (m_keepingCopy)
        for (const std::string& b : blocks.blocks())
            if (!b.empty())
                m_codedCopy.appendBlockCopy(b);
}

std::optional<BlockBody> StreamedAnswer::takeCodedCopy()
{
    if (!m_keepingCopy || m_codingFailed)
        return std::nullopt;
    m_keepingCopy = false;
    return std::move(m_codedCopy);
}

void StreamedAnswer::finish(bool complete)
{
    BlockBody rest;
    if (m_encoder) {
        m_codingFailed = m_codingFailed || !m_encoder->finish(m_coded);
        rest = std::move(m_coded);
        copyCoded(rest);
    }
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    m_complete = complete && !m_codingFailed;
    queue(std::move(rest), lock);
}

void StreamedAnswer::queue(BlockBody&& blocks, std::unique_lock<std::mutex>&)
{
    if (m_gone) {
        blocks.clear();
        return;
    }
    for (std::string& b : blocks.takeBlocks()) {
        if (b.empty()) {
            BlockBody::recycle(std::move(b));
        } else {
            m_queued += b.size();
            m_ready.push_back(std::move(b));
        }
    }
    if (!m_started) {
        m_started = true;
        m_lastTake = std::chrono::steady_clock::now(); // the client's time runs from the start
        m_start();
    } else if (m_waiting) {
        // Suspended by the reader: the connection is alive and waits for us.
        m_waiting = false;
        MHD_resume_connection(m_connection);
    }
}

bool StreamedAnswer::abandoned() const
{
    std::lock_guard lock(m_mutex);
    return m_gone;
}

bool StreamedAnswer::started() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

MHD_Response* StreamedAnswer::response(const std::shared_ptr<StreamedAnswer>& self)
{
    auto owner = std::make_unique<std::shared_ptr<StreamedAnswer>>(self);
    // The block size is advisory: libmicrohttpd reads into the connection's
    // own buffer.
    MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64 * 1024, &StreamedAnswerReader::read,
                                                        owner.get(), &StreamedAnswerReader::release);
    if (r)
        owner.release(); // freed by libmicrohttpd through release()
    return r;
}

} // namespace kantira::server
