/*
 * Stores a byte stream as a four-byte marker followed by independently deflated blocks, and reads
 * such a file back. Writes collect in a memory buffer that becomes one block when the next piece
 * does not fit, on a flush, or on commit. The output grows in a temporary file beside the target
 * and takes the target's name only on commit, so an abandoned or failed save leaves the previous
 * file as it was. The reader first walks the block headers to learn the total raw size, then holds
 * one inflated block at a time. Two thin stream classes at the end adapt the writer and reader to
 * the general stream interface and tie commit, discard and close to object lifetime.
 */
#include "qnArdevalCore/persistence/qnvCompressedFileStream.h"

#include "qnArdevalCore/diagnostics/qnvEngineLog.h"

#include <misc/qnCompressedFileStream.h>
#include <misc/qnException.h>
#include <platform/Files.h>
#include <platform/Paths.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Ardeval
{
namespace
{
constexpr std::uint8_t kMagic[4] = {'Z', 'L', 'I', 'B'};
// Each block starts with two 32-bit sizes, compressed then raw, and neither counts these 8 bytes.
// The marker occurs once per file, so the first header sits at offset 4.
constexpr std::uint64_t kHeaderSize = 8;
// The largest expansion deflate allows is about 1032 : 1.
constexpr std::uint64_t kMaxInflateRatio = 1032;
// Names longer than this many UTF-16 units exceed the path limit the messages speak of.
constexpr std::size_t kMaxPathUnits = 260;

[[noreturn]] void FailZlibStream(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// A character above 0xFFFF takes a surrogate pair in UTF-16 and counts as two, so the result can
// exceed the string's own length where wchar_t is 32 bits wide.
std::size_t Utf16Units(const misc::qnstring& text)
{
    std::size_t units = 0;
    for (const wchar_t c : text)
        units += static_cast<std::uint32_t>(c) > 0xFFFFu ? 2 : 1;
    return units;
}

bool IsLongName(const misc::qnstring& name)
{
    return Utf16Units(name) > kMaxPathUnits;
}

misc::qnstring LongNameText(const misc::qnstring& name)
{
    return misc::qnstring(L"File: '") + name + L"'" + L"\nFile path exceeds the maximum path length allowed by OS";
}

// Assembles the value little-endian whatever the host's byte order: 10 27 00 00 (hex) gives 10000.
// Each byte is widened before its shift, because a promoted int could overflow at the shift by 24.
std::uint32_t GetUInt32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void PutUInt32(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// What "wb+" would give a new file: 0666 less the umask, read without
// changing it (another thread may create files meanwhile).
unsigned NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
            return 0666u & ~static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644u;
}

// Keeps the trailing slash so a file name can be appended directly: "/a/b" gives "/a/", and a bare
// name gives an empty string, meaning the current folder.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// ---------------------------------------------------------------- writer

qnvBinOutputZLIB::~qnvBinOutputZLIB()
{
    Discard();
}

// Room for the deflated bytes, with slack for data that does not shrink: 1000 raw bytes get 1150 +
// 12 = 1162.
std::uint64_t qnvBinOutputZLIB::OutputAreaSize(std::uint64_t rawLength)
{
    return static_cast<std::uint64_t>(static_cast<float>(rawLength) * 1.15f) + 12;
}

void qnvBinOutputZLIB::Open(const misc::qnstring& fileName)
{
    m_target = platform::NativePath(fileName);
    struct stat st
    {
    };
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    // Renaming over a file needs rights on its folder, not on the file itself, so a read-only
    // target has to be refused here. The same test keeps a directory or device from being
    // replaced.
    const bool usable = !exists || (S_ISREG(st.st_mode) && ::access(m_target.c_str(), W_OK) == 0);
    int fd = -1;
    if (usable)
    {
        // The temporary file shares the target's folder because rename works only within one file
        // system.
        const std::string folder = FolderOf(m_target);
        const std::string base = m_target.substr(folder.size());
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
        {
            m_temporary = folder + "." + base + "." + std::to_string(random() % 1000000000u) + ".part";
            fd = platform::OpenExclusiveFile(m_temporary);
            // Only a name collision is worth another random number; any other error would repeat.
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (fd >= 0)
        m_file = ::fdopen(fd, "wb");
    if (m_file == nullptr)
    {
        if (fd >= 0)
        {
            ::close(fd);
            ::unlink(m_temporary.c_str());
        }
        m_temporary.clear();
        misc::qnstring text(L"File open failed.\n");
        if (IsLongName(fileName))
            text += LongNameText(fileName);
        else if (!exists || S_ISDIR(st.st_mode))
            text = text + L"File: '" + fileName + L"'" + L" doesn't exist";
        throw misc::qnException(0, text);
    }
    // The rename puts a new file in place of the old one, so the old permission bits are
    // remembered here and applied in Commit.
    m_mode = exists ? static_cast<unsigned>(st.st_mode & 07777) : NewFileMode();
    m_buffer = static_cast<std::uint8_t*>(std::malloc(kBlockSize));
    if (m_buffer == nullptr)
    {
        Discard();
        throw std::bad_alloc();
    }
    m_capacity = kBlockSize;
    m_position = 0;
    if (std::fwrite(kMagic, 1, sizeof kMagic, m_file) != sizeof kMagic)
    {
        Discard();
        FailZlibStream(L"Ardeval::qnvBinOutputZLIB::WriteBlock: File write failed");
    }
}

void qnvBinOutputZLIB::Write(const std::uint8_t* source, std::uint64_t length)
{
    if (length > kBlockSize)
        FailZlibStream(L"Ardeval::qnvBinOutputZLIB::Write does not support writing more than 1mb");
    if (length == 0)
        return;
    if (m_buffer == nullptr)
        FailWrite(); // closed or never opened
    // A piece is never split: if it does not fit, the current block is closed first. The emptied
    // buffer then has room, since the length check above caps a piece at the buffer's capacity.
    // The reader relies on this, as its reads cannot span two blocks.
    if (m_position + length > m_capacity)
        WriteBlock();
    std::memcpy(m_buffer + m_position, source, static_cast<std::size_t>(length));
    m_position += length;
}

void qnvBinOutputZLIB::FailWrite()
{
    FailZlibStream(L"Ardeval::qnvBinOutputZLIB::WriteBlock: File write failed");
}

// Does nothing on an empty buffer, so no block with zero raw bytes is written. The position is
// reset only after the block has been handed to the file.
void qnvBinOutputZLIB::WriteBlock()
{
    if (m_file == nullptr || m_buffer == nullptr || m_position == 0)
        return;
    const std::uint64_t rawLength = m_position;
    std::vector<std::uint8_t> output(static_cast<std::size_t>(kHeaderSize + OutputAreaSize(rawLength)));
    uLongf produced = static_cast<uLongf>(output.size() - kHeaderSize);
    if (compress2(output.data() + kHeaderSize, &produced, m_buffer, static_cast<uLong>(rawLength), 1) != Z_OK)
        FailZlibStream(L"Failed to compress data");
    PutUInt32(output.data(), static_cast<std::uint32_t>(produced));
    PutUInt32(output.data() + 4, static_cast<std::uint32_t>(rawLength));
    const std::size_t total = static_cast<std::size_t>(kHeaderSize + produced);
    if (std::fwrite(output.data(), 1, total, m_file) != total)
        FailWrite();
    m_position = 0;
}

// Puts the finished file in place; a second call after success does nothing. On failure the
// temporary file is removed and the exception passed on.
void qnvBinOutputZLIB::Commit()
{
    if (m_file == nullptr)
        return;
    try
    {
        WriteBlock();
        // Contents and mode must reach the disk before the rename, or a crash could leave the
        // target's name on an incomplete file.
        if (std::fflush(m_file) != 0 || ::fchmod(::fileno(m_file), m_mode) != 0 || ::fsync(::fileno(m_file)) != 0)
            FailWrite();
        std::FILE* file = m_file;
        // Cleared before fclose, which releases the handle even when it fails; Discard would
        // otherwise close it a second time.
        m_file = nullptr;
        if (std::fclose(file) != 0)
            FailWrite();
        if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            FailWrite();
        m_temporary.clear();
    }
    catch (...)
    {
        Discard();
        throw;
    }
    std::free(m_buffer);
    m_buffer = nullptr;
    m_capacity = 0;
    m_position = 0;
}

// Can be called in any state and repeatedly, since each member is reset once released. It serves
// the destructor as well as failed opens and commits.
void qnvBinOutputZLIB::Discard() noexcept
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    std::free(m_buffer);
    m_buffer = nullptr;
    m_capacity = 0;
    m_position = 0;
}

// ---------------------------------------------------------------- reader

qnvBinInputZLIB::~qnvBinInputZLIB()
{
    Close();
}

void qnvBinInputZLIB::Close() noexcept
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
    std::vector<std::uint8_t>().swap(m_buffer);
    m_loaded = false;
    m_position = 0;
    m_fileSize = 0;
    m_rawAhead = 0;
}

void qnvBinInputZLIB::Open(const misc::qnstring& fileName)
{
    m_file = misc::OpenFileForName(fileName, "rb");
    if (m_file == nullptr)
    {
        misc::qnstring text(L"File open failed.\n");
        if (IsLongName(fileName))
            text += LongNameText(fileName);
        throw misc::qnException(0, text);
    }
    std::uint8_t magic[4] = {0, 0, 0, 0};
    if (std::fread(magic, 1, 4, m_file) != 4 || std::memcmp(magic, kMagic, 4) != 0)
        FailZlibStream(L"Wrong archive.");
    if (::fseeko(m_file, 0, SEEK_END) != 0 || (m_fileSize = ::ftello(m_file)) < 0)
        FailZlibStream(L"Failed to decompress data");
    // The raw sizes of every whole block, for the remaining-bytes query.
    std::int64_t at = 4;
    // Only headers are read here. A block cut off by the end of the file ends the walk uncounted
    // and raises no error yet; ReadBlock reports it when reading gets there.
    for (;;)
    {
        std::uint8_t header[kHeaderSize];
        if (::fseeko(m_file, at, SEEK_SET) != 0 || std::fread(header, 1, kHeaderSize, m_file) != kHeaderSize)
            break;
        const std::uint64_t compressed = GetUInt32(header);
        if (compressed > static_cast<std::uint64_t>(m_fileSize - at) - kHeaderSize)
            break;
        m_rawAhead += GetUInt32(header + 4);
        at += static_cast<std::int64_t>(kHeaderSize + compressed);
    }
    if (::fseeko(m_file, 4, SEEK_SET) != 0)
        FailZlibStream(L"Failed to decompress data");
    // Loads the first block at once. A file holding just the marker opens without error, and the
    // first non-empty read then fails as an empty stream.
    ReadBlock();
}

// Replaces the current block with the next one, dropping any bytes still unread. At the end of the
// file it returns with everything unchanged, so callers must check again what is available.
void qnvBinInputZLIB::ReadBlock()
{
    const std::int64_t at = ::ftello(m_file);
    if (at < 0 || at >= m_fileSize)
        return;
    std::uint8_t header[kHeaderSize];
    const std::size_t got = std::fread(header, 1, kHeaderSize, m_file);
    if (got == 0)
        return;
    const std::uint64_t left = static_cast<std::uint64_t>(m_fileSize - at);
    if (got != kHeaderSize)
        FailZlibStream(L"Failed to decompress data");
    const std::uint64_t compressedLength = GetUInt32(header);
    const std::uint64_t rawLength = GetUInt32(header + 4);
    // Checks both sizes before memory is allocated for them: 100 compressed bytes may claim at
    // most 100 * 1032 + 64 = 103264 raw ones.
    if (compressedLength > left - kHeaderSize || rawLength > compressedLength * kMaxInflateRatio + 64)
        FailZlibStream(L"Failed to decompress data");
    std::vector<std::uint8_t> compressed(static_cast<std::size_t>(compressedLength));
    if (std::fread(compressed.data(), 1, compressed.size(), m_file) != compressed.size())
        FailZlibStream(L"Failed to decompress data");
    std::vector<std::uint8_t> raw;
    pack::InflateZlibBlock(compressed, rawLength, raw);
    // Swapped in only after inflating succeeded, so a damaged block leaves the current one
    // untouched.
    m_buffer.swap(raw);
    m_loaded = rawLength != 0;
    m_position = 0;
    // These bytes move from the ahead count into the buffer, keeping the total steady: with blocks
    // of 1000 and 500, 1500 ahead becomes 1000 buffered and 500 ahead. The min keeps the unsigned
    // count from wrapping.
    m_rawAhead -= std::min(m_rawAhead, rawLength);
}

void qnvBinInputZLIB::Read(std::uint8_t* destination, std::uint64_t length)
{
    if (!m_loaded)
        FailZlibStream(L"Empty stream");
    if (length == 0)
        return;
    // Reads must follow the block boundaries: a request larger than the unread rest is served
    // entirely from the next block, never pieced together from both.
    if (m_buffer.size() - m_position < length)
        ReadBlock();
    if (!m_loaded || m_buffer.size() - m_position < length)
        FailZlibStream(L"Not enough data in stream left");
    std::memcpy(destination, m_buffer.data() + m_position, static_cast<std::size_t>(length));
    m_position += length;
}

// Moves within the loaded block only and never fetches the next one.
void qnvBinInputZLIB::SkipInBlock(std::uint64_t length)
{
    if (length > GetBytesInBlock())
        FailZlibStream(L"Not enough data in stream left");
    m_position += length;
}

std::uint64_t qnvBinInputZLIB::GetRemainingBytes() const
{
    return (m_loaded ? m_buffer.size() - m_position : 0) + m_rawAhead;
}

// ---------------------------------------------------------------- streams

qnvCompressedOutputFileStream::qnvCompressedOutputFileStream(const misc::qnstring& fileName)
    : m_fileName(fileName), m_uncaught(std::uncaught_exceptions())
{
    m_writer.Open(fileName);
}

qnvCompressedOutputFileStream::~qnvCompressedOutputFileStream()
{
    if (m_closed)
        return;
    // More exceptions in flight than at construction means this object is being destroyed by
    // unwinding, so the half-written output is dropped. Comparing with the stored count lets a
    // stream created during another unwinding still commit.
    if (std::uncaught_exceptions() > m_uncaught)
    {
        m_writer.Discard();
        return;
    }
    // An exception must not leave a destructor, so a failure here is only logged. Callers that
    // need to know whether the save succeeded must call Close.
    try
    {
        m_writer.Commit();
    }
    catch (const misc::qnException& e)
    {
        QNV_LOG_LINE(L"Saving '" << m_fileName << L"' failed: " << e.GetMessage());
    }
    catch (const std::exception& e)
    {
        QNV_LOG_LINE(L"Saving '" << m_fileName << L"' failed: " << e.what());
    }
}

void qnvCompressedOutputFileStream::Write(const std::uint8_t* buffer, const std::uint64_t& length)
{
    if (length != 0)
        m_writer.Write(buffer, length);
}

// Ends the current block early, so frequent flushes cost compression. The target file does not
// change until the commit.
void qnvCompressedOutputFileStream::Flush()
{
    m_writer.WriteBlock();
}

void qnvCompressedOutputFileStream::Close()
{
    if (m_closed)
        return;
    // Set before the commit so that the destructor does not try again after a failure.
    m_closed = true;
    m_writer.Commit();
}

qnvCompressedInputFileStream::qnvCompressedInputFileStream(const misc::qnstring& fileName)
{
    try
    {
        m_reader.Open(fileName);
    }
    catch (...)
    {
        m_reader.Close();
        throw;
    }
}

qnvCompressedInputFileStream::~qnvCompressedInputFileStream()
{
    m_reader.Close();
}

// Delivers the full length or throws; the length is never lowered to signal a short read.
// Zero-length reads stop here because the reader would reject them on an empty archive.
void qnvCompressedInputFileStream::Read(std::uint8_t* buffer, std::uint64_t& length)
{
    if (length != 0)
        m_reader.Read(buffer, length);
}
} // namespace Ardeval
