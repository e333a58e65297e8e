// A 200 answer that libmicrohttpd sends while long work still builds it:
// the worker queues blocks here, the connection's reader takes them and
// waits suspended whenever it has caught up. The worker goes no further
// ahead of its client than a few MB: it waits for the client, giving its
// seat among the long-work workers to another thread when the wait is not
// short, and drops a client that takes nothing for the stall time.
#pragma once

#include "server/answer/content_coding.h"
#include "server/answer/http_message.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct MHD_Connection;
struct MHD_Response;

namespace kantira::server {

struct StreamLimits {
    // A client that takes nothing for this long is dropped.
    std::chrono::seconds stall{30};
    // True once the server is stopping: nobody waits for clients then.
    std::function<bool()> stopping;
};

class StreamedAnswer final : public AnswerStream {
public:
    // Bytes queued beyond which the worker waits for its client.
    static constexpr std::size_t kMaxQueuedBytes = std::size_t(2) << 20;

    // `start` runs on the worker when the first blocks are queued; it
    // resumes the connection, whose handler then queues response().
    StreamedAnswer(MHD_Connection* connection, bool gzip, std::function<void()> start, StreamLimits limits = {});

    void send(BlockBody&& blocks) override;
    void finish(bool complete) override;
    bool abandoned() const override;
    void onWait(std::function<void()> beforeWaiting) override { m_onWait = std::move(beforeWaiting); }
    void keepCodedCopy(bool keep) override;
    std::optional<BlockBody> takeCodedCopy() override;

    bool started() const;
    bool coded() const { return m_encoder.has_value(); }
    // The chunked response reading from this answer; it keeps it alive.
    static MHD_Response* response(const std::shared_ptr<StreamedAnswer>& self);

private:
    void queue(BlockBody&& blocks, std::unique_lock<std::mutex>& lock);
    void waitForClient(std::unique_lock<std::mutex>& lock);
    void copyCoded(const BlockBody& blocks);

    MHD_Connection* m_connection;
    int m_socket = -1;
    std::function<void()> m_start;
    StreamLimits m_limits;
    // Worker side only.
    std::function<void()> m_onWait;
    std::optional<content_coding::GzipEncoder> m_encoder;
    BlockBody m_coded;
    bool m_codingFailed = false;
    bool m_keepingCopy = false;
    BlockBody m_codedCopy;

    mutable std::mutex m_mutex;
    std::condition_variable m_taken; // the reader took bytes, or went
    std::deque<std::string> m_ready;
    std::size_t m_offset = 0; // into m_ready.front()
    std::size_t m_queued = 0; // bytes in m_ready not yet taken
    std::chrono::steady_clock::time_point m_lastTake;
    bool m_started = false;
    bool m_finished = false;
    bool m_complete = false;
    bool m_waiting = false; // the reader has suspended the connection
    bool m_gone = false;    // the response is destroyed: the connection is closing

    friend struct StreamedAnswerReader;
};

} // namespace kantira::server
