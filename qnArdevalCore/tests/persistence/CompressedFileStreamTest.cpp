/*
 * Tests the compressed file streams against real files in a temporary folder, both by reading back
 * what was written and by parsing the blocks on disk. A file is the four letters ZLIB followed by
 * blocks, each with its compressed length, its raw length and the zlib data. The output stream
 * gathers writes into blocks of up to 1,048,576 bytes and replaces the target only when it is
 * closed or destroyed normally, so the tests end its scope or close it before they look at the
 * result. Damaged and foreign files are written by hand and must be refused with a fixed message.
 */
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>

#include <misc/qnCompressedFileStream.h>
#include <misc/qnstring.h>
#include <testsupport/AllocationCounting.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace CompressedFileStreamTest
{
using namespace persistencetest;
using Ardeval::qnvBinOutputZLIB;
using Ardeval::qnvCompressedInputFileStream;
using Ardeval::qnvCompressedOutputFileStream;

// One call is one write to the stream. That matters to the tests of block boundaries, because the
// bytes of one write stay together in one block.
void WriteAll(qnvCompressedOutputFileStream& stream, const Bytes& bytes)
{
    const std::uint64_t length = bytes.size();
    stream.Write(bytes.data(), length);
}

Bytes ReadSome(qnvCompressedInputFileStream& stream, std::uint64_t length)
{
    Bytes bytes(static_cast<std::size_t>(length));
    stream.Read(bytes.data(), length);
    return bytes;
}

TEST(PersistenceBlockFile, StreamWithoutWritesLeavesTheMagicAndReadsAsEmpty)
{
    Folder folder;
    {
        qnvCompressedOutputFileStream stream(folder.WFile("empty.bin"));
    }
    // The four letters alone are a valid file without data, unlike the shorter or differing
    // beginnings that are refused as a wrong archive further down.
    EXPECT_EQ((Bytes{'Z', 'L', 'I', 'B'}), ReadFile(folder.File("empty.bin")));
    qnvCompressedInputFileStream in(folder.WFile("empty.bin"));
    EXPECT_EQ(0u, in.GetRemainingBytes());
    EXPECT_EQ(L"Empty stream", MessageOf([&] { ReadSome(in, 1); }));
}

// Blocks end at write boundaries; flushes end them early.
TEST(PersistenceBlockFile, BlocksFollowTheWritesAndReadBackWithTheirLengths)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint64_t> writes; // 0: a Flush
        std::vector<std::uint32_t> blocks;
    };
    // A block is closed when the next write would not fit. Two writes of 700,000 would need
    // 1,400,000 bytes, so each gets its own block, while 3 + 5 + 1,048,568 fills one exactly and
    // the last 7 bytes start another. A flush with nothing gathered adds no block.
    const std::vector<Case> cases = {
        {"one full block, then one byte", {1048576, 1}, {1048576, 1}},
        {"two writes of 700,000", {700000, 700000}, {700000, 700000}},
        {"flush after 10 bytes", {10, 0}, {10}},
        {"small writes fill one block", {3, 5, 1048568, 7}, {1048576, 7}},
        {"flush twice in a row", {4, 0, 0, 6}, {4, 6}},
    };
    Folder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> written;
        {
            qnvCompressedOutputFileStream stream(folder.WFile("blocks.bin"));
            for (const std::uint64_t length : c.writes)
            {
                if (length == 0)
                {
                    stream.Flush();
                    continue;
                }
                // The number of the write seeds its pattern, so writes that were swapped or
                // repeated would not compare equal.
                written.push_back(Pattern(static_cast<std::size_t>(length), static_cast<std::uint32_t>(written.size())));
                WriteAll(stream, written.back());
            }
        }
        const Bytes file = ReadFile(folder.File("blocks.bin"));
        const std::vector<ParsedBlock> blocks = ParseBlockFile(file);
        ASSERT_EQ(c.blocks.size(), blocks.size());
        Bytes all;
        Bytes inflated;
        for (std::size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ(c.blocks[i], blocks[i].rawLength);
            inflated.insert(inflated.end(), blocks[i].raw.begin(), blocks[i].raw.end());
        }
        for (const Bytes& w : written)
            all.insert(all.end(), w.begin(), w.end());
        EXPECT_EQ(all, inflated);

        qnvCompressedInputFileStream in(folder.WFile("blocks.bin"));
        EXPECT_EQ(all.size(), in.GetRemainingBytes());
        // The file is read in the lengths in which it was written. Each write lies within one
        // block, so no read has to cross a boundary, which would fail.
        for (const Bytes& w : written)
            EXPECT_EQ(w, ReadSome(in, w.size()));
        EXPECT_EQ(0u, in.GetRemainingBytes());
    }
}

