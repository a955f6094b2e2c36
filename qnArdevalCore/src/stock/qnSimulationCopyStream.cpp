/*
 * Holds a byte stream in a chain of blocks, read back in the order it was written. Writing fills
 * blocks one after another, and reading follows with its own block and position up to the write
 * position. WriteSpanning and ReadSpanning copy across block borders, AdvanceWrite appends or
 * reuses the next block, and Reserve prepares that block ahead of a write.
 */
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace Ardeval
{
namespace
{
// Blocks of a reserve as large as a stock are laid on huge pages where the
// system offers them: a fresh gigabyte would otherwise cost a page fault per
// 4 KiB on its first write. Blocks of the growth size come from malloc,
// which recycles the memory of the blocks freed before them.
constexpr std::uint64_t kHugePage = std::uint64_t(2) << 20;
constexpr std::uint64_t kHugeBlock = std::uint64_t(64) << 20;

// Returns null for size 0 and throws bad_alloc on failure. Both ways of allocating yield memory
// that std::free accepts, so a block needs no record of its origin.
std::uint8_t* Allocate(std::uint64_t size)
{
    if (size == 0)
        return nullptr;
    if (size > static_cast<std::uint64_t>(SIZE_MAX))
        throw std::bad_alloc();
    void* data = nullptr;
    if (size >= kHugeBlock)
    {
        if (posix_memalign(&data, static_cast<std::size_t>(kHugePage), static_cast<std::size_t>(size)) != 0)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        // Only advice: without huge pages the block works the same.
        madvise(data, static_cast<std::size_t>(size), MADV_HUGEPAGE);
#endif
        return static_cast<std::uint8_t*>(data);
    }
    data = std::malloc(static_cast<std::size_t>(size));
    if (data == nullptr)
        throw std::bad_alloc();
    return static_cast<std::uint8_t*>(data);
}
} // namespace

SimulationCopyBuffer::SimulationCopyBuffer(std::uint64_t firstBlockSize, std::uint64_t growthSize)
    : m_growthSize(growthSize)
{
    m_writeBlock = m_readBlock = Append(firstBlockSize);
    m_writeCapacity = firstBlockSize;
}

SimulationCopyBuffer::~SimulationCopyBuffer()
{
    Clear();
}

// Links the block only after its memory was obtained, so a failed allocation leaves the chain as
// it was.
SimulationCopyBuffer::Block* SimulationCopyBuffer::Append(std::uint64_t size)
{
    Block* block = new Block;
    try
    {
        block->data = Allocate(size);
    }
    catch (...)
    {
        delete block;
        throw;
    }
    block->size = size;
    block->previous = m_last;
    if (m_last != nullptr)
        m_last->next = block;
    else
        m_first = block;
    m_last = block;
    ++m_blockCount;
    return block;
}

// Replaces the memory without copying the old bytes, so it is for blocks that hold nothing still
// to be read. Allocating first keeps the old block intact if that throws.
void SimulationCopyBuffer::Renew(Block& block, std::uint64_t size)
{
    std::uint8_t* data = Allocate(size);
    std::free(block.data);
    block.data = data;
    block.size = size;
}

// The growth size is kept: the next write or Reserve finds no write block and starts a new chain,
// where AdvanceWrite also places the reader.
void SimulationCopyBuffer::Clear()
{
    for (Block* block = m_first; block != nullptr;)
    {
        Block* next = block->next;
        std::free(block->data);
        delete block;
        block = next;
    }
    m_first = m_last = m_writeBlock = m_readBlock = nullptr;
    m_blockCount = 0;
    m_writeCapacity = m_writePosition = m_readPosition = 0;
}

void SimulationCopyBuffer::AdvanceWrite(std::uint64_t least)
{
    Block* next = nullptr;
    if (m_writeBlock == nullptr || m_writeBlock->next == nullptr)
        next = Append(least);
    else
    {
        next = m_writeBlock->next;
        if (next->size < least)
            Renew(*next, least);
    }
    if (m_writeBlock == nullptr)
        m_readBlock = next;
    m_writeBlock = next;
    m_writeCapacity = next->size;
    m_writePosition = 0;
}

// With 10 bytes free, 25 to write and a growth size of 16, 10 go into the current block and 15
// into a block of at least 16. A write that just fills the current block moves on at once.
void SimulationCopyBuffer::WriteSpanning(const std::uint8_t* data, std::uint64_t length)
{
    if (m_writeBlock == nullptr)
        AdvanceWrite(std::max(length, m_growthSize));
    const std::uint64_t free = m_writeCapacity - m_writePosition;
    const std::uint64_t first = std::min(free, length);
    if (first > 0)
    {
        std::memcpy(m_writeBlock->data + m_writePosition, data, static_cast<std::size_t>(first));
        m_writePosition += first;
    }
    if (length > free)
    {
        const std::uint64_t rest = length - free;
        AdvanceWrite(std::max(rest, m_growthSize));
        std::memcpy(m_writeBlock->data, data + free, static_cast<std::size_t>(rest));
        m_writePosition = rest;
    }
    else if (m_writePosition == m_writeCapacity)
        AdvanceWrite(m_growthSize);
}

// On return length is the number of bytes copied, less than asked for when the written data runs
// out: 5 bytes left in one block and 8 in the write block turn a request for 20 into 13.
void SimulationCopyBuffer::ReadSpanning(std::uint8_t* destination, std::uint64_t& length)
{
    const std::uint64_t wanted = length;
    std::uint64_t done = 0;
    if (m_readBlock == nullptr)
    {
        length = 0;
        return;
    }
    // Blocks before the write block count as full, which holds because the writer leaves a block
    // only once it is filled.
    const auto endOf = [this](const Block* block)
    { return block == m_writeBlock ? m_writePosition : block->size; };
    for (;;)
    {
        const std::uint64_t end = endOf(m_readBlock);
        const std::uint64_t n = std::min(end - m_readPosition, wanted - done);
        if (n > 0)
        {
            std::memcpy(destination + done, m_readBlock->data + m_readPosition, static_cast<std::size_t>(n));
            m_readPosition += n;
            done += n;
        }
        if (done == wanted || m_readBlock == m_writeBlock || m_readBlock->next == nullptr)
            break;
        m_readBlock = m_readBlock->next;
        m_readPosition = 0;
    }
    length = done;
}

void SimulationCopyBuffer::Reserve(std::uint64_t size)
{
    if (m_writeBlock == nullptr)
    {
        AdvanceWrite(std::max(size, m_growthSize));
        return;
    }
    const std::uint64_t free = m_writeBlock->size - m_writePosition;
    if (free >= size)
        return;
    // Only the shortfall goes into the next block: a Reserve of 100 with 30 free needs 70 there.
    // The write position stays.
    const std::uint64_t needed = size - free;
    Block* next = m_writeBlock->next;
    if (next == nullptr)
        Append(needed);
    else if (next->size < needed)
        Renew(*next, needed);
}
} // namespace Ardeval
