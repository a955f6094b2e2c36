/*
 * Checks a byte buffer made of linked blocks, and the stream built on it, by writing known bytes
 * and expecting them back in the same order. The first tests fix the block layout that follows
 * from the size of the first block and the growth size, along with short reads, reserving and
 * clearing. Reads use up what they return, so the order of the read calls in a test matters. The
 * later tests compare long random sequences with a plain vector, and the stream is used through
 * its output and input base classes, which share one content.
 */
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace SimulationCopyBufferTest
{
using Ardeval::qnSimulationCopyStream;
using Ardeval::SimulationCopyBuffer;

// Byte k is seed + 7k modulo 256, so seed 1 gives 1, 8, 15 and so on. The pattern repeats only
// after 256 bytes, so a lost, doubled or shifted byte shows in a comparison.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t k = 0; k < n; ++k)
        bytes[k] = static_cast<std::uint8_t>(seed + k * 7u);
    return bytes;
}

// Reads up to the wanted number of bytes and returns those that came. Read takes the wanted length
// and replaces it with the length delivered, to which the vector is then cut. The extra byte keeps
// the vector from being empty when nothing is wanted.
std::vector<std::uint8_t> ReadBack(SimulationCopyBuffer& buffer, std::uint64_t wanted)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(wanted) + 1);
    std::uint64_t length = wanted;
    buffer.Read(bytes.data(), length);
    bytes.resize(static_cast<std::size_t>(length));
    return bytes;
}

TEST(SimulationCopyBuffer, WritingTheFreeSpaceExactlyMovesToAFreshGrowthBlock)
{
    SimulationCopyBuffer buffer(16, 8);
    const std::vector<std::uint8_t> first = Bytes(16, 1);
    buffer.Write(first.data(), first.size());
    // The 16 bytes fill the first block to the end, and the next block, of the growth size 8, is
    // there already and empty. The write position is therefore 0 in the second block, not 16 in
    // the first.
    EXPECT_EQ(2u, buffer.GetBlockCount());
    EXPECT_NE(buffer.GetFirstBlock(), buffer.GetWriteBlock());
    EXPECT_EQ(8u, buffer.GetWriteCapacity());
    EXPECT_EQ(0u, buffer.GetWritePosition());
    const std::vector<std::uint8_t> second = Bytes(5, 100);
    buffer.Write(second.data(), second.size());
    // Across the boundary without a gap.
    std::vector<std::uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(expected, ReadBack(buffer, 21));
}

TEST(SimulationCopyBuffer, ARemainderBeyondTheGrowthSizeGetsOneBlockOfExactlyItsSize)
{
    SimulationCopyBuffer buffer(10, 8);
    const std::vector<std::uint8_t> data = Bytes(4 + 10 + 8 + 13, 3);
    buffer.Write(data.data(), 4);
    buffer.Write(data.data() + 4, data.size() - 4);
    // 6 bytes fill the first block, the remaining 25 go into one block of 25.
    EXPECT_EQ(2u, buffer.GetBlockCount());
    EXPECT_EQ(25u, buffer.GetWriteBlock()->size);
    // The block made for the remainder is full, yet no third block follows it. This differs from a
    // write that exactly fills the free space of the current block.
    EXPECT_EQ(25u, buffer.GetWritePosition());
    EXPECT_EQ(data, ReadBack(buffer, data.size()));
}

TEST(SimulationCopyBuffer, ReadingMoreThanWasWrittenReturnsWhatWasWritten)
{
    struct Case
    {
        std::uint64_t first;
        std::size_t written;
        std::uint64_t wanted;
    };
    // Covers a buffer never filled, a request one byte too long, a first block filled exactly, a
    // write of 30 bytes beyond a first block of 4, and a first block of size 0.
    const Case cases[] = {{16, 0, 5}, {16, 10, 11}, {16, 16, 100}, {4, 30, 31}, {0, 3, 1000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.written));
        SimulationCopyBuffer buffer(c.first, 8);
        const std::vector<std::uint8_t> data = Bytes(c.written, 9);
        buffer.Write(data.data(), data.size());
        EXPECT_EQ(data, ReadBack(buffer, c.wanted));
        // Once everything has been read, another read must report length 0 rather than repeat
        // bytes.
        EXPECT_TRUE(ReadBack(buffer, 4).empty()) << "nothing left";
    }
}

