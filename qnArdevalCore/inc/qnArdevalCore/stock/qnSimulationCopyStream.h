#pragma once
// The in-memory stream an engine is copied through: the source engine saves
// its snapshot into it and the target loads from it, without a file. Its
// storage is a chain of separately allocated blocks written at one cursor and
// read at another, so that writing never moves stored bytes and a stock of
// several gigabytes needs no single contiguous allocation. A failed block
// allocation throws std::bad_alloc and keeps what was written before it. One
// thread uses a stream.
#include <misc/qnBinStream.h>

#include <cstdint>
#include <cstring>

namespace Ardeval
{
class SimulationCopyBuffer
{
public:
    struct Block
    {
        Block* next = nullptr;
        Block* previous = nullptr;
        // malloc'ed; null for a block of size 0.
        std::uint8_t* data = nullptr;
        std::uint64_t size = 0;
    };

    // One block of the first size, both cursors at its start; every later
    // block holds at least the growth size.
    SimulationCopyBuffer(std::uint64_t firstBlockSize, std::uint64_t growthSize);
    ~SimulationCopyBuffer();
    SimulationCopyBuffer(const SimulationCopyBuffer&) = delete;
    SimulationCopyBuffer& operator=(const SimulationCopyBuffer&) = delete;

    // Small pieces that fit the write block are copied in place; the rest
    // goes out of line.
    void Write(const std::uint8_t* data, std::uint64_t length)
    {
        if (m_writeBlock != nullptr && length < m_writeCapacity - m_writePosition)
        {
            std::memcpy(m_writeBlock->data + m_writePosition, data, static_cast<std::size_t>(length));
            m_writePosition += length;
            return;
        }
        WriteSpanning(data, length);
    }
    // Reads up to length bytes; length becomes the count read (less only
    // when the written data ran out).
    void Read(std::uint8_t* destination, std::uint64_t& length)
    {
        if (m_readBlock != nullptr)
        {
            const std::uint64_t end = m_readBlock == m_writeBlock ? m_writePosition : m_readBlock->size;
            if (length <= end - m_readPosition)
            {
                std::memcpy(destination, m_readBlock->data + m_readPosition, static_cast<std::size_t>(length));
                m_readPosition += length;
                return;
            }
        }
        ReadSpanning(destination, length);
    }
    // Makes sure the next `size` bytes fit into the write block and the one
    // after it.
    void Reserve(std::uint64_t size);
    // Frees every block.
    void Clear();

    std::uint64_t GetBlockCount() const { return m_blockCount; }
    std::uint64_t GetGrowthSize() const { return m_growthSize; }
    const Block* GetFirstBlock() const { return m_first; }
    const Block* GetWriteBlock() const { return m_writeBlock; }
    std::uint64_t GetWriteCapacity() const { return m_writeCapacity; }
    std::uint64_t GetWritePosition() const { return m_writePosition; }
    const Block* GetReadBlock() const { return m_readBlock; }
    std::uint64_t GetReadPosition() const { return m_readPosition; }

private:
    // Appends a block of `size` bytes to the chain.
    Block* Append(std::uint64_t size);
    // Gives the block fresh storage of `size` bytes (its contents go).
    static void Renew(Block& block, std::uint64_t size);
    void AdvanceWrite(std::uint64_t least);
    void WriteSpanning(const std::uint8_t* data, std::uint64_t length);
    void ReadSpanning(std::uint8_t* destination, std::uint64_t& length);

    Block* m_first = nullptr;
    Block* m_last = nullptr;
    std::uint64_t m_blockCount = 0;
    std::uint64_t m_growthSize;
    Block* m_writeBlock = nullptr;
    std::uint64_t m_writeCapacity = 0;
    std::uint64_t m_writePosition = 0;
    Block* m_readBlock = nullptr;
    std::uint64_t m_readPosition = 0;
};

class qnSimulationCopyStream final : public misc::qnBinInputStream, public misc::qnBinOutputStream
{
public:
    // The engine copy's block sizes.
    static constexpr std::uint64_t kEngineBlockSize = 10485760u;

    qnSimulationCopyStream(std::int32_t copyFlag, std::uint64_t firstBlockSize, std::uint64_t growthSize)
        : m_buffer(firstBlockSize, growthSize), m_copyFlag(copyFlag)
    {
    }

    void Read(std::uint8_t* buffer, std::uint64_t& length) override { m_buffer.Read(buffer, length); }
    void Write(const std::uint8_t* buffer, const std::uint64_t& length) override
    {
        m_buffer.Write(buffer, length);
    }
    // Everything written is in memory already.
    void Flush() override {}

    SimulationCopyBuffer& GetBuffer() { return m_buffer; }
    // Set: an in-process copy (nails in their short form, memory reserved first).
    std::int32_t GetCopyFlag() const { return m_copyFlag; }

private:
    SimulationCopyBuffer m_buffer;
    std::int32_t m_copyFlag;
};
} // namespace Ardeval
