/*
 * Writes and reads compressed streams in two layouts: a bzip2 stream behind an eight-byte raw
 * length, and one zlib block behind a "ZLIB" header. The output stream passes bzip2 data on as it
 * comes, through a worker thread if asked, but gathers zlib data in memory and compresses it in
 * Close. The input stream picks the layout from the first bytes of the file. Worker failures are
 * stored and rethrown in the caller's thread. Callers that need to know whether the data reached
 * the file must call Close, because the output destructors just log a failure.
 */
#include "misc/qnCompressedFileStream.h"

#include "misc/qnException.h"

#include <platform/DebugSink.h>

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace pack
{
namespace
{
[[noreturn]] void FailCompression(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// The cases need no break, since FailCompression does not return.
[[noreturn]] void FailBzip2(int code)
{
    switch (code)
    {
    case BZ_SEQUENCE_ERROR:
        FailCompression(L"Sequence error!");
    case BZ_PARAM_ERROR:
        FailCompression(L"Parameter error!");
    case BZ_MEM_ERROR:
        FailCompression(L"Memory error!");
    case BZ_DATA_ERROR:
        FailCompression(L"Data error!");
    case BZ_DATA_ERROR_MAGIC:
        FailCompression(L"Unknown file format!");
    case BZ_IO_ERROR:
        FailCompression(L"IO error!");
    case BZ_UNEXPECTED_EOF:
        FailCompression(L"Unexpected EOF!");
    case BZ_OUTBUFF_FULL:
        FailCompression(L"Output buffer overflow!");
    case BZ_CONFIG_ERROR:
        FailCompression(L"Configuration error!");
    default:
        FailCompression(L"Unknown exception!");
    }
}

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
// GetUInt32 is the inverse.
void PutUInt32(std::uint8_t* to, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        to[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetUInt32(const std::uint8_t* from)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(from[i]) << (8 * i);
    return v;
}

// For destructors, which must not let an exception out.
void LogFailure(const char* where, const misc::qnException& e)
{
    platform::DebugOutput(std::string(where) + ": " + e.GetMessage().ToStdString() + "\n");
}

// The largest expansion deflate allows is about 1032 : 1.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// Where the inflate buffer starts when the block is small.
constexpr std::uint64_t kFirstInflateBuffer = 65536;

// libbz2 takes lengths as int, so longer buffers are passed in pieces of this size.
constexpr int kBzipChunk = INT_MAX;
// Size of the block read ahead, and also the request size from which qnBzip2File::Read skips that
// block.
constexpr std::size_t kReadAhead = 1 << 16;
// bzip2's work factor (its default is 30): 5 writes stock snapshots about a
// third faster and other data as fast.
constexpr int kWorkFactor = 5;

} // namespace

// One byte beyond the claim is refused, so the buffer never grows past it.
void InflateZlibBlock(const std::vector<std::uint8_t>& compressed, std::uint64_t rawLength,
                      std::vector<std::uint8_t>& out)
{
    // Inflates one whole block into `out` and accepts it if the stream ends properly with exactly
    // rawLength bytes.
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        FailCompression(L"Failed to decompress data");
    // Frees zlib's state on each way out, the throws below included.
    struct End
    {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};
    // The one byte of extra room makes a stream that holds more than it claims show itself.
    const std::uint64_t limit = rawLength + 1;
    out.clear();
    // Starts small and grows with real output, so a large claim alone costs no memory: 1000
    // compressed bytes claiming 1000000 start at 65536, not at 1000001.
    out.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(limit, std::max<std::uint64_t>(kFirstInflateBuffer, 4 * compressed.size()))));
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    for (;;)
    {
        // Set anew in each round, because resizing can move the buffer.
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(std::min<std::uint64_t>(out.size() - stream.total_out, UINT_MAX));
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK && result != Z_BUF_ERROR)
            FailCompression(L"Failed to decompress data");
        // Output room is left, so the stream did not stop for lack of it: either the input ran out
        // or zlib can make no progress.
        if (stream.avail_out != 0)
        {
            if (stream.avail_in == 0 || result == Z_BUF_ERROR)
                FailCompression(L"Failed to decompress data"); // the data ends inside the stream
            continue;
        }
        // The buffer is full at its limit and the stream has not ended.
        if (out.size() == limit)
            FailCompression(L"Failed to decompress data"); // more than the header claims
        out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 2 * out.size())));
    }
    // Catches a stream that ends early, and one that ends on the extra byte.
    if (stream.total_out != rawLength)
        FailCompression(L"Failed to decompress data");
    // Drops the spare room, so the size of `out` is the raw length.
    out.resize(static_cast<std::size_t>(rawLength));
}

