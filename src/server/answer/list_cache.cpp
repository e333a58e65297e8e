/*
 * Keeps large list answers together with the table write counts and snapshot time they were read
 * at, and lets requests for one list share a single reading. Every path runs under m_mutex. find
 * and lookup call take, which checks kept slots first and then waits on m_readingDone for a
 * matching reading. begin and lookup register a Reading through beginLocked and return a Ticket.
 * That Ticket's finish or destructor calls end, which wakes all waiters and keeps a lasting,
 * suitably sized answer in m_slots within the byte budget.
 */
#include "server/answer/list_cache.h"

#include "server/answer/content_coding.h"

#include <string_view>
#include <vector>

namespace kantira::server {

const BlockBody* CachedList::coded() const
{
    // A gzip form that came with the list is returned without touching the once flag; m_codedMade
    // is const, so reading it needs no lock.
    if (m_codedMade)
        return &*m_coded;
    // call_once makes concurrent callers block until the first one has coded the list; later calls
    // find m_coded set and return it, or null when gzip gave no value.
    std::call_once(m_codedOnce, [this] {
        const std::vector<std::string_view> pieces(m_plain.blocks().begin(), m_plain.blocks().end());
        m_coded = content_coding::gzip(pieces);
    });
    return m_coded ? &*m_coded : nullptr;
}

std::shared_ptr<const CachedList> ListCache::find(const std::string& key, const Counts& counts,
                                                  Clock::time_point arrival)
{
    std::unique_lock lock(m_mutex);
    bool found = false;
    return take(lock, key, counts, arrival, found);
}

std::shared_ptr<const CachedList> ListCache::take(std::unique_lock<std::mutex>& lock, const std::string& key,
                                                  const Counts& counts, Clock::time_point arrival, bool& found)
{
    // Expired slots go first, so an answer older than kKeepFor is not handed out.
    dropOld(Clock::now());
    // Set before the search so that a reading that was waited for but whose answer is null still
    // reports found to lookup.
    found = true;
    // An answer read from a snapshot taken after the request arrived is
    // as true for it as one read now, whatever was written since.
    for (const Slot& s : m_slots)
        if (s.key == key && (s.counts == counts || s.readFrom >= arrival))
            return s.list;
    for (const std::shared_ptr<Reading>& r : m_readings) {
        if (r->key != key || (r->counts != counts && r->readFrom < arrival))
            continue;
        std::shared_ptr<Reading> reading = r; // the list may change while we wait
        m_readingDone.wait(lock, [&] { return reading->done; });
        // A non-lasting answer that matched by equal counts alone is refused: its result depended
        // on when it was read, so only a request that arrived before the read may use it. A
        // reading that ended with no answer also yields null here.
        if (reading->lasting || reading->readFrom >= arrival)
            return reading->answer;
        // Null with found left true: lookup then starts its own reading rather than waiting again.
        return nullptr;
    }
    found = false;
    return nullptr;
}

ListCache::Ticket ListCache::begin(const std::string& key, Counts counts, Clock::time_point readFrom)
{
    std::shared_ptr<const CachedList> stale; // freed after the lock
    std::lock_guard lock(m_mutex);
    return beginLocked(key, std::move(counts), readFrom, stale);
}

ListCache::LookupOutcome ListCache::lookup(const std::string& key, const Counts& counts, Clock::time_point arrival,
                                          Clock::time_point readFrom, bool mayWait)
{
    std::shared_ptr<const CachedList> stale; // freed after the lock
    std::unique_lock lock(m_mutex);
    bool found = false;
    LookupOutcome out;
    out.answer = take(lock, key, counts, arrival, found);
    if (out.answer)
        return out;
    // Any reading of the key still left has other counts and a snapshot older than the request.
    // Waiting for it and then asking again lets the caller take a fresh snapshot, which the next
    // shared reading can serve.
    if (!found && mayWait) {
        for (const std::shared_ptr<Reading>& r : m_readings) {
            if (r->key != key)
                continue;
            std::shared_ptr<Reading> reading = r;
            m_readingDone.wait(lock, [&] { return reading->done; });
            out.again = true;
            return out;
        }
    }
    // Reached with no answer and no reading to wait for, or after a reading that gave nothing
    // usable; registering under the same lock keeps a second reading from starting in between.
    out.ticket.emplace(beginLocked(key, counts, readFrom, stale));
    return out;
}

ListCache::Ticket ListCache::beginLocked(const std::string& key, Counts counts, Clock::time_point readFrom,
                                         std::shared_ptr<const CachedList>& stale)
{
    auto reading = std::make_shared<Reading>();
    reading->key = key;
    reading->counts = std::move(counts);
    reading->readFrom = readFrom;
    // A kept answer of this list that is no longer true goes now rather
    // than when the new one is kept: its blocks, back in the pool, are warm
    // memory for this reading.
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
        if (it->key != key || it->counts == reading->counts)
            continue;
        // end erases a key's old slot before keeping a new one, so there is at most one slot per
        // key and the loop stops at the first match.
        stale = std::move(it->list);
        m_bytes -= it->bytes;
        m_slots.erase(it);
        break;
    }
    m_readings.push_back(reading);
    return Ticket(this, std::move(reading));
}

