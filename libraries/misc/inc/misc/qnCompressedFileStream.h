#pragma once
// Compressed file streams: "ZLIB" + one zlib block, or an 8-byte total
// followed by a bzip2 stream (optionally after the caller's "BZIP2" marker).
#include "misc/qnBinStream.h"
#include "misc/qnstring.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace pack
{
// Inflates one zlib stream that must give exactly rawLength bytes into
// `out`, which grows with the bytes that really inflate rather than by the
// claim; anything else throws "Failed to decompress data".
void InflateZlibBlock(const std::vector<std::uint8_t>& compressed, std::uint64_t rawLength,
                      std::vector<std::uint8_t>& out);

// A bzip2 stream behind an 8-byte little-endian total of uncompressed bytes.
class qnBzip2File
{
public:
    enum Mode : std::int32_t
    {
        ModeRead = 0,
        ModeWrite = 1,
        ModeClosed = 2
    };

    qnBzip2File();
    // Closes an open file; failures are only logged.
    ~qnBzip2File();
    qnBzip2File(const qnBzip2File&) = delete;
    qnBzip2File& operator=(const qnBzip2File&) = delete;

    // Takes over the handle (closed by Close) at its current position.
    void Open(std::FILE* handle, std::int32_t mode);
    // Returns false at the end of the bzip2 stream; `length` becomes the count delivered.
    bool Read(std::uint8_t* buffer, std::uint64_t& length);
    void Write(const std::uint8_t* buffer, std::uint64_t length);
    // Finishes a written stream, fills in the total and closes the file; throws on failure.
    void Close();

    std::int32_t GetMode() const { return m_mode; }
    std::uint64_t GetTotal() const { return m_total; }

private:
    struct Reader;

    void Release();
    // Straight from the bzip2 stream into the buffer until `wanted` or the
    // end; `delivered` counts on, also when a failure is thrown, so every
    // byte decoded before damage or a cut reaches the reader.
    std::uint64_t ReadStream(std::uint8_t* buffer, std::uint64_t wanted, std::uint64_t& delivered);

    std::int64_t m_totalOffset = 0;
    std::FILE* m_file = nullptr;
    // The writer's libbz2 file; a reader decompresses with its own stream.
    void* m_bzFile = nullptr;
    std::unique_ptr<Reader> m_reader;
    std::int32_t m_mode = ModeClosed;
    std::uint64_t m_total = 0;
    bool m_atEnd = false;
    std::vector<std::uint8_t> m_ahead;
    std::size_t m_aheadPosition = 0;
    // The failure met while reading ahead, thrown once the bytes before it are out.
    std::exception_ptr m_aheadFailure;
};

class qnCompressedOutputFileStream : public misc::qnBinOutputStream
{
public:
    enum PackMethod : std::int32_t
    {
        PackBzip2 = 1,
        PackZlib = 2
    };

    // Owns the handle from here on, also when construction fails. With
    // `background` a bzip2 stream is fed on a thread of its own through a
    // bounded queue of chunks (the same bytes); a failure there is thrown by
    // the next Write, Flush or Close.
    qnCompressedOutputFileStream(std::FILE* handle, std::int32_t packMethod, bool background = false);
    // Finishes as Close does when that was not called; failures are only logged.
    ~qnCompressedOutputFileStream() override;

    void Write(const std::uint8_t* buffer, const std::uint64_t& length) override;
    // Nothing can be flushed without changing the stream; reports a failure
    // of the background feed.
    void Flush() override;
    // Waits until the background feed has handed every byte written so far
    // to the compressor (the bytes stay the same); throws its failure. A
    // stream without the feed has nothing to wait for.
    void Drain();
    // Writes the zlib block or finishes the bzip2 stream and closes the file;
    // throws when the data could not be compressed or written.
    void Close();

private:
    class BackgroundFeed;

    void Open();
    void CloseZlib();

    std::int32_t m_method;
    std::FILE* m_file;
    std::uint8_t* m_data = nullptr;
    std::uint64_t m_capacity = 0;
    std::uint64_t m_size = 0;
    qnBzip2File m_bzip2;
    std::unique_ptr<BackgroundFeed> m_feed;
    bool m_closed = false;
};

class qnCompressedInputFileStream : public misc::qnBinInputStream
{
public:
    // With `background` a bzip2 stream is decompressed on a thread of its
    // own a bounded number of chunks ahead of the reader (the same bytes);
    // a failure there reaches the reader after every byte before it, as it
    // would reading directly.
    explicit qnCompressedInputFileStream(const misc::qnstring& fileName, bool background = false);
    ~qnCompressedInputFileStream() override;
    qnCompressedInputFileStream(const qnCompressedInputFileStream&) = delete;
    qnCompressedInputFileStream& operator=(const qnCompressedInputFileStream&) = delete;

    void Read(std::uint8_t* buffer, std::uint64_t& length) override;

    bool IsZlib() const { return m_zlib; }

private:
    class BackgroundInflate;

    void ReadZlib(std::FILE* file);

    bool m_zlib = false;
    std::vector<std::uint8_t> m_inflated;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
    qnBzip2File m_bzip2;
    // Declared after the file it reads, so it stops first.
    std::unique_ptr<BackgroundInflate> m_inflate;
};
} // namespace pack
