// Large list answers kept while they are still true. Each is kept with the
// write counts of the tables its statement reads, as they were in the
// reading's own snapshot; it is handed out to a request that sees the same
// counts, so it is byte for byte what reading the list again would give, or
// to one that arrived before that snapshot was taken (an answer read after
// a request arrived is what running it would have given). Requests for a
// list being read wait for that reading on the same terms: under load, a
// queue of clients asking for one list is served by one reading.
#pragma once

#include "server/answer/block_body.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kantira::server {

class CachedList {
public:
    // `coded`: its gzip form, when it was made as the list was read.
    explicit CachedList(BlockBody&& plain, std::optional<BlockBody>&& coded = std::nullopt)
        : m_plain(std::move(plain)), m_codedMade(coded.has_value()), m_coded(std::move(coded))
    {
    }
    const BlockBody& plain() const { return m_plain; }
    // The gzip form, made once by the first client that asks for it (unless
    // it came with the list); null if coding failed.
    const BlockBody* coded() const;

private:
    BlockBody m_plain;
    const bool m_codedMade;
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
    // Kept answers are checked on use; the age only bounds how long memory
    // is held for a list nobody asks for again.
    static constexpr std::chrono::seconds kKeepFor{300};
    // The write counts of the tables a statement reads, in the order of
    // their names.
    using Counts = std::vector<std::int64_t>;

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
        // worth keeping. Returns it, shared, for sending. Not `lasting`:
        // the answer depended on the moment it was read (the clock); only
        // requests that arrived before the reading may take it.
        std::shared_ptr<const CachedList> finish(BlockBody&& answer, bool lasting = true,
                                                 std::optional<BlockBody>&& coded = std::nullopt);

    private:
        ListCache* m_cache = nullptr;
        std::shared_ptr<Reading> m_reading;
    };

    // The answer of the list `key` over tables whose counts are `counts`:
    // one kept, or one being read now (waited for). Null when there is none;
    // the caller then reads it, announced with begin(), `readFrom` being a
    // moment before its snapshot was taken. `key` holds the exact text of
    // the statement and its parameters and the audience.
    std::shared_ptr<const CachedList> find(const std::string& key, const Counts& counts, Clock::time_point arrival);
    Ticket begin(const std::string& key, Counts counts, Clock::time_point readFrom);

    // find(), and when there is nothing to take, begin() under the same
    // lock, so that no other reading of the list starts between the two.
    // With `mayWait`, a request that meets a reading of its list that took
    // its snapshot before the request arrived, over other counts, waits for
    // it to end and is told to look `again` from a new snapshot: the
    // requests that queued behind one reading are then served together by
    // the next, instead of each reading the list at once beside the others.
    struct LookupOutcome {
        std::shared_ptr<const CachedList> answer;
        bool again = false;
        std::optional<Ticket> ticket; // else: the caller reads it
    };
    LookupOutcome lookup(const std::string& key, const Counts& counts, Clock::time_point arrival,
                         Clock::time_point readFrom, bool mayWait);
    std::size_t bytes() const;

    struct Reading {
        std::string key;
        Counts counts;
        Clock::time_point readFrom;
        bool done = false;
        bool lasting = false;
        std::shared_ptr<const CachedList> answer;
    };

private:
    // Under the lock: a kept answer, or one being read, that the request may
    // take; `found` is false when there is none (null with `found`: the
    // reading it waited for failed).
    std::shared_ptr<const CachedList> take(std::unique_lock<std::mutex>& lock, const std::string& key,
                                           const Counts& counts, Clock::time_point arrival, bool& found);
    Ticket beginLocked(const std::string& key, Counts counts, Clock::time_point readFrom,
                       std::shared_ptr<const CachedList>& stale);
    void end(const std::shared_ptr<Reading>& reading, std::shared_ptr<const CachedList> answer, bool lasting);
    struct Slot {
        std::string key;
        Counts counts;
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
