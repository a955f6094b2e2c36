/*
 * Writes packed files with qnCompressedOutputFileStream, reads them back with
 * qnCompressedInputFileStream and checks both the bytes on disk and the error texts. The zlib form
 * is one block behind a 12-byte header; it is written when the stream closes and unpacked while
 * the input is being constructed, so a bad block fails there. The bzip2 form is a running stream
 * behind an 8-byte total, with an optional marker in front, and its errors appear as data is read
 * or written. Both directions of bzip2 can run on a background thread, and those tests demand the
 * same bytes and failures as the direct way.
 */
#include "AddressSpaceLimit.h"
#include "MiscTestFolder.h"

#include <misc/qnCompressedFileStream.h>
#include <misc/qnException.h>

#include <platform/DebugSink.h>

#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace compressed_file_stream_test
{
using pack::qnCompressedInputFileStream;
using pack::qnCompressedOutputFileStream;
using Bytes = std::vector<std::uint8_t>;

namespace
{
// Lowest byte first: E8 03 00 00 gives 0xE8 + (0x03 << 8) = 1000. The size may be at most 8, the
// width of the result, and the caller makes sure that the bytes exist.
std::uint64_t LE(const Bytes& bytes, std::size_t offset, std::size_t size)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i)
        v |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    return v;
}

// Turns a failure into a text that can be compared in one line. Only qnException is caught;
// another type leaves the function and fails the test. The text for success cannot be taken for
// one of the messages expected here.
std::wstring MessageOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    return L"<no exception>";
}

class CompressedTest : public ::testing::Test
{
protected:
    void WriteZlib(const std::string& name, const Bytes& content)
    {
        std::FILE* f = std::fopen(folder.Path(name).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        // There is no Close here: the destructor writes the header and the block when the helper
        // returns, so callers may read the file right after the call.
        qnCompressedOutputFileStream s(f, qnCompressedOutputFileStream::PackZlib);
        s.Write(content.data(), content.size());
    }

    void WriteBzip2(const std::string& name, const Bytes& content, bool marker)
    {
        std::FILE* f = std::fopen(folder.Path(name).c_str(), "wb+");
        ASSERT_NE(nullptr, f);
        if (marker)
            std::fwrite("BZIP2", 1, 5, f);
        // The stream begins at the current position of f. With the marker the total takes bytes 5
        // to 12 and the packed data starts at 13; without it they start at 0 and 8.
        qnCompressedOutputFileStream s(f, qnCompressedOutputFileStream::PackBzip2);
        s.Write(content.data(), content.size());
        s.Close();
    }

    misctest::TestFolder folder{"compressed"};
};
} // namespace

TEST_F(CompressedTest, ZlibRoundTripWithItsHeader)
{
    const Bytes content = misctest::PatternBytes(100000);
    WriteZlib("z.bin", content);
    const Bytes file = misctest::ReadBytes(folder.Path("z.bin"));
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(0, std::memcmp(file.data(), "ZLIB", 4));
    // The header is the 4-byte name, the packed length at 4 and the raw length at 8. The packed
    // length leaves out the 12 header bytes.
    EXPECT_EQ(file.size() - 12, LE(file, 4, 4));
    EXPECT_EQ(content.size(), LE(file, 8, 4));
    EXPECT_EQ(0x78, file[12]) << "a zlib stream follows";

    qnCompressedInputFileStream in(folder.WPath("z.bin"));
    EXPECT_TRUE(in.IsZlib());
    Bytes back(content.size());
    // The length goes in as the number of bytes wanted and comes back as the number delivered.
    std::uint64_t length = back.size();
    in.Read(back.data(), length);
    EXPECT_EQ(content.size(), length);
    EXPECT_EQ(content, back);
}