// ---------------------------------------------------------------- qnBzip2File

// libbz2's file reader drops what its last call decoded when that call
// fails, so a cut stream would lose up to a read's worth of bytes before
// the cut; its stream interface tells exactly what was decoded.
struct qnBzip2File::Reader
{
    static constexpr std::size_t kInput = 1 << 16;
    Reader() : input(kInput) { std::memset(&stream, 0, sizeof stream); }
    ~Reader()
    {
        if (initialised)
            BZ2_bzDecompressEnd(&stream);
    }
    // libbz2's state points back at its bz_stream, so the struct has to stay at one address.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bz_stream stream;
    std::vector<char> input;
    // Set after a successful init; without it the destructor would end a decompressor that does
    // not exist.
    bool initialised = false;
    // Set once the file gives no more bytes; what is left in `input` may still have to be decoded.
    bool fileEnded = false;
};

qnBzip2File::qnBzip2File() = default;

// A failure while finishing the stream ends up in the log here; call Close first to receive it.
qnBzip2File::~qnBzip2File()
{
    try
    {
        Close();
    }
    catch (const misc::qnException& e)
    {
        LogFailure("pack::qnBzip2File::~qnBzip2File", e);
    }
}

// Closes the file and returns to the closed state, ready for another Open. The bzip2 writer is
// merely forgotten, so it must have been closed or abandoned before.
void qnBzip2File::Release()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
    m_bzFile = nullptr;
    m_reader.reset();
    m_aheadFailure = nullptr;
    m_mode = ModeClosed;
    m_total = 0;
    m_atEnd = false;
    m_ahead.clear();
    m_aheadPosition = 0;
}

// Takes a handle positioned at the eight-byte raw length. The mode is set last, so a failed Open
// leaves the object closed.
void qnBzip2File::Open(std::FILE* handle, std::int32_t mode)
{
    if (m_mode != ModeClosed)
        FailCompression(L"Sequence error!");
    if (mode != ModeRead && mode != ModeWrite)
        FailCompression(L"Unsupported open mode!");
    if (handle == nullptr)
        FailCompression(L"File open failed!");
    // From here on the object owns the handle, and the failure paths below close it through
    // Release.
    m_file = handle;
    int error = BZ_OK;
    if (mode == ModeRead)
    {
        // The stored raw length is stepped over; the end of the data is found from the bzip2
        // stream itself.
        std::uint8_t total[8];
        if (std::fread(total, 1, sizeof(total), handle) != sizeof(total))
        {
            Release();
            FailCompression(L"Couldn't read from the given handle!");
        }
        m_reader = std::make_unique<Reader>();
        error = BZ2_bzDecompressInit(&m_reader->stream, 0, 0);
        m_reader->initialised = error == BZ_OK;
    }
    else
    {
        // Remembers where the length belongs, which need not be the start of the file, so that
        // Close can come back to it.
        const off_t offset = ::ftello(handle);
        if (offset < 0)
        {
            // errno is saved at once, before later calls can change it. Copying 100 characters
            // into 101 zeroed ones keeps the terminator.
            const int number = errno;
            char text[101] = {0};
            std::strncpy(text, std::strerror(number), 100);
            Release();
            throw misc::qnException(0, misc::qnstring(text));
        }
        m_totalOffset = static_cast<std::int64_t>(offset);
        // Holds the place of the raw length, which is known at Close.
        const std::uint8_t zeros[8] = {0};
        if (std::fwrite(zeros, 1, sizeof(zeros), handle) != sizeof(zeros))
        {
            Release();
            FailCompression(L"Couldn't write to the given handle!");
        }
        // Stock snapshots are long runs of alike nails, on which bzip2's
        // main sort wastes its whole budget before it falls back; a small
        // budget falls back sooner. The output does not depend on it.
        m_bzFile = BZ2_bzWriteOpen(&error, handle, 9, 0, kWorkFactor);
    }
    // Success leaves exactly one of the writer and the reader set; with neither there, the failure
    // is reported as lack of memory.
    if (error != BZ_OK || (m_bzFile == nullptr && m_reader == nullptr))
    {
        Release();
        FailBzip2(error == BZ_OK ? BZ_MEM_ERROR : error);
    }
    m_mode = mode;
    m_total = 0;
    m_atEnd = false;
    m_ahead.clear();
    m_aheadPosition = 0;
}

