// The group fields chunk detection asks before it links a sub-volume: the
// uniformity tests of the three stock models against a brute-force scan of
// the nails, the marking of groups, the chunk record and the small helpers.
#include "triangulation/NailNeighbourStocks.h"

#include <qnArdevalCore/chunks/qnvChunkGroupFields.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ChunkGroupFieldsTest
{
using namespace Ardeval;
using P = qnvWorkpiece::Point;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

TEST(ChunkGroupFields, HasNailPointInRange)
{
    // The intervals ascend and do not overlap. The answer is true when both ends of [a, b] lie in
    // the same interval, so {1, 4} fails across the gap from 2 to 3 and the reversed {2, 1} fails
    // too. As a float, 9.0000005 is one step above 9 and still passes, while 9.5 does not.
    const qnvHeightIntervals list = {{-1.0f, 2.0f}, {3.0f, 5.0f}, {8.0f, 9.0f}};
    struct Case
    {
        float a;
        float b;
        bool inside;
    };
    const Case cases[] = {{0.0f, 1.0f, true},   {-1.0f, 2.0f, true},  {1.0f, 4.0f, false}, {3.5f, 4.5f, true},
                          {5.0f, 5.0f, true},   {6.0f, 6.0f, false},  {2.0f, 1.0f, false}, {8.0f, 9.5f, false},
                          {9.0f, 9.0000005f, true}, {10.0f, 11.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(c.inside, HasNailPointInRange(list, c.a, c.b));
    }
    EXPECT_FALSE(HasNailPointInRange({}, 0.0f, 1.0f));
}

// A 3-axis stock of 9 x 9 nails (8 x 8 mm at 1 mm) whose groups are 4 x 4.
TEST(ChunkGroupFields, ThreeAxisGroupsByTopHeights)
{
    qnvFieldWorkpiece stock;
    stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(8, 8, 4)), 0.0f, qnvWorkpiece::Box(), 1.0f,
                                 qnvWorkpiece::Box());
    const float base = stock.GetHeightField().GetBaseHeight();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            stock.GetNail(i, j).height = 0.0f; // group (0, 0) empty
    ChunkGroupFields<qnvFieldWorkpiece> fields(stock, {4, 4, 1});
    EXPECT_EQ(base, fields.GetField().GetBaseOffset());
    // Three nails on Z bound two sub-volumes of size 1, which is why the cases use z indices 0 and
    // 1.
    EXPECT_EQ(3, fields.GetScaling(2).count) << "the synthetic Z axis";
    // Z axis nails at z0 - h', z0, z0 + h' with h' = 4.4: sub-volume 0 is below the base, 1 above it.
    struct Case
    {
        std::int32_t x, y, z;
        bool uniform;
    };
    const Case cases[] = {
        {0, 0, 0, true}, {0, 0, 1, true}, // largest top 0
        {1, 1, 1, false},                 // [0, 4.4] straddles the tops at 4
        {1, 1, 0, true},                  // [-4.4, 0] wholly below the lowest top
        {5, 0, 0, false},                 // no such group
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + std::to_string(c.y) + std::to_string(c.z));
        EXPECT_EQ(c.uniform, fields.IsSubVolumeUniform(c.x, c.y, c.z));
    }
    // A top lowered after the summary was taken shows only once its group is marked.
    stock.GetNail(5, 5).height = 0.0f;
    // With nails 4 to 8 lowered on both axes, the tops seen by sub-volume (1, 1, 1) are 0, so a
    // fresh summary gives the same uniform answer that (0, 0, 1) gave.
    for (int i = 4; i < 9; ++i)
        for (int j = 4; j < 9; ++j)
            stock.GetNail(i, j).height = 0.0f;
    EXPECT_FALSE(fields.IsSubVolumeUniform(1, 1, 1));
    fields.MarkGroupsChanged({RangeI(1, 2), RangeI(1, 2), RangeI(0, 1)});
    EXPECT_TRUE(fields.IsSubVolumeUniform(1, 1, 1));
    EXPECT_EQ(&GetNailGroupField(stock), &stock.GetNailGroups(FieldInterleaving(1, 0)));
    EXPECT_EQ(GetNailGroupField(stock).GetBaseOffset(), GetNailGroupBaseOffset(stock));
}

