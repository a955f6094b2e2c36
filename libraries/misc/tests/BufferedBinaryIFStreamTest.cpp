/*
 * Checks qnBufferedBinaryIFStream against files of known pattern bytes written into a test folder.
 * The fixture writes a file and returns its wide path; a test opens a stream on it with a buffer
 * size and a page size, and the stream lays out a ring of whole pages, fewer than the buffer
 * allows when the file is small. Bytes leave through Read, ReadFromBuffer or ReadView, and the
 * tests join the pieces and compare them with what was written. The last tests destroy a stream
 * that was not read and shorten a file while it is open.
 */
#include "MiscTestFolder.h"

#include <misc/qnBufferedBinaryIFStream.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace buffered_binary_if_stream_test
{
using misc::qnBufferedBinaryIFStream;
using Bytes = std::vector<std::uint8_t>;

namespace
{
// With this pair of sizes the buffer has room for eight pages, 8 * 131072 = 1048576, so a ring of
// one or three pages below comes from the file's size and not from the limit.
constexpr std::uint32_t kMiB = 1048576;
constexpr std::uint32_t kPage = 131072;

class BufferedStreamTest : public ::testing::Test
{
protected:
    // Tests that loop use one name for every round. That works because the stream is local to the
    // loop body and is gone before the next round writes the file again.
    std::wstring MakeFile(const std::string& name, const Bytes& bytes)
    {
        misctest::WriteBytes(folder.Path(name), bytes);
        return folder.WPath(name);
    }

    // Reads everything with reads of the given sizes, taken in turn.
    static Bytes ReadAll(qnBufferedBinaryIFStream& s, const std::vector<std::uint64_t>& sizes)
    {
        Bytes out;
        // Read fills this buffer without knowing its size, so no entry of sizes may exceed
        // 1048576.
        std::vector<std::uint8_t> buffer(1 << 20);
        for (std::size_t i = 0;; ++i)
        {
            const std::uint64_t n = sizes[i % sizes.size()];
            const std::uint64_t got = s.Read(buffer.data(), n);
            out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
            // A short read is the end of the file. When the reads so far add up to the exact
            // length, one more read is needed: a 1-byte file with sizes 1 and 3 gives 1 of 1, then
            // 0 of 3, and stops there.
            if (got < n)
                return out;
        }
    }

    // Smaller than, equal to and larger than the page and the ring.
    static std::vector<std::size_t> RingCaseSizes(std::size_t page, std::size_t buffer)
    {
        // With a page of 4096 and a buffer of 16384 the last two sizes are 163963 and 1048576
        // bytes, so the ring is filled again many times. 7, 8 and 9 lie around the 8 bytes of the
        // look-ahead.
        return {1, 7, 8, 9, page - 1, page, page + 1, buffer - 1, buffer, buffer + 1, 10 * buffer + 123,
                64 * buffer};
    }

    misctest::TestFolder folder{"buffered"};
};
} // namespace

TEST_F(BufferedStreamTest, ArgumentsAreCheckedInOrder)
{
    const std::wstring file = MakeFile("f.bin", misctest::PatternBytes(10));
    struct Case
    {
        std::uint32_t buffer;
        std::uint32_t page;
        std::wstring path;
        const wchar_t* message;
    };
    // Several rows are wrong in two ways, and the message shows which check comes first: a page
    // larger than the buffer is reported before a zero buffer (0/5), a zero buffer before a zero
    // page (0/0), and the sizes before the path (8/9 with a missing file). A folder is refused
    // like a missing file.
    const Case cases[] = {
        {0, 0, file, L"Error! Buffer size cannot be zero"},
        {0, 5, file, L"Error! Buffer page size cannot be larger than the overall buffer size"},
        {8, 0, file, L"Error! Buffer page size cannot be zero"},
        {8, 9, folder.WPath("missing"), L"Error! Buffer page size cannot be larger than the overall buffer size"},
        {8, 4, folder.WPath("missing"), L"Error! File does not exist or is inaccessible"},
        {8, 4, folder.WPath(), L"Error! File does not exist or is inaccessible"},
    };
    for (const Case& c : cases)
    {
        try
        {
            qnBufferedBinaryIFStream s(c.path, c.buffer, c.page);
            ADD_FAILURE() << "no exception for " << c.buffer << "/" << c.page;
        }
        catch (const misc::qnException& e)
        {
            // Both sides become std::wstring so that the texts are compared and not two pointers.
            EXPECT_EQ(std::wstring(c.message), std::wstring(e.GetMessage()));
            EXPECT_EQ(0, e.GetCode());
        }
    }
}

TEST_F(BufferedStreamTest, FileSmallerThanThePage)
{
    const Bytes bytes = misctest::PatternBytes(10);
    qnBufferedBinaryIFStream s(MakeFile("ten.bin", bytes), kMiB, kPage);
    EXPECT_EQ(131072u, s.GetRingSize());
    EXPECT_EQ(1u, s.GetPagesInRing());
    // Looking ahead takes nothing from the stream: the Read of 10 below still starts at the first
    // byte, although 8 of them were already visible here.
    EXPECT_EQ(8u, s.GetLookAheadLength());
    EXPECT_EQ(bytes[0], s.GetLookAhead() & 0xFF) << "the next byte is in the lowest bits";
    std::uint8_t out[16];
    EXPECT_EQ(10u, s.Read(out, 10));
    EXPECT_EQ(bytes, Bytes(out, out + 10));
    EXPECT_EQ(0u, s.Read(out, 4));
    EXPECT_EQ(0u, s.ReadFromBuffer(out, 4));
}

TEST_F(BufferedStreamTest, FileOfSeveralPagesReadsBackInSmallReads)
{
    const Bytes bytes = misctest::PatternBytes(300000);
    qnBufferedBinaryIFStream s(MakeFile("three.bin", bytes), kMiB, kPage);
    // 300000 bytes need 2.29 pages, rounded up to 3, and 3 * 131072 = 393216.
    EXPECT_EQ(393216u, s.GetRingSize());
    EXPECT_EQ(3u, s.GetPagesInRing());
    EXPECT_EQ(bytes, ReadAll(s, {50}));
}

// Smaller than, equal to and larger than the ring, with reads that cross
// page and ring boundaries and the look-ahead in between.
TEST_F(BufferedStreamTest, ContentSurvivesEveryRingSize)
{
    const std::uint32_t page = 4096;
    const std::uint32_t buffer = 4 * page;
    for (const std::size_t size : RingCaseSizes(page, buffer))
    {
        const Bytes bytes = misctest::PatternBytes(size, static_cast<std::uint32_t>(size));
        qnBufferedBinaryIFStream s(MakeFile("ring.bin", bytes), buffer, page);
        EXPECT_LE(s.GetRingSize(), buffer);
        // The sizes are taken in turn and start over. 5000 is longer than a page and 16384 is the
        // whole ring, while the small odd reads move the start of the long ones away from page
        // boundaries.
        EXPECT_EQ(bytes, ReadAll(s, {1, 3, 4096, 5000, 8, 16384, 2})) << "size " << size;
    }
}

// Views of the ring in turn with copying reads: the bytes come in the
// file's order, each once; a view never reaches past its page.
TEST_F(BufferedStreamTest, ViewsAndReadsTakeTheBytesInTurn)
{
    const std::uint32_t page = 4096;
    const std::uint32_t buffer = 4 * page;
    for (const std::size_t size : RingCaseSizes(page, buffer))
        for (int pattern = 0; pattern < 4; ++pattern)
        {
            SCOPED_TRACE(::testing::Message() << "size " << size << ", pattern " << pattern);
            const Bytes bytes = misctest::PatternBytes(size, static_cast<std::uint32_t>(size + pattern));
            qnBufferedBinaryIFStream s(MakeFile("view.bin", bytes), buffer, page);
            Bytes out;
            // Has to hold the longest copying read below, 4999 bytes.
            std::uint8_t copy[5000];
            for (int step = 0;; ++step)
            {
                std::uint64_t got = 0;
                // Views only, or in turn with Read, with ReadFromBuffer (which
                // never mixes with Read: it passes the look-ahead), or two
                // views to one Read.
                static const int kinds[4][3] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0, 1}};
                // Pattern 3 has a cycle of three steps (view, view, Read); the others use only the
                // first two entries of their row.
                const int kind = kinds[pattern][pattern == 3 ? step % 3 : step % 2];
                if (kind == 0)
                {
                    const std::uint8_t* view = nullptr;
                    got = s.ReadView(view);
                    ASSERT_LE(got, page);
                    out.insert(out.end(), view, view + got);
                }
                else if (kind == 1)
                {
                    // Pattern 1 reads on odd steps, so steps 3, 9 and 15 ask for 4999 bytes, more
                    // than a page, and the rest for 3. Pattern 3 reads on steps 2, 5 and 8, which
                    // makes each of its reads 3 bytes long.
                    got = s.Read(copy, step % 3 == 0 ? 4999 : 3);
                    out.insert(out.end(), copy, copy + got);
                }
                else
                {
                    got = s.ReadFromBuffer(copy, 700);
                    out.insert(out.end(), copy, copy + got);
                }
                // A zero count ends the loop only when the whole content has arrived, so an early
                // zero from one kind of read does not hide missing bytes.
                if (got == 0 && out.size() == bytes.size())
                    break;
                // Stops a stream that delivers bytes twice, which would otherwise keep out
                // growing.
                ASSERT_LE(out.size(), bytes.size());
            }
            EXPECT_EQ(bytes, out);
        }
}