ListCache::Ticket::~Ticket()
{
    // A Ticket dropped without finish ends its reading with no answer, so waiters wake and get
    // null rather than blocking.
    if (m_reading)
        m_cache->end(m_reading, nullptr, false);
}

std::shared_ptr<const CachedList> ListCache::Ticket::finish(BlockBody&& answer, bool lasting,
                                                           std::optional<BlockBody>&& coded)
{
    // The list is built and returned for sending even when this Ticket holds no reading.
    auto list = std::make_shared<const CachedList>(std::move(answer), std::move(coded));
    if (m_reading) {
        m_cache->end(m_reading, list, lasting);
        m_reading.reset();
    }
    return list;
}

void ListCache::end(const std::shared_ptr<Reading>& reading, std::shared_ptr<const CachedList> answer, bool lasting)
{
    std::lock_guard lock(m_mutex);
    m_readings.remove(reading);
    // Waiters are woken before the keep decision, so an answer too small or too large to keep
    // still reaches every request that waited.
    reading->done = true;
    reading->lasting = lasting;
    reading->answer = answer;
    m_readingDone.notify_all();
    if (!answer || !lasting)
        return;
    const std::size_t size = answer->plain().size();
    // Only answers of 1 MiB to 48 MiB are kept; an 8 MiB answer, for example, is charged 8 + 2 =
    // 10 MiB.
    if (size < kMinBytes || size > kMaxEntryBytes)
        return;
    // Room for the gzip form as well, which comes to a fraction of it.
    const std::size_t bytes = size + size / 4;
    dropOld(Clock::now());
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
        if (it->key != reading->key)
            continue;
        // The kept slot comes from a later snapshot and is more current, so this reading's answer
        // is not kept.
        if (it->readFrom >= reading->readFrom)
            return; // a newer reading is kept already
        m_bytes -= it->bytes;
        m_slots.erase(it);
        break;
    }
    // New slots go to the front, so eviction takes from the back, the slot kept earliest. The
    // largest answer, 48 MiB, is charged 60 MiB and still fits under the 80 MiB kMaxBytes on its
    // own.
    m_slots.push_front({reading->key, reading->counts, reading->readFrom, std::move(answer), bytes});
    m_bytes += bytes;
    while (m_bytes > kMaxBytes && !m_slots.empty()) {
        m_bytes -= m_slots.back().bytes;
        m_slots.pop_back();
    }
}

std::size_t ListCache::bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

void ListCache::dropOld(Clock::time_point now)
{
    // Works from the back, the slot kept earliest, and stops at the first slot still within
    // kKeepFor.
    while (!m_slots.empty() && m_slots.back().readFrom + kKeepFor < now) {
        m_bytes -= m_slots.back().bytes;
        m_slots.pop_back();
    }
}

} // namespace kantira::server