// Marks beyond either end reach only the groups that exist, in every model.
TEST(ChunkGroupFields, MarkingIsClampedToTheExistingGroups)
{
    const qnvSubVolumeRanges wide = {RangeI(-5, 100), RangeI(-5, 100), RangeI(-5, 100)};
    {
        qnvFieldWorkpiece stock;
        stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(8, 8, 4)), 0.0f, qnvWorkpiece::Box(), 1.0f,
                                     qnvWorkpiece::Box());
        ChunkGroupFields<qnvFieldWorkpiece> fields(stock, {4, 4, 1});
        auto& field = fields.GetField();
        const qnvNailGroupLayout& l = field.GetLayout();
        // Asking for the current group clears its mark, so after this pass IsGroupChanged reports
        // just what the next MarkGroupsChanged call sets.
        for (int gj = 0; gj < l.groupsPerColumn; ++gj)
            for (int gi = 0; gi < l.groupsPerRow; ++gi)
                field.GetCurrentGroup(gi, gj);
        // Ranges are half open: x from -3 up to but not including 1 leaves group 0, and y from 2
        // to 50 leaves the rows from 2 on.
        fields.MarkGroupsChanged({RangeI(-3, 1), RangeI(2, 50), RangeI(0, 1)});
        for (int gj = 0; gj < l.groupsPerColumn; ++gj)
            for (int gi = 0; gi < l.groupsPerRow; ++gi)
                EXPECT_EQ(gi < 1 && gj >= 2, field.IsGroupChanged(gi, gj)) << gi << " " << gj;
        fields.MarkGroupsChanged(wide);
    }
    {
        qnvExtFieldWorkpiece stock;
        stock.SetDirectionMode(true);
        stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(8, 8, 8)), 0.0f, qnvWorkpiece::Box(), 1.0f,
                                     qnvWorkpiece::Box());
        ChunkGroupFields<qnvExtFieldWorkpiece> fields(stock, {4, 4, 4});
        // t = 1e-6 x the largest total length of the sub-volume grid.
        Scaling axes[3];
        stock.GetFieldScaling(axes[0], axes[1], axes[2]);
        float largest = 0.0f;
        // The length is rounded up to whole sub-volumes before scaling: a count of 10 has 9 steps,
        // and (9 + 3) / 4 * 4 = 12 of them enter the tolerance.
        for (const Scaling& a : axes)
            largest = std::max(largest, float((a.count - 1 + 3) / 4 * 4) * a.spacing);
        EXPECT_FLOAT_EQ(1e-6f * largest, fields.GetTolerance());
        for (int d = 0; d < 3; ++d)
        {
            EXPECT_EQ(stock.GetSurface(d).GetScalingU(), fields.GetScalings(d)[0]);
            EXPECT_EQ(stock.GetSurface(d).GetScalingV(), fields.GetScalings(d)[1]);
        }
        for (int d = 0; d < 3; ++d)
        {
            auto& field = fields.GetField(d);
            const qnvNailGroupLayout& l = field.GetLayout();
            for (int gj = 0; gj < l.groupsPerColumn; ++gj)
                for (int gi = 0; gi < l.groupsPerRow; ++gi)
                    field.GetCurrentGroup(gi, gj);
        }
        // x below 0 to 1, y 1 to beyond, z everything.
        fields.MarkGroupsChanged({RangeI(-2, 1), RangeI(1, 9), RangeI(-1, 9)});
        // Z groups over (x, y), X over (y, z), Y over (z, x).
        const RangeI expected[3][2] = {{RangeI(1, 9), RangeI(-1, 9)},
                                       {RangeI(-1, 9), RangeI(-2, 1)},
                                       {RangeI(-2, 1), RangeI(1, 9)}};
        for (int d = 0; d < 3; ++d)
        {
            SCOPED_TRACE(d);
            auto& field = fields.GetField(d);
            const qnvNailGroupLayout& l = field.GetLayout();
            for (int gj = 0; gj < l.groupsPerColumn; ++gj)
                for (int gi = 0; gi < l.groupsPerRow; ++gi)
                {
                    // The expected ranges stay unclamped; gi and gj run over existing groups, so a
                    // begin of -2 acts like 0 and an end past the last group acts like the group
                    // count.
                    const bool marked = gi >= expected[d][0].begin && gi < expected[d][0].end &&
                                        gj >= expected[d][1].begin && gj < expected[d][1].end;
                    EXPECT_EQ(marked, field.IsGroupChanged(gi, gj)) << gi << " " << gj;
                }
        }
        fields.MarkGroupsChanged(wide);
    }
    {
        qnvRotationalField field(Scaling(9, 1.0f, 8.0f, 0.0f), 0.0f, Scaling(5, 1.0f, 4.0f, 0.0f), 0.0f);
        ChunkGroupFields<qnvRotationalField> fields(field, {4, 1, 2});
        for (int k = 0; k < 2; ++k)
            for (int g = 0; g < fields.GetField(k).GetGroupCount(); ++g)
                fields.GetField(k).GetCurrentGroup(g);
        fields.MarkGroupsChanged({RangeI(-4, 1), RangeI(0, 0), RangeI(2, 40)});
        for (int g = 0; g < fields.GetField(0).GetGroupCount(); ++g)
        {
            fields.GetField(0).GetCurrentGroup(g); // clears the mark
        }
        fields.MarkGroupsChanged(wide);
        // The first and third axes take their counts from the field's two scalings. The middle one
        // is a single nail, so its length is 0 while its spacing is still 1.
        const std::array<Scaling, 3> axes = GetRotationalAxisScalings(field);
        EXPECT_EQ(9, axes[0].count);
        EXPECT_EQ(1, axes[1].count) << "the single-nail middle axis";
        EXPECT_EQ(1.0f, axes[1].spacing);
        EXPECT_EQ(0.0f, axes[1].length);
        EXPECT_EQ(5, axes[2].count);
    }
}

