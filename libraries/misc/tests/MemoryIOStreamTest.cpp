/*
 * Exercises qnMemoryIOStream as one growing byte buffer with a single position for reading and
 * writing. A write starts at the position, overwrites what is there, extends the size only past
 * the old end and leaves the position behind its last byte. The length given to Read is in and
 * out: the wanted count goes in, the delivered count comes out. Other tests cover capacity growth,
 * taking over a caller's array, the state after errors, and deletion through either base
 * interface.
 */
#include <misc/qnMemoryIOStream.h>
#include <misc/qnRangeException.h>
#include <misc/qnmiscException.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace memory_io_stream_test
{
using misc::qnMemoryIOStream;

namespace
{
std::vector<std::uint8_t> Iota(std::size_t n, std::uint8_t start = 0)
{
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

std::vector<std::uint8_t> ReadEverything(qnMemoryIOStream& s)
{
    s.SetPosition(0);
    // Ten bytes more than the stream claims to hold are requested, so surplus data would show up
    // in the result. The count Read hands back then cuts the vector to what was delivered.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.GetSize()) + 10);
    std::uint64_t length = out.size();
    s.Read(out.data(), length);
    out.resize(static_cast<std::size_t>(length));
    return out;
}
} // namespace

TEST(MemoryIOStream, NewStreamIsEmptyAndAcceptsOnlyPositionZero)
{
    qnMemoryIOStream s;
    EXPECT_EQ(0u, s.GetSize());
    EXPECT_EQ(0u, s.GetPosition());
    EXPECT_EQ(nullptr, s.GetBuffer());
    std::uint8_t buffer[10];
    std::uint64_t length = 10;
    s.Read(buffer, length);
    EXPECT_EQ(0u, length);
    EXPECT_NO_THROW(s.SetPosition(0));
    EXPECT_THROW(s.SetPosition(1), misc::qnIdxRangeException<std::size_t>);
}

// Growth is quotient plus one page, also for an exact multiple.
TEST(MemoryIOStream, GrowthFollowsWholePages)
{
    struct Case
    {
        std::uint64_t pageSize;
        std::vector<std::uint64_t> writes;
        std::uint64_t capacity;
    };
    // Capacity is (needed / page + 1) * page: 250 bytes with page 100 give 2 + 1 pages, so 300,
    // and 100 bytes give 200. Two writes of 4 with page 1 end at 8 / 1 + 1 = 9. An empty write
    // reserves nothing.
    const Case cases[] = {
        {1, {4}, 5}, {1, {4, 4}, 9}, {100, {100}, 200}, {100, {99}, 100}, {100, {250}, 300}, {7, {0}, 0},
    };
    for (const Case& c : cases)
    {
        qnMemoryIOStream s;
        s.SetPageSize(c.pageSize);
        std::uint64_t total = 0;
        for (std::uint64_t n : c.writes)
        {
            const auto bytes = Iota(static_cast<std::size_t>(n));
            s.Write(bytes.data(), n);
            total += n;
        }
        EXPECT_EQ(c.capacity, s.GetCapacity()) << "page size " << c.pageSize;
        EXPECT_EQ(total, s.GetSize());
        EXPECT_EQ(total, s.GetPosition());
    }
}

TEST(MemoryIOStream, WriteThenReadBackAndPositionLimits)
{
    qnMemoryIOStream s;
    const auto bytes = Iota(10, 1);
    s.Write(bytes.data(), 10);
    // One past the last byte is a valid position, the one for appending. The exception for 11
    // names 9 as the highest index, which is the last byte and not the last allowed position.
    EXPECT_NO_THROW(s.SetPosition(10));
    try
    {
        s.SetPosition(11);
        FAIL() << "no range exception";
    }
    catch (const misc::qnIdxRangeException<std::size_t>& e)
    {
        EXPECT_EQ(11u, e.GetIndex());
        EXPECT_EQ(9u, e.GetMaxIndex());
    }
    EXPECT_EQ(10u, s.GetPosition()) << "a refused position leaves the position alone";
    EXPECT_EQ(bytes, ReadEverything(s));
}

TEST(MemoryIOStream, WritingInsideOverwritesAndExtendsOnlyPastTheEnd)
{
    const auto first = Iota(10);
    const auto second = Iota(5, 100);
    {
        qnMemoryIOStream s;
        s.Write(first.data(), 10);
        // Bytes 8 and 9 are overwritten and three more are appended, so the size becomes 8 + 5 =
        // 13.
        s.SetPosition(8);
        s.Write(second.data(), 5);
        EXPECT_EQ(13u, s.GetSize());
        EXPECT_EQ(13u, s.GetPosition());
        std::vector<std::uint8_t> expected(first.begin(), first.begin() + 8);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(expected, ReadEverything(s));
    }
    {
        qnMemoryIOStream s;
        s.Write(first.data(), 10);
        s.SetPosition(2);
        s.Write(second.data(), 3);
        EXPECT_EQ(10u, s.GetSize());
        std::vector<std::uint8_t> expected = first;
        std::copy(second.begin(), second.begin() + 3, expected.begin() + 2);
        EXPECT_EQ(expected, ReadEverything(s));
    }
}

TEST(MemoryIOStream, ResetBufferAdoptsTheArray)
{
    qnMemoryIOStream s;
    const auto old = Iota(3);
    s.Write(old.data(), 3);
    // The array comes from new[] and is not deleted here, because the stream owns it after
    // ResetBuffer. The equal address below shows that the bytes are not copied.
    std::uint8_t* array = new std::uint8_t[16];
    for (int i = 0; i < 16; ++i)
        array[i] = static_cast<std::uint8_t>(200 + i);
    s.ResetBuffer(array, 16);
    EXPECT_EQ(16u, s.GetSize());
    EXPECT_EQ(0u, s.GetPosition());
    EXPECT_EQ(array, s.GetBuffer());
    EXPECT_EQ(std::vector<std::uint8_t>(array, array + 16), ReadEverything(s));
    // Writing at 16 needs 17 bytes. The expected 32 matches a page size of 16, the adopted length:
    // 17 / 16 + 1 = 2 pages. After this growth array must no longer be used.
    s.SetPosition(16);
    const std::uint8_t one = 7;
    s.Write(&one, 1);
    EXPECT_EQ(32u, s.GetCapacity());
    EXPECT_EQ(17u, s.GetSize());
}

TEST(MemoryIOStream, ResetBufferWithNullThrowsAndEmpties)
{
    qnMemoryIOStream s;
    const auto bytes = Iota(5);
    s.Write(bytes.data(), 5);
    try
    {
        s.ResetBuffer(nullptr, 42);
        FAIL() << "no exception";
    }
    catch (const misc::qnMemoryException& e)
    {
        // The exception repeats the refused size. The old five bytes are gone too: a failed reset
        // leaves an empty stream with page size 1, not the previous content.
        EXPECT_EQ(42u, e.GetRequestedSize());
    }
    EXPECT_EQ(0u, s.GetSize());
    EXPECT_EQ(0u, s.GetPosition());
    EXPECT_EQ(nullptr, s.GetBuffer());
    EXPECT_EQ(1u, s.GetPageSize());
}

TEST(MemoryIOStream, ReadAllReportsWhatReadReports)
{
    qnMemoryIOStream s;
    const auto bytes = Iota(6);
    s.Write(bytes.data(), 6);
    s.SetPosition(2);
    std::uint8_t out[10] = {0};
    std::uint64_t length = 10;
    static_cast<misc::qnBinInputStream&>(s).ReadAll(out, length);
    EXPECT_EQ(4u, length);
    EXPECT_EQ(2, out[0]);
    EXPECT_EQ(5, out[3]);
}

TEST(MemoryIOStream, RefusedGrowthKeepsTheStream)
{
    qnMemoryIOStream s;
    const auto bytes = Iota(4);
    s.Write(bytes.data(), 4);
    // The eight bytes needed do not fit the capacity of 5, and one page of nearly 2^63 bytes
    // cannot be allocated. The failure must leave size, position, capacity and content as they
    // were.
    s.SetPageSize(~0ull / 2);
    EXPECT_THROW(s.Write(bytes.data(), 4), misc::qnMemoryException);
    EXPECT_EQ(4u, s.GetSize());
    EXPECT_EQ(4u, s.GetPosition());
    EXPECT_EQ(5u, s.GetCapacity());
    EXPECT_EQ(bytes, ReadEverything(s));
}

namespace
{
// Counts its destructions, which run only when deletion reaches the most
// derived object whichever base it is deleted through.
class CountedStream : public qnMemoryIOStream
{
public:
    explicit CountedStream(int& destroyed) : m_destroyed(destroyed)
    {
        const std::uint8_t bytes[3] = {1, 2, 3};
        Write(bytes, 3); // a buffer the stream must free as well
    }
    ~CountedStream() override { ++m_destroyed; }

private:
    int& m_destroyed;
};
} // namespace

TEST(MemoryIOStream, DeletingThroughEitherInterfaceDeletesTheWholeObject)
{
    int destroyed = 0;
    misc::qnBinOutputStream* out = new CountedStream(destroyed);
    delete out;
    EXPECT_EQ(1, destroyed);
    misc::qnBinInputStream* in = new CountedStream(destroyed);
    // At most one base can sit at the start of the object, so deleting through the other must
    // first find the real start. That works only with virtual destructors in both interfaces.
    EXPECT_NE(static_cast<void*>(in),
              static_cast<void*>(static_cast<misc::qnBinOutputStream*>(static_cast<qnMemoryIOStream*>(in))))
        << "the two interfaces sit at different addresses of the object";
    delete in;
    EXPECT_EQ(2, destroyed);
}
} // namespace memory_io_stream_test
