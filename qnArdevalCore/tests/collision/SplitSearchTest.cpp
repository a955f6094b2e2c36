#include "ClosedMeshShapes.h"

#include <qnArdevalCore/collision/TBtreeMeshDecomposition.h>

#include <gtest/gtest.h>

#include <numeric>

namespace split_search_test
{
using Worker = Ardeval::TBtreeMeshDecomposition<float>;
using V = Wm5::Vector3<float>;
using closed_mesh_shapes::Mesh;

struct Search
{
    Worker worker{3};
    std::vector<std::int32_t> triangles;

    explicit Search(const Mesh& mesh)
    {
        std::vector<V> points;
        for (const auto& p : mesh.points)
            points.emplace_back(p[0], p[1], p[2]);
        worker.Prepare(points, mesh.indices);
        triangles.resize(mesh.TriangleCount());
        std::iota(triangles.begin(), triangles.end(), 0);
    }
    std::shared_ptr<Worker::FindSplitResult> Find(int axis = -1) const
    {
        return worker.FindSplit(triangles, worker.GetWorkBox(), axis);
    }
};

// Two blocks 4 long along `axis`, the second starting at `start`.
Mesh TwoBlocks(int axis, float start)
{
    float lo[3] = {0, 0, 0};
    float hi[3] = {4, 4, 4};
    Mesh first = closed_mesh_shapes::Block(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    lo[axis] = start;
    hi[axis] = start + 4.0f;
    return closed_mesh_shapes::Joined(first, closed_mesh_shapes::Block(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]));
}

TEST(SplitSearch, FilledBoxHasNoCandidate)
{
    const Search s(closed_mesh_shapes::Block(0, 0, 0, 5, 3, 2));
    EXPECT_FALSE(s.Find());
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_FALSE(s.Find(axis)) << axis;
}

TEST(SplitSearch, SeparatedBlocksGiveThePlaneAtTheFarEndOfTheGap)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        const Search s(TwoBlocks(axis, 6.0f));
        const auto found = s.Find();
        ASSERT_TRUE(found);
        ASSERT_EQ(1, found->count) << "no slab";
        const auto& c = found->candidates[0];
        EXPECT_EQ(axis, c.axis);
        EXPECT_EQ(c.from, c.to);
        // The second block starts at 0.6 of the box: slot 38 holds its widened start.
        EXPECT_FLOAT_EQ(38.0f / 64.0f, c.from);
    }
}

TEST(SplitSearch, FootprintsAreWidenedByATenthOfASlot)
{
    // The second block starts at u = 6.7 / 10.7 * 64 = 40.07, inside slot
    // 40; only the pass lowered by 0.1 reaches into slot 39.
    const Search s(TwoBlocks(0, 6.7f));
    const auto found = s.Find();
    ASSERT_TRUE(found);
    EXPECT_FLOAT_EQ(39.0f / 64.0f, found->candidates[0].from);
    // At u = 40.13 neither pass reaches slot 39.
    const Search t(TwoBlocks(0, 6.72f));
    const auto later = t.Find();
    ASSERT_TRUE(later);
    EXPECT_FLOAT_EQ(40.0f / 64.0f, later->candidates[0].from);
}

TEST(SplitSearch, DumbbellGivesTheSlabOverTheBarFirst)
{
    const Mesh bar = closed_mesh_shapes::CellSolid({0, 4, 8, 12}, {0, 1.5f, 2.5f, 4}, {0, 1.5f, 2.5f, 4},
                                                  [](int i, int j, int k) { return i != 1 || (j == 1 && k == 1); });
    const Search s(bar);
    const auto found = s.Find();
    ASSERT_TRUE(found);
    const auto& c = found->candidates[0];
    EXPECT_EQ(0, c.axis);
    EXPECT_LT(c.from, c.to) << "a slab";
    EXPECT_NEAR(4.0f / 12.0f, c.from, 2.0f / 64.0f);
    EXPECT_NEAR(8.0f / 12.0f, c.to, 2.0f / 64.0f);
}

TEST(SplitSearch, OneAxisGivesOnlyItsCandidates)
{
    const Search alongY(TwoBlocks(1, 6.0f));
    const auto found = alongY.Find(1);
    ASSERT_TRUE(found);
    for (std::int32_t i = 0; i < found->count; ++i)
        EXPECT_EQ(1, found->candidates[i].axis);
    // The gap along y is seen by the projections along x and z; none along y itself.
    EXPECT_FALSE(alongY.Find(0));
    EXPECT_FALSE(alongY.Find(2));
}

// A wide block, a thin bar along x and a block of height h, in a 64 mm cube
// so that one millimetre is one slot. In the projection along y the bar's
// waist gives a slab at slots 33 to 39 costing 2136 + 25 h, and the low
// block's top a plane at slot h + 1 along z costing 2080 + 32 h: the plane
// is cheaper at h = 7, the slab at h = 9, and at h = 8 both cost 2336.
TEST(SplitSearch, EqualCostsPutTheSlabFirst)
{
    const struct
    {
        float h;
        bool slabFirst;
    } cases[] = {{7.0f, false}, {8.0f, true}, {9.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "height " << c.h);
        const Search s(closed_mesh_shapes::CellSolid({0, 32, 40, 64}, {0, 4, 64}, {0, 4, c.h, 64},
                                                     [](int i, int j, int k) {
                                                         return i == 0 || (i == 1 && j == 0 && k == 0) ||
                                                                (i == 2 && k <= 1);
                                                     }));
        const auto found = s.Find();
        ASSERT_TRUE(found);
        ASSERT_EQ(2, found->count);
        const auto& slab = found->candidates[c.slabFirst ? 0 : 1];
        const auto& plane = found->candidates[c.slabFirst ? 1 : 0];
        EXPECT_EQ(0, slab.axis);
        EXPECT_FLOAT_EQ(33.0f / 64.0f, slab.from);
        EXPECT_FLOAT_EQ(39.0f / 64.0f, slab.to);
        EXPECT_EQ(2, plane.axis);
        EXPECT_EQ(plane.from, plane.to);
        EXPECT_FLOAT_EQ((c.h + 1.0f) / 64.0f, plane.from);
    }
}

} // namespace split_search_test