TEST(ChunkGroupFields, TheChunkRecordAndTheOrderHelpers)
{
    SubVolumeChunkRecord record;
    for (int k = 0; k < 3; ++k)
    {
        record.connections[k] = {{1, 2}, {k, 3}};
        // Different values per axis and side make a mixed-up index visible: axis 1 on the false
        // side must give 1 + 10 = 11.
        record.GetFaceIds(k, true).push_back(k);
        record.GetFaceIds(k, false).push_back(k + 10);
    }
    EXPECT_EQ(11, record.GetFaceIds(1, false)[0]);
    // The true side is slot 0 of an axis, and the accessor returns a reference to the stored list,
    // which is why push_back through it changes the record.
    EXPECT_EQ(&record.faceIds[2][0], &record.GetFaceIds(2, true));
    record.Clear();
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE(record.connections[k].empty());
        EXPECT_TRUE(record.GetFaceIds(k, true).empty());
        EXPECT_TRUE(record.GetFaceIds(k, false).empty());
    }

    const P src(1, 2, 3);
    struct Case
    {
        int direction;
        P expected;
    };
    // The source holds (u, v, height) with u on axis (d + 1) % 3, v on axis (d + 2) % 3 and height
    // on axis d. For direction 0, the 1 goes to y, 2 to z and 3 to x, which gives (3, 1, 2). The
    // directions 7 and -1 leave the point as it is.
    for (const Case& c : {Case{0, P(3, 1, 2)}, Case{1, P(2, 3, 1)}, Case{2, P(1, 2, 3)}, Case{7, P(1, 2, 3)},
                          Case{-1, P(1, 2, 3)}})
    {
        SCOPED_TRACE(c.direction);
        const P world = RotateToWorldOrder(src, c.direction);
        EXPECT_EQ(c.expected.x, world.x);
        EXPECT_EQ(c.expected.y, world.y);
        EXPECT_EQ(c.expected.z, world.z);
    }
    const P kept = SwapXZUnlessSet(src, true), swapped = SwapXZUnlessSet(src, false);
    EXPECT_EQ(1.0f, kept.x);
    EXPECT_EQ(3.0f, kept.z);
    EXPECT_EQ(3.0f, swapped.x);
    EXPECT_EQ(2.0f, swapped.y);
    EXPECT_EQ(1.0f, swapped.z);
}

// Brute force: the nails a group of direction d holds (its sub-volume's
// nails and one more on each grid axis), scanned over the widened extent.
struct Scan
{
    bool nailPoint = false;
    // Nails whose midpoint is in material, summed like the outside count over the three
    // directions; in a uniform sub-volume at least one of the two counts is zero.
    int inside = 0;
    int outside = 0;
};

void ScanDirection(const qnvExtFieldWorkpiece& stock, int d, const std::int32_t (&index)[3],
                   const qnvSubVolumeSizes& sizes, float t, Scan& scan)
{
    const qnvListSurface& surface = stock.GetSurface(d);
    Scaling axes[3];
    stock.GetFieldScaling(axes[0], axes[1], axes[2]);
    const int u = (d + 1) % 3, v = (d + 2) % 3;
    const float base = surface.GetBaseOffset();
    // Element heights count from the surface's base offset, so the lower face of the sub-volume is
    // moved into that frame before comparing.
    const float s = float(index[d] * sizes[d]) * axes[d].spacing + axes[d].origin - base;
    // Both faces are widened by t, so a point lying exactly on a shared face counts in both
    // sub-volumes.
    const float lo = s - t, hi = s + float(sizes[d]) * axes[d].spacing + t;
    // The closed upper bound takes in the nail shared with the next group: index 1 with size 4
    // scans nails 4 to 8. std::min stops at the last nail of the surface.
    for (int a = index[u] * sizes[u]; a <= std::min(index[u] * sizes[u] + sizes[u], surface.GetCountU() - 1); ++a)
        for (int b = index[v] * sizes[v]; b <= std::min(index[v] * sizes[v] + sizes[v], surface.GetCountV() - 1);
             ++b)
        {
            const qnvSurfaceElementList* nail = surface.GetNail(a, b);
            // If no point falls between lo and hi, the nail does not change state there and its
            // midpoint speaks for the whole stretch.
            for (const qnvSurfaceElement& e : *nail)
                if (e.height >= lo && e.height <= hi)
                    scan.nailPoint = true;
            (nail->IsInsideMaterial(0.5f * (lo + hi)) ? scan.inside : scan.outside) += 1;
        }
}