TEST_F(CompressedTest, EmptyZlibStream)
{
    WriteZlib("empty.bin", {});
    const Bytes file = misctest::ReadBytes(folder.Path("empty.bin"));
    EXPECT_EQ(0u, LE(file, 8, 4));
    // Even without content the packed length describes what follows the header.
    EXPECT_EQ(file.size() - 12, LE(file, 4, 4));
    qnCompressedInputFileStream in(folder.WPath("empty.bin"));
    std::uint8_t b = 0;
    std::uint64_t zero = 0;
    // Asking for nothing is allowed on an empty stream; only a request for a byte is an error.
    EXPECT_NO_THROW(in.Read(&b, zero));
    EXPECT_EQ(L"Empty stream", MessageOf([&] {
                  std::uint64_t one = 1;
                  in.Read(&b, one);
              }));
}

TEST_F(CompressedTest, ZlibReadsMustFitWhatIsLeft)
{
    const Bytes content = misctest::PatternBytes(10);
    WriteZlib("ten.bin", content);
    {
        qnCompressedInputFileStream in(folder.WPath("ten.bin"));
        std::uint8_t out[10];
        std::uint64_t length = 4;
        in.Read(out, length);
        // 4 and 6 use up the 10 bytes exactly, so the next single byte is refused.
        length = 6;
        in.Read(out + 4, length);
        EXPECT_EQ(content, Bytes(out, out + 10));
        EXPECT_EQ(L"Not enough data in stream left", MessageOf([&] {
                      std::uint64_t one = 1;
                      in.Read(out, one);
                  }));
    }
    {
        qnCompressedInputFileStream in(folder.WPath("ten.bin"));
        std::uint8_t out[10] = {0};
        std::uint64_t length = 4;
        in.Read(out, length);
        // Zeroed so that the check after the refused read can tell whether something was written
        // into it. 7 bytes are asked for while 6 are left.
        std::uint8_t rest[7] = {0};
        EXPECT_EQ(L"Not enough data in stream left", MessageOf([&] {
                      std::uint64_t seven = 7;
                      in.Read(rest, seven);
                  }));
        EXPECT_EQ(Bytes(7, 0), Bytes(rest, rest + 7)) << "nothing delivered";
        // The 6 bytes that are left can still be read, which shows that the refusal did not move
        // the read position.
        length = 6;
        in.Read(out + 4, length);
        EXPECT_EQ(content, Bytes(out, out + 10)) << "the refused read consumed nothing";
    }
}

TEST_F(CompressedTest, CorruptZlibHeadersAreRefusedBeforeAllocating)
{
    const Bytes content = misctest::PatternBytes(1000);
    WriteZlib("good.bin", content);
    const Bytes good = misctest::ReadBytes(folder.Path("good.bin"));
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    Bytes longCompressed = good;
    // The lengths are stored lowest byte first, so the 0x7F at offset 7 makes the claim more than
    // two billion bytes while it stays positive as a signed 32-bit number.
    longCompressed[4] = 0xFF; // compressed length beyond the file
    longCompressed[7] = 0x7F;
    Bytes hugeRaw = good;
    hugeRaw[8] = hugeRaw[9] = hugeRaw[10] = hugeRaw[11] = 0xFF; // 4 GiB from a few bytes
    // The raw length 1000 is 0x3E8; flipping the lowest bit turns E8 into E9 and claims 1001
    // bytes.
    Bytes wrongRaw = good;
    wrongRaw[8] ^= 1; // a raw length the data does not have
    Bytes damaged = good;
    damaged[good.size() / 2] ^= 0x55;
    const Case cases[] = {
        {"header cut", Bytes(good.begin(), good.begin() + 9)},
        {"data cut", Bytes(good.begin(), good.end() - 3)},
        {"compressed length", longCompressed},
        {"raw length", hugeRaw},
        {"raw length mismatch", wrongRaw},
        {"damaged data", damaged},
    };
    for (const Case& c : cases)
    {
        misctest::WriteBytes(folder.Path("bad.bin"), c.bytes);
        // The lambda only constructs the stream and reads nothing, so the failure has to come from
        // the constructor.
        EXPECT_EQ(L"Failed to decompress data", MessageOf([&] { qnCompressedInputFileStream in(folder.WPath("bad.bin")); }))
            << c.what;
    }
}