// Decodes straight into `buffer` until `wanted` bytes are there or the stream ends. `delivered` is
// a reference so that the count stays right for the caller when this throws.
std::uint64_t qnBzip2File::ReadStream(std::uint8_t* buffer, std::uint64_t wanted, std::uint64_t& delivered)
{
    Reader& reader = *m_reader;
    bz_stream& stream = reader.stream;
    while (!m_atEnd && delivered < wanted)
    {
        if (stream.avail_in == 0 && !reader.fileEnded)
        {
            const std::size_t got = std::fread(reader.input.data(), 1, reader.input.size(), m_file);
            // An empty read is an error if the file says so, otherwise the end of the file.
            if (got == 0 && std::ferror(m_file) != 0)
                FailBzip2(BZ_IO_ERROR);
            reader.fileEnded = got == 0;
            stream.next_in = reader.input.data();
            stream.avail_in = static_cast<unsigned int>(got);
        }
        const std::uint64_t left = wanted - delivered;
        const unsigned int room = left > static_cast<std::uint64_t>(kBzipChunk) ? static_cast<unsigned int>(kBzipChunk)
                                                                                : static_cast<unsigned int>(left);
        stream.next_out = reinterpret_cast<char*>(buffer + delivered);
        stream.avail_out = room;
        const int result = BZ2_bzDecompress(&stream);
        // Counted before the result is looked at, so bytes decoded in the same call that found the
        // damage are not lost.
        delivered += room - stream.avail_out;
        if (result == BZ_STREAM_END)
            m_atEnd = true;
        else if (result != BZ_OK)
            FailBzip2(result);
        else if (reader.fileEnded && stream.avail_in == 0 && stream.avail_out > 0)
            FailBzip2(BZ_UNEXPECTED_EOF);
    }
    return delivered;
}

// `length` is the wanted count on entry and the delivered count on return, also when a stream
// failure is thrown. False means the stream has ended and its last byte is out. With 10 bytes in
// the stream, a read of 4 returns true and the following read of 6 returns false. True does not
// promise more bytes, as the end may not have been met yet.
bool qnBzip2File::Read(std::uint8_t* buffer, std::uint64_t& length)
{
    if (m_mode != ModeRead)
        FailCompression(L"Sequence error!");
    const std::uint64_t wanted = length;
    std::uint64_t delivered = 0;
    // Readers ask for a few bytes at a time; every decompression call costs
    // a look at the file, so small reads are served from a block read ahead.
    while (delivered < wanted)
    {
        // Bytes read ahead come first in the stream, so they go out before a stored failure or the
        // end is considered.
        if (m_aheadPosition < m_ahead.size())
        {
            const std::uint64_t n = std::min<std::uint64_t>(wanted - delivered, m_ahead.size() - m_aheadPosition);
            std::memcpy(buffer + delivered, m_ahead.data() + m_aheadPosition, static_cast<std::size_t>(n));
            m_aheadPosition += static_cast<std::size_t>(n);
            delivered += n;
            continue;
        }
        if (m_aheadFailure)
        {
            // Every byte before the damage is out; from here on it fails.
            length = delivered;
            std::rethrow_exception(m_aheadFailure);
        }
        if (m_atEnd)
            break;
        // A large request is decoded directly into the caller's buffer, which saves a copy. The
        // block is empty at this point, so the order of bytes is kept.
        if (wanted - delivered >= kReadAhead)
        {
            try
            {
                ReadStream(buffer, wanted, delivered);
            }
            catch (...)
            {
                length = delivered;
                throw;
            }
            continue;
        }
        m_ahead.resize(kReadAhead);
        m_aheadPosition = 0;
        std::uint64_t got = 0;
        try
        {
            ReadStream(m_ahead.data(), kReadAhead, got);
        }
        catch (...)
        {
            // What came before the damage is still handed out, then the failure.
            m_aheadFailure = std::current_exception();
        }
        // Cut to what was decoded, even after a failure, so the next round hands out exactly the
        // good bytes.
        m_ahead.resize(static_cast<std::size_t>(got));
    }
    length = delivered;
    return !(m_atEnd && m_aheadPosition == m_ahead.size());
}

// Compresses in pieces that fit an int. m_total counts what libbz2 accepted; Close stores it in
// front of the stream.
void qnBzip2File::Write(const std::uint8_t* buffer, std::uint64_t length)
{
    if (m_mode != ModeWrite)
        FailCompression(L"Sequence error!");
    std::uint64_t done = 0;
    while (done < length)
    {
        const std::uint64_t left = length - done;
        const int chunk = left > static_cast<std::uint64_t>(kBzipChunk) ? kBzipChunk : static_cast<int>(left);
        int error = BZ_OK;
        BZ2_bzWrite(&error, m_bzFile, const_cast<std::uint8_t*>(buffer + done), chunk);
        if (error != BZ_OK)
            FailBzip2(error);
        done += static_cast<std::uint64_t>(chunk);
        m_total += static_cast<std::uint64_t>(chunk);
    }
}

