// Recent large list answers, shared by requests waiting for the same list.
// A request may take an answer whose rows were read after the request
// arrived: that answer is exactly what running the query for it would have
// given. Under load, the clients queued for one list are then served by one
// reading instead of one each.
#pragma once

#include "server/block_body.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kantira::server {

class CachedList {
public:
    explicit CachedList(BlockBody&& plain) : m_plain(std::move(plain)) {}
    const BlockBody& plain() const { return m_plain; }
    // The gzip form, made once by the first client that asks for it; null
    // if zlib failed.
    const BlockBody* coded() const;

private:
    BlockBody m_plain;
    mutable std::once_flag m_codedOnce;
    mutable std::optional<BlockBody> m_coded;
};

class ListCache {
public:
    using Clock = std::chrono::steady_clock;
    // Smaller lists are read again: cheap, and not worth the memory.
    static constexpr std::size_t kMinBytes = std::size_t(1) << 20;
    static constexpr std::size_t kMaxEntryBytes = std::size_t(48) << 20;
    static constexpr std::size_t kMaxBytes = std::size_t(80) << 20;
    // Older answers can serve nobody who is still waiting.
    static constexpr std::chrono::seconds kKeepFor{30};

    struct Reading;
    // A reading in progress; finished (with no answer) when dropped.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(ListCache* cache, std::shared_ptr<Reading> reading) : m_cache(cache), m_reading(std::move(reading)) {}
        ~Ticket();
        Ticket(Ticket&&) = default;
        Ticket& operator=(Ticket&&) = delete;
        // Hands the answer to those waiting for it and keeps it when it is
        // worth keeping. Returns it, shared, for sending.
        std::shared_ptr<const CachedList> finish(BlockBody&& answer);

    private:
        ListCache* m_cache = nullptr;
        std::shared_ptr<Reading> m_reading;
    };

    // The answer of `sql` read at or after `arrival`: one kept, or one being
    // read now (waited for). Null when there is none; the caller then reads
    // it, announced with begin().
    std::shared_ptr<const CachedList> find(const std::string& sql, Clock::time_point arrival);
    Ticket begin(const std::string& sql, Clock::time_point readFrom);
    std::size_t bytes() const;

    struct Reading {
        std::string sql;
        Clock::time_point readFrom;
        bool done = false;
        std::shared_ptr<const CachedList> answer;
    };

private:
    void end(const std::shared_ptr<Reading>& reading, std::shared_ptr<const CachedList> answer);
    struct Slot {
        std::string sql;
        Clock::time_point readFrom;
        std::shared_ptr<const CachedList> list;
        std::size_t bytes;
    };
    void dropOld(Clock::time_point now);

    mutable std::mutex m_mutex;
    std::condition_variable m_readingDone;
    std::list<std::shared_ptr<Reading>> m_readings;
    std::list<Slot> m_slots; // newest first
    std::size_t m_bytes = 0;
};

} // namespace kantira::server
