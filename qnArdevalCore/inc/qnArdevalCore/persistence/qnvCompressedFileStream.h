#pragma once
// Compressed block files: "ZLIB", then blocks of an unsigned 32-bit
// compressed length, an unsigned 32-bit raw length (1 to 1,048,576 as
// written) and one zlib stream of level 1. A block ends at a Write boundary,
// and a Read is served from one block only, so bytes read back with the
// lengths they were written with always arrive.
//
// Saving never touches the old file until the new one is complete: the
// blocks go into a file created exclusively beside the target, which Close
// renames over it after every write, the flush and the close succeeded. A
// stream destroyed while an exception propagates discards the new file.
//
// Reading trusts no length: a header cut short, a compressed length beyond
// the file, a raw length deflate cannot reach from the compressed one, or a
// stream that inflates to another size is refused before anything is
// allocated by it ("Failed to decompress data").
#include <misc/qnBinStream.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Ardeval
{
class qnvBinOutputZLIB
{
public:
    static constexpr std::uint64_t kBlockSize = 1048576;

    qnvBinOutputZLIB() = default;
    // Discards an uncommitted new file.
    ~qnvBinOutputZLIB();
    qnvBinOutputZLIB(const qnvBinOutputZLIB&) = delete;
    qnvBinOutputZLIB& operator=(const qnvBinOutputZLIB&) = delete;

    // Creates the new file beside `fileName` and writes the magic.
    void Open(const misc::qnstring& fileName);
    void Write(const std::uint8_t* source, std::uint64_t length);
    // The buffered bytes as one block; nothing for an empty buffer.
    void WriteBlock();
    // Last block, flush, close, then the new file replaces the target.
    void Commit();
    // Closes and removes the new file; the target stays as it was.
    void Discard() noexcept;

    // The output area a block of `rawLength` bytes is compressed into.
    static std::uint64_t OutputAreaSize(std::uint64_t rawLength);

    // The block state: null and 0 when constructed and after a commit or discard.
    const std::uint8_t* GetBuffer() const { return m_buffer; }
    std::uint64_t GetSize() const { return m_capacity; }
    std::uint64_t GetPosition() const { return m_position; }
    const std::FILE* GetFile() const { return m_file; }

private:
    [[noreturn]] void FailWrite();

    std::uint8_t* m_buffer = nullptr;
    std::uint64_t m_capacity = 0;
    std::uint64_t m_position = 0;
    std::FILE* m_file = nullptr;
    std::string m_target;
    std::string m_temporary;
    // Permission bits the committed file gets.
    unsigned m_mode = 0;
};

class qnvBinInputZLIB
{
public:
    qnvBinInputZLIB() = default;
    // Closes.
    ~qnvBinInputZLIB();
    qnvBinInputZLIB(const qnvBinInputZLIB&) = delete;
    qnvBinInputZLIB& operator=(const qnvBinInputZLIB&) = delete;

    // Opens, checks the magic, sums the raw sizes of the blocks and loads the first.
    void Open(const misc::qnstring& fileName);
    // Loads the next block; at the end of the file the current one stays.
    void ReadBlock();
    void Read(std::uint8_t* destination, std::uint64_t length);
    // The bytes of the current block not yet read, and what a Read of them
    // would take from there: records decoded in place.
    std::uint64_t GetBytesInBlock() const { return m_loaded ? m_buffer.size() - m_position : 0; }
    const std::uint8_t* GetBlockBytes() const { return m_buffer.data() + m_position; }
    // At most GetBytesInBlock(); refused beyond.
    void SkipInBlock(std::uint64_t length);
    // Bytes of the current block not yet read plus the raw sizes of the
    // blocks still to come (up to the first block whose header is damaged).
    std::uint64_t GetRemainingBytes() const;
    // Closes the file (its result ignored) and releases the block: the
    // state of a new reader. Never throws; a second close does nothing.
    void Close() noexcept;

    // The block state: the current block, its size, the read offset, the file.
    const std::uint8_t* GetBuffer() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    std::uint64_t GetSize() const { return m_buffer.size(); }
    std::uint64_t GetPosition() const { return m_position; }
    const std::FILE* GetFile() const { return m_file; }

private:
    std::vector<std::uint8_t> m_buffer;
    bool m_loaded = false;
    std::uint64_t m_position = 0;
    std::FILE* m_file = nullptr;
    std::int64_t m_fileSize = 0;
    std::uint64_t m_rawAhead = 0;
};

class qnvCompressedOutputFileStream : public misc::qnBinOutputStream
{
public:
    explicit qnvCompressedOutputFileStream(const misc::qnstring& fileName);
    // Commits as Close does unless Close ran or an exception is propagating
    // (then the new file is discarded); commit errors go to the engine log.
    ~qnvCompressedOutputFileStream() override;
    qnvCompressedOutputFileStream(const qnvCompressedOutputFileStream&) = delete;
    qnvCompressedOutputFileStream& operator=(const qnvCompressedOutputFileStream&) = delete;

    void Write(const std::uint8_t* buffer, const std::uint64_t& length) override;
    void Flush() override;
    // Writes the last block and replaces the target; throws on any failure,
    // and the target then stays as it was.
    void Close();
    const qnvBinOutputZLIB& GetWriter() const { return m_writer; }

private:
    misc::qnstring m_fileName;
    qnvBinOutputZLIB m_writer;
    int m_uncaught;
    bool m_closed = false;
};

class qnvCompressedInputFileStream : public misc::qnBinInputStream
{
public:
    // A failed open closes what it opened before the exception leaves.
    explicit qnvCompressedInputFileStream(const misc::qnstring& fileName);
    ~qnvCompressedInputFileStream() override;
    qnvCompressedInputFileStream(const qnvCompressedInputFileStream&) = delete;
    qnvCompressedInputFileStream& operator=(const qnvCompressedInputFileStream&) = delete;

    // Exactly `length` bytes or an exception; `length` stays as given.
    void Read(std::uint8_t* buffer, std::uint64_t& length) override;
    std::uint64_t GetRemainingBytes() override { return m_reader.GetRemainingBytes(); }
    const qnvBinInputZLIB& GetReader() const { return m_reader; }
    qnvBinInputZLIB& GetReader() { return m_reader; }

private:
    qnvBinInputZLIB m_reader;
};
} // namespace Ardeval