// Does nothing when already closed. For a writer it finishes the stream, then goes back to store
// the raw length, then closes the file; the stream must be finished first, because that still
// writes at the end of the file.
void qnBzip2File::Close()
{
    if (m_mode == ModeClosed)
        return;
    const std::int32_t mode = m_mode;
    const std::uint64_t total = m_total;
    int error = BZ_OK;
    if (mode == ModeRead)
    {
        Release();
        return; // a reader has nothing left to lose
    }
    unsigned int inLow = 0, inHigh = 0, outLow = 0, outHigh = 0;
    // Ends the bzip2 stream and flushes it, but leaves the file open for the length.
    BZ2_bzWriteClose64(&error, m_bzFile, 0, &inLow, &inHigh, &outLow, &outHigh);
    if (error != BZ_OK)
    {
        // A failed close keeps its state; abandoning it after the error is
        // cleared is what releases it.
        int ignored = BZ_OK;
        std::clearerr(m_file);
        BZ2_bzWriteClose64(&ignored, m_bzFile, 1, nullptr, nullptr, nullptr, nullptr);
        m_bzFile = nullptr;
        Release();
        FailCompression(L"Unknown exception!");
    }
    m_bzFile = nullptr;
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(total >> (8 * i));
    // The length is written just after a successful seek; otherwise it would land at the end of
    // the data.
    const bool written = ::fseeko(m_file, static_cast<off_t>(m_totalOffset), SEEK_SET) == 0 &&
                         std::fwrite(bytes, 1, sizeof(bytes), m_file) == sizeof(bytes);
    // Closing flushes buffered bytes, so its result counts as part of writing.
    const bool closed = std::fclose(m_file) == 0;
    // Cleared so that Release does not close the file a second time.
    m_file = nullptr;
    Release();
    // Thrown after the release, so the object is closed even when this fails.
    if (!written || !closed)
        FailCompression(L"Couldn't write to the given handle!");
}

// ---------------------------------------------------------------- output

// The writer's bytes gather in a chunk; full chunks go to a thread that
// hands them to the bzip2 stream, so its per-byte work runs beside the
// writer. bzip2's output depends only on the byte sequence, not on how it
// is split into writes. At most kMaxQueued chunks wait: a writer faster
// than the compressor waits for room.
class qnCompressedOutputFileStream::BackgroundFeed
{
public:
    // The thread starts in the body, when the members it uses are already built.
    explicit BackgroundFeed(qnBzip2File& file) : m_file(file), m_current(kChunk)
    {
        m_worker = std::thread([this] { Run(); });
    }
    // After Finish the thread is no longer joinable and there is nothing to do. Otherwise Stop
    // lets it work off the queue first.
    ~BackgroundFeed()
    {
        if (m_worker.joinable())
            Stop();
    }
    BackgroundFeed(const BackgroundFeed&) = delete;
    BackgroundFeed& operator=(const BackgroundFeed&) = delete;

