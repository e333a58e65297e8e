#include "server/http/streamed_answer.h"

#include "server/http/work_queue.h"

#include <microhttpd.h>
#include <sys/socket.h>

#include <cstring>
#include <exception>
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
                self.release(std::move(front));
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
        if (!self.m_ready.empty())
            self.m_keptWhole = false; // the client did not take it all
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

StreamedAnswer::~StreamedAnswer() { stopCoder(); }

void StreamedAnswer::send(BlockBody&& blocks)
{
    std::unique_lock lock(m_mutex);
    if (m_encoder) {
        if (!m_coder.joinable())
            m_coder = std::thread([this] { runCoder(); });
        for (std::string& b : blocks.takeBlocks()) {
            m_toCodeBytes += b.size();
            m_toCode.push_back(std::move(b));
        }
        m_toCodeChanged.notify_all();
        // A coder behind the reading holds it back rather than the list
        // piling up in memory.
        m_toCodeChanged.wait(lock, [this] { return m_toCodeBytes <= kMaxQueuedBytes; });
    } else {
        queue(std::move(blocks), lock);
    }
    waitForClient(lock);
}

void StreamedAnswer::runCoder()
{
    BlockBody coded;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_toCodeChanged.wait(lock, [this] { return !m_toCode.empty() || m_inputEnded; });
        if (m_toCode.empty())
            break;
        std::string block = std::move(m_toCode.front());
        m_toCode.pop_front();
        m_toCodeBytes -= block.size();
        m_toCodeChanged.notify_all();
        lock.unlock();
        BlockBody sealed;
        try {
            m_codingFailed = m_codingFailed || !m_encoder->add(block, coded);
            coded.breakIfFull();
            sealed = coded.takeSealed();
        } catch (const std::exception&) {
            m_codingFailed = true; // out of memory: the answer is broken off
        }
        lock.lock();
        if (m_keeping)
            m_keptRead.appendBlock(std::move(block));
        else
            BlockBody::recycle(std::move(block));
        // The answer starts with its first coded bytes.
        if (!sealed.empty())
            queue(std::move(sealed), lock);
    }
    lock.unlock();
    try {
        m_codingFailed = m_codingFailed || !m_encoder->finish(coded);
    } catch (const std::exception&) {
        m_codingFailed = true;
    }
    lock.lock();
    queue(std::move(coded), lock);
}

void StreamedAnswer::stopCoder()
{
    {
        std::lock_guard lock(m_mutex);
        m_inputEnded = true;
        m_toCodeChanged.notify_all();
    }
    if (m_coder.joinable())
        m_coder.join();
}

void StreamedAnswer::release(std::string&& block)
{
    if (m_keeping)
        m_kept.appendBlock(std::move(block));
    else
        BlockBody::recycle(std::move(block));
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

void StreamedAnswer::keep(bool keep)
{
    std::lock_guard lock(m_mutex);
    m_keeping = keep;
    if (!m_keeping) {
        m_kept.clear();
        m_keptRead.clear();
    }
}

std::optional<KeptAnswer> StreamedAnswer::takeKept()
{
    std::lock_guard lock(m_mutex);
    const bool whole = m_keeping && m_keptWhole && !m_codingFailed;
    m_keeping = false;
    if (!whole) {
        m_kept.clear();
        m_keptRead.clear();
        return std::nullopt;
    }
    // What the client has not taken yet is copied: a few MB at most.
    BlockBody sent = std::move(m_kept);
    for (const std::string& b : m_ready)
        sent.appendBlockCopy(b);
    KeptAnswer kept;
    if (m_encoder) {
        kept.plain = std::move(m_keptRead);
        kept.coded = std::move(sent);
    } else {
        kept.plain = std::move(sent);
    }
    return kept;
}

void StreamedAnswer::finish(bool complete)
{
    stopCoder(); // everything read is coded and queued
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    m_complete = complete && !m_codingFailed;
    queue(BlockBody(), lock); // starts the answer, or wakes its reader
}

void StreamedAnswer::queue(BlockBody&& blocks, std::unique_lock<std::mutex>&)
{
    for (std::string& b : blocks.takeBlocks()) {
        if (b.empty()) {
            BlockBody::recycle(std::move(b));
        } else if (m_gone) {
            m_keptWhole = false;
            BlockBody::recycle(std::move(b));
        } else {
            m_queued += b.size();
            m_ready.push_back(std::move(b));
        }
    }
    if (m_gone)
        return;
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
