// Cell look-ups and cell-list growth of the sparse octrees, with a brute-force
// twin of the growth rule.
#include "MeshTestSupport.h"

#include <mesh/qnOctree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace point_octree_cells_tests
{
using namespace meshtest;
using cadcam::qnOctreeCell;
using Tree = cadcam::qnSimpleOctree<std::uint64_t>;

namespace
{
// The expected messages spell the element type as unsigned __int64, although Tree is declared with
// std::uint64_t.
const std::string kTree = "cadcam::qnSimpleOctree<unsigned __int64>";

std::vector<std::uint64_t> Elements(const Tree& tree, std::uint64_t x, std::uint64_t y, std::uint64_t z)
{
    std::vector<std::uint64_t> out;
    tree.GetElementsOfCell(x, y, z, out);
    return out;
}

// The growth rule written out cell by cell: neighbours found by scanning the
// original list, the box appended, outside cells and repeats dropped.
std::vector<qnOctreeCell> ExpandByScan(std::vector<qnOctreeCell> cells, std::uint64_t n, const std::uint64_t plus[3],
                                       const std::uint64_t minus[3])
{
    // With no growth at all the list comes back untouched: repeats and cells outside the grid
    // stay, whereas any growth removes them.
    if (std::all_of(plus, plus + 3, [](std::uint64_t v) { return v == 0; }) &&
        std::all_of(minus, minus + 3, [](std::uint64_t v) { return v == 0; }))
        return cells;
    // Neighbours are looked up in this copy. The boxes are appended to cells during the loop, and
    // a cell added by growth must not stop the growth of another.
    const std::vector<qnOctreeCell> original = cells;
    for (const qnOctreeCell& c : original)
    {
        const std::uint64_t v[3] = {c.x, c.y, c.z};
        std::uint64_t lo[3];
        std::uint64_t hi[3];
        for (int a = 0; a < 3; ++a)
        {
            bool up = false;
            bool down = false;
            for (const qnOctreeCell& o : original)
            {
                const std::uint64_t w[3] = {o.x, o.y, o.z};
                // Only a cell that agrees in the other two coordinates can be a direct neighbour
                // along axis a.
                if (w[(a + 1) % 3] != v[(a + 1) % 3] || w[(a + 2) % 3] != v[(a + 2) % 3])
                    continue;
                up = up || w[a] == v[a] + 1;
                down = down || w[a] + 1 == v[a];
            }
            // A neighbour on a side stops growth there. With cells 3 and 4 and plus 1, cell 3
            // stays and cell 4 reaches 5. A lone cell at 9 in a grid of 8 gets 7 as its upper end,
            // so with minus 2 it still yields cell 7, though it is itself dropped.
            hi[a] = up ? v[a] : std::min(v[a] + plus[a], n - 1);
            // Takes away at most v, because the unsigned difference would wrap round below zero: v
            // = 1 with minus 3 gives 0.
            lo[a] = down ? v[a] : v[a] - std::min(minus[a], v[a]);
        }
        for (std::uint64_t x = lo[0]; x <= hi[0]; ++x)
            for (std::uint64_t y = lo[1]; y <= hi[1]; ++y)
                for (std::uint64_t z = lo[2]; z <= hi[2]; ++z)
                    cells.push_back(qnOctreeCell{x, y, z});
    }
    std::vector<qnOctreeCell> out;
    // The first occurrence stays, so original cells come first and grown ones follow in the order
    // of the loops above. The tests compare whole lists, so this order is part of the rule.
    for (const qnOctreeCell& c : cells)
        if (c.x < n && c.y < n && c.z < n && std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
    return out;
}
} // namespace

TEST(PointOctreeCells, DepthOneKeepsEverythingInTheRoot)
{
    Tree tree(1);
    EXPECT_EQ(tree.GetSize(), 2u);
    EXPECT_TRUE(tree.AddElementToLevel(0, 1, 0, 0, 7));
    EXPECT_TRUE(tree.AddElementToLevel(1, 1, 1, 0, 8));
    for (std::uint64_t c = 0; c < 8; ++c)
    {
        SCOPED_TRACE(c);
        // The three bits of c are the coordinates, so c = 5 asks for cell (1, 0, 1). Each of the
        // eight cells returns both elements, whichever cell they were added to.
        EXPECT_EQ(Elements(tree, c & 1u, (c >> 1) & 1u, (c >> 2) & 1u), (std::vector<std::uint64_t>{7, 8}));
    }
    EXPECT_TRUE(Elements(tree, 2, 0, 0).empty());
}

TEST(PointOctreeCells, ConstructionAndLevelErrors)
{
    EXPECT_NO_THROW(Tree(31));
    // The depths just outside the accepted range of 1 to 31; both give the same message.
    for (const std::uint64_t depth : {std::uint64_t(0), std::uint64_t(32)})
        EXPECT_EQ(Narrow(ExpectQnException([&] { Tree tree(depth); }).GetMessage()),
                  kTree + "::qnSimpleOctree: Cannot create Octree with Deep = 0  or Deep > 31 !!!");
    const cadcam::qn3dBoundingBox<float> flatF(cadcam::qnTPoint3d<float>(0, 0, 0), cadcam::qnTPoint3d<float>(1, 0, 1));
    EXPECT_EQ(Narrow(ExpectQnException([&] { cadcam::qnPoint3dOctree<float, std::uint64_t> t(flatF, 2); }).GetMessage()),
              "cadcam::qnPoint3dOctree<float,unsigned __int64>::qnPoint3dOctree: Cannot create octree with zero dimension");
    const cadcam::qn3dBoundingBox<double> flatD(cadcam::qnTPoint3d<double>(0, 0, 0),
                                                cadcam::qnTPoint3d<double>(1, 1, 0));
    EXPECT_EQ(
        Narrow(ExpectQnException([&] { cadcam::qnPoint3dOctree<double, std::uint64_t> t(flatD, 2); }).GetMessage()),
        "cadcam::qnPoint3dOctree<double,unsigned __int64>::qnPoint3dOctree: Cannot create octree with zero dimension");

    Tree tree(3);
    // Depth 3 has cells 0 to 7 and levels 0 to 2. A cell outside the grid is refused with false,
    // while a level that does not exist throws.
    EXPECT_FALSE(tree.AddElementToLevel(8, 0, 0, 2, 1));
    EXPECT_FALSE(tree.AddElementToLevel(0, 0, 8, 2, 1));
    EXPECT_TRUE(Elements(tree, 7, 0, 0).empty());
    EXPECT_EQ(Narrow(ExpectQnException([&] { tree.AddElementToLevel(0, 0, 0, 3, 1); }).GetMessage()),
              kTree + "::AddElementToLevel: Incorrect depth used");
}

TEST(PointOctreeCells, PairsOfCellsShareTheDeepestList)
{
    for (const std::uint64_t depth : {std::uint64_t(2), std::uint64_t(5)})
    {
        SCOPED_TRACE(depth);
        Tree tree(depth);
        EXPECT_TRUE(tree.AddElementToLevel(0, 0, 0, depth - 1, 11));
        EXPECT_TRUE(tree.AddElementToLevel(1, 0, 0, depth - 1, 12));
        EXPECT_TRUE(tree.AddElementToLevel(2, 0, 0, depth - 1, 13));
        // At the deepest level, coordinates 0 and 1 share one list and 2 and 3 the next. Element
        // 13, added at x = 2, is therefore found from x = 3 as well.
        EXPECT_EQ(Elements(tree, 0, 0, 0), (std::vector<std::uint64_t>{11, 12}));
        EXPECT_EQ(Elements(tree, 1, 0, 0), (std::vector<std::uint64_t>{11, 12}));
        EXPECT_EQ(Elements(tree, 3, 0, 0), (std::vector<std::uint64_t>{13}));
        EXPECT_TRUE(Elements(tree, 0, 2, 0).empty());
    }
}

TEST(PointOctreeCells, ElementsOfCellsDropRepeatsKeepingTheFirst)
{
    Tree tree(3);
    tree.AddElementToLevel(0, 0, 0, 2, 5);
    tree.AddElementToLevel(0, 0, 0, 2, 3);
    tree.AddElementToLevel(2, 0, 0, 2, 3);
    tree.AddElementToLevel(2, 0, 0, 2, 9);
    tree.AddElementToLevel(4, 4, 4, 2, 5);
    // The 9 already in the output counts as seen. Cell (2, 0, 0) then adds only 3, cell (0, 0, 0)
    // only 5, and the rest nothing new, which gives 9, 3, 5: the order of the cells asked for, not
    // of insertion.
    std::vector<std::uint64_t> out{9};
    tree.GetElementsOfCells({{2, 0, 0}, {0, 0, 0}, {4, 4, 4}, {6, 0, 0}, {9, 0, 0}}, out);
    EXPECT_EQ(out, (std::vector<std::uint64_t>{9, 3, 5}));

    cadcam::qnSimpleOctree<cadcam::qnSharedIndex> shared(2);
    // Both hold the value 1 but are separate objects, and both must remain in the result: repeats
    // are told by identity, not by the number pointed to.
    const cadcam::qnSharedIndex a(new std::uint64_t(1));
    const cadcam::qnSharedIndex b(new std::uint64_t(1));
    shared.AddElementToLevel(0, 0, 0, 1, a);
    shared.AddElementToLevel(0, 0, 0, 1, b);
    shared.AddElementToLevel(3, 3, 3, 1, a);
    std::vector<cadcam::qnSharedIndex> sharedOut;
    shared.GetElementsOfCells({{3, 3, 3}, {0, 0, 0}}, sharedOut);
    ASSERT_EQ(sharedOut.size(), 2u);
    EXPECT_EQ(sharedOut[0], a);
    EXPECT_EQ(sharedOut[1], b);
}

TEST(PointOctreeCells, ExpandCellsCases)
{
    struct Case
    {
        const char* name;
        std::uint64_t depth;
        std::vector<qnOctreeCell> cells;
        std::uint64_t plus[3];
        std::uint64_t minus[3];
        std::vector<qnOctreeCell> expected;
    };
    const std::vector<Case> cases = {
        {"neighbours along +x", 3, {{3, 5, 5}, {4, 5, 5}}, {1, 0, 0}, {0, 0, 0}, {{3, 5, 5}, {4, 5, 5}, {5, 5, 5}}},
        {"growth stops at the grid", 3, {{6, 7, 7}, {7, 7, 7}}, {1, 0, 0}, {0, 0, 0}, {{6, 7, 7}, {7, 7, 7}}},
        {"nothing to grow", 3, {{1, 1, 1}, {9, 0, 0}, {1, 1, 1}}, {0, 0, 0}, {0, 0, 0}, {{1, 1, 1}, {9, 0, 0}, {1, 1, 1}}},
        {"outside cells and repeats go", 3, {{9, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}, {1, 0, 0}, {{0, 0, 0}}},
        {"minus side clamps at zero", 2, {{1, 0, 0}}, {0, 0, 0}, {3, 1, 0}, {{1, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Tree tree(c.depth);
        std::vector<qnOctreeCell> cells = c.cells;
        // The call takes plus and minus in turn for each axis, while a case lists its three plus
        // values first and then its three minus values.
        tree.ExpandCells(cells, c.plus[0], c.minus[0], c.plus[1], c.minus[1], c.plus[2], c.minus[2]);
        EXPECT_EQ(cells, c.expected);
    }
}

TEST(PointOctreeCells, ExpandCellsMatchesTheScan)
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<std::uint64_t> index(0, 9);
    std::uniform_int_distribution<std::uint64_t> grow(0, 2);
    Tree tree(3);
    for (int trial = 0; trial < 200; ++trial)
    {
        SCOPED_TRACE(trial);
        std::vector<qnOctreeCell> cells;
        const int count = 1 + trial % 6;
        // Indices up to 9 exceed the grid of 8, so some cells lie outside. The remainders confine
        // y to 0 to 3 and z to 0 to 2, which makes neighbours and repeats more likely.
        for (int k = 0; k < count; ++k)
            cells.push_back(qnOctreeCell{index(rng), index(rng) % 4, index(rng) % 3});
        std::uint64_t plus[3];
        std::uint64_t minus[3];
        for (int a = 0; a < 3; ++a)
        {
            plus[a] = grow(rng);
            minus[a] = grow(rng);
        }
        // Worked out first, because ExpandCells changes cells in place; ExpandByScan takes its
        // list by value and leaves it alone.
        const std::vector<qnOctreeCell> expected = ExpandByScan(cells, tree.GetSize(), plus, minus);
        tree.ExpandCells(cells, plus[0], minus[0], plus[1], minus[1], plus[2], minus[2]);
        EXPECT_EQ(cells, expected);
    }
}
} // namespace point_octree_cells_tests