    // Called from the writer's thread. A failure in the worker shows up in a later call, not in
    // the one that supplied the bad chunk.
    void Write(const std::uint8_t* buffer, std::uint64_t length)
    {
        // A cheap look without the lock; ThrowFailure then takes the mutex, which makes the stored
        // exception visible.
        if (m_failed.load(std::memory_order_relaxed))
            ThrowFailure();
        while (length > 0)
        {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunk - m_fill));
            std::memcpy(m_current.data() + m_fill, buffer, n);
            m_fill += n;
            buffer += n;
            length -= n;
            // A full chunk goes off at once, so the next round has room again: 20000 bytes into an
            // empty feed submit 16384 and leave 3616.
            if (m_fill == kChunk)
                Submit();
        }
    }
    // Reports a failure known so far, without waiting for queued chunks.
    void ThrowIfFailed()
    {
        if (m_failed.load(std::memory_order_acquire))
            ThrowFailure();
    }
    // Hands on the chunk being filled and waits until the stream has taken
    // every byte written so far; throws the feed's failure.
    void Drain()
    {
        if (m_fill > 0)
            Submit();
        std::unique_lock<std::mutex> lock(m_mutex);
        // An empty queue is not enough: the worker takes a chunk off before it writes it, and
        // m_writing covers that gap.
        m_room.wait(lock, [this] { return (m_queue.empty() && !m_writing) || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }
    // Hands on the last chunk and waits until the stream has every byte;
    // the failure of the feed, if any.
    std::exception_ptr Finish()
    {
        // A failing Submit is caught here so that the thread is still stopped and joined.
        std::exception_ptr failure;
        try
        {
            if (m_fill > 0)
                Submit();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
        Stop();
        // Read without the lock, as the worker has been joined. The worker's own failure goes
        // before what Submit threw.
        return m_failure ? m_failure : failure;
    }

private:
    static constexpr std::size_t kChunk = 16384;
    // Up to 128 KiB wait in the queue, besides the chunk being filled and the one being written.
    static constexpr std::size_t kMaxQueued = 8;
    struct Chunk
    {
        std::vector<std::uint8_t> bytes;
        // Bytes in use. A chunk sent by Drain or Finish can be partly filled while its buffer
        // keeps the full length.
        std::size_t size;
    };

    [[noreturn]] void ThrowFailure()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::rethrow_exception(m_failure);
    }
    // Queues the current chunk, waiting while 8 are queued, and takes a spare buffer for the next
    // one. A stored failure also ends the wait and is thrown before the chunk is handed over.
    void Submit()
    {
        std::vector<std::uint8_t> next;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_room.wait(lock, [this] { return m_queue.size() < kMaxQueued || m_failure; });
            if (m_failure)
                std::rethrow_exception(m_failure);
            m_queue.push_back(Chunk{std::move(m_current), m_fill});
            if (!m_spare.empty())
            {
                next = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        m_work.notify_one();
        m_fill = 0;
        // Happens outside the lock, and just when no spare buffer had come back yet.
        if (next.empty())
            next.resize(kChunk);
        m_current = std::move(next);
    }
    // To be called once, since a second join would throw. Chunks already queued are still
    // processed.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_work.notify_one();
        m_worker.join();
    }
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_work.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            // The wait ended with an empty queue, so this is a stop with no work left.
            if (m_queue.empty())
                return;
            Chunk chunk = std::move(m_queue.front());
            m_queue.pop_front();
            // After a failure the remaining chunks are dropped but still taken off, so the queue
            // keeps emptying and the thread can end.
            const bool failed = m_failure != nullptr;
            m_writing = true;
            // Compression runs without the lock, so the writer can queue chunks meanwhile.
            lock.unlock();
            std::exception_ptr failure;
            if (!failed)
            {
                try
                {
                    m_file.Write(chunk.bytes.data(), chunk.size);
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            m_writing = false;
            if (failure)
            {
                // Both are set under the lock: m_failure carries the exception, m_failed lets
                // Write test for it without locking.
                m_failure = failure;
                m_failed.store(true, std::memory_order_release);
            }
            m_spare.push_back(std::move(chunk.bytes));
            m_room.notify_one();
        }
    }

    // Belongs to the worker while it runs; the owner must not use the file until Finish has
    // returned.
    qnBzip2File& m_file;
    // The chunk being filled; the writer's thread alone touches it and m_fill, so neither needs
    // the lock.
    std::vector<std::uint8_t> m_current;
    std::size_t m_fill = 0;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_room;
    std::deque<Chunk> m_queue;
    // Written buffers on their way back to the writer, kept at full length so that they need no
    // new allocation.
    std::vector<std::vector<std::uint8_t>> m_spare;
    std::exception_ptr m_failure;
    std::atomic<bool> m_failed{false};
    bool m_stopping = false;
    // A chunk is in the stream's hands outside the lock.
    bool m_writing = false;
    std::thread m_worker;
};

qnCompressedOutputFileStream::qnCompressedOutputFileStream(std::FILE* handle, std::int32_t packMethod,
                                                           bool background)
    : m_method(packMethod), m_file(handle)
{
    try
    {
        Open();
        if (background && m_method == PackBzip2)
            m_feed = std::make_unique<BackgroundFeed>(m_bzip2);
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so the handle is closed here. For
        // bzip2 it is already null, because Open passed it on.
        if (m_file != nullptr)
            std::fclose(m_file);
        m_file = nullptr;
        throw;
    }
}

void qnCompressedOutputFileStream::Open()
{
    if (m_method == PackBzip2)
    {
        // The bzip2 file owns the handle from here on, failed or not.
        std::FILE* handle = m_file;
        m_file = nullptr;
        m_bzip2.Open(handle, qnBzip2File::ModeWrite);
        return;
    }
    // The zlib layout writes nothing until Close, when both lengths are known.
    if (m_method == PackZlib)
        return;
    FailCompression(L"pack::qnCompressedOutputFileStream::Open Unknown pack method. Please revisit code.");
}

qnCompressedOutputFileStream::~qnCompressedOutputFileStream()
{
    try
    {
        Close();
    }
    catch (const misc::qnException& e)
    {
        LogFailure("pack::qnCompressedOutputFileStream::~qnCompressedOutputFileStream", e);
    }
    catch (const std::exception& e)
    {
        platform::DebugOutput(std::string("pack::qnCompressedOutputFileStream::~qnCompressedOutputFileStream: ") +
                              e.what() + "\n");
    }
    // Freed after Close, which still compresses from this buffer, and also when Close failed.
    std::free(m_data);
}

void qnCompressedOutputFileStream::Write(const std::uint8_t* buffer, const std::uint64_t& length)
{
    if (m_closed)
        FailCompression(L"pack::qnCompressedOutputFileStream::Write Stream already closed.");
    if (m_method == PackBzip2)
    {
        if (m_feed)
            m_feed->Write(buffer, length);
        else
            m_bzip2.Write(buffer, length);
        return;
    }
    if (m_method != PackZlib)
        FailCompression(
            L"pack::qnCompressedOutputFileStream::Write Unknown pack method. Please revisit code.");
    if (length == 0)
        return;
    // One zlib block records its raw length in 32 bits.
    if (length > 0xFFFFFFFFull - m_size)
        FailCompression(L"pack::qnCompressedOutputFileStream::Write Data exceeds one zlib block.");
    const std::uint64_t needed = m_size + length;
    if (needed > m_capacity)
    {
        // Starts at 262144 and doubles: 300000 bytes need 524288. Doubling keeps the number of
        // copies small.
        std::uint64_t capacity = m_capacity == 0 ? 262144u : m_capacity;
        while (capacity < needed)
            capacity *= 2;
        // Kept in a separate pointer, because a failed realloc leaves the old block alive and the
        // destructor must still free it.
        void* grown = std::realloc(m_data, static_cast<std::size_t>(capacity));
        if (grown == nullptr)
            throw std::bad_alloc();
        m_data = static_cast<std::uint8_t*>(grown);
        m_capacity = capacity;
    }
    std::memcpy(m_data + m_size, buffer, static_cast<std::size_t>(length));
    m_size = needed;
}

// Compresses the gathered bytes as one block and writes header and data. The member handle is
// cleared first; from then on each path closes the local one itself.
void qnCompressedOutputFileStream::CloseZlib()
{
    std::FILE* file = m_file;
    m_file = nullptr;
    const std::uint32_t raw = static_cast<std::uint32_t>(m_size);
    const std::uint64_t estimate = static_cast<std::uint64_t>(static_cast<float>(raw) * 1.15f) + 12u;
    const std::uint64_t bound = compressBound(static_cast<uLong>(raw));
    // The buffer is at least compressBound in size, which zlib guarantees to be enough for
    // compress2.
    uLongf compressedLength = static_cast<uLongf>(std::max(estimate, bound));
    std::uint8_t* compressed = static_cast<std::uint8_t*>(std::calloc(compressedLength, 1));
    if (compressed == nullptr)
    {
        std::fclose(file);
        throw std::bad_alloc();
    }
    // With nothing written there is no buffer, so zlib gets a valid address with length 0 and
    // still makes a proper empty block.
    static const Bytef empty = 0;
    const int result = compress2(compressed, &compressedLength, m_data != nullptr ? m_data : &empty,
                                 static_cast<uLong>(raw), 1);
    // The header has 32 bits for the compressed length as well.
    if (result != Z_OK || compressedLength > 0xFFFFFFFFul)
    {
        std::free(compressed);
        std::fclose(file);
        FailCompression(L"Failed to compress data");
    }
    // Twelve bytes: the marker, the compressed length at offset 4 and the raw length at offset 8,
    // both lowest byte first. ReadZlib expects this order.
    std::uint8_t header[12] = {'Z', 'L', 'I', 'B'};
    PutUInt32(header + 4, static_cast<std::uint32_t>(compressedLength));
    PutUInt32(header + 8, raw);
    const bool written = std::fwrite(header, 1, sizeof(header), file) == sizeof(header) &&
                         std::fwrite(compressed, 1, compressedLength, file) == compressedLength;
    std::free(compressed);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        FailCompression(L"Couldn't write to the given handle!");
}

// Pushes no data on; it just raises a failure the worker has already met.
void qnCompressedOutputFileStream::Flush()
{
    if (m_feed)
        m_feed->ThrowIfFailed();
}

// With a feed, returns once the bzip2 stream has taken the bytes written so far. They may still
// sit in the compressor, not in the file.
void qnCompressedOutputFileStream::Drain()
{
    if (m_closed)
        FailCompression(L"pack::qnCompressedOutputFileStream::Drain Stream already closed.");
    if (m_feed)
        m_feed->Drain();
}

void qnCompressedOutputFileStream::Close()
{
    if (m_closed)
        return;
    // Set first, so a Close that throws is not tried again by the destructor.
    m_closed = true;
    if (m_method == PackZlib && m_file != nullptr)
        CloseZlib();
    if (m_feed)
    {
        // The worker has to be finished and joined before the bzip2 file is closed, because it may
        // still be writing to it.
        const std::exception_ptr failure = m_feed->Finish();
        m_feed.reset();
        if (failure)
        {
            // The stream is broken: the feed's failure is the one to report.
            try
            {
                // Still called after a failure, since it releases the compressor and closes the
                // file; its own exception would hide the cause.
                m_bzip2.Close();
            }
            catch (...)
            {
            }
            std::rethrow_exception(failure);
        }
    }
    // For zlib this returns at once, because the bzip2 file was not opened.
    m_bzip2.Close();
}

// ---------------------------------------------------------------- input

// A thread takes the bzip2 stream chunk by chunk into a bounded queue, so
// its decompression runs beside the reader's parsing. A chunk carries the
// bytes the stream gave before it failed or ended, then the failure or the
// end, so the reader meets them where a direct read would.
class qnCompressedInputFileStream::BackgroundInflate
{
public:
    explicit BackgroundInflate(qnBzip2File& file) : m_file(file)
    {
        m_worker = std::thread([this] { Run(); });
    }
    // The worker may be waiting for room in a full queue, so it is woken after the flag is set. A
    // chunk being decoded is finished first, then the flag is seen.
    ~BackgroundInflate()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_room.notify_one();
        m_worker.join();
    }
    BackgroundInflate(const BackgroundInflate&) = delete;
    BackgroundInflate& operator=(const BackgroundInflate&) = delete;

    // Same contract as a direct read: `length` comes back as the delivered count, also when the
    // failure is thrown, and is short without an exception at the stream's end.
    void Read(std::uint8_t* buffer, std::uint64_t& length)
    {
        const std::uint64_t wanted = length;
        std::uint64_t delivered = 0;
        while (delivered < wanted)
        {
            // The order of the tests matters: a chunk's bytes come first, then its failure, then
            // its end, and just then the next chunk.
            if (m_at < m_current.size)
            {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(wanted - delivered, m_current.size - m_at));
                std::memcpy(buffer + delivered, m_current.bytes.data() + m_at, n);
                m_at += n;
                delivered += n;
                continue;
            }
            if (m_current.failure)
            {
                // Failed it stays, as the stream itself does.
                length = delivered;
                std::rethrow_exception(m_current.failure);
            }
            if (m_current.last)
                break;
            Next();
        }
        length = delivered;
    }