TEST(PersistenceBlockFile, RefusedWritesAndShortReads)
{
    Folder folder;
    {
        qnvCompressedOutputFileStream stream(folder.WFile("refused.bin"));
        WriteAll(stream, Pattern(4, 1));
        const Bytes tooLong(1048577);
        // The limit is exceeded by one byte. The refusal must leave the four bytes gathered before
        // it untouched, and they are still committed as the only block.
        EXPECT_EQ(L"Ardeval::qnvBinOutputZLIB::Write does not support writing more than 1mb",
                  MessageOf([&] { WriteAll(stream, tooLong); }));
    }
    const std::vector<ParsedBlock> blocks = ParseBlockFile(ReadFile(folder.File("refused.bin")));
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(4u, blocks[0].rawLength);

    qnvCompressedInputFileStream in(folder.WFile("refused.bin"));
    // The failed read takes nothing: the four bytes that were too few for it are still there for
    // the next one.
    EXPECT_EQ(L"Not enough data in stream left", MessageOf([&] { ReadSome(in, 8); }));
    EXPECT_EQ(Pattern(4, 1), ReadSome(in, 4));

    // A read that would need bytes of two blocks fails; the rest of a block is dropped.
    {
        qnvCompressedOutputFileStream stream(folder.WFile("straddle.bin"));
        WriteAll(stream, Pattern(6, 2));
        stream.Flush();
        WriteAll(stream, Pattern(6, 3));
    }
    qnvCompressedInputFileStream straddle(folder.WFile("straddle.bin"));
    ReadSome(straddle, 4);
    // Two bytes of the first block are left at this point, too few for six. They are skipped and
    // the read is served whole from the second block.
    EXPECT_EQ(Pattern(6, 3), ReadSome(straddle, 6));
}

TEST(PersistenceBlockFile, OutputAreaOfAFullBlock)
{
    // The area is 157,298 bytes larger than the block, because zlib's output can be longer than
    // its input when the data does not compress.
    EXPECT_EQ(1205874u, qnvBinOutputZLIB::OutputAreaSize(1048576));
}

TEST(PersistenceBlockFile, OpenErrorsAndForeignFiles)
{
    Folder folder;
    const std::wstring missing = folder.WFile("no-such-folder/stock.bin");
    EXPECT_EQ(L"File open failed.\nFile: '" + missing + L"' doesn't exist",
              MessageOf([&] { qnvCompressedOutputFileStream stream(missing); }));
    EXPECT_EQ(L"File open failed.\n", MessageOf([&] { qnvCompressedInputFileStream stream(missing); }));
    // A single name of 300 letters is beyond the usual limit of 255 bytes. For a name that is too
    // long both directions give the same full text, whereas for a missing folder only the output
    // stream names the file.
    const std::wstring longName = folder.WFile("no-such-folder/" + std::string(300, 'a'));
    const std::wstring longText =
        L"File open failed.\nFile: '" + longName + L"'\nFile path exceeds the maximum path length allowed by OS";
    EXPECT_EQ(longText, MessageOf([&] { qnvCompressedOutputFileStream stream(longName); }));
    EXPECT_EQ(longText, MessageOf([&] { qnvCompressedInputFileStream stream(longName); }));
    // A folder of the target's name is not a file to replace.
    std::filesystem::create_directories(folder.File("a-folder"));
    EXPECT_EQ(L"File open failed.\nFile: '" + folder.WFile("a-folder") + L"' doesn't exist",
              MessageOf([&] { qnvCompressedOutputFileStream stream(folder.WFile("a-folder")); }));

    for (const Bytes& foreign : {Bytes{'B', 'Z', 'I', 'P', 1, 2, 3, 4}, Bytes{'Z', 'L'}, Bytes{}})
    {
        SCOPED_TRACE(foreign.size());
        WriteFile(folder.File("foreign.bin"), foreign);
        EXPECT_EQ(L"Wrong archive.", MessageOf([&] { qnvCompressedInputFileStream stream(folder.WFile("foreign.bin")); }));
    }
}

