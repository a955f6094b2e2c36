/*
 * Reads a file from front to back through a ring of pages that a background thread fills ahead of
 * the consumer. Two counters, pagesRead and pagesConsumed, say which pages are full; they change
 * under one mutex, while the page bytes are copied outside it because the counters settle which
 * side may touch a page. Read copies bytes out and ReadView lends a pointer into the ring. Both
 * first use up an eight-byte look-ahead, which itself is filled from the ring.
 */
#include "misc/qnBufferedBinaryIFStream.h"

#include "misc/qnException.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace misc
{
// State shared by the consumer and the reader thread. The thread holds a plain pointer to it, so
// it must outlive the thread.
struct qnBufferedBinaryIFStream::Data
{
    qnstring fileName;
    // A whole number of pages, so it can exceed the file size.
    std::uint64_t ringSize = 0;
    std::uint64_t pagesInRing = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t pageSize = 0;
    // Bytes taken out of the ring, look-ahead included; it can run up to eight ahead of what the
    // caller received.
    std::uint64_t delivered = 0;
    std::uint64_t offsetInPage = 0;
    std::uint64_t offsetInRing = 0;
    std::vector<std::uint8_t> ring;
    std::uint8_t* ringData = nullptr;
    std::mutex mutex;
    std::condition_variable condition;
    // Both counters grow from the start of the file and do not wrap with the ring; their
    // difference is the number of full pages.
    std::uint64_t pagesRead = 0;
    std::uint64_t pagesConsumed = 0;
    bool stop = false;
    bool failed = false;
    // A page the last view ended: given back to the reader at the next read.
    bool held = false;
    // Gives ReadView an address to lend for bytes that otherwise exist just inside an integer.
    std::uint8_t lookAheadBytes[8] = {};
    qnstring failure;
    std::thread reader;

    // The flag is set under the mutex so that the thread cannot miss it between testing its
    // condition and going to sleep. The join has to finish before the members are destroyed.
    ~Data()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        condition.notify_all();
        if (reader.joinable())
            reader.join();
    }
};

namespace
{
[[noreturn]] void Fail(const wchar_t* text) { throw qnException(0, qnstring(text)); }

// Hands the page just read to the reader thread again.
void GiveBackPage(qnBufferedBinaryIFStream::Data& data)
{
    {
        std::lock_guard<std::mutex> lock(data.mutex);
        ++data.pagesConsumed;
    }
    data.condition.notify_all();
}

void ReleaseHeldPage(qnBufferedBinaryIFStream::Data& data)
{
    if (!data.held)
        return;
    data.held = false;
    GiveBackPage(data);
}

// The bytes of the current page from the read position on, at most `wanted`.
std::uint64_t PageChunk(const qnBufferedBinaryIFStream::Data& data, std::uint64_t wanted)
{
    // With 4096-byte pages, offset 4000 and 200 wanted, this gives 96. A short last page is not
    // known here; callers limit `wanted` to what the file has left.
    const std::uint64_t rest = data.pageSize - data.offsetInPage;
    return rest < wanted ? rest : wanted;
}

// Moves the read position past `chunk` bytes of the current page; true when
// that ended the page.
bool Advance(qnBufferedBinaryIFStream::Data& data, std::uint64_t chunk)
{
    data.delivered += chunk;
    data.offsetInPage += chunk;
    data.offsetInRing += chunk;
    // The wrap is hit exactly, because chunks stop at page ends and the ring is a whole number of
    // pages.
    if (data.offsetInRing == data.ringSize)
        data.offsetInRing = 0;
    // A short last page does not get here past this test, and need not: the reader has no further
    // page to put in its place.
    if (data.offsetInPage != data.pageSize)
        return false;
    data.offsetInPage = 0;
    return true;
}

// Waits for the page at the consumer's offset; throws the reader's failure.
void WaitForPage(qnBufferedBinaryIFStream::Data& data)
{
    std::unique_lock<std::mutex> lock(data.mutex);
    // Pages completed before a failure are still delivered; the failure is thrown once they are
    // used up.
    data.condition.wait(lock, [&data] { return data.pagesConsumed < data.pagesRead || data.failed; });
    if (data.pagesConsumed >= data.pagesRead)
        throw qnException(0, data.failure);
}

// Thread body. It owns the file from its start and closes it after the loop, whether the loop
// ended by completion, stop or failure.
void ReadAhead(qnBufferedBinaryIFStream::Data* data, std::FILE* file)
{
    // Rounds up: 10000 bytes in 4096-byte pages are 3 pages. An empty file gives 0 and skips the
    // loop.
    const std::uint64_t totalPages = (data->fileSize + data->pageSize - 1) / data->pageSize;
    std::unique_lock<std::mutex> lock(data->mutex);
    while (data->pagesRead < totalPages)
    {
        data->condition.wait(lock, [data] {
            return data->stop || data->pagesRead - data->pagesConsumed < data->pagesInRing;
        });
        if (data->stop)
            break;
        const std::uint64_t start = data->pagesRead * data->pageSize;
        const std::uint64_t left = data->fileSize - start;
        const std::size_t size = static_cast<std::size_t>(left < data->pageSize ? left : data->pageSize);
        // In a ring of 4 pages, page 5 lands in slot 1, the slot page 1 had before it was given
        // back.
        std::uint8_t* target = data->ringData + start % data->ringSize;
        // Reading without the lock lets the consumer go on; it does not look at this page until
        // pagesRead counts it.
        lock.unlock();
        const std::size_t got = std::fread(target, 1, size, file);
        lock.lock();
        if (got != size)
        {
            // The consumer must not take a partial page for data.
            data->failed = true;
            data->failure = std::ferror(file) ? qnstring(L"Error! Reading the file failed")
                                              : qnstring(L"Error! File is shorter than its size at opening");
            lock.unlock();
            data->condition.notify_all();
            lock.lock();
            break;
        }
        ++data->pagesRead;
        lock.unlock();
        data->condition.notify_all();
        lock.lock();
    }
    lock.unlock();
    std::fclose(file);
}
} // namespace