TEST_F(CompressedTest, ZlibBufferGrowsWithTheDataNotWithTheClaim)
{
    // Highly compressible content: the buffer starts far below the raw size.
    const Bytes zeros(3u << 20, 0);
    WriteZlib("zeros.bin", zeros);
    const Bytes good = misctest::ReadBytes(folder.Path("zeros.bin"));
    {
        qnCompressedInputFileStream in(folder.WPath("zeros.bin"));
        // Filled with ones, because the expected content is zeros and an untouched buffer must not
        // pass for it.
        Bytes back(zeros.size(), 1);
        std::uint64_t length = back.size();
        in.Read(back.data(), length);
        EXPECT_EQ(zeros, back);
    }
    // A claim one byte short of the data is refused as well as one beyond it.
    for (int delta : {-1, 1})
    {
        Bytes claim = good;
        // The content has 3145728 bytes. The claims are 3145727, stored as FF FF 2F 00, and
        // 3145729, stored as 01 00 30 00.
        const std::uint32_t raw = static_cast<std::uint32_t>(zeros.size() + delta);
        for (int i = 0; i < 4; ++i)
            claim[8 + i] = static_cast<std::uint8_t>(raw >> (8 * i));
        misctest::WriteBytes(folder.Path("claim.bin"), claim);
        EXPECT_EQ(L"Failed to decompress data",
                  MessageOf([&] { qnCompressedInputFileStream in(folder.WPath("claim.bin")); }))
            << delta;
    }
}

TEST_F(CompressedTest, ZlibClaimOfAHugeRawLengthAllocatesNothingUpFront)
{
    if (!misctest::kAddressSpaceLimitWorks)
        GTEST_SKIP() << "the sanitizer's shadow memory defeats the address-space limit";
    // 1 MiB of block (a small stream, then padding) claiming 1000 MiB of raw data.
    WriteZlib("small.bin", misctest::PatternBytes(1000));
    Bytes bomb = misctest::ReadBytes(folder.Path("small.bin"));
    // 1 MiB of packed data could in principle unpack to a little over 1000 MiB, as deflate reaches
    // about 1032 to 1. The claim can therefore not be dismissed by its ratio alone, and the test
    // depends on how memory is taken.
    const std::uint32_t compressed = 1u << 20;
    const std::uint32_t raw = 1000u << 20;
    // The padding makes the file as long as the packed length in its header says, so that the
    // block is not refused as cut.
    bomb.resize(12 + compressed, 0);
    for (int i = 0; i < 4; ++i)
    {
        bomb[4 + i] = static_cast<std::uint8_t>(compressed >> (8 * i));
        bomb[8 + i] = static_cast<std::uint8_t>(raw >> (8 * i));
    }
    misctest::WriteBytes(folder.Path("bomb.bin"), bomb);
    const std::wstring path = folder.WPath("bomb.bin");
    // The body may grow by 256 MiB, about a quarter of the claimed 1000 MiB. Unpacking the small
    // real stream fits well within that; reserving the claimed size does not.
    const misctest::LimitedRun run = misctest::RunWithAddressSpaceGrowth(
        256u << 20, [&]
        { return MessageOf([&] { qnCompressedInputFileStream in(path); }) == L"Failed to decompress data"; });
    EXPECT_EQ(misctest::kBodyTrue, run) << "2: the claimed size was allocated";
}

