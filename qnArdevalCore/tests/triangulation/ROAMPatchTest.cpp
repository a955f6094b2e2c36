// The patches and triangle trees of the adaptive surfaces: the size helpers,
// the variance tree's shape, variances at the nail range's edge and on the
// bottom, refinement down to half cells, refused pairs, flat tops, forced
// splits across patch borders, merging and freeing trees.
#include "ROAMTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace ROAMPatchTest
{
using namespace roamtest;
using namespace Ardeval;

// Compared exactly in the tests below, so a node the nail range's edge or a hole runs through must
// hold this very value, not merely a large one.
constexpr float kLargest = std::numeric_limits<float>::max();

TEST(ROAMPatch, SizeHelpers)
{
    // A rounded size is a whole number of patches of p - 1 cells plus one closing vertex: 34 nails
    // need two patches of 32 cells, so 2 * 32 + 1 = 65. Sizes below one patch, 0 included, give
    // one full patch.
    const struct
    {
        int n, p, rounded;
    } rounding[] = {{1, 33, 33}, {32, 33, 33}, {33, 33, 33}, {34, 33, 65}, {65, 33, 65},
                    {66, 33, 97}, {1, 2, 2},   {2, 2, 2},   {7, 2, 7},   {0, 2, 2}};
    for (const auto& c : rounding)
        EXPECT_EQ(c.rounded, RoundUpToPatchGrid(c.n, c.p)) << c.n << " " << c.p;
    // Halving a triangle down to single cells needs a power of two of cells, so valid sizes are
    // that plus one; 2 is the smallest, with one cell.
    for (const int p : {2, 3, 5, 9, 17, 33})
        EXPECT_TRUE(IsValidPatchSize(p)) << p;
    for (const int p : {1, 4, 32, 34, 0, -3})
        EXPECT_FALSE(IsValidPatchSize(p)) << p;
    EXPECT_TRUE(IsValidFieldSize(65, 33));
    EXPECT_TRUE(IsValidFieldSize(33, 33));
    EXPECT_FALSE(IsValidFieldSize(64, 33));
    EXPECT_FALSE(IsValidFieldSize(17, 33));
    EXPECT_FALSE(IsValidFieldSize(65, 32));
    EXPECT_EQ(0, Log2OfPowerOfTwo(1));
    EXPECT_EQ(5, Log2OfPowerOfTwo(32));
    // INT_MIN has only bit 31 set, so by its bit pattern it counts as a power of two although it
    // is negative.
    EXPECT_EQ(31, Log2OfPowerOfTwo(INT_MIN));
    EXPECT_EQ(-1, Log2OfPowerOfTwo(6));
    EXPECT_EQ(-1, Log2OfPowerOfTwo(0));
}

TEST(ROAMPatch, GeometryAndTemplatesOfPatchSize33)
{
    // 32 cells halve five times along each axis, which takes 2 * 5 = 10 levels of bisection. The
    // reduction of 4 leaves a variance depth of 6, hence 7 levels and 2^7 - 1 = 127 nodes. The 99
    // x 69 nail cells reach into 4 x 3 patches, here the whole field.
    const qnvROAMGeometry g = DeriveGeometry(100, 70, 33, 129, 97, 1, 4);
    EXPECT_EQ(32, g.patchCells);
    EXPECT_EQ(1089, g.patchVertexCount);
    EXPECT_EQ(10, g.maxDepth);
    EXPECT_EQ(6, g.varianceDepth);
    EXPECT_EQ(7, g.varianceLevels);
    EXPECT_EQ(127, g.varianceNodeCount);
    EXPECT_EQ(4, g.usedPatchesX);
    EXPECT_EQ(3, g.usedPatchesY);
    EXPECT_EQ(4, g.patchesX);
    EXPECT_EQ(3, g.patchesY);
    EXPECT_EQ(12, g.patchCount);
    const qnvROAMNodeTemplates t = BuildNodeTemplates(g);
    ASSERT_EQ(127u, t.postOrder.size());
    EXPECT_EQ(0, t.postOrder.back()) << "the root last";
    // Inverts the order, so that the loop below can check that both children come before their
    // parent, as a single bottom-up pass needs.
    std::vector<int> position(127, -1);
    for (std::size_t k = 0; k < t.postOrder.size(); ++k)
        position[std::size_t(t.postOrder[k])] = int(k);
    for (int i = 0; i < 127; ++i)
    {
        const qnvROAMNodeTemplate& n = t.left[std::size_t(i)];
        // 0xFFFF stands for no child. The last of the 7 levels starts at index 2^6 - 1 = 63.
        if (n.leftChild == 0xFFFF)
        {
            EXPECT_GE(i, 63) << "only the last level has no children";
            continue;
        }
        EXPECT_EQ(2 * i + 1, n.leftChild);
        EXPECT_LT(position[std::size_t(n.leftChild)], position[std::size_t(i)]);
        EXPECT_LT(position[std::size_t(n.rightChild)], position[std::size_t(i)]);
        // A split joins the apex to the hypotenuse's midpoint. The left child takes the parent's
        // apex as its left corner, the parent's left corner as its right one and the midpoint as
        // its apex: ends at x = 0 and 32 put it at 16.
        const qnvROAMNodeTemplate& l = t.left[std::size_t(n.leftChild)];
        EXPECT_EQ(n.apexX, l.leftX);
        EXPECT_EQ(n.leftX, l.rightX);
        EXPECT_EQ((n.leftX + n.rightX) / 2, l.apexX);
    }
    EXPECT_EQ(32, t.right[0].leftX);
    EXPECT_EQ(32, t.right[0].apexY);
}

// Tessellates the top of a terrain with the threshold given.
void Refresh(qnvROAMLandscape& top, float threshold)
{
    // Must precede the update, which tessellates with the threshold set at that time.
    top.SetVarianceThreshold(threshold);
    const qnvROAMGeometry& g = top.GetGeometry();
    top.UpdateRegion(0, 0, g.fieldSizeX - 1, g.fieldSizeY - 1);
}

TEST(ROAMPatch, RefinementEndsAtHalfCells)
{
    auto stock = BoxStock(33, 33, 1.0f, 5.0f);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> h(1.0f, 5.0f);
    for (Ardeval::qnvSurfaceElement& e : stock->GetHeightField().GetElements())
        e.height = h(random);
    qnvROAMTerrain terrain(*stock);
    // Below 0 even a flat triangle with variance 0 exceeds the threshold, so only the depth limit
    // ends the splitting.
    Refresh(terrain.GetTop(), -1.0f);
    const auto triangles = Collected(terrain.GetTop());
    // Two roots halved ten times: 2 * 2^10 = 2048, two triangles for each of the 32 x 32 cells.
    ASSERT_EQ(2048u, triangles.size());
    for (const auto& t : triangles)
    {
        // Twice the signed area: corners (0,0), (1,0), (0,1) give 1 * 1 - 0 * 0 = 1, and the
        // reverse order gives -1.
        const int area2 = (t[2] - t[0]) * (t[5] - t[1]) - (t[3] - t[1]) * (t[4] - t[0]);
        EXPECT_EQ(1, area2) << "half a cell, counter-clockwise seen from above";
    }
}

TEST(ROAMPatch, TrianglesAcrossTheNailRangeEdgeAreSplit)
{
    // 20 x 20 nails in a 33 x 33 field: the root's hypotenuse ends lie
    // outside the nails, its midpoint inside.
    auto stock = BoxStock(20, 20, 1.0f, 5.0f);
    qnvROAMTerrain terrain(*stock);
    Refresh(terrain.GetTop(), 0.1f);
    const Roam::qnvROAMPatchSmooth& patch = terrain.GetTop().GetPatch(0);
    EXPECT_EQ(kLargest, patch.GetVariances(true)[0]);
    EXPECT_EQ(0.0f, patch.GetVariances(true)[126]) << "a small triangle wholly inside, flat";
    // The flat top is cut only along the nail range's edge: few triangles, all on the nails.
    const auto triangles = Collected(terrain.GetTop());
    EXPECT_GT(triangles.size(), 2u);
    // 19 x 19 cells with two triangles each, 722 in all, would be the full refinement.
    EXPECT_LT(triangles.size(), 2u * 19u * 19u);
    for (const auto& t : triangles)
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(t[std::size_t(2 * c)] < 20 && t[std::size_t(2 * c + 1)] < 20);
}

TEST(ROAMPatch, FlatTopKeepsTwoRootsPerPatch)
{
    auto stock = BoxStock(65, 97, 1.0f, 5.0f);
    qnvROAMTerrain terrain(*stock);
    Refresh(terrain.GetTop(), 0.2f);
    for (int k = 0; k < terrain.GetTop().GetPatchCount(); ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(6u, terrain.GetTop().GetPatch(k).GetIndexCount());
        EXPECT_EQ(4u, terrain.GetTop().GetPatch(k).GetVertices().size());
    }
    EXPECT_EQ(0u, terrain.GetTop().GetPool().GetArenaCount()) << "no split";
}

TEST(ROAMPatch, BottomVarianceIsZeroOrLargest)
{
    auto stock = BoxStock(65, 33, 1.0f, 5.0f);
    // The tip lies below the base, so nails less than 6 from (20, 16) drop to 0. They span x = 15
    // to 25, well inside patch 0, which ends at x = 32.
    Cut(*stock, Tool::Flat, 6.0f, P(20, 16, -1), P(20, 16, -1), 0);
    qnvROAMTerrain terrain(*stock);
    terrain.UpdateAll();
    const Roam::qnvROAMPatchSmooth& hole = terrain.GetBottom().GetPatch(0);
    const Roam::qnvROAMPatchSmooth& solid = terrain.GetBottom().GetPatch(1);
    int largest = 0;
    for (int i = 0; i < 127; ++i)
    {
        for (const bool left : {true, false})
        {
            const float v = hole.GetVariances(left)[i];
            EXPECT_TRUE(v == 0.0f || v == kLargest) << v;
            largest += v == kLargest ? 1 : 0;
            EXPECT_EQ(0.0f, solid.GetVariances(left)[i]);
        }
    }
    EXPECT_GT(largest, 0);
    // Patch 1 has no variance of its own, but forced splits may still cross the border, so its
    // count is compared with patch 0's rather than with 6.
    EXPECT_LT(2u * solid.GetIndexCount(), hole.GetIndexCount()) << "split only where the hole's splits reach";
    EXPECT_EQ(1, terrain.GetTop().GetHoleMarkers()[0]);
    EXPECT_EQ(0, terrain.GetTop().GetHoleMarkers()[1]);
}

TEST(ROAMPatch, RefusedPairsLeaveTrianglesUnsplit)
{
    auto stock = BoxStock(33, 33, 1.0f, 5.0f);
    RandomCuts(*stock, 9, 6, false);
    qnvROAMTerrain terrain(*stock);
    qnvROAMParameters p = terrain.GetParameters();
    // Both limits allow ten nodes: the arena is full after five pairs of children, and the node
    // limit keeps a second one from being opened.
    p.arenaBytes = 10 * sizeof(qnvROAMTreeNode);
    p.maxNodes = 10;
    CustomLandscape small(terrain, p, true);
    Refresh(*small.landscape, 0.01f);
    EXPECT_EQ(1u, small.landscape->GetPool().GetArenaCount());
    EXPECT_EQ(10u, small.landscape->GetPool().GetArena(0)->GetUsed());
    // Two roots and five splits, each adding one triangle.
    EXPECT_EQ(7u, Collected(*small.landscape).size());
    // The same stock and threshold without the small budget, to show that the budget stopped the
    // splitting above.
    Refresh(terrain.GetTop(), 0.01f);
    EXPECT_GT(Collected(terrain.GetTop()).size(), 100u);
}

TEST(ROAMPatch, ForcedSplitsReachTheNextPatch)
{
    auto stock = BoxStock(65, 33, 1.0f, 5.0f);
    qnvROAMTerrain terrain(*stock);
    qnvROAMLandscape& top = terrain.GetTop();
    Refresh(top, 0.2f);
    ASSERT_EQ(6u, top.GetPatch(1).GetIndexCount());
    // A dip at the shared border, updated in patch 0 only.
    for (int j = 14; j <= 18; ++j)
        for (int i = 28; i <= 31; ++i)
            stock->GetNail(i, j).height = 2.0f;
    // Column 32 belongs to both patches, so the region ends at 31 to keep patch 1 out of the
    // requested range.
    top.UpdateRegion(0, 0, 31, 32);
    EXPECT_EQ(0, top.GetLastPatchRange()[2]);
    EXPECT_EQ(1, top.GetChangedMarkers()[0]);
    EXPECT_EQ(1, top.GetChangedMarkers()[1]) << "forced splits reached patch 1";
    // Patch 1 must be in the job although it was not asked for, because its triangles changed too.
    EXPECT_EQ(std::vector<std::int32_t>({0, 1}), top.GetLastJob());
    EXPECT_GT(top.GetPatch(1).GetIndexCount(), 6u);
    // Crack-free: the top is closed with its walls and the bottom.
    terrain.GetBottom().UpdateRegion(0, 0, 64, 32);
    // The checker splits edges at vertices lying on them, so a long edge facing several short ones
    // is not open by itself; an edge without a matching opposite is.
    const MeshReport r = Check(*stock, TrianglesOf(*terrain.BuildMesh(-1, -1)));
    EXPECT_EQ(0u, r.openEdges);
}

TEST(ROAMPatch, MergingAndFreeingTreesReturnTheirNodes)
{
    auto stock = BoxStock(33, 33, 1.0f, 5.0f);
    // Without through holes the cuts stop at 0.2 * 5 = 1, so no nail loses all its material.
    RandomCuts(*stock, 4, 5, false);
    qnvROAMTerrain terrain(*stock);
    qnvROAMParameters p = terrain.GetParameters();
    p.mergeDuringTessellation = true;
    CustomLandscape merging(terrain, p, true);
    Refresh(*merging.landscape, -1.0f);
    qnvROAMTreeNodePool& pool = merging.landscape->GetPool();
    // Each root heads a full tree of 2^11 - 1 = 2047 nodes. The roots do not come from the pool,
    // which leaves 2 * 2046 = 4092.
    ASSERT_EQ(4092u, pool.GetArena(0)->GetUsed()) << "every node below the roots, down to half cells";
    // A higher threshold: the next tessellation merges the flat diamonds first.
    merging.landscape->GetPatch(0).SetVarianceThreshold(0.05f);
    merging.landscape->GetPatch(0).Tessellate();
    const std::uint64_t merged = pool.GetArena(0)->GetUsed();
    EXPECT_LT(merged, 4092u);
    merging.landscape->GetPatch(0).FreeTrees();
    // The used count falls as nodes are returned, so 0 means that none is still held by a tree.
    EXPECT_EQ(0u, pool.GetArena(0)->GetUsed());
    // The root outlives its freed tree and must no longer refer to children that went back to the
    // pool.
    EXPECT_TRUE(merging.landscape->GetPatch(0).GetBaseLeft()->IsLeaf());
}
} // namespace ROAMPatchTest
