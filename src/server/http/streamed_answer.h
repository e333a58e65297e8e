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
#include <thread>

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

    // `start` runs when the first blocks are queued (on the worker or on the
    // coder); it resumes the connection, whose handler then queues
    // response().
    StreamedAnswer(MHD_Connection* connection, bool gzip, std::function<void()> start, StreamLimits limits = {});
    ~StreamedAnswer() override;

    void send(BlockBody&& blocks) override;
    void finish(bool complete) override;
    bool abandoned() const override;
    void onWait(std::function<void()> beforeWaiting) override { m_onWait = std::move(beforeWaiting); }
    void keep(bool keep) override;
    std::optional<KeptAnswer> takeKept() override;

    bool started() const;
    // The answer goes out gzip-coded.
    bool coded() const { return m_encoder.has_value(); }
    // The chunked response reading from this answer; it keeps it alive.
    static MHD_Response* response(const std::shared_ptr<StreamedAnswer>& self);

private:
    void queue(BlockBody&& blocks, std::unique_lock<std::mutex>& lock);
    void waitForClient(std::unique_lock<std::mutex>& lock);
    // Hands a block that was sent to the kept answer, or to the pool.
    void release(std::string&& block);
    // The coder thread: gzips what is queued until the input ends.
    void runCoder();
    void stopCoder();

    MHD_Connection* m_connection;
    int m_socket = -1;
    std::function<void()> m_start;
    StreamLimits m_limits;
    // Worker side only.
    std::function<void()> m_onWait;

    // A coded answer is coded beside the reading, on a thread of its own:
    // the worker hands it the blocks it has read and goes on reading.
    std::optional<content_coding::GzipEncoder> m_encoder;
    std::thread m_coder;
    std::condition_variable m_toCodeChanged;
    std::deque<std::string> m_toCode;   // under m_mutex
    std::size_t m_toCodeBytes = 0;
    bool m_inputEnded = false;
    bool m_codingFailed = false;        // coder side until it has ended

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
    // The answer kept for the list cache: blocks are moved here once sent
    // instead of going back to the pool; a coded answer's blocks as read
    // are moved to m_keptRead once coded.
    bool m_keeping = false;
    bool m_keptWhole = true; // nothing was dropped
    BlockBody m_kept;
    BlockBody m_keptRead;

    friend struct StreamedAnswerReader;
};

} // namespace kantira::server