private:
    static constexpr std::size_t kChunk = std::size_t(1) << 18;
    // Eight chunks of 256 KiB, so up to 2 MiB of decoded data wait for the reader.
    static constexpr std::size_t kMaxQueued = 8;
    struct Chunk
    {
        std::vector<std::uint8_t> bytes;
        std::size_t size = 0;
        std::exception_ptr failure;
        // Also set on a failure: no chunk follows this one, and the worker returns after queueing
        // it.
        bool last = false;
    };

    // The spent chunk's buffer goes back for reuse.
    void Next()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // This wait ends because the worker queues a last chunk before it finishes, and Read does
        // not call Next after that one.
        m_ready.wait(lock, [this] { return !m_queue.empty(); });
        // Before the first chunk there is no buffer to give back.
        if (!m_current.bytes.empty())
            m_spare.push_back(std::move(m_current.bytes));
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        m_at = 0;
        lock.unlock();
        m_room.notify_one();
    }
    void Run()
    {
        for (;;)
        {
            Chunk chunk;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // Stopping also ends the wait, so a reader that quits early does not leave the
                // worker hanging on a full queue.
                m_room.wait(lock, [this] { return m_queue.size() < kMaxQueued || m_stopping; });
                if (m_stopping)
                    return;
                if (!m_spare.empty())
                {
                    chunk.bytes = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            std::uint64_t got = 0;
            try
            {
                // A reused buffer already has this size, so just new ones allocate.
                chunk.bytes.resize(kChunk);
                got = kChunk;
                // Short only at the stream's end.
                chunk.last = !m_file.Read(chunk.bytes.data(), got) || got < kChunk;
            }
            catch (...)
            {
                // `got` holds what was decoded before the failure, so the chunk carries those
                // bytes together with the exception.
                chunk.failure = std::current_exception();
                chunk.last = true;
            }
            chunk.size = static_cast<std::size_t>(std::min<std::uint64_t>(got, chunk.bytes.size()));
            // Copied out because the chunk is moved into the queue before the test.
            const bool last = chunk.last;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_queue.push_back(std::move(chunk));
            }
            m_ready.notify_one();
            if (last)
                return;
        }
    }

    qnBzip2File& m_file;
    // The reader's chunk, outside the lock.
    Chunk m_current;
    std::size_t m_at = 0;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<Chunk> m_queue;
    std::vector<std::vector<std::uint8_t>> m_spare;
    // Set by the destructor under the lock and read by the worker under it.
    bool m_stopping = false;
    std::thread m_worker;
};