TEST_F(BufferedStreamTest, EmptyFileHasNoRingAndDeliversNothing)
{
    qnBufferedBinaryIFStream s(MakeFile("empty.bin", {}), kMiB, kPage);
    EXPECT_EQ(0u, s.GetRingSize());
    EXPECT_EQ(0u, s.GetLookAheadLength());
    std::uint8_t out[4];
    EXPECT_EQ(0u, s.ReadFromBuffer(out, 4));
    EXPECT_EQ(0u, s.Read(out, 4));
}

TEST_F(BufferedStreamTest, DestroyingUnreadStreamReturnsPromptly)
{
    // The file is 128 times the ring of 64 KiB, so most of it is still unread when the stream
    // goes. The inner scope below runs the destructor before the time is taken.
    const std::wstring file = MakeFile("big.bin", misctest::PatternBytes(8 * kMiB));
    const auto start = std::chrono::steady_clock::now();
    {
        qnBufferedBinaryIFStream s(file, 64 * 1024, 4096);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A file that shrinks under the reader: the consumer gets an error instead of
// waiting for ever or taking missing bytes for data.
TEST_F(BufferedStreamTest, FileThatShrinksFailsTheRead)
{
    const std::uint32_t page = 4096;
    // The file has 409600 bytes and the ring 8192. The cut leaves 16484, which is past what can
    // have been read ahead, so the missing part is met during the read and not before the cut.
    const Bytes bytes = misctest::PatternBytes(100 * page);
    const std::wstring file = MakeFile("shrink.bin", bytes);
    qnBufferedBinaryIFStream s(file, 2 * page, page);
    // The reader cannot be more than two pages ahead of what was consumed.
    ASSERT_EQ(0, ::truncate(folder.Path("shrink.bin").c_str(), 4 * page + 100));
    // Sized for the file before the cut, since Read is asked for that full length.
    std::vector<std::uint8_t> out(100 * page);
    try
    {
        s.Read(out.data(), out.size());
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_NE(std::wstring::npos, std::wstring(e.GetMessage()).find(L"Error!"));
    }
}

TEST_F(BufferedStreamTest, FileThatShrinksFailsTheViews)
{
    const std::uint32_t page = 4096;
    const Bytes bytes = misctest::PatternBytes(100 * page);
    const std::wstring file = MakeFile("shrink.bin", bytes);
    qnBufferedBinaryIFStream s(file, 2 * page, page);
    ASSERT_EQ(0, ::truncate(folder.Path("shrink.bin").c_str(), 4 * page + 100));
    std::uint64_t seen = 0;
    try
    {
        const std::uint8_t* view = nullptr;
        for (std::uint64_t got; (got = s.ReadView(view)) != 0;)
        {
            // What was read before the cut is the file's.
            ASSERT_TRUE(std::equal(view, view + got, bytes.begin() + static_cast<std::ptrdiff_t>(seen)));
            seen += got;
        }
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(std::wstring(L"Error! File is shorter than its size at opening"),
                  std::wstring(e.GetMessage()));
    }
    // Four whole pages and the 100 bytes after them, 16484, are what the file still had; a higher
    // count would mean that bytes past the cut were handed out as data.
    EXPECT_LE(seen, 4u * page + 100);
}
} // namespace buffered_binary_if_stream_test