// Walks the whole grid and compares the fields' answer with the scan. The two counts are added to,
// so the caller sets them to zero first.
void ExpectUniformExactlyWhereTheScanSaysSo(qnvExtFieldWorkpiece& stock,
                                            ChunkGroupFields<qnvExtFieldWorkpiece>& fields,
                                            const qnvSubVolumeSizes& sizes, int& uniformCount, int& mixedCount)
{
    Scaling axes[3];
    stock.GetFieldScaling(axes[0], axes[1], axes[2]);
    std::int32_t counts[3];
    for (int a = 0; a < 3; ++a)
        counts[a] = (axes[a].count - 1 + sizes[a] - 1) / sizes[a];
    for (std::int32_t z = 0; z < counts[2]; ++z)
        for (std::int32_t y = 0; y < counts[1]; ++y)
            for (std::int32_t x = 0; x < counts[0]; ++x)
            {
                const std::int32_t index[3] = {x, y, z};
                Scan scan;
                for (int d = 0; d < 3; ++d)
                    ScanDirection(stock, d, index, sizes, fields.GetTolerance(), scan);
                // Points alone are not enough: with no point in range, some nails may still lie
                // wholly inside and others wholly outside, and such a sub-volume is mixed.
                const bool expected = !scan.nailPoint && (scan.inside == 0 || scan.outside == 0);
                ASSERT_EQ(expected, fields.IsSubVolumeUniform(x, y, z)) << x << " " << y << " " << z;
                uniformCount += expected ? 1 : 0;
                mixedCount += expected ? 0 : 1;
            }
}

TEST(ChunkGroupFields, UniformExactlyWhereABruteForceScanFindsNoNailPointAndOneState)
{
    using namespace nailneighbourtest;
    const qnvSubVolumeSizes sizes = {4, 4, 4};
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        SCOPED_TRACE(seed);
        StockCase c = RandomCuts(3, 0.4f, seed);
        qnvExtFieldWorkpiece& stock = c.scene->Ext();
        // The same object serves both comparisons, so the second one depends on the marks and not
        // on a rebuild.
        ChunkGroupFields<qnvExtFieldWorkpiece> fields(stock, sizes);
        int uniform = 0, mixed = 0;
        ExpectUniformExactlyWhereTheScanSaysSo(stock, fields, sizes, uniform, mixed);
        // Without both outcomes present, an implementation that gives one constant answer could
        // pass.
        EXPECT_GT(uniform, 0);
        EXPECT_GT(mixed, 0);

        // Further cuts: only the sub-volumes of the changed region are marked.
        stock.ResetChangedRegions();
        // The reset above keeps the earlier random cuts out of the region read next.
        c.scene->Cut(nailneighbourtest::Cutter::Ball, 2.0,
                     {{FrameAt(3.1f, 4.3f, 6.2f), FrameAt(15.7f, 13.9f, 5.1f)},
                      {FrameAt(15.7f, 13.9f, 5.1f), FrameAt(16.3f, 2.2f, 7.7f)}});
        const qnvWorkpiece::Box& changed = stock.GetChangedRegion(2);
        ASSERT_TRUE(changed.IsInitialized());
        Scaling axes[3];
        stock.GetFieldScaling(axes[0], axes[1], axes[2]);
        const float lo[3] = {changed.min.x, changed.min.y, changed.min.z};
        const float hi[3] = {changed.max.x, changed.max.y, changed.max.z};
        qnvSubVolumeRanges ranges;
        for (int a = 0; a < 3; ++a)
        {
            // With a cell of 4 and origin 0, a change from 5 to 9 gives floor(1.25) - 1 = 0 and
            // floor(2.25) + 2 = 4, so sub-volumes 0 to 3 are marked. floor also rounds down below
            // the origin, where a cast would round towards zero. Indices outside the grid are
            // clamped by MarkGroupsChanged.
            const float cell = axes[a].spacing * float(sizes[a]);
            // One sub-volume more on each side: a boundary nail belongs to two.
            ranges[a] = RangeI(std::int32_t(std::floor((lo[a] - axes[a].origin) / cell)) - 1,
                               std::int32_t(std::floor((hi[a] - axes[a].origin) / cell)) + 2);
        }
        fields.MarkGroupsChanged(ranges);
        ExpectUniformExactlyWhereTheScanSaysSo(stock, fields, sizes, uniform, mixed);
    }
}
} // namespace ChunkGroupFieldsTest