qnCompressedInputFileStream::qnCompressedInputFileStream(const misc::qnstring& fileName, bool background)
{
    std::FILE* file = misc::OpenFileForName(fileName, "rb");
    if (file == nullptr)
    {
        misc::qnstring text(L"File open failed.\n");
        if (fileName.size() > 260)
            text = text + L"File: '" + fileName + L"'" + L"\nFile path exceeds the maximum path length allowed by OS";
        throw misc::qnException(0, text);
    }
    const off_t start = ::ftello(file);
    std::uint8_t marker[5] = {0};
    // The first four bytes choose the layout; a file that is too short for them goes on to the
    // bzip2 path.
    if (std::fread(marker, 1, 4, file) == 4 && std::memcmp(marker, "ZLIB", 4) == 0)
    {
        m_zlib = true;
        try
        {
            // The whole block is inflated here, so the file can be closed at once and later reads
            // come from memory.
            ReadZlib(file);
        }
        catch (...)
        {
            std::fclose(file);
            throw;
        }
        std::fclose(file);
        return;
    }
    // A "BZIP2" marker in front is optional. If it is there, reading goes on behind it; if not,
    // the position returns to the start, where the eight-byte length is expected.
    if (::fseeko(file, start, SEEK_SET) != 0 || std::fread(marker, 1, 5, file) != 5 ||
        std::memcmp(marker, "BZIP2", 5) != 0)
        ::fseeko(file, start, SEEK_SET);
    m_bzip2.Open(file, qnBzip2File::ModeRead); // owns the handle, also on failure
    // Started after Open, as the worker begins reading the stream immediately.
    if (background)
        m_inflate = std::make_unique<BackgroundInflate>(m_bzip2);
}

