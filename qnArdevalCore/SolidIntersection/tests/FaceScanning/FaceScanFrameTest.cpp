/*
 * Drives the row scan directly and checks which nails it hands to the setter, with what heights
 * and normals. Most tests give a ScanFrame an interval per row, call SetRows so that the
 * collection takes up the row bounds, scan a face and then read the calls the setter recorded.
 * Rows and intervals exclude their lower bound and include the upper one, while the scanner's
 * ranges are half-open the other way round. Nails are handled in blocks of four with a tail for
 * the rest, so interval lengths are chosen to reach both. The remaining tests cover the real
 * field's nail setters and the scratch buffers.
 */
#include "FaceScanning/FaceScanFrameSupport.h"
#include "FaceScanning/OutlineScan.h"

#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnmiscException.h>
#include <testsupport/AllocationCounting.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <limits>
#include <set>

namespace face_scan_frame_test
{
namespace
{
using namespace sitest;
using Ardeval::qnvSweepGrid;
using Ardeval::RangeI;

TEST(FaceScanFrame, ScansExactlyTheRowsAndNailsInsideTheRanges)
{
    // In the first case rows 3 to 25 meet [5, 20) in 15 rows and nails 1 to 35 meet [3, 30) in 27,
    // which makes 405 calls. The third case leaves the single nail (8, 11).
    struct Case
    {
        int first, last; // collection rows (first, last]
        RangeI x, y;     // scanner ranges
        int lo, hi;      // every row's interval (lo, hi]
    };
    const Case cases[] = {
        {2, 25, RangeI(3, 30), RangeI(5, 20), 0, 35},
        {-5, 50, RangeI(0, 40), RangeI(0, 40), -10, 60},
        {10, 11, RangeI(0, 40), RangeI(0, 40), 7, 8},
        {10, 10, RangeI(0, 40), RangeI(0, 40), 0, 30}, // empty collection
        {0, 30, RangeI(5, 5), RangeI(0, 40), 0, 30},   // empty x range
        {0, 30, RangeI(0, 40), RangeI(9, 3), 0, 30},   // empty y range
        {19, 25, RangeI(0, 40), RangeI(0, 20), 0, 30}, // row 20 lies outside [y0, y1)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rows (" << c.first << ", " << c.last << "]");
        ScanFrame f;
        f.scanner.xRange = c.x;
        f.scanner.yRange = c.y;
        // Rows outside the grid get an interval too, so that they are left out because of the
        // ranges and not because they are open.
        for (int r = -10; r < 60; ++r)
            f.segment.rows[r] = {c.lo, c.hi};
        f.SetRows(c.first, c.last);
        Ardeval::SI::FaceScanning::qnvHorizontalPlaneSurface face{1.5f};
        f.Scan(face);
        std::set<std::pair<int, int>> expected;
        for (int j = c.first + 1; j <= c.last; ++j)
            for (int i = c.lo + 1; i <= c.hi; ++i)
                if (c.x.Contains(i) && c.y.Contains(j))
                    expected.insert({i, j});
        EXPECT_EQ(f.CalledNails(), expected);
        // The set hides a nail that is handed over twice; the number of calls does not.
        EXPECT_EQ(f.setter.calls.size(), expected.size());
    }
}

TEST(FaceScanFrame, SkipsRowsTheSegmentsLeaveOpen)
{
    ScanFrame f;
    f.segment.rows[4] = {2, 9};
    // INT_MIN and INT_MAX stand for a side without a bound. One open side is enough to skip the
    // row, even though the x range could have closed it.
    f.segment.rows[5] = {INT_MIN, 9}; // open below
    f.segment.rows[6] = {2, INT_MAX}; // open above
    // row 7 has no entry: open on both sides
    f.segment.rows[8] = {30, 31};
    f.SetRows(3, 8);
    Ardeval::SI::FaceScanning::qnvHorizontalPlaneSurface face{0.0f};
    f.Scan(face);
    std::set<int> rows;
    for (const auto& c : f.setter.calls)
        rows.insert(c.j);
    EXPECT_EQ(rows, (std::set<int>{4, 8}));
    // Row 4 gives nails 3 to 9, seven calls, and row 8 gives nail 31 alone.
    EXPECT_EQ(f.setter.calls.size(), 8u);
}

// Blocks use a running sum of coordinates, the tail the exact product: both
// stay within a few ULP of the plane's value at the exact coordinate; the
// SSE2 and scalar lanes agree bit for bit.
TEST(FaceScanFrame, IntervalLengthsOneToNineAgreeBetweenBlocksTailAndLanes)
{
    const float n[3] = {0.3f, -0.2f, 0.9327379f};
    const float p[3] = {1.25f, -0.5f, 7.0f};
    // Lengths 1 to 3 are all tail, 4 and 8 are whole blocks, and 9 is two blocks with a tail of
    // one.
    for (int length = 1; length <= 9; ++length)
    {
        SCOPED_TRACE(testing::Message() << "nails " << length);
        ScanFrame sse(64, 8, 0.37f, -3.1f), scalar(64, 8, 0.37f, -3.1f);
        for (ScanFrame* f : {&sse, &scalar})
        {
            f->segment.rows[3] = {10, 10 + length};
            f->SetRows(2, 3);
        }
        // One descriptor per scan, because the scan takes it by non-const reference and may
        // prepare values for each row in it.
        Ardeval::SI::FaceScanning::qnvPlaneSurface face(n, p), face2(n, p);
        sse.Scan<decltype(face), qnvLanesSSE2>(face);
        scalar.Scan<decltype(face2), qnvLanesScalar>(face2);
        ASSERT_EQ(sse.setter.calls.size(), static_cast<std::size_t>(length));
        ASSERT_EQ(scalar.setter.calls.size(), static_cast<std::size_t>(length));
        const float v = sse.grid.rowAxis.GetRowCoordinate(3);
        for (int k = 0; k < length; ++k)
        {
            const auto& a = sse.setter.calls[k];
            EXPECT_EQ(a.i, 11 + k);
            EXPECT_EQ(a.j, 3);
            EXPECT_EQ(Bits(a.h), Bits(scalar.setter.calls[k].h));
            // The first nail, 11, lies at 11 * 0.37 - 3.1 = 0.97. The heights stay between about 5
            // and 7, so both floats have the same sign, which UlpDistance requires.
            const float x = float(a.i) * 0.37f + -3.1f;
            const float exact = (face.offset - face.normal[0] * x - face.normal[1] * v) * face.inverseNormalZ;
            EXPECT_LE(UlpDistance(a.h, exact), 4) << a.h << " vs " << exact;
        }
    }
}

TEST(FaceScanFrame, InvalidHeightsNeverReachTheSetterAndTheSentinelDoes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Nails 1..13: block 1-4 mixed, block 5-8 all invalid, block 9-12 valid, tail 13.
    const float table[16] = {0.0f, 1.0f,     nan,     inf,  3e37f, nan,  inf,  -inf,
                             -nan, -FLT_MAX, FLT_MAX, 2.0f, 5.0f,  -inf, 0.0f, 0.0f};
    const std::set<int> valid = {1, 4, 9, 10, 11, 12};
    for (bool useScalar : {false, true})
    {
        SCOPED_TRACE(useScalar ? "scalar" : "sse2");
        ScanFrame f;
        // Spacing 1 and origin 0 make each coordinate a whole number that a float sum keeps
        // exactly, so the table lookup by truncation finds the right entry. The interval has to
        // stay within the 16 entries.
        f.segment.rows[2] = {0, 13};
        f.SetRows(1, 2);
        sitest::TableFace face{table, {0.5f, 0.25f, 1.0f}};
        if (useScalar)
            f.Scan<sitest::TableFace, qnvLanesScalar>(face);
        else
            f.Scan<sitest::TableFace, qnvLanesSSE2>(face);
        std::set<int> called;
        for (const auto& c : f.setter.calls)
        {
            called.insert(c.i);
            // Compared by bits, so a height has to reach the setter unchanged, the extremes of the
            // float range included.
            EXPECT_EQ(Bits(c.h), Bits(table[c.i]));
        }
        EXPECT_EQ(called, valid);
        EXPECT_EQ(f.setter.calls.size(), valid.size());
        // The second block holds nails 5 to 8, and a set bit marks an invalid lane: 15 means that
        // all four were rejected.
        EXPECT_EQ(f.scratch.blockMasks[1], 15);
        // 3e37 is a valid height and gets its normal.
        ASSERT_EQ(f.setter.slotOf.count({4, 2}), 1u);
        EXPECT_EQ((f.setter.slotOf[{4, 2}][0]), 0.5f);
    }
}

TEST(FaceScanFrame, RefusedNailsGetNoNormalAndAcceptedOnesGetTheFaceNormal)
{
    ScanFrame f;
    // Refuses nails 3, 6 and 9 of 11, which puts refusals into both blocks and into the tail. The
    // setter returns null for them, so writing a normal there would go through a null pointer.
    f.setter.refuse = [](int i, int) { return i % 3 == 0; };
    f.segment.rows[5] = {0, 11};
    f.SetRows(4, 5);
    const float n[3] = {0.0f, 0.6f, 0.8f};
    const float p[3] = {0.0f, 0.0f, 2.0f};
    Ardeval::SI::FaceScanning::qnvPlaneSurface face(n, p);
    f.Scan(face);
    EXPECT_EQ(f.setter.calls.size(), 11u);
    // Eleven calls less three refusals.
    EXPECT_EQ(f.setter.slots.size(), 8u);
    for (const auto& s : f.setter.slots)
    {
        EXPECT_EQ(s[0], 0.0f);
        EXPECT_EQ(s[1], 0.6f);
        EXPECT_EQ(s[2], 0.8f);
    }
}

// The value each nail setter hands over and the normal it writes back.
TEST(FaceScanFrame, NailSetterValueAndNormalPatterns)
{
    using Field = Ardeval::SI::qnvIntermediateDexelField;
    Ardeval::qnvListSurface surface(Ardeval::qnvCoordinateSelector(2u));
    const ArdevalUtil::qnFieldCoordinateScaling axis(4, 1.0f, 3.0f, 0.0f);
    surface.Initialize(axis, axis, 0.0f, 10.0f);
    Field::Geometry geometry(axis, Field::Geometry{}.yScaling);
    geometry.yScaling = Ardeval::qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>(
        axis, Ardeval::FieldInterleaving(1, 0));
    struct Row
    {
        int isLow, mirrored;
        float value;
        float normal[3];
    };
    const float h = 5.0f;
    const float in[3] = {0.0f, 0.5f, 2.0f};
    const Row rows[] = {
        {1, 0, h, {0.0f, 0.5f, 2.0f}},
        {0, 1, -h, {0.0f, 0.5f, -2.0f}},
        {1, 1, -h, {-0.0f, -0.5f, 2.0f}},
        {0, 0, h, {-0.0f, -0.5f, -2.0f}},
    };
    // The height is negated for a mirrored setter. The normal's z is negated when the nail end is
    // not the low one, and x and y are negated when isLow and mirrored are equal.
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "NailSetter<" << r.isLow << ", " << r.mirrored << ">");
        // A new field for each setter, so that an end set by an earlier one cannot satisfy the
        // check.
        Field field(surface, nullptr, geometry);
        float* slot = nullptr;
        float normal[3];
        auto run = [&](auto setter)
        {
            slot = setter.SetHeight(1, 2, h);
            ASSERT_NE(slot, nullptr);
            decltype(setter)::WriteNormal(slot, in[0], in[1], in[2]);
            std::memcpy(normal, slot, sizeof normal);
        };
        if (r.isLow && !r.mirrored)
            run(Field::NailSetter<1, 0>(&field));
        else if (!r.isLow && r.mirrored)
            run(Field::NailSetter<0, 1>(&field));
        else if (r.isLow)
            run(Field::NailSetter<1, 1>(&field));
        else
            run(Field::NailSetter<0, 0>(&field));
        const Field::BufferedNail& node = field.GetNode(1, 2);
        EXPECT_EQ(r.isLow ? node.lowSet : node.highSet, true);
        EXPECT_EQ(r.isLow ? node.low : node.high, r.value);
        // A comparison by value would take -0.0 for 0.0 and miss a wrong sign on the first
        // component.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Bits(normal[k]), Bits(r.normal[k])) << k;
    }
}

