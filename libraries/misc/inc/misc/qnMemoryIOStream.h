#pragma once
// A growable byte buffer with one position shared by reading and writing.
#include "misc/qnBinStream.h"

#include <cstdint>
#include <cstring>

namespace misc
{
class qnMemoryIOStream : public qnPresetIOStream
{
public:
    qnMemoryIOStream() = default;
    ~qnMemoryIOStream() override;
    qnMemoryIOStream(const qnMemoryIOStream&) = delete;
    qnMemoryIOStream& operator=(const qnMemoryIOStream&) = delete;

    void Read(std::uint8_t* buffer, std::uint64_t& length) override;
    void Write(const std::uint8_t* buffer, const std::uint64_t& length) override;
    std::uint64_t GetSize() override { return m_length; }
    std::uint64_t GetRemainingBytes() override { return m_length - m_position; }
    // 0 to the data length inclusive; beyond, qnIdxRangeException and no move.
    void SetPosition(const std::uint64_t& position) override;

    // The next `count` bytes when the data holds them all (true); else
    // nothing is read. For readers that take a value at a time.
    bool ReadWhole(std::uint8_t* buffer, std::uint64_t count)
    {
        if (count > m_length - m_position)
            return false;
        std::memcpy(buffer, m_buffer + m_position, static_cast<std::size_t>(count));
        m_position += count;
        return true;
    }

    virtual std::uint8_t* GetBuffer() { return m_buffer; }
    virtual std::uint64_t GetPosition() { return m_position; }
    // Adopts an array allocated with new[]; the stream owns it from then on.
    virtual void ResetBuffer(std::uint8_t* buffer, const std::uint64_t& size);

    // The growth step; 0 counts as 1.
    void SetPageSize(const std::uint64_t& pageSize) { m_pageSize = pageSize == 0 ? 1 : pageSize; }
    std::uint64_t GetPageSize() const { return m_pageSize; }
    std::uint64_t GetCapacity() const { return m_capacity; }

private:
    void Grow(std::uint64_t needed);

    std::uint64_t m_pageSize = 1;
    std::uint64_t m_length = 0;
    std::uint64_t m_capacity = 0;
    std::uint8_t* m_buffer = nullptr;
    std::uint64_t m_position = 0;
};
} // namespace misc
