// The render sub-volume grid: axis arithmetic, linear order, the nail-range
// to sub-volume-range rule, the new record and the record copy.
#include "StockTestSupport.h"

#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes3d.h>

#include <gtest/gtest.h>

#include <string>

namespace render_sub_volume_grid_test
{
using Ardeval::qnBaseRenderSubVolume;
using Grid = Ardeval::qnvFieldRenderSubVolumes3d<>;
using stocktest::Axis;

TEST(RenderSubVolumeGrid, AxisRecordsFromNailCounts)
{
    struct AxisCase
    {
        int nails;
        int size;
        int count;
    };
    // Counts round up, so 33 nails of size 32 need a second sub-volume for a single nail, and 31
    // nails of size 8 need 4. An axis of 0 nails gives count 0, and the element array, whose
    // length is the product of the three counts, is then empty.
    const AxisCase cases[] = {{100, 32, 4}, {64, 32, 2}, {1, 32, 1}, {0, 32, 0}, {33, 32, 2}, {31, 8, 4}};
    for (const AxisCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.nails) + " nails, size " + std::to_string(c.size));
        const Grid grid(Axis(c.nails, 0.25f, -1.0f), Axis(3, 0.5f), Axis(2, 1.0f), c.size, 4, 2);
        EXPECT_EQ(c.count, grid.GetCountX());
        EXPECT_EQ(1, grid.GetCountY());
        EXPECT_EQ(1, grid.GetCountZ());
        EXPECT_EQ(std::size_t(c.count), grid.elements.size());
        EXPECT_EQ(c.size, grid.axes.Get(0).edge);
        EXPECT_FLOAT_EQ(float(c.size) * 0.25f, grid.axes.Get(0).size) << "extent per sub-volume";
        // The covered length counts whole sub-volumes, not nails: 100 nails at 0.25 with size 32
        // give 4 * 32 * 0.25 = 32, beyond the last nail at 24.75 from the origin.
        EXPECT_FLOAT_EQ(float(c.count) * float(c.size) * 0.25f, grid.axes.Get(0).extent) << "covered length";
    }
    // The last of the 4 spans nails 96 to 127 of which 96 to 99 exist.
    const Grid grid(Axis(100, 0.1f), Axis(10), Axis(10), 32);
    std::int32_t first = 0, end = 0;
    grid.GetNailRange(0, 3, first, end);
    EXPECT_EQ(96, first);
    EXPECT_EQ(100, end) << "clipped to the field";
    EXPECT_FLOAT_EQ(3.2f, grid.axes.Get(0).size);
}

TEST(RenderSubVolumeGrid, DefaultGridIsEmpty)
{
    const Grid grid;
    EXPECT_EQ(0, grid.GetCountX());
    EXPECT_EQ(0, grid.GetCountY());
    EXPECT_EQ(0, grid.GetCountZ());
    EXPECT_TRUE(grid.elements.empty());
    int visits = 0;
    for (std::int32_t i = 0; i < grid.GetCountX(); ++i)
        for (std::int32_t j = 0; j < grid.GetCountY(); ++j)
            for (std::int32_t k = 0; k < grid.GetCountZ(); ++k)
                ++visits;
    for (const qnBaseRenderSubVolume& r : grid.elements)
        visits += r.changed ? 1 : 0;
    EXPECT_EQ(0, visits);
    // Even without nails the spacing is 1 rather than 0, so dividing by it is defined.
    EXPECT_EQ(1.0f, grid.GetScaling(0).spacing);
}