// A block whose zlib stream is honest, for the damaged variants below.
Bytes OneBlockFile(const Bytes& raw)
{
    // compressBound gives the worst case for the buffer, and compress2 then lowers the size to
    // what it used. The file has the compressed length at offset 4, the raw length at 8 and the
    // data from 12 on; the damaged variants patch these offsets.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes data(size);
    EXPECT_EQ(Z_OK, compress2(data.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 1));
    data.resize(size);
    Bytes file = {'Z', 'L', 'I', 'B'};
    for (const std::uint32_t v : {static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(raw.size())})
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

void SetUInt32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

TEST(PersistenceBlockFile, DamagedBlocksAreRefusedBeforeAllocatingByTheirLengths)
{
    Folder folder;
    const Bytes good = OneBlockFile(Pattern(5000, 4));
    std::vector<std::pair<std::string, Bytes>> cases;
    // The block header has eight bytes, so 1 to 7 covers every incomplete one. With 0 the file
    // would be a valid empty one, and with 8 the header would be whole.
    for (std::size_t cut = 1; cut <= 7; ++cut)
        cases.emplace_back("header cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + 4 + cut));
    {
        Bytes beyond = good;
        // The file's full size also counts the 12 bytes before the data, so this length reaches 12
        // bytes past the end.
        SetUInt32(beyond, 4, static_cast<std::uint32_t>(good.size()));
        cases.emplace_back("compressed length beyond the file", beyond);
    }
    {
        Bytes huge = OneBlockFile(Pattern(20, 5));
        SetUInt32(huge, 8, 0xFFFFFFFFu);
        cases.emplace_back("raw length 4,294,967,295", huge);
    }
    {
        Bytes shortRaw = good;
        // The zlib data still unpacks to 5000 bytes. One more and one less are tried, so both a
        // short result and an overlong one must be noticed.
        SetUInt32(shortRaw, 8, 5001);
        cases.emplace_back("inflates short", shortRaw);
        Bytes longRaw = good;
        SetUInt32(longRaw, 8, 4999);
        cases.emplace_back("inflates long", longRaw);
    }
    {
        Bytes flipped = good;
        flipped[20] ^= 0x55;
        cases.emplace_back("corrupt data", flipped);
    }
    {
        Bytes second = good;
        second.insert(second.end(), {9, 0, 0});
        cases.emplace_back("second header cut", second);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        WriteFile(folder.File("damaged.bin"), c.second);
        testsupport::LargestAllocation largest;
        // Covers opening, reading the first block and asking for one more byte, so a refusal
        // counts at whichever step it comes. The file with the cut second header has a good first
        // block and needs the last step to get that far.
        const std::wstring message = MessageOf(
            [&]
            {
                qnvCompressedInputFileStream in(folder.WFile("damaged.bin"));
                ReadSome(in, 5000);
                ReadSome(in, 1);
            });
        EXPECT_EQ(L"Failed to decompress data", message);
        // The limit grows with the real size of the file, not with the lengths it claims. A buffer
        // made from the claimed 4,294,967,295 bytes would be far above it.
        EXPECT_LE(largest.Size(), 65536u + 16 * c.second.size());
    }
}

TEST(PersistenceBlockFile, SingleBlockFilesOfTheOtherWriterAreRead)
{
    Folder folder;
    // Three times the engine's own block limit, read back in a single call, shows that the reader
    // takes longer blocks than the engine's writer makes. Size 0 covers a file that was closed
    // without any write.
    for (const std::size_t size : {std::size_t(3) * 1048576, std::size_t(0)})
    {
        SCOPED_TRACE(size);
        const Bytes raw = Pattern(size, 6);
        {
            std::FILE* file = std::fopen(folder.File("single.bin").c_str(), "wb");
            ASSERT_NE(nullptr, file);
            pack::qnCompressedOutputFileStream out(file, pack::qnCompressedOutputFileStream::PackZlib);
            if (size != 0)
            {
                const std::uint64_t length = raw.size();
                out.Write(raw.data(), length);
            }
            out.Close();
        }
        qnvCompressedInputFileStream in(folder.WFile("single.bin"));
        EXPECT_EQ(size, in.GetRemainingBytes());
        if (size == 0)
            EXPECT_EQ(L"Empty stream", MessageOf([&] { ReadSome(in, 1); }));
        else
            EXPECT_EQ(raw, ReadSome(in, size));
    }
}

TEST(PersistenceBlockFile, RemainingBytesDropWithEveryRead)
{
    Folder folder;
    const std::vector<std::uint64_t> writes = {1048576, 1048576, 500};
    {
        qnvCompressedOutputFileStream stream(folder.WFile("three.bin"));
        for (const std::uint64_t w : writes)
            WriteAll(stream, Pattern(static_cast<std::size_t>(w), 7));
        stream.Close();
    }
    ASSERT_EQ(3u, ParseBlockFile(ReadFile(folder.File("three.bin"))).size());
    qnvCompressedInputFileStream in(folder.WFile("three.bin"));
    std::uint64_t expected = 1048576 + 1048576 + 500;
    EXPECT_EQ(expected, in.GetRemainingBytes());
    for (const std::uint64_t w : writes)
        for (const std::uint64_t part : {w / 2, w - w / 2})
        {
            ReadSome(in, part);
            expected -= part;
            EXPECT_EQ(expected, in.GetRemainingBytes());
        }
}

TEST(PersistenceBlockFile, FailedSaveLeavesTheOldFileWhole)
{
    Folder folder;
    const std::string target = folder.File("stock.bin");
    const Bytes old = {'o', 'l', 'd'};
    WriteFile(target, old);
    ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
    try
    {
        qnvCompressedOutputFileStream stream(folder.WFile("stock.bin"));
        WriteAll(stream, Pattern(2000000 / 2, 8));
        // Together the writes exceed one block, so the first has been completed when the exception
        // comes. The exception destroys the stream while the stack unwinds, and in that case the
        // destructor must discard the data instead of committing it.
        WriteAll(stream, Pattern(2000000 / 2, 9));
        throw std::runtime_error("a record refused");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(old, ReadFile(target));
    // Only the old file may be in the folder, so whatever the stream wrote to in the meantime has
    // been removed.
    EXPECT_EQ(std::vector<std::string>{"stock.bin"}, folder.Names());

    {
        qnvCompressedOutputFileStream stream(folder.WFile("stock.bin"));
        WriteAll(stream, Pattern(100, 10));
        EXPECT_EQ(old, ReadFile(target)); // nothing replaced before the commit
    }
    EXPECT_EQ(std::vector<std::string>{"stock.bin"}, folder.Names());
    const std::vector<ParsedBlock> blocks = ParseBlockFile(ReadFile(target));
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(Pattern(100, 10), blocks[0].raw);
    struct stat st
    {
    };
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    // The mode 0640 was set on the old file and differs from the usual 0644, so finding it here
    // shows that the replacement took it over. The mask drops the bits for the file type.
    EXPECT_EQ(0640u, st.st_mode & 07777u);
}

TEST(PersistenceBlockFile, NewFileGetsTheModeOfAPlainCreation)
{
    Folder folder;
    // The mask is fixed for the test because the result depends on it: 0666 without 022 is 0644.
    // It applies to the whole process, so the old one is put back before the checks.
    const mode_t mask = ::umask(022);
    {
        qnvCompressedOutputFileStream stream(folder.WFile("new.bin"));
        stream.Close();
    }
    ::umask(mask);
    struct stat st
    {
    };
    ASSERT_EQ(0, ::stat(folder.File("new.bin").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777u);
}

// Someone else's file of the target's name is replaced, never written into.
TEST(PersistenceBlockFile, AFileCreatedMeanwhileIsNotWrittenInto)
{
    Folder folder;
    const std::string target = folder.File("raced.bin");
    qnvCompressedOutputFileStream stream(folder.WFile("raced.bin"));
    WriteAll(stream, Pattern(50, 11));
    WriteFile(target, Bytes{'t', 'h', 'e', 'i', 'r', 's'});
    // This descriptor stays with the file that was put there, even after the name has passed to
    // another one. If the commit wrote into the existing file, the read below would see the new
    // bytes; instead it asks for 16 and gets the 6 old ones.
    const int theirs = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(theirs, 0);
    stream.Close();
    char seen[16] = {};
    EXPECT_EQ(6, ::pread(theirs, seen, sizeof seen, 0));
    EXPECT_EQ(std::string("theirs"), std::string(seen, 6));
    ::close(theirs);
    EXPECT_EQ(Pattern(50, 11), ParseBlockFile(ReadFile(target)).at(0).raw);
}
} // namespace CompressedFileStreamTest