TEST_F(CompressedTest, UnknownPackMethodIsRefused)
{
    std::FILE* f = std::fopen(folder.Path("m3.bin").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The method is checked in the constructor, before there is anything to write.
    EXPECT_EQ(L"pack::qnCompressedOutputFileStream::Open Unknown pack method. Please revisit code.",
              MessageOf([&] { qnCompressedOutputFileStream s(f, 3); }));
}

TEST_F(CompressedTest, Bzip2RoundTripWithMarkerAndTotal)
{
    const Bytes content = misctest::PatternBytes(1000);
    WriteBzip2("b.bin", content, true);
    const Bytes file = misctest::ReadBytes(folder.Path("b.bin"));
    ASSERT_GT(file.size(), 13u);
    EXPECT_EQ(0, std::memcmp(file.data(), "BZIP2", 5));
    // The total counts raw bytes and is 8 bytes wide, after the 5 of the marker.
    EXPECT_EQ(1000u, LE(file, 5, 8));
    EXPECT_EQ(0, std::memcmp(file.data() + 13, "BZh9", 4)) << "block size 9";

    qnCompressedInputFileStream in(folder.WPath("b.bin"));
    EXPECT_FALSE(in.IsZlib());
    // Larger than the content, since both reads ask for 600 bytes.
    Bytes back(1200);
    std::uint64_t length = 600;
    in.Read(back.data(), length);
    EXPECT_EQ(600u, length);
    length = 600;
    in.Read(back.data() + 600, length);
    // Unlike the zlib form, a bzip2 read that goes past the end is no error: 1000 - 600 = 400
    // bytes come back and the length says so.
    EXPECT_EQ(400u, length);
    back.resize(1000);
    EXPECT_EQ(content, back);
    length = 10;
    in.Read(back.data(), length);
    EXPECT_EQ(0u, length) << "the end stays the end";
}

TEST_F(CompressedTest, Bzip2WithoutMarkerAndLargeContent)
{
    const Bytes content = misctest::PatternBytes(2500000, 7);
    WriteBzip2("nomark.bin", content, false);
    const Bytes file = misctest::ReadBytes(folder.Path("nomark.bin"));
    // Without the marker the total is the first thing in the file, and the reader has to recognise
    // the format from that alone.
    EXPECT_EQ(content.size(), LE(file, 0, 8));
    qnCompressedInputFileStream in(folder.WPath("nomark.bin"));
    Bytes back(content.size());
    std::uint64_t length = back.size();
    in.Read(back.data(), length);
    EXPECT_EQ(content.size(), length);
    EXPECT_EQ(content, back);
}

// The background feed gives the bytes the direct stream gives, whatever
// the sizes of the writes, across a bzip2 block and with runs inside.
TEST_F(CompressedTest, Bzip2FedInTheBackgroundWritesTheSameBytes)
{
    Bytes content = misctest::PatternBytes(600000, 3);
    // Each 4096 bytes hold a run of 3000 equal bytes and then 1096 bytes of a repeating group of
    // four, so that both long runs and short patterns pass through the feed.
    for (std::size_t k = 0; k < 700000; ++k)
        content.push_back(static_cast<std::uint8_t>(k % 4096 < 3000 ? 'x' : "QNVL"[k % 4]));
    const auto write = [&](const std::string& name, bool background)
    {
        std::FILE* f = std::fopen(folder.Path(name).c_str(), "wb+");
        ASSERT_NE(nullptr, f);
        qnCompressedOutputFileStream s(f, qnCompressedOutputFileStream::PackBzip2, background);
        // One round of these sizes is 102235 bytes, so the 1300000 bytes take almost 13 rounds,
        // and small writes stand next to large ones at changing offsets.
        const std::size_t pieces[] = {1, 7, 300, 20000, 4, 65536, 3, 16384};
        std::size_t done = 0;
        for (std::size_t k = 0; done < content.size(); ++k)
        {
            // The last piece is cut to what is left of the content.
            const std::size_t n = std::min(pieces[k % 8], content.size() - done);
            s.Write(content.data() + done, n);
            done += n;
        }
        s.Flush();
        s.Close();
    };
    write("direct.bin", false);
    write("background.bin", true);
    const Bytes direct = misctest::ReadBytes(folder.Path("direct.bin"));
    // The direct file is checked on its own first, so that the comparison below is with a file
    // whose total is known to be right.
    EXPECT_EQ(content.size(), LE(direct, 0, 8));
    EXPECT_TRUE(direct == misctest::ReadBytes(folder.Path("background.bin")));
    qnCompressedInputFileStream in(folder.WPath("background.bin"));
    Bytes back(content.size());
    std::uint64_t length = back.size();
    in.Read(back.data(), length);
    EXPECT_TRUE(content == back);
}

namespace
{
// Everything a reader gets in reads of the given sizes, in turn, up to the
// end or a failure, and the failure's text.
struct ReadOut
{
    // On a failure this still holds what was delivered before it, including the part from the read
    // that threw.
    Bytes bytes;
    std::wstring failure = L"<no exception>";
};

ReadOut ReadInPieces(qnCompressedInputFileStream& in, const std::vector<std::size_t>& pieces)
{
    ReadOut out;
    for (std::size_t k = 0;; ++k)
    {
        const std::size_t want = pieces[k % pieces.size()];
        // A new buffer for each read, so that bytes from an earlier piece cannot be taken for
        // bytes of this one.
        Bytes piece(want);
        std::uint64_t length = want;
        try
        {
            in.Read(piece.data(), length);
        }
        catch (const misc::qnException& e)
        {
            // The length is valid after a throw as well: it says how many bytes of this piece
            // arrived before the failure.
            out.bytes.insert(out.bytes.end(), piece.begin(), piece.begin() + std::ptrdiff_t(length));
            out.failure = e.GetMessage();
            return out;
        }
        out.bytes.insert(out.bytes.end(), piece.begin(), piece.begin() + std::ptrdiff_t(length));
        // A short read without an exception is the end. The sizes must not be zero throughout, or
        // no read could ever be short.
        if (length < want)
            return out;
    }
}
} // namespace

// Decompressed on its own thread the stream gives the reader what a direct
// read gives, whatever the read sizes: all bytes over several bzip2 blocks
// and the end, or, for a file cut inside its second block, every byte of
// the first block (the same count for every read size) and then the
// failure, which stays.
TEST_F(CompressedTest, Bzip2DecompressedInTheBackgroundReadsWhatADirectReadGives)
{
    Bytes content = misctest::PatternBytes(1500000, 19);
    // Adds runs of 60000 zeros, each followed by 10000 bytes of a short cycle. With the patterned
    // part the content has 3500000 bytes, which spreads it over several blocks.
    for (std::size_t k = 0; k < 2000000; ++k)
        content.push_back(static_cast<std::uint8_t>(k % 70000 < 60000 ? 0 : k % 11));
    WriteBzip2("whole.bin", content, true);
    Bytes cut = misctest::ReadBytes(folder.Path("whole.bin"));
    // Three quarters of the packed file, so the cut falls inside a block and not at the end of the
    // stream.
    cut.resize(cut.size() * 3 / 4);
    misctest::WriteBytes(folder.Path("cut.bin"), cut);
    // From 4 bytes at a time up to 5000000, which asks for more than the whole content in a single
    // read.
    const std::vector<std::vector<std::size_t>> readSizes = {
        {1, 7, 300, 65536, 4, 300000, 3}, {1 << 18}, {4}, {5000000}};
    std::vector<std::size_t> cutCounts;
    for (const char* name : {"whole.bin", "cut.bin"})
        for (const std::vector<std::size_t>& pieces : readSizes)
        {
            SCOPED_TRACE(std::string(name) + ", first piece " + std::to_string(pieces[0]));
            qnCompressedInputFileStream direct(folder.WPath(name));
            qnCompressedInputFileStream background(folder.WPath(name), true);
            // The direct stream is the yardstick for failure text, count and bytes, with the same
            // sizes for both.
            const ReadOut expected = ReadInPieces(direct, pieces);
            const ReadOut got = ReadInPieces(background, pieces);
            EXPECT_EQ(expected.failure, got.failure);
            EXPECT_EQ(expected.bytes.size(), got.bytes.size());
            EXPECT_TRUE(expected.bytes == got.bytes);
            std::uint8_t more[4];
            std::uint64_t length = 4;
            if (std::string(name) == "whole.bin")
            {
                EXPECT_EQ(L"<no exception>", got.failure);
                EXPECT_TRUE(content == got.bytes);
                // Another read after the end gives no exception and no bytes.
                EXPECT_EQ(L"<no exception>", MessageOf([&] { background.Read(more, length); }));
                EXPECT_EQ(0u, length) << "the end stays the end";
            }
            else
            {
                EXPECT_EQ(L"Unexpected EOF!", got.failure);
                cutCounts.push_back(got.bytes.size());
                // bzip2's first block: 900,000 bytes less its run-length coding's gains.
                EXPECT_LT(890000u, got.bytes.size());
                // The first cut run stores its count and is compared with itself; the three after
                // it must reach the same count with their own read sizes.
                EXPECT_EQ(cutCounts.front(), got.bytes.size());
                EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), content.begin()));
                // The failure is kept: a later read throws it again and delivers nothing.
                EXPECT_EQ(L"Unexpected EOF!", MessageOf([&] { background.Read(more, length); }));
                EXPECT_EQ(0u, length);
            }
        }
    // A reader that stops early lets go of a thread still ahead of it.
    qnCompressedInputFileStream early(folder.WPath("whole.bin"), true);
    // 10 of 3500000 bytes are taken, then the stream is destroyed at the end of the test while
    // most of the content is unread.
    std::uint8_t first[10];
    std::uint64_t length = 10;
    early.Read(first, length);
    EXPECT_TRUE(std::equal(first, first + 10, content.begin()));
}