TEST(FaceScanFrame, WarmScansAllocateNothing)
{
    ScanFrame f(200, 20);
    for (int r = 0; r < 20; ++r)
        f.segment.rows[r] = {r, 150 + r};
    f.SetRows(-1, 19);
    Ardeval::SI::FaceScanning::qnvHorizontalPlaneSurface face{2.0f};
    // The first scan lets the scratch buffers grow to the size these rows need; the second is the
    // one that is counted.
    f.Scan(face);
    f.setter.Clear();
    // The recording setter allocates by itself; count only the frame.
    f.setter.refuse = [](int, int) { return true; };
    // Refused nails add no slot or map entry, but each call is still recorded. The 20 * 150 = 3000
    // records fit into the reserved room, so the vector does not grow while the counter runs.
    f.setter.calls.reserve(10000);
    testsupport::AllocationCounter counter;
    f.Scan(face);
    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_EQ(f.setter.calls.size(), 20u * 150u);
}

TEST(FaceScanFrame, ScratchGrowsOnlyAndKeepsItsBuffersWhenAllocationFails)
{
    qnvRowScratch scratch;
    // Nine floats need three blocks of four, hence the count of 3. The 16-byte alignment is what
    // aligned SSE loads and stores require.
    scratch.Reserve(9);
    EXPECT_EQ(scratch.capacity, 9u);
    EXPECT_EQ(scratch.heights.Count(), 3u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(scratch.heights.As<float>()) % 16, 0u);
    float* heights = scratch.heights.As<float>();
    heights[0] = 42.0f;
    scratch.Reserve(5);
    EXPECT_EQ(scratch.capacity, 9u);
    EXPECT_EQ(scratch.heights.As<float>(), heights);

    // 2^58 floats would take 2^60 bytes, which cannot be allocated. The capacity must not change
    // before the new buffers exist, or a later Reserve would trust room that is not there.
    EXPECT_THROW(scratch.Reserve(std::uint64_t(1) << 58), misc::qnMemoryException);
    EXPECT_EQ(scratch.capacity, 9u);
    EXPECT_EQ(scratch.heights.As<float>(), heights);
    EXPECT_EQ(scratch.heights.Count(), 3u);
    EXPECT_EQ(heights[0], 42.0f);
    EXPECT_EQ(scratch.endSlots.size(), 9u);

    // The copy owns separate buffers with the same contents, and they have to be aligned anew.
    qnvRowScratch copy(scratch);
    EXPECT_EQ(copy.capacity, 9u);
    EXPECT_NE(copy.heights.As<float>(), heights);
    EXPECT_EQ(copy.heights.As<float>()[0], 42.0f);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy.heights.As<float>()) % 16, 0u);
}
} // namespace
} // namespace face_scan_frame_test
