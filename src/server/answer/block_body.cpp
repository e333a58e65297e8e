/*
 * Hands out and takes back the megabyte blocks of answer bodies through one free list shared by
 * the process and guarded by a mutex, its total capacity capped at kPoolBytes. New blocks are
 * reserved with kSlack spare room, and only blocks whose capacity is still within range are
 * pooled. m_sealed always counts the bytes of every block but the tail, so each move or split must
 * leave it matching the blocks held.
 */
#include "server/answer/block_body.h"

#include <mutex>

namespace kantira::server {
namespace {

// Room beyond a full block: the row that crosses the mark still fits.
constexpr std::size_t kSlack = std::size_t(64) << 10;

struct BlockPool {
    std::mutex mutex;
    std::vector<std::string> free;
    std::size_t bytes = 0;
};

BlockPool& pool()
{
    static BlockPool p;
    return p;
}

std::string takeBlock()
{
    {
        BlockPool& p = pool();
        std::lock_guard lock(p.mutex);
        if (!p.free.empty()) {
            std::string block = std::move(p.free.back());
            p.free.pop_back();
            // p.bytes tracks the capacity held by free blocks, so a block leaving the pool takes
            // its capacity off the count.
            p.bytes -= block.capacity();
            return block;
        }
    }
    std::string block;
    block.reserve(BlockBody::kBlockBytes + kSlack);
    return block;
}

void giveBlock(std::string&& block)
{
    // A block that grew around one huge value goes back to the system.
    if (block.capacity() > BlockBody::kBlockBytes + kSlack || block.capacity() < BlockBody::kBlockBytes)
        return;
    block.clear();
    BlockPool& p = pool();
    std::lock_guard lock(p.mutex);
    // A block that would push the pool past kPoolBytes is freed.
    if (p.bytes + block.capacity() > BlockBody::kPoolBytes)
        return;
    p.bytes += block.capacity();
    p.free.push_back(std::move(block));
}

} // namespace

BlockBody::BlockBody(BlockBody&& other) noexcept
    : m_blocks(std::move(other.m_blocks)), m_sealed(other.m_sealed)
{
    // A moved-from vector is not guaranteed empty; clearing it keeps the destructor's clear() from
    // giving blocks back twice.
    other.m_blocks.clear();
    other.m_sealed = 0;
}

BlockBody& BlockBody::operator=(BlockBody&& other) noexcept
{
    if (this != &other) {
        clear();
        m_blocks = std::move(other.m_blocks);
        m_sealed = other.m_sealed;
        other.m_blocks.clear();
        other.m_sealed = 0;
    }
    return *this;
}

std::string BlockBody::joined() const
{
    std::string out;
    out.reserve(size());
    for (const std::string& b : m_blocks)
        out += b;
    return out;
}

BlockBody BlockBody::takeSealed()
{
    BlockBody sealed;
    // With no block or only the tail, nothing is sealed and an empty body is returned.
    if (m_blocks.size() < 2)
        return sealed;
    std::string last = std::move(m_blocks.back());
    m_blocks.pop_back();
    sealed.m_blocks = std::move(m_blocks);
    // The new last block now counts as a tail. Example: sizes 1000, 900, 50 give m_sealed 1900, so
    // sealed holds 1000 and 900 with m_sealed 1000.
    sealed.m_sealed = m_sealed - sealed.m_blocks.back().size();
    m_blocks.clear();
    m_blocks.push_back(std::move(last));
    m_sealed = 0;
    return sealed;
}

std::vector<std::string> BlockBody::takeBlocks()
{
    std::vector<std::string> blocks = std::move(m_blocks);
    m_blocks.clear();
    m_sealed = 0;
    return blocks;
}

void BlockBody::recycle(std::string&& block) { giveBlock(std::move(block)); }

void BlockBody::clear()
{
    for (std::string& b : m_blocks)
        giveBlock(std::move(b));
    m_blocks.clear();
    m_sealed = 0;
}

std::size_t BlockBody::pooledBytes()
{
    BlockPool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.bytes;
}

void BlockBody::startBlock()
{
    // The old tail becomes sealed, so its size moves into m_sealed.
    if (!m_blocks.empty())
        m_sealed += m_blocks.back().size();
    m_blocks.push_back(takeBlock());
}

} // namespace kantira::server