TEST(RenderSubVolumeGrid, NailRangesToSubVolumeRanges)
{
    struct RangeCase
    {
        std::int32_t lo, hi, first, end;
    };
    // 100 nails, size 32: 4 sub-volumes.
    const RangeCase cases[] = {{0, 32, 0, 1},   {31, 33, 0, 2},  {-5, 3, 0, 1},     {0, 33, 0, 2},
                               {96, 200, 3, 4}, {64, 64, 2, 2},  {-40, -33, 0, -1}, {128, 140, 4, 4},
                               {32, 64, 1, 2},  {-1, 0, 0, 0}};
    const Grid grid(Axis(100), Axis(1), Axis(1), 32);
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE("[" + std::to_string(c.lo) + ", " + std::to_string(c.hi) + ")");
        // Both outputs start at -7, which no case expects, so an output left unwritten fails.
        std::int32_t first = -7, end = -7;
        // Both ranges are half-open. First is lo / 32 rounded down and held at 0, end is hi / 32
        // rounded up and held at the count: [31, 33) gives 0 and 2, [96, 200) gives 3 and 4. End
        // has no lower bound, so [-40, -33) gives 0 and -1; a loop from first to end then runs
        // zero times, but end - first is no size.
        grid.GetSubVolumeIndexRange(0, c.lo, c.hi, first, end);
        EXPECT_EQ(c.first, first);
        EXPECT_EQ(c.end, end);
    }
}

TEST(RenderSubVolumeGrid, LinearOrderAndNewRecords)
{
    Grid grid(Axis(40), Axis(50), Axis(60), 10);
    ASSERT_EQ(4, grid.GetCountX());
    ASSERT_EQ(5, grid.GetCountY());
    ASSERT_EQ(6, grid.GetCountZ());
    for (std::int32_t k = 0; k < 6; ++k)
        for (std::int32_t j = 0; j < 5; ++j)
            for (std::int32_t i = 0; i < 4; ++i)
            {
                // X runs fastest, then Y, then Z; index 70 below is 2 + (2 + 3 * 5) * 4.
                const std::size_t m = std::size_t(i + (j + k * 5) * 4);
                ASSERT_EQ(m, grid.IndexOf(i, j, k));
                std::int32_t x = -1, y = -1, z = -1;
                grid.CoordinatesOf(m, x, y, z);
                ASSERT_EQ(i, x);
                ASSERT_EQ(j, y);
                ASSERT_EQ(k, z);
            }
    std::int32_t x = -1, y = -1, z = -1;
    grid.CoordinatesOf(70, x, y, z);
    EXPECT_EQ(2, x);
    EXPECT_EQ(2, y);
    EXPECT_EQ(3, z);
    const qnBaseRenderSubVolume& r = grid(3, 4, 5);
    // A new record claims no uniformity and is marked changed and due for a full update, so it
    // cannot pass for one that is already drawn.
    EXPECT_FALSE(r.zUniform || r.yUniform || r.xUniform || r.uniform || r.sentinelOnly);
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(r.empty);
    EXPECT_TRUE(r.fullUpdate);
    EXPECT_EQ(0u, r.triangleCount);
    EXPECT_EQ(0u, r.listedCount);
    EXPECT_EQ(0, r.refineFactor);
}

TEST(RenderSubVolumeGrid, CopyResizesTheTargetAndKeepsItsAxes)
{
    Grid source(Axis(40), Axis(40), Axis(40), 10);
    source(1, 2, 3).uniform = true;
    source(3, 3, 3).triangleCount = 17;
    Grid target(Axis(8), Axis(8), Axis(8), 4);
    source.CopyRenderSubVolumes(target);
    EXPECT_EQ(source.elements.size(), target.elements.size());
    EXPECT_EQ(2, target.GetCountX()) << "the target's axis records stay";
    EXPECT_EQ(4, target.axes.Get(0).edge);
    // The index has to come from the source: IndexOf(1, 2, 3) is 1 + (2 + 3 * 4) * 4 = 57 there,
    // while the target's own axes still describe 2 * 2 * 2 = 8 records.
    EXPECT_TRUE(target.elements[source.IndexOf(1, 2, 3)].uniform);
    EXPECT_EQ(17u, target.elements[source.IndexOf(3, 3, 3)].triangleCount);
    Grid empty;
    // Copying from a default grid leaves the target without records, so the copy replaces the
    // array rather than merging into it.
    empty.CopyRenderSubVolumes(target);
    EXPECT_TRUE(target.elements.empty());
}
} // namespace render_sub_volume_grid_test
