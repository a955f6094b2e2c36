/*
 * Checks the summaries kept for groups of nails, with which a query can pass over a whole group
 * without reading its nails. A group holds the heights free in its nails, those filled in them, or
 * the highest and lowest top. It is brought up to date when it is read while marked as changed, so
 * whoever edits a nail must mark it before the next query. A field may also cover only one row in
 * several, and its row numbers then differ from the grid's. The query cases use small fields with
 * known answers first, then random ones against a brute-force scan, where an answer may be too
 * cautious but must not miss material.
 */
#include "Oracles/NailMaterialOracle.h"
#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/rendering/SubtractIntervalFromNail.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/stock/qnvNailSlabReserveHold.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace nail_group_field_test
{
using Ardeval::AirGroup;
using Ardeval::AirMaterialGroup;
using Ardeval::FieldInterleaving;
using Ardeval::HeightGroup;
using Ardeval::qnvAlignedBox3;
using Ardeval::qnvBox3;
using Ardeval::qnvHeightField2d;
using Ardeval::qnvHeightIntervals;
using Ardeval::qnvListSurface;
using Ardeval::qnvNailGroupField1d;
using Ardeval::qnvNailGroupField2d;
using Ardeval::qnvNailGroupLayout;
using Ardeval::qnvNailRange;
using Ardeval::qnvPreparedOrientedBox;
using Ardeval::RangeI;
using ArdevalUtil::qnFieldCoordinateScaling;
using stocktest::Axis;
using geometry_test::ExpectRootMessage;
using V = Ardeval::math::TVector3<float>;

namespace
{
// Air without a limit runs to this value, or from its negative, so the outermost intervals of a
// summary end here.
constexpr float kMax = FLT_MAX;

qnvAlignedBox3 Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return qnvAlignedBox3(V(x0, y0, z0), V(x1, y1, z1));
}

// A height field whose every nail has the given top.
qnvHeightField2d Flat(int nx, int ny, float height, float spacing = 1.0f)
{
    qnvHeightField2d field;
    // The base is 0, so a field made with height 0 holds no material.
    field.Init(Axis(nx, spacing), Axis(ny, spacing), 0.0f);
    for (Ardeval::qnvSurfaceElement& e : field.GetElements())
        e.height = height;
    return field;
}

// The height counts rows of the field, not of the grid: with stride 3 a group of height 3 spans 9
// grid rows.
qnvNailGroupLayout Layout(const qnvHeightField2d& field, int stride = 1, int offset = 0, int width = 10,
                          int height = 10)
{
    return qnvNailGroupLayout::Make(field.GetScalingX(), field.GetScalingY(), stride, offset, width, height);
}

// A list surface of Z nails, every nail empty.
class Surface : public qnvListSurface
{
public:
    Surface(int nu, int nv, float spacing = 1.0f, float originU = 0.0f, float originV = 0.0f)
        : qnvListSurface(Ardeval::qnvCoordinateSelector(2u))
    {
        // Nails run along Z from base 0 with a range of 30.
        Initialize(Axis(nu, spacing, originU), Axis(nv, spacing, originV), 0.0f, 30.0f);
    }
    // Goes through GetNailForWrite, so the cell gets a private list and the others keep the shared
    // empty one. It marks no group: once a group field has read the nail, the caller has to call
    // MarkGroupChanged.
    void Set(int i, int j, std::initializer_list<float> heights) { *GetNailForWrite(i, j) = stocktest::Nail(heights); }
    qnvNailGroupLayout Layout(int stride = 1, int offset = 0, int width = 10, int height = 10) const
    {
        return qnvNailGroupLayout::Make(GetScalingU(), GetScalingV(), stride, offset, width, height);
    }
};

std::string Describe(const qnvAlignedBox3& b)
{
    return "(" + std::to_string(b.min.x) + ", " + std::to_string(b.min.y) + ", " + std::to_string(b.min.z) +
           ")-(" + std::to_string(b.max.x) + ", " + std::to_string(b.max.y) + ", " + std::to_string(b.max.z) + ")";
}

// A box of random orientation: the columns of a random rotation.
qnvBox3 RandomOrientedBox(std::mt19937& random, const V& lo, const V& hi, float maxExtent)
{
    // Four numbers scaled to length 1 form a quaternion. A draw shorter than 0.1 is repeated,
    // since dividing by a length near zero would be useless.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    float q[4];
    float length = 0.0f;
    do
    {
        for (float& c : q)
            c = unit(random);
        length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    } while (length < 0.1f);
    const float w = q[0] / length, x = q[1] / length, y = q[2] / length, z = q[3] / length;
    // The three vectors are the columns of the rotation matrix of (w, x, y, z). For (1, 0, 0, 0)
    // they are the X, Y and Z axes, and for a unit quaternion they stay perpendicular and of
    // length 1.
    const V c0(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
    const V c1(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
    const V c2(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
    const V centre(lo.x + fraction(random) * (hi.x - lo.x), lo.y + fraction(random) * (hi.y - lo.y),
                   lo.z + fraction(random) * (hi.z - lo.z));
    // Extents are measured from the centre, so an edge is twice as long. Only the centre is held
    // within lo and hi; the box itself may stick out. The 0.2 keeps it from becoming flat.
    const V extent(0.2f + fraction(random) * maxExtent, 0.2f + fraction(random) * maxExtent,
                   0.2f + fraction(random) * maxExtent);
    return qnvBox3(centre, c0, c1, c2, extent);
}

qnvAlignedBox3 RandomBox(std::mt19937& random, const V& lo, const V& hi)
{
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    float a[3], b[3];
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    // Two independent draws per axis are put in order, so the box is never inverted.
    for (int k = 0; k < 3; ++k)
    {
        a[k] = l[k] + fraction(random) * (h[k] - l[k]);
        b[k] = l[k] + fraction(random) * (h[k] - l[k]);
        if (a[k] > b[k])
            std::swap(a[k], b[k]);
    }
    return Box(a[0], a[1], a[2], b[0], b[1], b[2]);
}

bool Covers(const qnvNailRange& range, const std::vector<std::pair<int, int>>& nails)
{
    // One-sided on purpose: the range may hold more nails than the list, and an empty list is
    // covered by any range.
    for (const std::pair<int, int>& n : nails)
    {
        if (!range.columns.Contains(n.first) || !range.rows.Contains(n.second))
            return false;
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------- storage

TEST(NailGroupLayout, GroupsRowsAndExtents)
{
    struct LayoutCase
    {
        int countU, countV, stride, offset, width, height;
        int groupsPerRow, rows, groupsPerColumn;
    };
    // Counts round up: 25 nails in groups of 10 need 3 groups. With stride 3, offset 0 finds 4
    // rows among 10 and offset 1 only 3. In the last row the offset 3 lies past the single grid
    // row, so there are no rows though there is one group across.
    const LayoutCase cases[] = {
        {25, 7, 1, 0, 10, 10, 3, 7, 1},
        {25, 10, 3, 1, 10, 3, 3, 3, 1},  // rows 1, 4, 7
        {25, 10, 3, 0, 10, 3, 3, 4, 2},  // rows 0, 3, 6, 9
        {25, 10, 3, 2, 10, 3, 3, 3, 1},  // rows 2, 5, 8
        {0, 0, 1, 0, 10, 10, 0, 0, 0},
        {1, 1, 4, 3, 1, 1, 1, 0, 0},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.countU) + "x" + std::to_string(c.countV) + " stride " +
                     std::to_string(c.stride) + " offset " + std::to_string(c.offset));
        const qnvNailGroupLayout l =
            qnvNailGroupLayout::Make(Axis(c.countU, 0.5f, 2.0f), Axis(c.countV, 0.25f, -1.0f), c.stride, c.offset,
                                     c.width, c.height);
        EXPECT_EQ(c.groupsPerRow, l.groupsPerRow);
        EXPECT_EQ(c.rows, l.rows);
        EXPECT_EQ(c.groupsPerColumn, l.groupsPerColumn);
        // Extents count full groups even where the last is only partly filled: 3 groups of 10 at
        // spacing 0.5 give 15, though 25 nails span only 12. The spacings are powers of two, so
        // these products are exact and can be compared with EXPECT_EQ.
        EXPECT_EQ(c.width * 0.5f, l.groupExtent);
        EXPECT_EQ(c.groupsPerRow * c.width * 0.5f, l.rowOfGroupsExtent);
        EXPECT_EQ(c.stride * 0.25f, l.rowSpacing);
        EXPECT_EQ(c.rows * c.stride * 0.25f, l.rowsLength);
        EXPECT_EQ(c.offset * 0.25f - 1.0f, l.rowsOrigin);
        EXPECT_EQ(c.height * c.stride * 0.25f, l.groupHeightExtent);
        EXPECT_EQ(c.groupsPerColumn * c.height * c.stride * 0.25f, l.columnOfGroupsExtent);
    }
    // The stride must be at least 1, the offset smaller than the stride, the group size at least 1
    // and the counts not negative. A count of 0 is fine, as the table above shows.
    ExpectRootMessage([] { qnvNailGroupLayout::Make(Axis(5), Axis(5), 0, 0, 1, 1); },
                      L"Invalid row interleaving in qnvNailGroupLayout!");
    ExpectRootMessage([] { qnvNailGroupLayout::Make(Axis(5), Axis(5), 2, 2, 1, 1); },
                      L"Invalid row interleaving in qnvNailGroupLayout!");
    ExpectRootMessage([] { qnvNailGroupLayout::Make(Axis(5), Axis(5), 1, 0, 0, 1); },
                      L"Group size smaller 1 in qnvNailGroupLayout!");
    ExpectRootMessage([] { qnvNailGroupLayout::Make(Axis(-1), Axis(5), 1, 0, 1, 1); },
                      L"Negative nail count in qnvNailGroupLayout!");
}

TEST(NailGroupLayout, PerThreadGroupsKeepTheirAreaAcrossThreadCounts)
{
    struct ThreadCase
    {
        int count, number, width, height;
    };
    // "GroupSize" is 10 by default; the height shrinks with the stride, never below 1.
    const ThreadCase cases[] = {{1, 0, 10, 10}, {2, 1, 10, 5}, {3, 2, 10, 3}, {10, 9, 10, 1}, {20, 7, 10, 1}};
    for (const ThreadCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.number));
        // Dividing the height by the thread count keeps the ground a group covers about the same:
        // 3 rows at stride 3 span 9 grid rows, close to the 10 of a single field. The width stays
        // 10.
        const qnvNailGroupLayout l =
            qnvNailGroupLayout::ForInterleaving(Axis(50), Axis(50), FieldInterleaving(c.count, c.number));
        EXPECT_EQ(c.width, l.groupWidth);
        EXPECT_EQ(c.height, l.groupHeight);
        EXPECT_EQ(c.count, l.rowStride);
        EXPECT_EQ(c.number, l.rowOffset);
    }
}

TEST(NailGroupLayout, GroupSizesFollowTheSettingAndTheDivisionCount)
{
    struct SizeCase
    {
        int setting, divisions, size, interleaved;
    };
    // A setting below 1 counts as 1. The interleaved size is a whole-number division that is not
    // allowed to reach 0: 10 / 3 gives 3, while 10 / 20 gives 0 and becomes 1.
    const SizeCase cases[] = {{10, 3, 10, 3}, {10, 1, 10, 10}, {10, 20, 10, 1}, {0, 1, 1, 1}, {-4, 2, 1, 1}};
    for (const SizeCase& c : cases)
    {
        SCOPED_TRACE("GroupSize " + std::to_string(c.setting) + " over " + std::to_string(c.divisions));
        // Has to be set before the layouts and the table below are made, as they take their group
        // size from it.
        const settingstest::ScopedSetting<int> size(&Ardeval::qnvEngineDebug::m_GroupSize, c.setting);
        const FieldInterleaving interleaving(c.divisions, 0);
        EXPECT_EQ(c.size, qnvNailGroupLayout::GetGroupSize());
        EXPECT_EQ(c.interleaved, qnvNailGroupLayout::GetGroupSizeForInterleaving(interleaving));
        const qnvNailGroupLayout l = qnvNailGroupLayout::ForInterleaving(Axis(10), Axis(10), interleaving);
        EXPECT_EQ(c.size, l.groupWidth);
        EXPECT_EQ(c.interleaved, l.groupHeight);
        // The 1-D group tables take the same size.
        std::vector<std::unique_ptr<Ardeval::qnvSurfaceElementList>> nails;
        const Ardeval::GroupTable table(Axis(25, 0.5f), 0.0f, &nails);
        EXPECT_EQ(c.size, table.groupSize);
        EXPECT_EQ((25 + c.size - 1) / c.size, table.groupCount);
    }
    // countJ 10 over {4, 3}: rows 3 and 7, from originJ + 3 spacingJ.
    const qnvNailGroupLayout l = qnvNailGroupLayout::Make(Axis(0, 0.5f), Axis(10, 0.25f, -1.0f), 4, 3, 10, 1);
    EXPECT_EQ(2, l.rows);
    EXPECT_EQ(-1.0f + 3 * 0.25f, l.rowsOrigin);
    // Without columns there are no groups across and no extent, yet the rows are still counted.
    EXPECT_EQ(0, l.groupsPerRow);
    EXPECT_EQ(0.0f, l.rowOfGroupsExtent);
}

TEST(NailGroupLayout, SurfaceStructuresOwnGroupsOverTheirRows)
{
    Surface surface(30, 25, 0.5f, 1.0f, 2.0f);
    // There must be a structure for each of the three divisions before Get is asked for them.
    surface.GetIntersectionStructures().Resize(3);
    for (int k = 0; k < 3; ++k)
    {
        Ardeval::qnvNailGroupField2d<AirGroup>& groups =
            surface.GetIntersectionStructures().Get(FieldInterleaving(3, k)).GetNailGroups();
        // The groups point at the surface's own cells and keep no copy, so edits of the surface
        // are seen once the groups are marked.
        EXPECT_EQ(&surface.GetCells(), groups.GetSource());
        EXPECT_EQ(surface.GetScalingU(), groups.GetLayout().first);
        EXPECT_EQ(3, groups.GetLayout().rowStride);
        EXPECT_EQ(k, groups.GetLayout().rowOffset);
        // Of 25 rows, division 0 gets rows 0, 3, ..., 24, which makes 9. The other two get 8 each.
        EXPECT_EQ(k == 0 ? 9 : 8, groups.GetLayout().rows);
    }
    surface.Set(4, 7, {1, 2});
    // Grid row 7 is row 2 of division 1.
    auto& division = surface.GetIntersectionStructures().Get(FieldInterleaving(3, 1)).GetNailGroups();
    // Marks take the field's row: grid row 7 = 2 x 3 + 1, so it is row 2 at offset 1.
    division.MarkGroupChanged(4, 2);
    // With origin (1, 2) and spacing 0.5, nail (4, 7) stands at (3, 5.5), inside this box.
    // Division 0 does not own grid row 7 and finds only empty nails, so it calls the same box
    // free.
    EXPECT_FALSE(division.IsBoxFree(Box(2.5f, 5.0f, 0, 4.0f, 6.0f, 3)));
    EXPECT_TRUE(surface.GetIntersectionStructures().Get(FieldInterleaving(3, 0)).GetNailGroups().IsBoxFree(
        Box(2.5f, 5.0f, 0, 4.0f, 6.0f, 3)));
}

class NailGroupLog : public stocktest::StockLogTest
{
};

TEST_F(NailGroupLog, AllocationAndFreeingAreLoggedWithMemorySizes)
{
    ShowDebugMessages(true);
    {
        Surface surface(25, 7);
        // Drops what was logged while the surface was made, so the lines compared below come from
        // the group fields alone.
        ClearLog();
        {
            // The inner scope ends the field, which is what writes the line about freeing.
            qnvNailGroupField2d<AirGroup> air(surface.Layout(), &surface.GetCells(), 0.0f);
            EXPECT_EQ(3u, air.GetGroupCount());
        }
        const qnvHeightField2d field = Flat(25, 7, 1.0f);
        {
            qnvNailGroupField2d<HeightGroup> heights(Layout(field), &field, 0.0f);
        }
        // The lines are compared word for word, byte counts included: 144 / 3 = 48 bytes for an
        // air group and 24 / 3 = 8 for a height group. Changing the size of either type changes
        // this text.
        EXPECT_EQ(std::vector<std::string>({"Allocating nailgroup with 3 x 1 groups = 144 bytes",
                                            "Freeing nailgroup with 144 bytes",
                                            "Allocating nailgroup with 3 x 1 groups = 24 bytes",
                                            "Freeing nailgroup with 24 bytes"}),
                  LogLines());
    }
}

TEST_F(NailGroupLog, NoMemoryLinesWithoutPrintMemorySizes)
{
    ShowDebugMessages(false);
    const qnvHeightField2d field = Flat(25, 7, 1.0f);
    {
        qnvNailGroupField2d<HeightGroup> heights(Layout(field), &field, 0.0f);
    }
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(NailGroupLog, UnevenNailsCountTheirPairsAndWarn)
{
    ShowDebugMessages(false);
    Surface surface(3, 3);
    surface.Set(1, 1, {1, 4, 6});
    qnvNailGroupField2d<AirGroup> air(surface.Layout(), &surface.GetCells(), 0.0f);
    // The points 1 and 4 make a pair, and the 6 has no partner and is left out, so the air starts
    // again at 4. The warning appears although debug messages are off.
    EXPECT_EQ(qnvHeightIntervals({{-kMax, 1}, {4, kMax}}), air.GetCurrentGroup(0, 0).air);
    EXPECT_EQ(std::vector<std::string>({"Warning: Uneven number of nail-points!"}), LogLines());
}

TEST(NailGroupField, AirListSubtraction)
{
    struct SubtractCase
    {
        float a, b;
        qnvHeightIntervals after;
    };
    // A cut inside splits the interval, one over its end shortens it, and one over all of it
    // leaves nothing, not even a piece of no length. A cut of no length or with its ends reversed
    // changes nothing.
    const SubtractCase cases[] = {
        {2, 5, {{0, 2}, {5, 10}}}, {-1, 3, {{3, 10}}}, {0, 10, {}}, {5, 5, {{0, 10}}}, {6, 4, {{0, 10}}},
    };
    for (const SubtractCase& c : cases)
    {
        SCOPED_TRACE("[" + std::to_string(c.a) + ", " + std::to_string(c.b) + "]");
        qnvHeightIntervals list = {{0, 10}};
        Ardeval::SubtractIntervalFromNail(list, c.a, c.b);
        EXPECT_EQ(c.after, list);
    }
}

TEST(NailGroupField, SummariesOfTheGroupNails)
{
    // Groups of 2 x 2 nails over 4 x 3 nails; the air kind reads exactly its
    // nails, the air-material kind one nail further along each axis.
    Surface surface(4, 3);
    surface.Set(0, 0, {1, 5});
    surface.Set(1, 0, {2, 6, 8, 9});
    surface.Set(0, 1, {3, 7});
    surface.Set(1, 1, {0, 4.7f, 5, 10});
    surface.Set(2, 0, {4.5f, 5.5f});
    surface.Set(2, 1, {4.5f, 5.5f});
    surface.Set(0, 2, {0, 20});
    surface.Set(1, 2, {0, 20});
    qnvNailGroupField2d<AirGroup> air(surface.Layout(1, 0, 2, 2), &surface.GetCells(), 0.0f);
    // Air must be free in all four nails. The gap from 4.7 to 5 in nail (1, 1) is filled by nail
    // (0, 0), and the gap from 6 to 8 in nail (1, 0) by nail (1, 1). What is left lies below 0 and
    // above 10.
    EXPECT_EQ(qnvHeightIntervals({{-kMax, 0}, {10, kMax}}), air.GetCurrentGroup(0, 0).air);
    // This kind of group keeps no material.
    EXPECT_TRUE(air.GetCurrentGroup(0, 0).material.empty());
    EXPECT_EQ(qnvHeightIntervals({{-kMax, kMax}}), air.GetCurrentGroup(1, 1).air) << "every nail empty";

    qnvNailGroupField2d<AirMaterialGroup> both(surface.Layout(1, 0, 2, 2), &surface.GetCells(), 0.0f);
    const AirMaterialGroup& g = both.GetCurrentGroup(0, 0);
    // Reading one nail further takes in row 2, where two nails reach up to 20, so the air now
    // begins at 20 instead of 10.
    EXPECT_EQ(qnvHeightIntervals({{-kMax, 0}, {20, kMax}}), g.air);
    // Material in every nail of 3 x 3 but the empty (2, 2), which changes nothing.
    EXPECT_EQ(qnvHeightIntervals({{4.5f, 4.7f}}), g.material);
    // The empty nails of column 3 leave the material unchanged.
    EXPECT_EQ(qnvHeightIntervals({{4.5f, 5.5f}}), both.GetCurrentGroup(1, 0).material);

    const qnvHeightField2d field = Flat(4, 3, 2.0f);
    qnvHeightField2d varied = field;
    // Both changed nails fall into group (0, 0), which must show the new top and the new bottom.
    // Group (1, 0) stays at 2: unlike the air-material kind, this one does not read past its own
    // nails.
    varied.At(1, 1).height = 7.0f;
    varied.At(0, 0).height = -3.0f;
    qnvNailGroupField2d<HeightGroup> heights(Layout(varied, 1, 0, 2, 2), &varied, 0.0f);
    EXPECT_EQ(7.0f, heights.GetCurrentGroup(0, 0).highest);
    EXPECT_EQ(-3.0f, heights.GetCurrentGroup(0, 0).lowest);
    EXPECT_EQ(2.0f, heights.GetCurrentGroup(1, 0).highest);
}

TEST(NailGroupField, InterleavedFieldsSummariseTheirOwnRows)
{
    qnvHeightField2d field = Flat(4, 10, 1.0f);
    for (int i = 0; i < 4; ++i)
        field.At(i, 4).height = 9.0f;
    // Stride 3, offset 1: rows 1, 4, 7; one group of 4 x 1 rows per field row.
    qnvNailGroupField2d<HeightGroup> own(Layout(field, 3, 1, 4, 1), &field, 0.0f);
    ASSERT_EQ(3u, own.GetGroupCount());
    EXPECT_EQ(1.0f, own.GetCurrentGroup(0, 0).highest);
    // Field row 1 is grid row 1 + 1 x 3 = 4, the raised one.
    EXPECT_EQ(9.0f, own.GetCurrentGroup(0, 1).highest);
    EXPECT_EQ(1.0f, own.GetCurrentGroup(0, 2).highest);
    qnvNailGroupField2d<HeightGroup> other(Layout(field, 3, 0, 4, 1), &field, 0.0f);
    ASSERT_EQ(4u, other.GetGroupCount());
    for (int gj = 0; gj < 4; ++gj)
        EXPECT_EQ(1.0f, other.GetCurrentGroup(0, gj).highest) << "row 4 is not one of rows 0, 3, 6, 9";
}

TEST(NailGroupField, MarksAreHonouredOnceAndOnlyByReads)
{
    qnvHeightField2d field = Flat(20, 20, 1.0f);
    qnvNailGroupField2d<HeightGroup> groups(Layout(field), &field, 0.0f);
    // New groups start out marked. GetGroup only looks at a group, whereas GetCurrentGroup first
    // brings a marked one up to date and clears the mark.
    EXPECT_TRUE(groups.GetGroup(1, 1).changed);
    for (int gj = 0; gj < 2; ++gj)
        for (int gi = 0; gi < 2; ++gi)
            EXPECT_EQ(1.0f, groups.GetCurrentGroup(gi, gj).highest);
    EXPECT_FALSE(groups.GetGroup(1, 1).changed);

    // A changed nail alone is not noticed. The group keeps its old top until someone marks it, so
    // a forgotten mark gives wrong answers without any error.
    field.At(15, 12).height = 5.0f;
    EXPECT_EQ(1.0f, groups.GetCurrentGroup(1, 1).highest) << "unmarked, the summary stays";
    // Marks take nail indices and the group access takes group indices: nail (15, 12) lies in
    // group (1, 1).
    groups.MarkGroupChanged(15, 12);
    EXPECT_TRUE(groups.GetGroup(1, 1).changed);
    EXPECT_FALSE(groups.GetGroup(0, 1).changed || groups.GetGroup(1, 0).changed);
    EXPECT_EQ(5.0f, groups.GetCurrentGroup(1, 1).highest);

    // Marks outside the field change nothing.
    for (const auto& n : {std::pair<int, int>{-1, 0}, {0, -1}, {20, 0}, {0, 20}})
        groups.MarkGroupChanged(n.first, n.second);
    // In C++ -1 / 10 is 0, so without a range test the mark for nail -1 would have landed on this
    // group.
    EXPECT_FALSE(groups.GetGroup(0, 0).changed);

    // The field is active from the start, so this call changes nothing. A real change of the flag
    // marks all the groups.
    groups.SetActive(true);
    EXPECT_FALSE(groups.GetGroup(1, 1).changed) << "the same flag leaves the groups current";
    groups.SetActive(false);
    EXPECT_FALSE(groups.IsActive());
    for (int gj = 0; gj < 2; ++gj)
        for (int gi = 0; gi < 2; ++gi)
            EXPECT_TRUE(groups.GetGroup(gi, gj).changed);
}

TEST(NailGroupField, GoneHeightGroupArraysServeLaterFieldsOfTheirSizeAndThreadAsNew)
{
    using Groups = qnvNailGroupField2d<HeightGroup>;
    // A hold taken elsewhere may already be in force, with spare arrays lying about. Counts are
    // therefore compared with the starting value, and the checks that need no other hold run only
    // if there was none.
    const bool heldBefore = Ardeval::qnvNailSlabStore::IsReserveHeld();
    qnvHeightField2d field = Flat(50, 30, 5.0f);
    const std::size_t before = Groups::GetSpareArrayCount();
    {
        // Not kept without the reserve's hold.
        if (!heldBefore)
        {
            Groups notKept(Layout(field), &field, 0.0f);
        }
        EXPECT_EQ(before, Groups::GetSpareArrayCount());
    }
    // From here on the array of a field that goes is kept as a spare.
    Ardeval::qnvNailSlabReserveHold hold;
    const HeightGroup* first = nullptr;
    {
        Groups gone(Layout(field), &field, 0.0f);
        // 5 x 3 groups: not a multiple of four.
        ASSERT_EQ(15u, gone.GetGroupCount());
        for (int gj = 0; gj < 3; ++gj)
            for (int gi = 0; gi < 5; ++gi)
                EXPECT_EQ(5.0f, gone.GetCurrentGroup(gi, gj).highest);
        // Kept for comparing addresses only; nothing is read through it once the field is gone.
        first = &gone.GetGroup(0, 0);
    }
    EXPECT_EQ(before + 1, Groups::GetSpareArrayCount());
    {
        // Another size and another thread build their own.
        Groups wider(Layout(field, 1, 0, 5, 10), &field, 0.0f);
        EXPECT_EQ(before + 1, Groups::GetSpareArrayCount());
        // This field has the size of the spare but lives on another thread, so it builds its own
        // array. The join comes before the next count, and by then that array has become a spare
        // too.
        std::thread(
            [&]
            {
                Groups elsewhere(Layout(field), &field, 0.0f);
                EXPECT_NE(first, &elsewhere.GetGroup(0, 0));
                EXPECT_EQ(before + 1, Groups::GetSpareArrayCount());
            })
            .join();
        EXPECT_EQ(before + 2, Groups::GetSpareArrayCount());
    }
    EXPECT_EQ(before + 3, Groups::GetSpareArrayCount());
    {
        // Size and thread now match, so the first array is used again and the count drops by one.
        Groups later(Layout(field), &field, 0.0f);
        EXPECT_EQ(first, &later.GetGroup(0, 0)) << "the gone field's array";
        EXPECT_EQ(before + 2, Groups::GetSpareArrayCount());
        for (int gj = 0; gj < 3; ++gj)
            for (int gi = 0; gi < 5; ++gi)
            {
                // GetGroup is used so that the reused groups are seen before anything refreshes
                // them. They held 5 and must look new again: marked, with both heights 0.
                const HeightGroup& g = later.GetGroup(gi, gj);
                EXPECT_TRUE(g.changed && g.highest == 0.0f && g.lowest == 0.0f) << gi << ", " << gj;
            }
        field.At(12, 25).height = 7.0f;
        EXPECT_EQ(7.0f, later.GetCurrentGroup(1, 2).highest);
        EXPECT_EQ(5.0f, later.GetCurrentGroup(0, 2).highest);
    }
    // Giving up the last hold frees the spares. If another hold was in force at the start, they
    // may stay, so nothing is claimed then.
    hold.Drop();
    if (!heldBefore)
    {
        EXPECT_EQ(0u, Groups::GetSpareArrayCount()) << "the last hold's going frees them";
    }
}

TEST(NailGroupField, GroupRangesUseFloorDivision)
{
    const qnvHeightField2d field = Flat(25, 25, 1.0f);
    const qnvNailGroupField2d<HeightGroup> groups(Layout(field), &field, 0.0f);
    struct RangeCase
    {
        float x0, y0, x1, y1;
        int gi0, gi1, gj0, gj1;
    };
    // The ends are exclusive: nail 24 lies in group 2, so the range ends at 3. Both ends are kept
    // between 0 and 3, which makes a rectangle past the field an empty range, 3 to 3.
    const RangeCase cases[] = {
        {0, 0, 24, 24, 0, 3, 0, 3},
        {12, 3, 19.5f, 9.5f, 1, 2, 0, 1},
        // Nail -1 lies in group column -1: a rectangle ending there touches no group.
        {-5, -5, -1, -1, 0, 0, 0, 0},
        {-5, -5, 0, 0, 0, 1, 0, 1},
        {30, 30, 40, 40, 3, 3, 3, 3},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " - " + std::to_string(c.x1) + "," +
                     std::to_string(c.y1));
        const auto r = groups.GetGroupRange(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(c.gi0, r.gi0);
        EXPECT_EQ(c.gi1, r.gi1);
        EXPECT_EQ(c.gj0, r.gj0);
        EXPECT_EQ(c.gj1, r.gj1);
    }
    // Field rows of a stride 3, offset 1 field: grid row 13 is field row 4.
    const qnvNailGroupField2d<HeightGroup> thirds(Layout(field, 3, 1, 10, 2), &field, 0.0f);
    // Grid row 13 gives (13 - 1) / 3 = 4 and, with two rows to a group, group row 2. For -3 the
    // divisions round down: -4 / 3 to -2, then -2 / 2 = -1, and the exclusive end is 0. Cutting
    // towards zero would give 1.
    EXPECT_EQ(2, thirds.GetGroupRange(0, 13, 1, 13).gj0);
    EXPECT_EQ(0, thirds.GetGroupRange(0, -3, 1, -3).gj1) << "grid row -3 is field row -2, group row -1";
}

// ---------------------------------------------------------------- queries

TEST(NailGroupQueries, NailRangeOfABox)
{
    const qnvHeightField2d field = Flat(30, 30, 1.0f, 0.5f);
    const qnvNailGroupField2d<HeightGroup> groups(Layout(field), &field, 0.0f);
    // x0 on column 2 includes it; x1 on column 10 excludes it.
    EXPECT_EQ(qnvNailRange({RangeI(2, 10), RangeI(0, 30)}), groups.GetNailRange(Box(1.0f, -9, 0, 5.0f, 99, 1)));
    // The lower end rounds down and the upper end up: 1.2 / 0.5 = 2.4 starts at 2, 5.1 / 0.5 =
    // 10.2 ends at 11. In y, 1.25 starts at 2, and 1.5 falls exactly on row 3, which is left out.
    EXPECT_EQ(qnvNailRange({RangeI(2, 11), RangeI(2, 3)}), groups.GetNailRange(Box(1.2f, 1.25f, 0, 5.1f, 1.5f, 1)));
    const qnvNailGroupField2d<HeightGroup> thirds(Layout(field, 3, 1), &field, 0.0f);
    // Grid rows [2, 12) of offset 1: field rows 0 to 3 (grid rows 1 to 10), conservatively.
    EXPECT_EQ(RangeI(0, 4), thirds.GetNailRange(Box(0, 1.0f, 0, 1, 6.0f, 1)).rows);
}

TEST(NailGroupQueries, BoxNailsServeEveryDivisionOfTheirAxesAndNoOther)
{
    qnvHeightField2d field = Flat(20, 20, 5.0f, 0.5f);
    // Only this nail reaches into the box below, which starts at height 6 and covers columns 6 to
    // 7 and rows 8 to 9. The other nails end at 5.
    field.At(7, 9).height = 9.0f;
    const qnvAlignedBox3 box = Box(3.2f, 4.1f, 6.0f, 3.9f, 4.9f, 10.0f);
    // The result depends only on the two axes and the rectangle, not on stride or offset, so one
    // call serves all the divisions.
    const Ardeval::qnvBoxNails nails = Ardeval::GetBoxNails(field.GetScalingX(), field.GetScalingY(),
                                                            box.min.x, box.min.y, box.max.x, box.max.y);
    // Row 9 belongs to the division of offset 1 of 2 (and to the single field).
    const std::tuple<int, int, bool> divisions[] = {{1, 0, false}, {2, 1, false}, {2, 0, true}};
    for (const auto& [stride, offset, free] : divisions)
    {
        qnvNailGroupField2d<HeightGroup> groups(Layout(field, stride, offset, 4, 3), &field, 0.0f);
        // Must hold before the nails are passed to IsBoxFree, as their indices mean something only
        // on the axes they were made for.
        ASSERT_TRUE(groups.FitsLayout(nails));
        EXPECT_EQ(free, groups.IsBoxFree(nails, box.min.z, box.max.z));
        EXPECT_EQ(free, groups.IsBoxFree(box));
    }
    // Other axes: another origin, spacing or count.
    const qnFieldCoordinateScaling x = field.GetScalingX(), y = field.GetScalingY();
    // Each of the three differs from the field in one value only, so each value must count on its
    // own.
    const qnFieldCoordinateScaling moved(x.count, x.spacing, x.length, x.origin + 0.25f);
    const qnFieldCoordinateScaling finer(y.count, y.spacing * 0.5f, y.length, y.origin);
    const qnFieldCoordinateScaling fewer(x.count - 1, x.spacing, x.length, x.origin);
    const std::pair<qnFieldCoordinateScaling, qnFieldCoordinateScaling> others[] = {
        {moved, y}, {x, finer}, {fewer, y}};
    for (const auto& [first, second] : others)
    {
        const qnvNailGroupField2d<HeightGroup> groups(qnvNailGroupLayout::Make(first, second, 1, 0, 4, 3),
                                                      &field, 0.0f);
        EXPECT_FALSE(groups.FitsLayout(nails));
    }
}

TEST(NailGroupQueries, FreeAndClippedIntervalsOfAirGroups)
{
    // Material from 5 to 8 in every nail of the group.
    Surface surface(10, 10);
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            surface.Set(i, j, {5, 8});
    qnvNailGroupField2d<AirGroup> air(surface.Layout(), &surface.GetCells(), 0.0f);
    EXPECT_EQ(qnvHeightIntervals({{-kMax, 5}, {8, kMax}}), air.GetCurrentGroup(0, 0).air);
    struct IntervalCase
    {
        float z0, z1;
        bool free;
        bool clippedEmpty;
        float clippedLo, clippedHi;
    };
    // A box is free if its heights fit into one air interval, here up to 5 or from 8. The clip is
    // what the heights share with 5 to 8: 4 to 6 gives 5 to 6, and 0 to 12 gives 5 to 8.
    const IntervalCase cases[] = {
        {0, 4, true, true, 0, 0},
        {9, 12, true, true, 0, 0},
        {4, 6, false, false, 5, 6},
        {0, 12, false, false, 5, 8},
        {6, 7, false, false, 6, 7},
        {4.5f, 4.5f, true, true, 0, 0},
        {6.5f, 6.5f, false, false, 6.5f, 6.5f},
        // A point on the material's surface: free (closed air), yet the clip keeps it.
        {5, 5, true, false, 5, 5},
        // Inverted: never free, nothing to clip.
        {7, 6, false, true, 0, 0},
    };
    // Ends at 9 on both axes, inside the single group of 10 x 10 nails.
    const qnvAlignedBox3 rectangle = Box(0, 0, 0, 9, 9, 0);
    for (const IntervalCase& c : cases)
    {
        SCOPED_TRACE("[" + std::to_string(c.z0) + ", " + std::to_string(c.z1) + "]");
        qnvAlignedBox3 box = rectangle;
        box.min.z = c.z0;
        box.max.z = c.z1;
        EXPECT_EQ(c.free, air.IsBoxFree(box));
        const qnvAlignedBox3 bounds = air.GetMaterialBounds(box);
        if (c.clippedEmpty)
            EXPECT_TRUE(bounds.IsEmpty()) << Describe(bounds);
        else
        {
            EXPECT_EQ(c.clippedLo, bounds.min.z);
            EXPECT_EQ(c.clippedHi, bounds.max.z);
        }
    }
}

TEST(NailGroupQueries, FreeAndClippedIntervalsOfHeightGroups)
{
    // A top at the base means no material at all, so even the box from -5 to -3 is free. With tops
    // at 4 a box below the base is not free.
    const qnvHeightField2d none = Flat(10, 10, 0.0f);
    qnvNailGroupField2d<HeightGroup> empty(Layout(none), &none, 0.0f);
    for (float z : {-5.0f, 0.0f, 3.0f})
        EXPECT_TRUE(empty.IsBoxFree(Box(0, 0, z, 9, 9, z + 2)));
    const qnvAlignedBox3 nothing = empty.GetMaterialBounds(Box(0, 0, -1, 9, 9, 5));
    EXPECT_EQ(qnvAlignedBox3::Empty(), nothing) << "the empty box with the FLT_MAX sentinels";
    EXPECT_EQ(FLT_MAX, nothing.min.x);

    const qnvHeightField2d four = Flat(10, 10, 4.0f);
    qnvNailGroupField2d<HeightGroup> groups(Layout(four), &four, 0.0f);
    EXPECT_TRUE(groups.IsBoxFree(Box(0, 0, 5, 9, 9, 9)));
    EXPECT_FALSE(groups.IsBoxFree(Box(0, 0, 3, 9, 9, 9)));
    EXPECT_FALSE(groups.IsBoxFree(Box(0, 0, -3, 9, 9, -1))) << "only the lower end is compared";
    // Height groups know only their top, so z is cut from 9 to 4 and keeps its lower end 2. The
    // rectangle lies within the one group and is returned unchanged.
    const qnvAlignedBox3 bounds = groups.GetMaterialBounds(Box(0.5f, 1.5f, 2, 7.5f, 8, 9));
    EXPECT_EQ(Box(0.5f, 1.5f, 2, 7.5f, 8, 4), bounds);
}

TEST(NailGroupQueries, MaterialBoundsCoverTheGroupsThatHoldMaterial)
{
    // The two raised nails fall into groups (1, 2) and (3, 2), with tops 3 and 6.
    qnvHeightField2d field = Flat(40, 40, 0.0f);
    field.At(13, 25).height = 3.0f;
    field.At(31, 21).height = 6.0f;
    qnvNailGroupField2d<HeightGroup> groups(Layout(field), &field, 0.0f);
    // Groups (1, 2) and (3, 2): x from nail 10 to 40 (clipped to 39.5), y from 20 to 30.
    EXPECT_EQ(Box(10, 20, 1, 39.5f, 30, 6), groups.GetMaterialBounds(Box(5, 5, 1, 39.5f, 39.5f, 10)));
    // Only group (1, 2) is in reach, so the bounds keep the box's corner (12, 22), and y stops at
    // the group's end 30 and z at its top 3. The first query covers group (2, 2) as well, though
    // it is empty, since the answer is a single box.
    EXPECT_EQ(Box(12, 22, 1, 20, 30, 3), groups.GetMaterialBounds(Box(12, 22, 1, 20, 39, 10)));
}

TEST(NailGroupQueries, ScanRangesJoinPeelAndShrink)
{
    qnvHeightField2d field = Flat(100, 100, 0.0f);
    qnvNailGroupField2d<HeightGroup> groups(Layout(field), &field, 0.0f);
    // The range collected so far. Nails already in it need no second look, so only the rest of the
    // box can make it grow.
    const qnvNailRange accumulated{RangeI(0, 100), RangeI(50, 100)};
    // The box's nails [10, 20) x [30, 60); only [10, 20) x [30, 50) is new.
    const qnvAlignedBox3 box = Box(10, 30, 1, 19.5f, 59.5f, 2);
    EXPECT_EQ(accumulated, groups.AccumulateScanRange(box, accumulated)) << "nothing may hold material there";
    EXPECT_TRUE(groups.AccumulateScanRange(Box(3, 1, 0, 7.5f, 1.5f, 1), qnvNailRange()).IsEmpty())
        << "a free field adds nothing to an empty range";

    field.At(15, 35).height = 1.5f;
    // Needed because the queries above have already read this group and cleared its mark.
    groups.MarkGroupChanged(15, 35);
    // Group (1, 3) holds rows 30 to 39. The answer is one rectangle, so joining it with rows 50 to
    // 99 takes in the rows between as well.
    EXPECT_EQ(qnvNailRange({RangeI(0, 100), RangeI(30, 100)}), groups.AccumulateScanRange(box, accumulated));
    // Only group (1, 3) may hold material: exactly its nails within the box's range.
    EXPECT_EQ(qnvNailRange({RangeI(10, 20), RangeI(30, 40)}),
              groups.AccumulateScanRange(Box(0, 0, 1, 59.5f, 59.5f, 2), qnvNailRange()));
    // The group is now cut by the box: columns from 12 to the exclusive end 18, which 17.5 rounds
    // up to, and rows from 31 to the group's end 40.
    EXPECT_EQ(qnvNailRange({RangeI(12, 18), RangeI(31, 40)}),
              groups.AccumulateScanRange(Box(12, 31, 1, 17.5f, 59.5f, 2), qnvNailRange()));
    EXPECT_EQ(accumulated, groups.AccumulateScanRange(Box(0, 0, 1.6f, 59.5f, 59.5f, 2), accumulated))
        << "above the material";

    // Shrinking to the groups with material at or above h.
    EXPECT_EQ(qnvNailRange({RangeI(10, 20), RangeI(30, 40)}),
              groups.ShrinkScanRange(qnvNailRange{RangeI(0, 100), RangeI(0, 100)}, 1.0f));
    // The highest top is 1.5, so nothing reaches 2 and the range becomes empty.
    EXPECT_TRUE(groups.ShrinkScanRange(qnvNailRange{RangeI(0, 100), RangeI(0, 100)}, 2.0f).IsEmpty());
    // The given range cuts the group's nails: columns from 14, rows below 37. Its start at -5 lies
    // outside the field and does no harm.
    EXPECT_EQ(qnvNailRange({RangeI(14, 20), RangeI(30, 37)}),
              groups.ShrinkScanRange(qnvNailRange{RangeI(14, 60), RangeI(-5, 37)}, 0.5f));
    int c0 = 14, c1 = 59, r0 = -5, r1 = 36;
    // This form takes the last index, not the one after it, and writes the answer back into its
    // arguments: 19 and 36 here stand for the ends 20 and 37 above.
    groups.ShrinkScanRange(c0, c1, r0, r1, 0.5f);
    EXPECT_EQ(std::vector<int>({14, 19, 30, 36}), std::vector<int>({c0, c1, r0, r1}));
    EXPECT_TRUE(groups.ShrinkScanRange(qnvNailRange(), 0.0f).IsEmpty());
}

TEST(NailGroupQueries, OrientedBoxHeightRange)
{
    const qnvBox3 cube(V(5, 5, 5), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(1, 1, 1));
    const qnvPreparedOrientedBox p = qnvPreparedOrientedBox::Prepare(cube);
    struct RangeCase
    {
        qnvAlignedBox3 box;
        float lower, upper;
    };
    // The cube spans 4 to 6 on each axis. The answer is that span cut by the heights of the given
    // box, so 4.5 to 5.5 comes back as it is.
    const RangeCase cases[] = {
        {Box(0, 0, 0, 10, 10, 10), 4, 6},
        // The box does not reach this rectangle: the range only bounds heights.
        {Box(20, 0, 0, 30, 10, 10), 4, 6},
        {Box(0, 0, 4.5f, 10, 10, 5.5f), 4.5f, 5.5f},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(Describe(c.box));
        const std::pair<float, float> r = Ardeval::GetOrientedBoxHeightRange(p, c.box);
        EXPECT_EQ(c.lower, r.first);
        EXPECT_EQ(c.upper, r.second);
    }
    // The cube ends at 6 and the box begins at 7. No overlap shows as a lower end above the upper
    // one, so a caller has to compare the two before using them.
    const std::pair<float, float> above = Ardeval::GetOrientedBoxHeightRange(p, Box(0, 0, 7, 10, 10, 9));
    EXPECT_LT(above.second, above.first) << "empty when the box lies below [z0, z1]";
}

TEST(NailGroupQueries, OrientedBoxHeightRangeBoundsTheBoxFromOutside)
{
    std::mt19937 random(5);
    int checked = 0;
    for (int t = 0; t < 2000; ++t)
    {
        const qnvBox3 box = RandomOrientedBox(random, V(0, 0, 0), V(10, 10, 10), 4.0f);
        const qnvAlignedBox3 rect = RandomBox(random, V(-2, -2, -2), V(12, 12, 12));
        const std::pair<float, float> r = Ardeval::GetOrientedBoxHeightRange(qnvPreparedOrientedBox::Prepare(box), rect);
        // The true extremes over the rectangle within [z0, z1], sampled.
        double lo = 1e300, hi = -1e300;
        // A grid of 25 x 25 points, edges included. Samples can only fall short of the true
        // extremes, so a correct range must enclose them; the 1e-4 below allows for rounding.
        for (int a = 0; a <= 24; ++a)
        {
            for (int b = 0; b <= 24; ++b)
            {
                double s0, s1;
                const double x = rect.min.x + (rect.max.x - rect.min.x) * a / 24.0;
                const double y = rect.min.y + (rect.max.y - rect.min.y) * b / 24.0;
                if (!oracle::VerticalSpan(box, x, y, s0, s1))
                    continue;
                // The span is cut to the rectangle's heights, as the function under test does, and
                // a sample with nothing left is passed over.
                s0 = std::max<double>(s0, rect.min.z);
                s1 = std::min<double>(s1, rect.max.z);
                if (s0 > s1)
                    continue;
                lo = std::min(lo, s0);
                hi = std::max(hi, s1);
            }
        }
        if (lo > hi)
            continue;
        ++checked;
        SCOPED_TRACE("case " + std::to_string(t) + " rectangle " + Describe(rect));
        ASSERT_LE(r.first, lo + 1e-4);
        ASSERT_GE(r.second, hi - 1e-4);
    }
    // Without this the test could pass with hardly a box meeting its rectangle.
    EXPECT_GT(checked, 500);
}

namespace
{
// Random cuts and fills checked against the brute-force scan; every change
// marks its groups, and the next query must see it.
template <typename Field, typename Change>
void RunAgainstOracle(Field& field, const oracle::NailGrid& grid, std::mt19937& random, Change&& change,
                      const V& lo, const V& hi, int rounds)
{
    // Count how often the two interesting outcomes occur; they are checked after the loop.
    int freeAnswers = 0, shapes = 0;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        qnvAlignedBox3 box = RandomBox(random, lo, hi);
        // Every fourth box starts near the top, where groups are often proved free.
        if (round % 4 == 0)
            box.min.z = std::max(box.min.z, hi.z - 2.0f);
        const qnvBox3 orientedBox = RandomOrientedBox(random, lo, hi, 6.0f);
        // The scans run anew in each round, because change() alters the nails at the end of the
        // one before.
        const oracle::MaterialInBox inBox = oracle::ScanBox(grid, box);
        const oracle::MaterialInBox inShape = oracle::ScanShape(grid, box, orientedBox);
        SCOPED_TRACE("box " + Describe(box));

        const bool free = field.IsBoxFree(box);
        // Only one direction is an error. A box without material may still be reported as not
        // free, since a summary speaks for its whole group.
        ASSERT_FALSE(free && inBox.Any()) << "free where nail " << inBox.nails.front().first << ","
                                          << inBox.nails.front().second << " holds material";
        freeAnswers += free;
        // The box's nails made once for every division answer alike.
        const qnvNailGroupLayout& layout = field.GetLayout();
        // Made from the layout's two axes, so FitsLayout must accept them, and the answer must
        // equal the one for the box itself.
        const Ardeval::qnvBoxNails nails =
            Ardeval::GetBoxNails(layout.first, layout.second, box.min.x, box.min.y, box.max.x, box.max.y);
        ASSERT_TRUE(field.FitsLayout(nails));
        ASSERT_EQ(free, field.IsBoxFree(nails, box.min.z, box.max.z));
        const bool shapeFree = field.IsBoxFree(box, orientedBox);
        ASSERT_FALSE(shapeFree && inShape.Any());
        shapes += inShape.Any();

        const qnvAlignedBox3 bounds = field.GetMaterialBounds(box);
        // Bounds are checked only where the scan finds material. They must contain it and may be
        // larger.
        if (inBox.Any())
        {
            ASSERT_TRUE(oracle::Contains(bounds, inBox.bounds, 1e-4f))
                << Describe(bounds) << " misses " << Describe(inBox.bounds);
        }
        const qnvAlignedBox3 shapeBounds = field.GetMaterialBounds(box, orientedBox);
        // The combined query must give exactly the bounds of the single one. Its second box comes
        // from the overlap with the oriented box and is allowed a wider tolerance.
        const auto both = field.GetMaterialAndOverlapBounds(box, orientedBox);
        ASSERT_EQ(shapeBounds, both.first);
        if (inShape.Any())
        {
            ASSERT_TRUE(oracle::Contains(shapeBounds, inShape.bounds, 1e-4f))
                << Describe(shapeBounds) << " misses " << Describe(inShape.bounds);
            ASSERT_TRUE(oracle::Contains(both.second, inShape.bounds, 1e-3f))
                << Describe(both.second) << " misses " << Describe(inShape.bounds);
        }

        ASSERT_TRUE(Covers(field.AccumulateScanRange(box, qnvNailRange()), inBox.nails));
        ASSERT_TRUE(Covers(field.AccumulateScanRange(box, orientedBox, qnvNailRange()), inShape.nails));
        std::uniform_int_distribution<int> index(-3, 40);
        // Random ends from -3 to 40 reach past the field and often give an empty or reversed
        // range, which the function has to bear.
        qnvNailRange given{RangeI(index(random), index(random)), RangeI(index(random), index(random))};
        const qnvNailRange joined = field.AccumulateScanRange(box, given);
        ASSERT_TRUE(Covers(joined, inBox.nails));
        // A range that holds nails must survive the joining, while an empty one adds nothing that
        // could be demanded back.
        if (!given.IsEmpty())
        {
            ASSERT_LE(joined.columns.begin, given.columns.begin);
            ASSERT_GE(joined.columns.end, given.columns.end);
            ASSERT_LE(joined.rows.begin, given.rows.begin);
            ASSERT_GE(joined.rows.end, given.rows.end);
        }
        change();
    }
    // A field that never called a box free would pass all the checks above. With 400 rounds, more
    // than 20 boxes must be proved free.
    EXPECT_GT(freeAnswers, rounds / 20) << "some boxes must be proved free";
    EXPECT_GT(shapes, rounds / 20) << "some oriented boxes must meet material";
}
} // namespace

TEST(NailGroupQueries, HeightGroupsAgreeWithTheBruteForceScan)
{
    std::mt19937 random(11);
    for (int stride = 1; stride <= 3; ++stride)
    {
        for (int offset = 0; offset < stride; ++offset)
        {
            // Each division is tested as a field of its own, six in all for the strides 1 to 3.
            SCOPED_TRACE("stride " + std::to_string(stride) + " offset " + std::to_string(offset));
            qnvHeightField2d field;
            field.Init(Axis(37, 0.5f, -3.0f), Axis(31, 0.5f, 2.0f), 0.0f);
            std::uniform_real_distribution<float> height(-1.0f, 6.0f);
            // The first draw only decides: below 2, in about 3 of 7 cases, the nail gets height 0
            // and no material. Otherwise a second draw sets the height, which may again be
            // anything from -1 to 6.
            for (Ardeval::qnvSurfaceElement& e : field.GetElements())
                e.height = height(random) < 2.0f ? 0.0f : height(random);
            qnvNailGroupField2d<HeightGroup> groups(Layout(field, stride, offset, 4, 3), &field, 0.0f);
            const oracle::NailGrid grid = oracle::FromHeightField(field, stride, offset);
            std::uniform_int_distribution<int> column(0, 36), row(0, 30);
            std::uniform_real_distribution<float> radius(0.5f, 3.0f);
            const auto change = [&]
            {
                // A spherical cut lowering the nails under it, or a raised nail.
                const int ci = column(random), cj = row(random);
                const float r = radius(random), bottom = height(random);
                for (int j = 0; j < 31; ++j)
                {
                    for (int i = 0; i < 37; ++i)
                    {
                        // The factor 0.25 is the spacing 0.5 squared, which turns index steps into
                        // a squared distance.
                        const float d2 = 0.25f * float((i - ci) * (i - ci) + (j - cj) * (j - cj));
                        if (d2 > r * r)
                            continue;
                        float& h = field.At(i, j).height;
                        // The lower surface of a sphere whose lowest point is at bottom: the
                        // centre is cut to bottom, the rim to bottom + r. The min keeps nails that
                        // are already lower. Nails farther than r were skipped, so the root is
                        // never taken of a negative number.
                        h = std::min(h, bottom + r - std::sqrt(r * r - d2));
                        // Only rows of this division have a row number in the field: for stride 3
                        // and offset 1, grid row 7 is field row 2. A change in another row
                        // concerns none of its groups.
                        if ((j - offset) % stride == 0)
                            groups.MarkGroupChanged(i, (j - offset) / stride);
                    }
                }
                const int i = column(random), j = row(random);
                // Higher than any starting height, so a summary has to be able to rise as well as
                // fall.
                field.At(i, j).height = 8.0f;
                if ((j - offset) % stride == 0)
                    groups.MarkGroupChanged(i, (j - offset) / stride);
            };
            RunAgainstOracle(groups, grid, random, change, V(-5, 0, -2), V(17, 19, 9), 400);
        }
    }
}

namespace
{
template <typename Group> void RunListSurfaceField(int seed)
{
    std::mt19937 random(seed);
    for (int stride = 1; stride <= 3; ++stride)
    {
        // Takes the last division of each stride, so that for strides 2 and 3 the offset is not 0.
        const int offset = stride - 1;
        SCOPED_TRACE("stride " + std::to_string(stride) + " offset " + std::to_string(offset));
        Surface surface(33, 29, 0.5f, -3.0f, 2.0f);
        std::uniform_real_distribution<float> height(0.0f, 10.0f);
        std::uniform_int_distribution<int> pairs(0, 2);
        const auto refill = [&](int i, int j)
        {
            // Sorted, because a nail lists its heights from bottom to top, two to a piece of
            // material.
            float h[4] = {height(random), height(random), height(random), height(random)};
            std::sort(h, h + 4);
            // An empty nail, one piece from the lowest to the highest draw, or two pieces with a
            // gap, each equally likely.
            switch (pairs(random))
            {
            case 0:
                surface.ResetNail(i, j);
                break;
            case 1:
                surface.Set(i, j, {h[0], h[3]});
                break;
            default:
                surface.Set(i, j, {h[0], h[1], h[2], h[3]});
                break;
            }
        };
        for (int j = 0; j < 29; ++j)
            for (int i = 0; i < 33; ++i)
                refill(i, j);
        // Made after the filling. New groups start out marked, so the first fill needs no marks.
        qnvNailGroupField2d<Group> groups(surface.Layout(stride, offset, 4, 3), &surface.GetCells(), 0.0f);
        const oracle::NailGrid grid = oracle::FromListSurface(surface, stride, offset);
        std::uniform_int_distribution<int> column(0, 32), row(0, 28);
        const auto change = [&]
        {
            for (int k = 0; k < 25; ++k)
            {
                const int i = column(random), j = row(random);
                refill(i, j);
                if ((j - offset) % stride == 0)
                {
                    groups.MarkGroupChanged(i, (j - offset) / stride);
                    // The air-material kind also reads the nail from the groups before it.
                    groups.MarkGroupChanged(i - 1, (j - offset) / stride);
                    groups.MarkGroupChanged(i, (j - offset) / stride - 1);
                    groups.MarkGroupChanged(i - 1, (j - offset) / stride - 1);
                }
            }
        };
        RunAgainstOracle(groups, grid, random, change, V(-5, 0, -2), V(15, 19, 12), 300);
    }
}
} // namespace

TEST(NailGroupQueries, AirGroupsAgreeWithTheBruteForceScan)
{
    RunListSurfaceField<AirGroup>(23);
}

TEST(NailGroupQueries, AirMaterialGroupsAgreeWithTheBruteForceScan)
{
    RunListSurfaceField<AirMaterialGroup>(29);
}

TEST(NailGroupField, OneDimensionalAirGroups)
{
    Surface line(25, 1);
    line.Set(3, 0, {2, 4});
    line.Set(23, 0, {6, 9});
    // The air kind is the rotational field's group table.
    Ardeval::qnvTDexelField1d field(Axis(25), 0.0f, Ardeval::qnvDexelfield_BoundedInitPolicy{0.0f, 1.0f});
    // Empties the nails first, so that only nails 3 and 23 hold material.
    field.ClearNails();
    field.GetNail(3) = stocktest::Nail({2, 4});
    field.GetNail(23) = stocktest::Nail({6, 9});
    Ardeval::GroupTable air(field.scaling, 0.0f, &field.nails, 10);
    ASSERT_EQ(3, air.groupCount);
    EXPECT_EQ(qnvHeightIntervals({{-kMax, 2}, {4, kMax}}), air.GetCurrentGroup(0).freeIntervals);
    // The arguments are the lower x and height, then the upper ones. The x range reaches one nail
    // on: 9 takes in nail 10 and so group 1, and 19 takes in nail 20 and so group 2 with the
    // material of nail 23.
    EXPECT_TRUE(air.IsRangeFree(0, 5, 9, 20)) << "groups 0 and 1 are air above 4";
    EXPECT_FALSE(air.IsRangeFree(0, 5, 19, 20)) << "up to x 19 reaches group 2, material up to 9";
    EXPECT_FALSE(air.IsRangeFree(0, 3, 1, 3.5f));

    qnvNailGroupField1d<AirMaterialGroup> both(Axis(25), 10, &line.GetCells());
    // Nail 10 is the first of group 1 and alone stops at 4.5, so the result below shows whether
    // group 0 has read it.
    for (int i = 0; i <= 10; ++i)
        line.Set(i, 0, {2, i == 10 ? 4.5f : 5.0f});
    // Marks take a nail index here too; nail 5 stands for group 0.
    both.MarkGroupChanged(5);
    // Group 0 reads nails 0 to 10, one further than its own.
    EXPECT_EQ(qnvHeightIntervals({{2, 4.5f}}), both.GetCurrentGroup(0).material);
    ExpectRootMessage([&] { qnvNailGroupField1d<AirMaterialGroup>(Axis(5), 0, &line.GetCells()); },
                      L"Group size smaller 1 in qnvNailGroupField1d!");
}
} // namespace nail_group_field_test