TEST(SimulationCopyStream, ThroughItsStreamSidesFlushKeepsAndAShortReadReportsItsLength)
{
    // The 21 bytes exceed the first block of 8, so the reads below also cross a block boundary.
    qnSimulationCopyStream stream(1, 8, 8);
    misc::qnBinOutputStream& out = stream;
    misc::qnBinInputStream& in = stream;
    const std::vector<std::uint8_t> data = Bytes(21, 3);
    out.Write(data.data(), data.size());
    // Nothing is written out, nothing is lost.
    out.Flush();
    std::vector<std::uint8_t> back(40, 0);
    std::uint64_t length = 5;
    in.Read(back.data(), length);
    EXPECT_EQ(5u, length);
    // Flushing between two reads must not move the read position: the next read goes on with the
    // sixth byte.
    out.Flush();
    length = 35;
    in.Read(back.data() + 5, length);
    // 35 bytes are wanted, but after the first 5 only 16 of the 21 are left.
    EXPECT_EQ(16u, length);
    back.resize(21);
    EXPECT_EQ(data, back);
    length = 3;
    in.Read(back.data(), length);
    EXPECT_EQ(0u, length);
}

TEST(SimulationCopyBuffer, ReserveWithEnoughRoomChangesNothingAndOtherwiseAWriteSpansTwoBlocks)
{
    SimulationCopyBuffer buffer(32, 8);
    const std::vector<std::uint8_t> head = Bytes(10, 0);
    buffer.Write(head.data(), head.size());
    // 10 of 32 bytes are used, so 22 is the largest size that still fits; no block may be appended
    // for it. The sizes in the loop start at 23, the first that does not fit.
    buffer.Reserve(22);
    EXPECT_EQ(1u, buffer.GetBlockCount());
    EXPECT_EQ(nullptr, buffer.GetWriteBlock()->next);

    for (const std::uint64_t size : {std::uint64_t(23), std::uint64_t(100), std::uint64_t(1000)})
    {
        SCOPED_TRACE(size);
        SimulationCopyBuffer fresh(32, 8);
        fresh.Write(head.data(), head.size());
        fresh.Reserve(size);
        // Taken after Reserve, since the guarantee is about the write that follows it.
        const SimulationCopyBuffer::Block* start = fresh.GetWriteBlock();
        const std::vector<std::uint8_t> data = Bytes(static_cast<std::size_t>(size), 5);
        fresh.Write(data.data(), data.size());
        const SimulationCopyBuffer::Block* end = fresh.GetWriteBlock();
        // A write that ends exactly at the end of the second block moves on to an empty third one,
        // so that block is allowed only at write position 0.
        EXPECT_TRUE(end == start || end == start->next ||
                    (end == start->next->next && fresh.GetWritePosition() == 0))
            << "written into the current and the next block";
        EXPECT_EQ(head, ReadBack(fresh, head.size()));
        EXPECT_EQ(data, ReadBack(fresh, size));
    }
}

TEST(SimulationCopyBuffer, AZeroFirstBlockHasNoStorage)
{
    SimulationCopyBuffer buffer(0, 8);
    ASSERT_EQ(1u, buffer.GetBlockCount());
    // The first block exists even with size 0, but has no memory. The first write then needs a
    // growth block, which takes the 3 bytes in its 8.
    EXPECT_EQ(nullptr, buffer.GetFirstBlock()->data);
    EXPECT_EQ(0u, buffer.GetFirstBlock()->size);
    const std::vector<std::uint8_t> data = Bytes(3, 1);
    buffer.Write(data.data(), data.size());
    EXPECT_EQ(2u, buffer.GetBlockCount());
    EXPECT_EQ(8u, buffer.GetWriteBlock()->size);
    EXPECT_EQ(data, ReadBack(buffer, 3));
}

TEST(SimulationCopyBuffer, ClearFreesAndTheBufferStaysUsable)
{
    SimulationCopyBuffer buffer(4, 4);
    const std::vector<std::uint8_t> data = Bytes(30, 2);
    buffer.Write(data.data(), data.size());
    // The 30 bytes are still unread and are dropped. No block is left, not even the first, so the
    // next write has to start the chain again.
    buffer.Clear();
    EXPECT_EQ(0u, buffer.GetBlockCount());
    EXPECT_TRUE(ReadBack(buffer, 5).empty());
    buffer.Write(data.data(), data.size());
    EXPECT_EQ(data, ReadBack(buffer, 30));
}