qnBufferedBinaryIFStream::qnBufferedBinaryIFStream(const qnstring& fileName, std::uint32_t bufferSize,
                                                   std::uint32_t pageSize)
{
    // If both sizes are zero this test passes, and the next one reports the buffer size.
    if (pageSize > bufferSize)
        Fail(L"Error! Buffer page size cannot be larger than the overall buffer size");
    if (bufferSize == 0)
        Fail(L"Error! Buffer size cannot be zero");
    if (pageSize == 0)
        Fail(L"Error! Buffer page size cannot be zero");
    const std::int64_t size = misc::GetFileSize(fileName);
    if (size < 0)
        Fail(L"Error! File does not exist or is inaccessible");
    // Opened here, so that the file cannot vanish between the check and the thread.
    std::FILE* file = OpenFileForName(fileName, "rb");
    if (file == nullptr)
        Fail(L"Error! File does not exist or is inaccessible");

    m_data.reset(new Data());
    Data& data = *m_data;
    data.fileName = fileName;
    data.fileSize = static_cast<std::uint64_t>(size);
    data.pageSize = pageSize;
    // Rounds up, so a 10000-byte buffer with 4096-byte pages gets 3 pages, or 12288 bytes. The
    // ring takes no more pages than the file fills.
    const std::uint64_t bufferPages = (static_cast<std::uint64_t>(bufferSize) + pageSize - 1) / pageSize;
    const std::uint64_t filePages = (data.fileSize + pageSize - 1) / pageSize;
    data.pagesInRing = bufferPages < filePages ? bufferPages : filePages;
    data.ringSize = data.pagesInRing * pageSize;
    try
    {
        data.ring.resize(static_cast<std::size_t>(data.ringSize));
        data.ringData = data.ring.empty() ? nullptr : data.ring.data();
        data.reader = std::thread(ReadAhead, &data, file);
    }
    catch (...)
    {
        // The thread did not start, so the file is still this constructor's to close.
        std::fclose(file);
        throw;
    }
    // Waits for the first page unless the file is empty, so a failure of that first read is thrown
    // from the constructor.
    m_lookAheadLength = RefillLookAhead();
    m_lookAheadPosition = 0;
}

