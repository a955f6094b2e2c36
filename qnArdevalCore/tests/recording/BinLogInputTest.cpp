// The call log's content stream read in the readers' patterns, against the
// file's own stream read the same way after the log's head: the same bytes,
// the same short reads and failures, the content position counting what was
// delivered and the remaining bytes what was not.
#include "RecordingTestSupport.h"

#include <qnArdevalCore/persistence/qnvBinLogStreams.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>

#include <misc/qnCompressedFileStream.h>
#include <misc/qnException.h>
#include <misc/qnStdStreams.h>

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace bin_log_input_test
{
using Bytes = std::vector<std::uint8_t>;

// Marker, version and the two flags.
constexpr std::uint64_t kHead = 10;

Bytes Pattern(std::size_t size)
{
    Bytes bytes(size);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : bytes)
    {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

enum class Kind
{
    Plain,
    Bzip2,
    // An older log's single inflated block.
    Zlib
};

void WriteLog(const std::string& path, Kind kind, const Bytes& content)
{
    {
        ArdevalUtil::qnvBinOutputStream out(misc::qnstring(path), kind == Kind::Bzip2);
        out.Raw().Write(content.data(), content.size());
        out.Close();
    }
    if (kind != Kind::Zlib)
        return;
    const Bytes plain = recordingtest::FileBytes(path);
    Ardeval::qnvCompressedOutputFileStream zlib{misc::qnstring(path)};
    zlib.Write(plain.data(), plain.size());
    zlib.Close();
}

// The file's stream without the log's reader, past the head.
std::unique_ptr<misc::qnBinInputStream> SourceAfterHead(const std::string& path, Kind kind)
{
    std::unique_ptr<misc::qnBinInputStream> source;
    if (kind != Kind::Plain)
        source = std::make_unique<pack::qnCompressedInputFileStream>(misc::qnstring(path));
    else
        source = std::make_unique<misc::qnStdInputStream>(misc::qnstring(path));
    std::uint8_t head[kHead];
    std::uint64_t length = kHead;
    source->Read(head, length);
    return source;
}

// One read: what it delivered and whether it threw.
struct Outcome
{
    Bytes bytes;
    bool threw = false;
    bool operator==(const Outcome& o) const { return bytes == o.bytes && threw == o.threw; }
};

Outcome ReadOnce(misc::qnBinInputStream& in, std::uint64_t wanted)
{
    Outcome outcome;
    outcome.bytes.resize(static_cast<std::size_t>(wanted));
    std::uint64_t length = wanted;
    try
    {
        in.Read(outcome.bytes.data(), length);
    }
    catch (const misc::qnException&)
    {
        outcome.threw = true;
        // A failed read delivered a part only when it says so.
        if (length == wanted)
            length = 0;
    }
    outcome.bytes.resize(static_cast<std::size_t>(length));
    return outcome;
}

struct Case
{
    const char* name;
    Kind kind;
    std::size_t size;
    // Read lengths, repeated until the content and two reads more are passed.
    std::vector<std::uint64_t> reads;
};

TEST(BinLogInput, ReadsAsTheFileStreamDoesAndCountsWhatItDelivered)
{
    const std::vector<Case> cases = {
        {"plain, single bytes", Kind::Plain, 70000, {1}},
        {"plain, values", Kind::Plain, 200003, {4, 8, 2, 1, 8}},
        {"plain, values and big arrays", Kind::Plain, 300001, {4, 70000, 3, 131072, 8}},
        {"plain, an empty content", Kind::Plain, 0, {4}},
        {"bzip2, values", Kind::Bzip2, 200003, {4, 8, 2, 1, 8}},
        {"bzip2, values and big arrays", Kind::Bzip2, 300001, {4, 70000, 3, 131072, 8}},
        {"bzip2, one read of all", Kind::Bzip2, 100000, {100000}},
        {"zlib, values", Kind::Zlib, 100003, {4, 8, 2, 1, 8}},
        {"zlib, values and big arrays", Kind::Zlib, 200001, {4, 70000, 3, 8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = recordingtest::TempLogPath("bin_log_input");
        const Bytes content = Pattern(c.size);
        WriteLog(path, c.kind, content);
        ArdevalUtil::qnvBinInputStream log{misc::qnstring(path)};
        const std::unique_ptr<misc::qnBinInputStream> source = SourceAfterHead(path, c.kind);
        Bytes delivered;
        int pastTheEnd = 0;
        for (std::size_t k = 0; pastTheEnd < 2 && k < 100000; ++k)
        {
            const std::uint64_t wanted = c.reads[k % c.reads.size()];
            const Outcome theirs = ReadOnce(*source, wanted);
            const Outcome ours = ReadOnce(log.Raw(), wanted);
            ASSERT_TRUE(theirs == ours) << "read " << k << " of " << wanted << ": " << ours.bytes.size() << " bytes"
                                        << (ours.threw ? ", threw" : "") << " against " << theirs.bytes.size()
                                        << (theirs.threw ? ", threw" : "");
            delivered.insert(delivered.end(), ours.bytes.begin(), ours.bytes.end());
            EXPECT_EQ(kHead + delivered.size(), log.GetContentPosition()) << "read " << k;
            if (c.kind != Kind::Plain)
            {
                EXPECT_EQ(misc::qnBinInputStream::kUnknownRemaining, log.Raw().GetRemainingBytes());
            }
            else
            {
                EXPECT_EQ(content.size() - delivered.size(), log.Raw().GetRemainingBytes()) << "read " << k;
                EXPECT_EQ(log.Raw().GetRemainingBytes(), log.GetRemainingBytes());
            }
            if (delivered.size() >= content.size() && (ours.threw || ours.bytes.size() < wanted))
                ++pastTheEnd;
        }
        ASSERT_LE(delivered.size(), content.size());
        EXPECT_TRUE(Bytes(content.begin(), content.begin() + std::ptrdiff_t(delivered.size())) == delivered);
        // The inflated block refuses a read longer than what is left, so a
        // big read at its end gets nothing.
        if (c.kind != Kind::Zlib)
        {
            EXPECT_EQ(content.size(), delivered.size());
        }
        std::remove(path.c_str());
    }
}

// How many content bytes libbz2 itself decodes from a cut file's stream
// (after "BZIP2" and the count) when given all of it at once.
std::uint64_t DecodableBytes(const Bytes& file, std::size_t limit)
{
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return 0;
    std::vector<char> input(file.begin() + 13, file.end());
    std::vector<char> output(limit);
    stream.next_in = input.data();
    stream.avail_in = static_cast<unsigned int>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<unsigned int>(output.size());
    while (BZ2_bzDecompress(&stream) == BZ_OK && stream.avail_in > 0 && stream.avail_out > 0)
    {
    }
    const std::uint64_t decoded = stream.total_out_lo32;
    BZ2_bzDecompressEnd(&stream);
    return decoded;
}

// A compressed log cut short: the bytes before the damage arrive in order,
// every one that libbz2 can decode before the cut, whatever the read
// sizes; then the read past them fails, counted up to what it delivered.
TEST(BinLogInput, ACutCompressedLogDeliversWhatCameBeforeTheCutThenFails)
{
    const std::string path = recordingtest::TempLogPath("bin_log_cut");
    const Bytes content = Pattern(2000000);
    WriteLog(path, Kind::Bzip2, content);
    Bytes file = recordingtest::FileBytes(path);
    file.resize(file.size() / 2);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    const std::uint64_t decodable = DecodableBytes(file, content.size() + 2 * kHead);
    ASSERT_LT(0u, decodable);
    for (const std::size_t big : {std::size_t(7), std::size_t(100000), std::size_t(3000000)})
    {
        SCOPED_TRACE("reads of 4 and " + std::to_string(big));
        ArdevalUtil::qnvBinInputStream log{misc::qnstring(path)};
        Bytes delivered;
        bool threw = false;
        for (std::size_t k = 0; !threw && k < 1000000; ++k)
        {
            const Outcome ours = ReadOnce(log.Raw(), k % 3 == 0 ? 4 : big);
            delivered.insert(delivered.end(), ours.bytes.begin(), ours.bytes.end());
            threw = ours.threw;
            ASSERT_TRUE(threw || ours.bytes.size() > 0) << "a read without bytes and without a failure";
        }
        EXPECT_TRUE(threw);
        EXPECT_LT(delivered.size(), content.size());
        EXPECT_EQ(decodable, kHead + delivered.size());
        EXPECT_TRUE(Bytes(content.begin(), content.begin() + std::ptrdiff_t(delivered.size())) == delivered);
        EXPECT_EQ(kHead + delivered.size(), log.GetContentPosition());
    }
    std::remove(path.c_str());
}
} // namespace bin_log_input_test