// Writes, reserves and reads of random lengths against a plain byte vector.
void RunAgainstModel(std::uint64_t first, std::uint64_t growth, std::uint32_t seed, int steps)
{
    SimulationCopyBuffer buffer(first, growth);
    std::vector<std::uint8_t> model;
    std::size_t readAt = 0;
    std::mt19937_64 random(seed);
    // Lengths up to three times the growth size include 0 and remainders that need a block larger
    // than the growth size.
    std::uniform_int_distribution<std::uint64_t> length(0, 3 * growth);
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<std::uint8_t> scratch;
    // Counts on across the writes and wraps after 255, so neighbouring bytes differ also where two
    // writes meet.
    std::uint8_t next = 0;
    for (int step = 0; step < steps; ++step)
    {
        const int k = kind(random);
        const std::uint64_t n = length(random);
        if (k < 5)
        {
            scratch.resize(static_cast<std::size_t>(n));
            for (std::uint8_t& b : scratch)
                b = next++;
            buffer.Write(scratch.data(), n);
            model.insert(model.end(), scratch.begin(), scratch.end());
        }
        else if (k < 6)
            buffer.Reserve(n);
        else
        {
            // One byte more than wanted is filled with a marker, so a read that writes past its
            // reported count is noticed, also when it delivers nothing.
            scratch.assign(static_cast<std::size_t>(n) + 1, 0xEE);
            std::uint64_t got = n;
            buffer.Read(scratch.data(), got);
            const std::size_t expected = std::min<std::size_t>(static_cast<std::size_t>(n), model.size() - readAt);
            ASSERT_EQ(expected, got) << "step " << step;
            ASSERT_TRUE(std::equal(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(got),
                                   model.begin() + static_cast<std::ptrdiff_t>(readAt)))
                << "step " << step;
            ASSERT_EQ(0xEE, scratch[static_cast<std::size_t>(got)]) << "nothing beyond the count";
            readAt += expected;
        }
    }
    // Drains what is left. Read overwrites rest with the delivered length, so the expected value
    // is computed again from the model.
    std::uint64_t rest = model.size() - readAt;
    scratch.assign(static_cast<std::size_t>(rest), 0);
    buffer.Read(scratch.data(), rest);
    ASSERT_EQ(model.size() - readAt, rest);
    EXPECT_TRUE(std::equal(scratch.begin(), scratch.end(), model.begin() + static_cast<std::ptrdiff_t>(readAt)));
}

TEST(SimulationCopyBuffer, RandomWritesReservesAndReadsMatchAByteVector)
{
    struct Case
    {
        std::uint64_t first;
        std::uint64_t growth;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {7, 5}, {64, 16}, {0, 100}, {1000, 3}};
    for (const Case& c : cases)
        for (std::uint32_t seed = 1; seed <= 20; ++seed)
        {
            SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.growth) + " seed " +
                         std::to_string(seed));
            RunAgainstModel(c.first, c.growth, seed, 300);
        }
}

TEST(SimulationCopyBuffer, AnEngineSizedStreamMatchesAByteVector)
{
    // Three blocks of the engine's size, written and read in random pieces.
    qnSimulationCopyStream stream(1, qnSimulationCopyStream::kEngineBlockSize,
                                  qnSimulationCopyStream::kEngineBlockSize);
    EXPECT_EQ(1, stream.GetCopyFlag());
    const std::size_t total = 3 * static_cast<std::size_t>(qnSimulationCopyStream::kEngineBlockSize);
    std::vector<std::uint8_t> model(total);
    std::mt19937 random(77);
    for (std::uint8_t& b : model)
        b = static_cast<std::uint8_t>(random());
    std::uniform_int_distribution<std::size_t> piece(0, 3u << 20);
    misc::qnBinOutputStream& out = stream;
    for (std::size_t at = 0; at < total;)
    {
        // A piece can be 0 bytes, which just draws again, and the last one is cut to what is
        // missing from the total.
        const std::uint64_t n = std::min(piece(random), total - at);
        out.Write(model.data() + at, n);
        at += static_cast<std::size_t>(n);
    }
    // Three blocks hold the whole content; a fourth may have been started when a write filled the
    // third exactly.
    EXPECT_LE(stream.GetBuffer().GetBlockCount(), 4u);
    misc::qnBinInputStream& in = stream;
    std::vector<std::uint8_t> back(total + 1);
    for (std::size_t at = 0; at < total;)
    {
        // At least one byte is wanted, so a length of 0 would mean that content is missing. The
        // last request may go beyond the end, and then delivers only the rest.
        std::uint64_t n = piece(random) + 1;
        in.Read(back.data() + at, n);
        ASSERT_GT(n, 0u);
        at += static_cast<std::size_t>(n);
    }
    std::uint64_t none = 1;
    in.Read(back.data() + total, none);
    EXPECT_EQ(0u, none);
    back.resize(total);
    EXPECT_TRUE(model == back);
}
} // namespace SimulationCopyBufferTest