qnBufferedBinaryIFStream::~qnBufferedBinaryIFStream() = default;

std::uint64_t qnBufferedBinaryIFStream::GetFileSize() const { return m_data->fileSize; }
std::uint64_t qnBufferedBinaryIFStream::GetRingSize() const { return m_data->ringSize; }
std::uint64_t qnBufferedBinaryIFStream::GetPagesInRing() const { return m_data->pagesInRing; }

std::uint64_t qnBufferedBinaryIFStream::Read(void* buffer, std::uint64_t length)
{
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t delivered = 0;
    while (delivered < length && m_lookAheadPosition < m_lookAheadLength)
    {
        // The lowest byte of m_lookAhead is the next one of the file; shifting after each byte
        // keeps it so.
        out[delivered++] = static_cast<std::uint8_t>(m_lookAhead & 0xFFu);
        ++m_lookAheadPosition;
        if (m_lookAheadPosition < m_lookAheadLength)
            m_lookAhead >>= 8;
    }
    if (delivered < length)
        delivered += ReadFromBuffer(out + delivered, length - delivered);
    // Refilled as soon as it is used up, so after a Read the look-ahead is empty just at the end
    // of the file.
    if (m_lookAheadPosition >= m_lookAheadLength)
    {
        m_lookAheadLength = RefillLookAhead();
        m_lookAheadPosition = 0;
    }
    return delivered;
}

// Takes bytes from the ring alone, so callers must have used up the look-ahead first. It returns
// less than asked at the end of the file.
std::uint64_t qnBufferedBinaryIFStream::ReadFromBuffer(void* buffer, std::uint64_t length)
{
    Data& data = *m_data;
    ReleaseHeldPage(data);
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    const std::uint64_t left = data.fileSize - data.delivered;
    std::uint64_t n = length < left ? length : left;
    std::uint64_t done = 0;
    while (n > 0)
    {
        // Within a page no wait is needed: it was waited for at its start and stays the consumer's
        // until its end.
        if (data.offsetInPage == 0)
            WaitForPage(data);
        const std::uint64_t chunk = PageChunk(data, n);
        std::memcpy(out + done, data.ringData + data.offsetInRing, static_cast<std::size_t>(chunk));
        done += chunk;
        n -= chunk;
        if (Advance(data, chunk))
            GiveBackPage(data);
    }
    return done;
}

// Lends the next run of bytes, at most to the end of the current page, and returns its length. The
// pointer holds until the next Read or ReadView. At the end of the file it returns 0 and leaves
// `bytes` alone.
std::uint64_t qnBufferedBinaryIFStream::ReadView(const std::uint8_t*& bytes)
{
    Data& data = *m_data;
    ReleaseHeldPage(data);
    if (m_lookAheadPosition < m_lookAheadLength)
    {
        // Look-ahead bytes precede the ring position in the file, so they go out first, as a view
        // of their own.
        const std::uint64_t n = m_lookAheadLength - m_lookAheadPosition;
        for (std::uint64_t i = 0; i < n; ++i)
            data.lookAheadBytes[i] = static_cast<std::uint8_t>(m_lookAhead >> (8 * i));
        m_lookAheadPosition = m_lookAheadLength;
        bytes = data.lookAheadBytes;
        return n;
    }
    const std::uint64_t left = data.fileSize - data.delivered;
    if (left == 0)
        return 0;
    if (data.offsetInPage == 0)
        WaitForPage(data);
    const std::uint64_t chunk = PageChunk(data, left);
    bytes = data.ringData + data.offsetInRing;
    // The page goes back at the next read, once the caller is done with it.
    data.held = Advance(data, chunk);
    return chunk;
}

// Packs up to eight bytes with the first one lowest: 0x11, 0x22 become 0x2211. The returned count
// tells how many are real.
std::uint64_t qnBufferedBinaryIFStream::RefillLookAhead()
{
    std::uint8_t bytes[8] = {0};
    const std::uint64_t got = ReadFromBuffer(bytes, sizeof(bytes));
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < got; ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    m_lookAhead = value;
    return got;
}
} // namespace misc
