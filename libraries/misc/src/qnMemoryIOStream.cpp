/*
 * Keeps a byte stream in one heap buffer that it owns, with a single position shared by reading
 * and writing. Write enlarges the buffer through Grow when the space after the position is too
 * small, and ResetBuffer swaps in a buffer supplied by the caller. The position stays within the
 * length, and the length within the capacity; the unsigned subtractions rely on this.
 */
#include "misc/qnMemoryIOStream.h"

#include "misc/qnRangeException.h"
#include "misc/qnmiscException.h"

#include <cstring>
#include <limits>
#include <new>

namespace misc
{
void qnBinInputStream::ReadAll(std::uint8_t* buffer, std::uint64_t& length)
{
    std::uint64_t count = length;
    Read(buffer, count);
    length = count;
}

qnMemoryIOStream::~qnMemoryIOStream() { delete[] m_buffer; }

void qnMemoryIOStream::Read(std::uint8_t* buffer, std::uint64_t& length)
{
    // At the end of the data this is 0, and the caller gets a length of 0 rather than an
    // exception.
    const std::uint64_t available = m_length - m_position;
    const std::uint64_t count = length < available ? length : available;
    if (count != 0)
        std::memcpy(buffer, m_buffer + m_position, static_cast<std::size_t>(count));
    m_position += count;
    length = count;
}

namespace
{
constexpr std::uint64_t kMaxCapacity = std::uint64_t(1) << 47;
} // namespace

// Grows by whole pages: quotient plus one, so an exact multiple gets one page more.
void qnMemoryIOStream::Grow(std::uint64_t needed)
{
    const std::uint64_t pages = needed / m_pageSize + 1;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Dividing the remaining range tests for overflow without causing one.
    if (pages > (max - m_capacity) / m_pageSize)
        throw qnMemoryException(max);
    const std::uint64_t capacity = m_capacity + pages * m_pageSize;
    // No allocator can meet a request beyond the user address space: refused
    // before it is asked (a sanitizing allocator would end the process).
    if (capacity > kMaxCapacity)
        throw qnMemoryException(capacity);
    // Members change only after allocation and copy, so a failure leaves the stream as it was.
    std::uint8_t* grown = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)];
    if (grown == nullptr)
        throw qnMemoryException(capacity);
    if (m_length != 0)
        std::memcpy(grown, m_buffer, static_cast<std::size_t>(m_length));
    delete[] m_buffer;
    m_buffer = grown;
    m_capacity = capacity;
}

void qnMemoryIOStream::Write(const std::uint8_t* buffer, const std::uint64_t& length)
{
    const std::uint64_t n = length;
    if (n == 0)
        return;
    const std::uint64_t free = m_capacity - m_position;
    if (free < n)
        Grow(n - free);
    std::memcpy(m_buffer + m_position, buffer, static_cast<std::size_t>(n));
    m_position += n;
    // Overwriting inside the data keeps the length: 3 bytes written at position 2 of 10 leave it
    // at 10.
    if (m_position > m_length)
        m_length = m_position;
}

void qnMemoryIOStream::SetPosition(const std::uint64_t& position)
{
    if (position > m_length)
        throw qnIdxRangeException<std::size_t>(static_cast<std::size_t>(m_length - 1),
                                               static_cast<std::size_t>(position));
    m_position = position;
}

void qnMemoryIOStream::ResetBuffer(std::uint8_t* buffer, const std::uint64_t& size)
{
    // Copied first because the reference could name a member that is zeroed below.
    const std::uint64_t adopted = size;
    delete[] m_buffer;
    m_buffer = nullptr;
    m_length = m_capacity = m_position = 0;
    m_pageSize = 1;
    if (buffer == nullptr)
        throw qnMemoryException(adopted);
    // Ownership passes to the stream, which frees with delete[], so the buffer must come from
    // new[].
    m_buffer = buffer;
    m_length = m_capacity = adopted;
    // The adopted size becomes the growth step: a full 100-byte buffer needing 30 more grows to
    // 200. The step must not be 0, since Grow divides by it.
    m_pageSize = adopted == 0 ? 1 : adopted;
}
} // namespace misc
