/*
 * Reads from another stream through a buffer, so that small reads seldom reach the source.
 */
#include <qnArdevalCore/simulation/qnBufferedBinInputStream.h>

#include <algorithm>
#include <cstring>

namespace Ardeval
{
BufferedBinInputStream::BufferedBinInputStream(misc::qnBinInputStream* source, std::uint64_t bufferSize)
    : m_source(source), m_buffer(bufferSize, 0)
{
}

// On return length holds the bytes delivered, which is less than asked for if the source runs
// short.
void BufferedBinInputStream::Read(std::uint8_t* destination, std::uint64_t& length)
{
    std::uint64_t n = length;
    if (m_available >= n)
    {
        if (n != 0)
            std::memcpy(destination, m_readPosition, n);
        m_readPosition += n;
        m_available -= n;
        return;
    }
    std::uint64_t delivered = 0;
    if (m_available > 0)
    {
        std::memcpy(destination, m_readPosition, m_available);
        delivered = m_available;
        n -= m_available;
        m_available = 0;
    }
    const std::uint64_t size = m_buffer.size();
    // A large rest skips the buffer: with 300 bytes of buffer, 200 or more go straight to the
    // destination.
    if (n >= (2 * size) / 3)
    {
        std::uint64_t got = n;
        m_source->Read(destination + delivered, got);
        length = delivered + got;
        return;
    }
    m_readPosition = m_buffer.data();
    std::uint64_t got = size;
    m_source->Read(m_buffer.data(), got);
    // The source may deliver less than a full buffer.
    m_available = got;
    const std::uint64_t m = std::min(n, m_available);
    if (m != 0)
        std::memcpy(destination + delivered, m_readPosition, m);
    m_readPosition += m;
    m_available -= m;
    length = delivered + m;
}
} // namespace Ardeval
