// A 200 answer that libmicrohttpd sends while long work still builds it:
// the worker queues blocks here, the connection's reader takes them and
// waits suspended whenever it has caught up.
#pragma once

#include "server/content_coding.h"
#include "server/http_message.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct MHD_Connection;
struct MHD_Response;

namespace kantira::server {

class StreamedAnswer final : public AnswerStream {
public:
    // `start` runs on the worker when the first blocks are queued; it
    // resumes the connection, whose handler then queues response().
    StreamedAnswer(MHD_Connection* connection, bool gzip, std::function<void()> start);

    void send(BlockBody&& blocks) override;
    void finish(bool complete) override;
    bool abandoned() const override;

    bool started() const;
    bool coded() const { return m_encoder.has_value(); }
    // The chunked response reading from this answer; it keeps it alive.
    static MHD_Response* response(const std::shared_ptr<StreamedAnswer>& self);

private:
    void queue(BlockBody&& blocks, std::unique_lock<std::mutex>& lock);

    MHD_Connection* m_connection;
    std::function<void()> m_start;
    // Worker side only.
    std::optional<content_coding::GzipEncoder> m_encoder;
    BlockBody m_coded;
    bool m_codingFailed = false;

    mutable std::mutex m_mutex;
    std::deque<std::string> m_ready;
    std::size_t m_offset = 0; // into m_ready.front()
    bool m_started = false;
    bool m_finished = false;
    bool m_complete = false;
    bool m_waiting = false; // the reader has suspended the connection
    bool m_gone = false;    // the response is destroyed: the connection is closing

    friend struct StreamedAnswerReader;
};

} // namespace kantira::server