void qnCompressedInputFileStream::ReadZlib(std::FILE* file)
{
    // Lengths are checked against the file before anything is allocated.
    const off_t here = ::ftello(file);
    if (here < 0 || ::fseeko(file, 0, SEEK_END) != 0)
        FailCompression(L"Failed to decompress data");
    const off_t end = ::ftello(file);
    if (end < 0 || ::fseeko(file, here, SEEK_SET) != 0)
        FailCompression(L"Failed to decompress data");
    std::uint8_t header[8];
    if (std::fread(header, 1, sizeof(header), file) != sizeof(header))
        FailCompression(L"Failed to decompress data");
    const std::uint64_t compressedLength = GetUInt32(header);
    const std::uint64_t rawLength = GetUInt32(header + 4);
    const std::uint64_t left = static_cast<std::uint64_t>(end - here) - sizeof(header);
    // A block of 100 bytes may claim up to 100 * 1032 + 64 = 103264 raw bytes. Both lengths come
    // from 32 bits, so the product fits in 64.
    if (compressedLength > left || rawLength > compressedLength * kMaxInflateRatio + 64)
        FailCompression(L"Failed to decompress data");
    std::vector<std::uint8_t> compressed(static_cast<std::size_t>(compressedLength));
    if (std::fread(compressed.data(), 1, compressed.size(), file) != compressed.size())
        FailCompression(L"Failed to decompress data");
    InflateZlibBlock(compressed, rawLength, m_inflated);
    m_size = rawLength;
    m_position = 0;
}

qnCompressedInputFileStream::~qnCompressedInputFileStream() = default;

// The layouts differ at the end of the data: bzip2 gives fewer bytes and says so in `length`,
// while zlib delivers the full request or throws.
void qnCompressedInputFileStream::Read(std::uint8_t* buffer, std::uint64_t& length)
{
    if (m_inflate)
    {
        m_inflate->Read(buffer, length);
        return;
    }
    if (!m_zlib)
    {
        // The returned end flag is not passed on; a caller sees the end from a short `length`.
        m_bzip2.Read(buffer, length);
        return;
    }
    if (length == 0)
        return;
    if (m_size == 0)
        FailCompression(L"Empty stream");
    // Checked before copying, so the position stays put and a smaller request can still succeed.
    if (m_size - m_position < length)
        FailCompression(L"Not enough data in stream left");
    std::memcpy(buffer, m_inflated.data() + m_position, static_cast<std::size_t>(length));
    m_position += length;
}
} // namespace pack