// The stream after the 8-byte total is what libbz2 makes of the content at
// block size 9 with its default work factor, direct and fed in the
// background: long runs (sorted by bzip2's fallback) and patterned bytes
// over two blocks. How much the main sort may try first changes the time only.
TEST_F(CompressedTest, Bzip2StreamIsLibbz2sOwnOutputOfTheContent)
{
    Bytes content;
    // 24 rounds of 49000 zeros and 1000 bytes of a short cycle.
    for (std::size_t k = 0; k < 1200000; ++k)
        content.push_back(static_cast<std::uint8_t>(k % 50000 < 49000 ? 0 : k % 7));
    const Bytes patterned = misctest::PatternBytes(300000, 5);
    content.insert(content.end(), patterned.begin(), patterned.end());
    // libbz2 asks for room for the input plus 1 percent plus 600 bytes, here 1500000 + 15000 + 600
    // = 1515600, so that the output fits even if the content does not shrink.
    std::vector<char> expected(content.size() + content.size() / 100 + 600);
    unsigned int length = static_cast<unsigned int>(expected.size());
    // The arguments 9, 0, 0 are the block size, no progress output and the default work factor.
    // The length goes in as the room available and comes back as the bytes used.
    ASSERT_EQ(BZ_OK, BZ2_bzBuffToBuffCompress(expected.data(), &length,
                                              reinterpret_cast<char*>(content.data()),
                                              static_cast<unsigned int>(content.size()), 9, 0, 0));
    expected.resize(length);
    for (const bool background : {false, true})
    {
        SCOPED_TRACE(background ? "background" : "direct");
        {
            std::FILE* f = std::fopen(folder.Path("libbz2.bin").c_str(), "wb+");
            ASSERT_NE(nullptr, f);
            qnCompressedOutputFileStream s(f, qnCompressedOutputFileStream::PackBzip2, background);
            s.Write(content.data(), content.size());
            s.Close();
        }
        const Bytes file = misctest::ReadBytes(folder.Path("libbz2.bin"));
        // The file may hold only the 8-byte total and libbz2's output. The sizes are compared
        // first because the comparison below runs over the expected length.
        ASSERT_EQ(8 + expected.size(), file.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 8,
                               [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    }
}

// A full device under the background feed: the failure comes back to the
// writer from a later write, from Flush and from Close, never as success.
TEST_F(CompressedTest, Bzip2BackgroundFailureReachesTheWriter)
{
    // Opening /dev/full succeeds and writing to it fails for lack of space. As stdio buffers its
    // output, the error can show later than the write that caused it.
    std::FILE* f = std::fopen("/dev/full", "wb");
    if (f == nullptr)
        GTEST_SKIP() << "no /dev/full";
    const Bytes content = misctest::PatternBytes(4000000, 11);
    qnCompressedOutputFileStream s(f, qnCompressedOutputFileStream::PackBzip2, true);
    // The first block fails when it is written out; the writer meets that
    // at the latest when the bounded queue has no room.
    std::wstring failure = L"<no exception>";
    for (std::size_t done = 0; done < content.size() && failure == L"<no exception>"; done += 4096)
        failure = MessageOf([&] { s.Write(content.data() + done, 4096); });
    EXPECT_EQ(L"IO error!", failure);
    // The failure is not used up by being reported once. Flush and the first Close give it again,
    // and only a second Close is silent, because the stream then counts as closed.
    EXPECT_EQ(L"IO error!", MessageOf([&] { s.Flush(); }));
    EXPECT_EQ(L"IO error!", MessageOf([&] { s.Close(); }));
    EXPECT_EQ(L"<no exception>", MessageOf([&] { s.Close(); })) << "closed once";
}

// Drain waits until the compressor has every byte written so far: a block
// that fails when written out fails Drain, not a later write; draining
// between writes leaves the bytes as they are.
TEST_F(CompressedTest, Bzip2DrainReturnsOnceTheCompressorHasTheBytes)
{
    // Five pieces of 300000 bytes make up the content exactly, so the drained run waits in the
    // middle of blocks as well.
    const Bytes content = misctest::PatternBytes(1500000, 13);
    const auto write = [&](const std::string& name, bool drain)
    {
        std::FILE* f = std::fopen(folder.Path(name).c_str(), "wb+");
        ASSERT_NE(nullptr, f);
        qnCompressedOutputFileStream s(f, qnCompressedOutputFileStream::PackBzip2, true);
        for (std::size_t done = 0; done < content.size(); done += 300000)
        {
            s.Write(content.data() + done, std::min<std::size_t>(300000, content.size() - done));
            if (drain)
                s.Drain();
        }
        s.Close();
        // Draining needs an open stream; after Close it is refused with its own message, not with
        // an IO error.
        EXPECT_EQ(L"pack::qnCompressedOutputFileStream::Drain Stream already closed.",
                  MessageOf([&] { s.Drain(); }));
    };
    write("undrained.bin", false);
    write("drained.bin", true);
    EXPECT_TRUE(misctest::ReadBytes(folder.Path("undrained.bin")) == misctest::ReadBytes(folder.Path("drained.bin")));

    std::FILE* f = std::fopen("/dev/full", "wb");
    if (f == nullptr)
        GTEST_SKIP() << "no /dev/full";
    qnCompressedOutputFileStream full(f, qnCompressedOutputFileStream::PackBzip2, true);
    // One whole block and a little: its write-out fails on the feed's thread.
    const Bytes block = misctest::PatternBytes(1000000, 17);
    // The write reports nothing, as the compressor works on another thread. Drain is the first
    // call that has to wait for it and so the first that must pass the error on, and Close repeats
    // it.
    EXPECT_EQ(L"<no exception>", MessageOf([&] { full.Write(block.data(), block.size()); }));
    EXPECT_EQ(L"IO error!", MessageOf([&] { full.Drain(); }));
    EXPECT_EQ(L"IO error!", MessageOf([&] { full.Close(); }));
}

TEST_F(CompressedTest, Bzip2Failures)
{
    EXPECT_EQ(L"File open failed!",
              MessageOf([] { qnCompressedOutputFileStream s(nullptr, qnCompressedOutputFileStream::PackBzip2); }));

    misctest::WriteBytes(folder.Path("twenty.bin"), misctest::PatternBytes(20));
    // 20 bytes are enough for the total, so construction succeeds. What follows is no bzip2 data,
    // and that shows only when the first read tries to unpack it.
    qnCompressedInputFileStream in(folder.WPath("twenty.bin"));
    std::uint8_t out[8];
    EXPECT_EQ(L"Unknown file format!", MessageOf([&] {
                  std::uint64_t length = 8;
                  in.Read(out, length);
              }));

    // 5 bytes cannot hold the 8-byte total, so this file already fails in the constructor.
    misctest::WriteBytes(folder.Path("five.bin"), misctest::PatternBytes(5));
    EXPECT_EQ(L"Couldn't read from the given handle!",
              MessageOf([&] { qnCompressedInputFileStream s(folder.WPath("five.bin")); }));

    pack::qnBzip2File bz;
    // The mode is checked before the file handle: both are wrong here and the mode is reported.
    // With a valid mode the null handle is.
    EXPECT_EQ(L"Unsupported open mode!", MessageOf([&] { bz.Open(nullptr, 5); }));
    EXPECT_EQ(L"File open failed!", MessageOf([&] { bz.Open(nullptr, pack::qnBzip2File::ModeRead); }));
}

TEST_F(CompressedTest, OpenFailureNamesALongPath)
{
    EXPECT_EQ(L"File open failed.\n", MessageOf([&] { qnCompressedInputFileStream s(folder.WPath("missing")); }));
    EXPECT_EQ(L"File open failed.\n", MessageOf([&] { qnCompressedInputFileStream s(folder.WPath()); }))
        << "a folder is no file";
    // The folder does not exist and the last name has 300 characters. Only for such a long path
    // does the message add the path and the remark on its length; the short paths above get the
    // plain text.
    const std::wstring longPath = folder.WPath("missing/" + std::string(300, 'x'));
    EXPECT_EQ(L"File open failed.\nFile: '" + longPath + L"'\nFile path exceeds the maximum path length allowed by OS",
              MessageOf([&] { qnCompressedInputFileStream s(longPath); }));
}

// A full device: the failure shows at the explicit close, never as success.
TEST_F(CompressedTest, WriteFailuresAreReportedByCloseAndLoggedByTheDestructor)
{
    for (const std::int32_t method : {qnCompressedOutputFileStream::PackZlib, qnCompressedOutputFileStream::PackBzip2})
    {
        std::FILE* f = std::fopen("/dev/full", "wb");
        if (f == nullptr)
            GTEST_SKIP() << "no /dev/full";
        const Bytes content = misctest::PatternBytes(300000);
        qnCompressedOutputFileStream s(f, method);
        try
        {
            // Write and Close share one try block, since the error may come from either, and the
            // kind of failure is left open. What counts is that the pair does not end without an
            // exception.
            s.Write(content.data(), content.size());
            s.Close();
            ADD_FAILURE() << "no exception for method " << method;
        }
        catch (const misc::qnException&)
        {
        }
    }
    std::string logged;
    // The capture writes into the local string, so the previous sink is put back before the test
    // ends.
    const auto previous = platform::SetDebugCapture([&logged](const std::string& text) { logged += text; });
    {
        std::FILE* f = std::fopen("/dev/full", "wb");
        ASSERT_NE(nullptr, f);
        // This stream is left to its destructor inside the inner scope, while the capture is still
        // in place. A destructor cannot report a failure to its caller, so the log is where it has
        // to appear.
        qnCompressedOutputFileStream s(f, qnCompressedOutputFileStream::PackZlib);
        const Bytes content = misctest::PatternBytes(1000);
        s.Write(content.data(), content.size());
    }
    platform::SetDebugCapture(previous);
    EXPECT_NE(std::string::npos, logged.find("qnCompressedOutputFileStream")) << logged;
}

TEST_F(CompressedTest, WritingAfterCloseIsRefused)
{
    std::FILE* f = std::fopen(folder.Path("closed.bin").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    qnCompressedOutputFileStream s(f, qnCompressedOutputFileStream::PackZlib);
    const std::uint8_t b = 1;
    s.Write(&b, 1);
    s.Close();
    // A second Close does nothing. If it wrote the block again, the file would no longer be the
    // single block checked below.
    s.Close();
    // The refused byte must not reach the file either, so the raw length stays 1.
    EXPECT_THROW(s.Write(&b, 1), misc::qnException);
    const Bytes file = misctest::ReadBytes(folder.Path("closed.bin"));
    EXPECT_EQ(1u, LE(file, 8, 4)) << "one block, written once";
}
} // namespace compressed_file_stream_test
