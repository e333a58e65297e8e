// A large answer body kept as a chain of blocks of about a megabyte. Growing
// one string to tens of MB copies it again at every doubling and touches
// fresh pages each time; blocks are filled once, come warm from a pool shared
// by the whole process, and are sent as they are (scatter-gather).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kantira::server {

class BlockBody {
public:
    static constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
    // Free blocks kept for reuse, for the whole process.
    static constexpr std::size_t kPoolBytes = std::size_t(32) << 20;

    BlockBody() = default;
    ~BlockBody() { clear(); }
    BlockBody(BlockBody&& other) noexcept;
    BlockBody& operator=(BlockBody&& other) noexcept;
    BlockBody(const BlockBody&) = delete;
    BlockBody& operator=(const BlockBody&) = delete;

    // The block being written (started on first use).
    std::string& tail()
    {
        if (m_blocks.empty())
            startBlock();
        return m_blocks.back();
    }
    // Called between items (rows, output of a coder): starts a new block
    // once the current one is full, so that no item is split needlessly.
    void breakIfFull()
    {
        if (!m_blocks.empty() && m_blocks.back().size() >= kBlockBytes)
            startBlock();
    }
    std::size_t size() const { return m_sealed + (m_blocks.empty() ? 0 : m_blocks.back().size()); }
    bool empty() const { return size() == 0; }
    const std::vector<std::string>& blocks() const { return m_blocks; }
    // Appends a copy of `data` as blocks of its own.
    void appendBlockCopy(std::string_view data)
    {
        startBlock();
        m_blocks.back().assign(data);
    }
    // Appends a block taken out of another body, without copying it.
    void appendBlock(std::string&& block)
    {
        if (!m_blocks.empty())
            m_sealed += m_blocks.back().size();
        m_blocks.push_back(std::move(block));
    }
    // Moves out every block but the one being written.
    BlockBody takeSealed();
    // The whole body as one string (small answers, tests).
    std::string joined() const;
    // Gives every block back to the pool.
    void clear();

    // Moves the blocks out (each to be given back with recycle()).
    std::vector<std::string> takeBlocks();
    // Gives one block taken out of a body back to the pool.
    static void recycle(std::string&& block);
    // Bytes held in free blocks right now.
    static std::size_t pooledBytes();

private:
    void startBlock();

    std::vector<std::string> m_blocks;
    std::size_t m_sealed = 0; // bytes in all blocks but the last
};

} // namespace kantira::server
