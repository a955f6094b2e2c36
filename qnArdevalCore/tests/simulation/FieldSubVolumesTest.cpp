/*
 * Checks how a nail field is cut into equal sub-volumes and how moves are assigned to them. Each
 * axis is divided by an edge length in nails, and the resulting layout drives element numbering,
 * box-to-range queries and the per-sub-volume move lists. The map test feeds a stub source of
 * swept boxes through a layout and reads the lists back. Expected values are worked out by hand
 * from spacing, origin and edge, so changing the helpers' defaults shifts them.
 */
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace field_sub_volumes_test
{
using namespace Ardeval;
using ArdevalUtil::qnFieldCoordinateScaling;
using P = cadcam::qnTPoint3d<float>;

namespace
{
// The third argument spans count - 1 gaps: 100 nails at 0.5 reach 49.5, and a count of 0 gives
// -0.5.
qnFieldCoordinateScaling Axis(int count, float spacing = 0.5f, float origin = 0.0f)
{
    return qnFieldCoordinateScaling(count, spacing, float(count - 1) * spacing, origin);
}

SubVolumeLayout Layout(int nx, int ny, int nz, int edge, float spacing = 0.5f, float origin = 0.0f)
{
    return qnvFieldSubVolumes<int>(Axis(nx, spacing, origin), Axis(ny, spacing, origin),
                                   Axis(nz, spacing, origin), edge, edge, edge)
        .axes;
}
} // namespace

TEST(FieldSubVolumes, DivisionRoundsUpAndFillsElements)
{
    struct Case
    {
        int nails, edge, count;
    } cases[] = {{100, 16, 7}, {96, 16, 6}, {1, 16, 1}, {0, 16, 0}, {17, 16, 2}, {5, 1, 5}};
    for (const Case& c : cases)
    {
        const SubVolumeAxis a = SubVolumeAxis::Divide(Axis(c.nails), c.edge);
        EXPECT_EQ(a.count, c.count) << c.nails;
        EXPECT_FLOAT_EQ(a.size, float(c.edge) * 0.5f);
        // The extent covers whole sub-volumes, not just the nails: 7 * 16 * 0.5 = 56 for 100
        // nails.
        EXPECT_FLOAT_EQ(a.extent, float(c.count) * float(c.edge) * 0.5f);
    }
    const qnvFieldSubVolumes<int> grid(Axis(100), Axis(96), Axis(10), 16, 16, 16, 7);
    EXPECT_EQ(grid.elements.size(), 7u * 6u * 1u);
    for (int e : grid.elements)
        EXPECT_EQ(e, 7);
    std::int32_t first, end;
    // Nail ranges are half-open and clipped to the field: sub-volume 6 would run from 96 to 112
    // but ends at 100.
    grid.GetNailRange(0, 6, first, end);
    EXPECT_EQ(first, 96);
    EXPECT_EQ(end, 100);
    const qnvFieldSubVolumes<int> copy(grid.axes);
    EXPECT_TRUE(copy.axes == grid.axes);
    EXPECT_EQ(copy.elements.size(), grid.elements.size());
}

TEST(FieldSubVolumes, ElementNumberBothWays)
{
    // The counts 4, 3 and 6 all differ, so swapped axes would show up in the element number.
    qnvFieldSubVolumes<int> grid(Axis(64), Axis(48), Axis(96), 16, 16, 16);
    ASSERT_EQ(grid.GetCountX(), 4);
    ASSERT_EQ(grid.GetCountY(), 3);
    // X runs fastest, then y, then z: 1 + 4 * (2 + 3 * 5) = 69.
    EXPECT_EQ(grid.IndexOf(1, 2, 5), 69u);
    std::int32_t x, y, z;
    grid.CoordinatesOf(69, x, y, z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 5);
    grid(1, 2, 5) = 42;
    EXPECT_EQ(grid[69], 42);
}

TEST(FieldSubVolumes, BoxRanges)
{
    // 100 nails, spacing 0.5, origin 1: sub-volume s starts at nail 16 s, x = 1 + 8 s.
    const SubVolumeLayout layout = Layout(100, 100, 100, 16, 0.5f, 1.0f);
    // lo is inclusive and hi exclusive. A maximum of 9.0 is exactly 1 + 8 * 1, so sub-volume 1 is
    // included and hi is 2; 8.9 leaves hi at 1.
    struct Case
    {
        const char* what;
        float low, high;
        int lo, hi;
    } cases[] = {
        {"before the origin", -50.0f, 2.0f, 0, 1},
        {"beyond the last", 40.0f, 500.0f, 4, 7},
        {"outside below", -50.0f, -10.0f, 0, 0},
        {"outside above", 100.0f, 200.0f, 7, 7},
        {"maximum on the first nail of sub-volume 1", 2.0f, 9.0f, 0, 2},
        {"just below that nail", 2.0f, 8.9f, 0, 1},
    };
    for (const Case& c : cases)
    {
        // Y and z from 2 to 3 stay within sub-volume 0, so x alone decides whether the range is
        // empty.
        const SubVolumeRange r = GetSubVolumeRangeForBox(layout, P(c.low, 2, 2), P(c.high, 3, 3));
        if (c.lo >= c.hi)
            EXPECT_TRUE(r.IsEmpty()) << c.what;
        else
        {
            EXPECT_EQ(r.lo[0], c.lo) << c.what;
            EXPECT_EQ(r.hi[0], c.hi) << c.what;
        }
    }
}

TEST(FieldSubVolumes, GetThrowsOutsideTheThreeAxes)
{
    qnvTDimensionalContainer3d<int> values;
    values.Get(0) = 1;
    values.Get(2) = 3;
    EXPECT_EQ(values.Get(0), 1);
    EXPECT_EQ(values.Get(2), 3);
    for (int axis : {3, -1})
    {
        try
        {
            values.Get(axis);
            ADD_FAILURE() << axis;
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(e.GetCode(), 0);
            EXPECT_EQ(std::wstring(e.GetMessage().c_str()),
                      L"Index out of range in qnvTDimensionalContainer3d::Get!");
        }
    }
}

namespace
{
struct Boxes : qnvSubVolumeMoveMap::BoxSource
{
    struct Entry
    {
        bool present;
        P min, max;
    };
    std::vector<Entry> entries;
    std::uint64_t GetMoveCount() const override { return entries.size(); }
    // The corners are written even for an absent move; the return value alone tells the map to
    // leave it out.
    bool GetSweptBox(std::uint64_t i, P& min, P& max) const override
    {
        min = entries[i].min;
        max = entries[i].max;
        return entries[i].present;
    }
};
} // namespace

TEST(SubVolumeMoveMap, EmptyWholeAndAscending)
{
    const SubVolumeLayout layout = Layout(40, 40, 40, 16); // 3 x 3 x 3 sub-volumes of 8 mm
    Boxes boxes;
    boxes.entries = {{true, P(0, 0, 0), P(1, 1, 1)},
                     {false, P(), P()},
                     {true, P(-100, -100, -100), P(100, 100, 100)},
                     {true, P(10, 10, 10), P(11, 11, 11)},
                     {true, P(0, 0, 0), P(19, 19, 19)}};
    const qnvSubVolumeMoveMap map(layout, boxes, 1e-4f);
    std::size_t listed = 0;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
            {
                const std::vector<std::uint64_t>& list = map.GetMoves(x, y, z);
                EXPECT_NE(std::find(list.begin(), list.end(), 2u), list.end());
                EXPECT_EQ(std::find(list.begin(), list.end(), 1u), list.end());
                // Strictly ascending also means that no move is listed twice in a sub-volume.
                for (std::size_t i = 1; i < list.size(); ++i)
                    EXPECT_LT(list[i - 1], list[i]);
                listed += list.size();
            }
    EXPECT_EQ(map.GetMoves(0, 0, 0), (std::vector<std::uint64_t>{0, 2, 4}));
    EXPECT_EQ(map.GetMoves(1, 1, 1), (std::vector<std::uint64_t>{2, 3, 4}));
    // Moves 2 and 4 reach all 27 sub-volumes, since 19 lies in the third one (16 to 24); moves 0
    // and 3 each fit in one.
    EXPECT_EQ(listed, 27u + 1u + 1u + 27u);
    EXPECT_GE(map.GetMemorySize(), 27u * 24u + listed * 8u);
}
} // namespace field_sub_volumes_test
