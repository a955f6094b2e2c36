// Counts read from a stream must not drive allocations larger than the data:
// every reader here gets a 100-byte stream that announces far more elements
// than it holds, and a counting allocator watches the largest request.
#include "BinaryTestSupport.h"

#include <testsupport/AllocationCounting.h>
#include <testsupport/GeometryTestSupport.h>

#include <moves/qnBin2dGeometry.h>
#include <moves/qnBinCadcamTypes.h>
#include <moves/qnBoostArchives.h>

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/vector.hpp>

#include <cstring>
#include <functional>
#include <limits>

// The test binary's operator new watches the largest request (AllocationCounting.h).
QN_COUNTING_OPERATOR_NEW

namespace
{
using testsupport::ByteBuilder;
// 2^40 needs an 8-byte count. Even at one byte per element it announces about a terabyte, so a
// reader that reserves by the count is certain to exceed the limit below.
constexpr std::uint64_t kHuge = 1ull << 40;
constexpr std::size_t kFewKilobytes = 16 * 1024;

// The builder's bytes padded with zeros to 100 bytes.
bintest::Bytes HundredBytes(ByteBuilder b)
{
    // An 8-byte count leaves 92 zero bytes behind it. The reader thus finds some data after the
    // count and has to compare the count with what is left, not merely notice an empty stream.
    while (b.size() < 100)
        b.Byte(0);
    return b.Get();
}

// Each case pairs the bytes of a stream with the call that reads them, and must end in error 2018
// while the largest single allocation stays small.
TEST(BinaryCorruptCounts, EndIn2018WithoutLargeAllocations)
{
    using Read = std::function<void(misc::qnMemoryIOStream&)>;
    // Wraps a read that needs a cadcam reader into one that takes a plain stream. The inner lambda
    // captures read by value because it outlives the parameter. The local name does not hide the
    // namespace, as lookup before :: ignores variables.
    auto cadcam = [](const std::function<void(cadcam::qnBICadcamTypes2&)>& read) -> Read
    {
        return [read](misc::qnMemoryIOStream& stream)
        {
            std::vector<cadcam::qnLostDataNote> notes;
            cadcam::qnBICadcamTypes2 reader(&stream, 882, false, &notes, true, true);
            read(reader);
        };
    };
    struct Case
    {
        const char* name;
        ByteBuilder bytes;
        Read read;
    };
    const Case cases[] = {
        {"2^40 characters", ByteBuilder().UInt64(kHuge),
         [](auto& stream)
         {
             misc::qnBIBasicTypes reader(&stream, false, true, true);
             std::wstring text;
             reader.ReadWString(text);
         }},
        {"2^32 - 1 one-byte characters", ByteBuilder().UInt32(0xFFFFFFFFu),
         [](auto& stream)
         {
             // This reader takes a 4-byte count, so 0xFFFFFFFF is the largest it can meet.
             misc::qnBIBasicTypes reader(&stream, false, false, false);
             std::wstring text;
             reader.ReadWString(text);
         }},
        {"2^40 short-string units", ByteBuilder().UInt64(kHuge),
         [](auto& stream)
         {
             misc::qnBIBasicTypes reader(&stream, false, true, true);
             std::u16string text;
             reader.ReadShortString(text);
         }},
        {"2^40 points", ByteBuilder().UInt64(kHuge),
         cadcam(
             [](auto& r)
             {
                 std::vector<cadcam::qnTPoint3d<double>> points;
                 r.ReadPointList(points);
             })},
        {"a 2^33 x 2^33 grid", ByteBuilder().UInt64(1ull << 33).UInt64(1ull << 33),
         cadcam(
             [](auto& r)
             {
                 // The product 2^66 wraps to 0 in 64 bits, so a check that only multiplies rows by
                 // columns would accept this grid.
                 std::vector<std::vector<double>> grid;
                 r.ReadDoubleGrid(grid);
             })},
        {"a 2^20 x 2^20 grid", ByteBuilder().UInt64(1ull << 20).UInt64(1ull << 20),
         cadcam(
             [](auto& r)
             {
                 // Here the product is 2^40 and does not wrap. The row count alone would already
                 // need megabytes for the outer vector.
                 std::vector<std::vector<cadcam::qnPoint4d>> grid;
                 r.ReadPoint4dGrid(grid);
             })},
        {"2^40 knots", ByteBuilder().UInt64(kHuge).UInt64(kHuge),
         cadcam(
             [](auto& r)
             {
                 std::vector<double> u;
                 std::vector<double> v;
                 r.ReadKnotVectors(u, v);
             })},
        {"2^40 mesh points", ByteBuilder().UInt64(1).Int32(1).UInt64(kHuge),
         cadcam(
             [](auto& r)
             {
                 // The two leading values take 12 bytes and the point count 8, which leaves 80
                 // bytes of padding.
                 misc::qnAutoPointer<cadcam::qnTMesh<double>> mesh;
                 r.GetHelper().ReadMesh(mesh);
             })},
        {"2^40 mesh triangles",
         ByteBuilder::Of<float>().UInt64(1).Int32(1).UInt64(1).Point3d(0, 0, 0).UInt64(kHuge),
         cadcam(
             [](auto& r)
             {
                 // One valid point comes first so that reading gets as far as the triangle count.
                 // The builder writes floats to match the float mesh.
                 misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
                 r.GetHelper().ReadMesh(mesh);
             })},
        {"2^40 polyline points", ByteBuilder().Int32(5).UInt64(kHuge),
         [](auto& stream)
         {
             cadcam::qnBI2dGeometry<double> reader(&stream, 882, true);
             misc::qnAutoPointer<cadcam::qn2dGeometry<double>> geometry;
             reader.ReadGeometry(geometry);
         }},
        {"2^40 contour elements", ByteBuilder().Int32(4).UInt64(kHuge),
         [](auto& stream)
         {
             cadcam::qnBI2dGeometry<float> reader(&stream, 882, true);
             misc::qnAutoPointer<cadcam::qn2dGeometry<float>> geometry;
             reader.ReadGeometry(geometry);
         }},
        {"a Bezier of the largest degree", ByteBuilder().Int32(std::numeric_limits<std::int32_t>::max()),
         [](auto& stream)
         {
             // A Bezier curve has one control point more than its degree, and adding 1 to this
             // degree overflows 32 bits.
             cadcam::qnBI2dGeometry<double> reader(&stream, 882, true);
             geometry_test::TestCurve curve;
             reader.ReadBezier(curve);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stream is built before the watch starts, so its own buffer does not count towards
        // the largest request.
        auto stream = bintest::StreamOf(HundredBytes(c.bytes));
        std::size_t largest = 0;
        {
            const testsupport::LargestAllocation watch;
            bintest::ExpectCode([&] { c.read(*stream); }, 2018);
            // Taken while the watch is still alive and before the expectation below, whose message
            // could allocate memory of its own.
            largest = watch.Size();
        }
        EXPECT_LT(largest, kFewKilobytes);
    }
}

// A collection count in a boost archive: a count with any upper bit set, or
// one the rest of the stream cannot hold, is refused with the short-read
// error before boost reserves for it.
TEST(BinaryCorruptCounts, ArchiveCollectionBeyondTheStream)
{
    const std::vector<std::int32_t> three = {7, 8, 9};
    misc::qnMemoryIOStream written;
    {
        // The inner block destroys the archive before the bytes are examined, so that nothing is
        // left for it to write.
        misc::qnBOBoostArchive out(&written);
        out << three;
    }
    // Header (9 bytes), then the count: a vector of primitives has no class
    // information; the item version and the items follow.
    constexpr std::size_t kCountAt = 9;
    const bintest::Bytes bytes = testsupport::StreamBytes(written);
    // 9 + 8 + 4 + 12 = 33 bytes. If the layout changes, the test stops here instead of patching
    // bytes that are not the count.
    ASSERT_EQ(bytes.size(), kCountAt + 8 + 4 + 3 * 4);
    // kRefused and kEndOfData both expect error 2018 and share a branch below; they only record
    // where reading stops. 2^32 + 3 cut to 32 bits would pass for 3. 17 items cannot fit into 16
    // bytes even at one byte each. 16 items could by that measure, but they need 64 bytes, so the
    // data runs out while reading.
    enum Outcome
    {
        kRead,
        kRefused,
        kEndOfData
    };
    // After the count 16 bytes are left: the item version and the three items.
    const struct
    {
        const char* name;
        std::uint64_t count;
        Outcome outcome;
    } cases[] = {
        {"as written", 3, kRead},
        {"2^32 + 3: an upper bit set", (1ull << 32) + 3, kRefused},
        {"2^31", 1ull << 31, kRefused},
        {"2^32 - 1", 0xFFFFFFFFull, kRefused},
        {"one more than the bytes left", 17, kRefused},
        {"as many as the bytes left", 16, kEndOfData},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        bintest::Bytes patched = bytes;
        // Overwrites just the 8 count bytes, in the machine's byte order; header, item version and
        // items stay as written.
        std::memcpy(patched.data() + kCountAt, &c.count, 8);
        auto stream = bintest::StreamOf(patched);
        std::vector<std::int32_t> back;
        std::size_t largest = 0;
        {
            const testsupport::LargestAllocation watch;
            // Created inside the watch, so allocations made while opening the archive count as
            // well.
            misc::qnBIBoostArchive in(stream.get());
            if (c.outcome == kRead)
            {
                in >> back;
                EXPECT_EQ(back, three);
            }
            else
                bintest::ExpectCode([&] { in >> back; }, 2018);
            largest = watch.Size();
        }
        // This also holds for the unchanged count of 3, which shows that the limit leaves room for
        // a normal read.
        EXPECT_LT(largest, kFewKilobytes);
    }
}
} // namespace
