#pragma once
// An input stream that hands out bytes from a block it has read ahead: a
// reader taking one value at a time copies it out of the block without a
// call per value, and calls Read only where the block runs short.
#include "misc/qnBinStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace misc
{
class qnBufferedInputStream : public qnBinInputStream
{
public:
    // The next `count` bytes when the block holds them all (true); else
    // nothing is read.
    bool ReadWhole(std::uint8_t* buffer, std::uint64_t count)
    {
        if (count > static_cast<std::uint64_t>(m_end - m_next))
            return false;
        // No block yet: null pointers, which memcpy must not see.
        if (count != 0)
            std::memcpy(buffer, m_next, static_cast<std::size_t>(count));
        m_next += count;
        return true;
    }

protected:
    // The block's bytes not yet handed out.
    const std::uint8_t* m_next = nullptr;
    const std::uint8_t* m_end = nullptr;
};
} // namespace misc
