#pragma once
// Sequential file reading with a read-ahead thread: the thread fills a ring of
// pages while the caller consumes the pages already filled, small reads going
// through an 8-byte look-ahead.
#include "misc/qnstring.h"

#include <cstdint>
#include <memory>

namespace misc
{
class qnBufferedBinaryIFStream
{
public:
    struct Data;

    // Refuses a page larger than the buffer, a zero buffer or page, and a file
    // that cannot be opened (misc::qnException, code 0).
    qnBufferedBinaryIFStream(const qnstring& fileName, std::uint32_t bufferSize, std::uint32_t pageSize);
    // Stops the reader thread and waits for it.
    ~qnBufferedBinaryIFStream();
    qnBufferedBinaryIFStream(const qnBufferedBinaryIFStream&) = delete;
    qnBufferedBinaryIFStream& operator=(const qnBufferedBinaryIFStream&) = delete;

    // Copies up to `length` bytes and returns how many; fewer only at the end
    // of the file. A failed read-ahead (the file shrank, a read error) throws.
    std::uint64_t Read(void* buffer, std::uint64_t length);
    // Reads past the look-ahead, straight from the ring; 0 at the end of the file.
    std::uint64_t ReadFromBuffer(void* buffer, std::uint64_t length);
    // The next bytes where they lie, the look-ahead's first, then each
    // page's rest in the ring, without a copy: `bytes` points at them until
    // the next read of any kind. 0 at the end of the file; a failed
    // read-ahead throws as Read does.
    std::uint64_t ReadView(const std::uint8_t*& bytes);
    // Refills the look-ahead from the ring; returns the bytes obtained.
    std::uint64_t RefillLookAhead();

    // The next unread look-ahead byte is in the lowest 8 bits.
    std::uint64_t GetLookAhead() const { return m_lookAhead; }
    std::uint64_t GetLookAheadLength() const { return m_lookAheadLength; }
    std::uint64_t GetLookAheadPosition() const { return m_lookAheadPosition; }

    std::uint64_t GetFileSize() const;
    std::uint64_t GetRingSize() const;
    std::uint64_t GetPagesInRing() const;

private:
    std::uint64_t m_lookAhead = 0;
    std::uint64_t m_lookAheadLength = 0;
    std::uint64_t m_lookAheadPosition = 0;
    std::unique_ptr<Data> m_data;
};
} // namespace misc
