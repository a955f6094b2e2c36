/*
 * Checks the search that flags edges sharing a stretch of line with another edge, from the pair
 * predicates up to the complete grid, octree and all-pairs methods. The first tests use small
 * tables worked out by hand for pairs, grid elements and octree cells. The later ones generate
 * edges from fixed seeds and compare the flags with a set known from the construction, with plain
 * versions of the searches built here from the public pieces, or with HasCommonSegment asked
 * directly. Most checks run through templates or literals in float and double, since rounding
 * decides the cases near the tolerance.
 */
#include <qnArdevalUtil/qnvCloseParallelEdgeFinder.h>

#include <cadcam/qn2dBoxPointClassification.h>
#include <misc/qnException.h>
#include <platform/DebugSink.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace close_parallel_edge_finder_test
{
namespace cpef = CloseParallelEdgeFinder;
using P3 = cadcam::qnTPoint3d<double>;

// Coordinates come in as double and are cast to T, so the same literals can build float and double
// edges. T has to be named by the caller, as no argument carries it.
template <typename T> cpef::Edge<T> MakeEdge(double ax, double ay, double az, double bx, double by, double bz)
{
    cpef::Edge<T> e;
    e.start.Set(static_cast<T>(ax), static_cast<T>(ay), static_cast<T>(az));
    e.end.Set(static_cast<T>(bx), static_cast<T>(by), static_cast<T>(bz));
    return e;
}

// Gives the code of a qnException, or -1 if f returns normally. Code 0 therefore still means that
// something was thrown. Other exception types pass through and fail the test.
template <typename F> std::int32_t CodeOf(F f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetCode();
    }
    return -1;
}

template <typename F> misc::qnstring MessageOf(F f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    // A text of its own for the case without an exception, so a failed comparison shows that
    // nothing was thrown.
    return misc::qnstring(L"<no exception>");
}

// Collects debug output for as long as the object lives. The installed callback holds this, so the
// object must stay where it was built and the destructor has to take the callback out. It puts in
// an empty capture, not an earlier one, so two of these should not be nested.
class DebugLines
{
public:
    DebugLines()
    {
        // Pieces are joined because a line of output need not arrive in one call; the tests search
        // the joined text.
        platform::SetDebugCapture([this](const std::string& piece) { m_text += piece; });
    }
    ~DebugLines() { platform::SetDebugCapture(platform::DebugCapture()); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

struct PairCase
{
    const char* name;
    // Start x, y, z followed by end x, y, z; b has the same order.
    double a[6];
    double b[6];
    // Compares direction alone and ignores the sense: the "parallel but apart" row expects true
    // here although the two lines are 1 apart and share nothing.
    bool collinear;
    // Expected from both GetEndPointsMatch and GetEdgesMatch, whichever way round the end points
    // are paired.
    bool endPointsMatch;
    // True when the shared stretch is long enough against the longer edge. 1 on 20 is 0.05 and
    // passes, 0.999 on 20 is 0.04995 and fails, and touching at a point shares a length of 0.
    bool common;
};

// Lengths and offsets are exact in float and double, so the 1/20 threshold
// is met exactly by the "exactly a twentieth" row.
const PairCase kPairCases[] = {
    {"itself", {0, 0, 0, 3, 4, 0}, {0, 0, 0, 3, 4, 0}, true, true, true},
    {"reversed end points", {1, 2, 3, 4, 2, 3}, {4, 2, 3, 1, 2, 3}, true, true, true},
    {"exactly a twentieth on a longer edge", {5, 0, 0, 6, 0, 0}, {0, 0, 0, 20, 0, 0}, true, false, true},
    {"below a twentieth on a longer edge", {5, 0, 0, 5.999, 0, 0}, {0, 0, 0, 20, 0, 0}, true, false, false},
    {"longer edge first", {0, 0, 0, 20, 0, 0}, {5, 0, 0, 6, 0, 0}, true, false, true},
    {"touching at one end", {0, 0, 0, 1, 0, 0}, {1, 0, 0, 2, 0, 0}, true, false, false},
    {"overlapping halves, opposite directions", {0, 0, 0, 2, 0, 0}, {3, 0, 0, 1, 0, 0}, true, false, true},
    {"parallel but apart", {0, 0, 0, 2, 0, 0}, {0, 1, 0, 2, 1, 0}, true, false, false},
    {"crossing", {0, 0, 0, 2, 0, 0}, {1, -1, 0, 1, 1, 0}, false, false, false},
};

template <typename T> void CheckPairTable()
{
    for (const PairCase& c : kPairCases)
    {
        SCOPED_TRACE(c.name);
        const cpef::Edge<T> a = MakeEdge<T>(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5]);
        const cpef::Edge<T> b = MakeEdge<T>(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]);
        EXPECT_EQ(c.collinear, cpef::GetEdgesAreCollinear(a, b));
        EXPECT_EQ(c.endPointsMatch, cpef::GetEndPointsMatch(a, b));
        EXPECT_EQ(c.endPointsMatch, cpef::GetEdgesMatch(a, b));
        EXPECT_EQ(c.common, cpef::HasCommonSegment(a, b));
    }
}

TEST(CloseParallelEdgeFinderPairs, TableInFloatAndDouble)
{
    {
        SCOPED_TRACE("float");
        CheckPairTable<float>();
    }
    {
        SCOPED_TRACE("double");
        CheckPairTable<double>();
    }
}

TEST(CloseParallelEdgeFinderPairs, CollinearityThresholdAndZeroEdges)
{
    struct Row
    {
        double cosine;
        bool collinear;
    };
    // The rows put the limit on the absolute cosine between 0.9998 and 0.99995, with the same
    // answer for opposite directions.
    const Row rows[] = {{1.0, true},     {0.99995, true},  {-0.99995, true},
                        {0.9998, false}, {-0.9998, false}, {0.0, false}};
    const cpef::Edge<double> x = MakeEdge<double>(0, 0, 0, 2, 0, 0);
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.cosine);
        // The second edge runs by (3 * cosine, 0, 3 * s). With s as the matching sine its length
        // is 3 and its cosine against the x axis is the row's value. It starts off the axis to
        // show that position plays no part.
        const double s = std::sqrt(1.0 - r.cosine * r.cosine);
        EXPECT_EQ(r.collinear,
                  cpef::GetEdgesAreCollinear(x, MakeEdge<double>(1, 1, 1, 1 + 3 * r.cosine, 1, 1 + 3 * s)));
    }
    // An edge of zero length has no direction, so either argument position must fail with code
    // 2189 and not answer false.
    const cpef::Edge<double> zero = MakeEdge<double>(1, 1, 1, 1, 1, 1);
    EXPECT_EQ(2189, CodeOf([&] { cpef::GetEdgesAreCollinear(zero, x); }));
    EXPECT_EQ(2189, CodeOf([&] { cpef::GetEdgesAreCollinear(x, zero); }));
    EXPECT_EQ(misc::qnstring(L"Can't normalize null vector."),
              MessageOf([&] { cpef::HasCommonSegment(x, zero); }));
}

TEST(CloseParallelEdgeFinderPairs, EndPointToleranceComesFromTheFirstEdge)
{
    // The far ends differ by 1 - 0.99005 = 0.00995. The tolerance is a hundredth of the first
    // edge: 0.01 with b first, which accepts, and 0.0099005 with a first, which refuses. Swapping
    // the arguments can thus change the answer.
    const cpef::Edge<double> b = MakeEdge<double>(0, 0, 0, 0, 0, 1);
    const cpef::Edge<double> a = MakeEdge<double>(0, 0, 0, 0, 0, 0.99005);
    EXPECT_TRUE(cpef::GetEndPointsMatch(b, a));
    EXPECT_FALSE(cpef::GetEndPointsMatch(a, b));
    // The overlap does not hang on the end points matching, so both orders agree here.
    EXPECT_TRUE(cpef::HasCommonSegment(b, a));
    EXPECT_TRUE(cpef::HasCommonSegment(a, b));
}

TEST(CloseParallelEdgeFinderMethods, ErrorsSingleEdgesAndTheLowerMedian)
{
    const std::vector<cpef::Edge<double>> two = {MakeEdge<double>(0, 0, 0, 1, 0, 0),
                                                 MakeEdge<double>(0, 0, 0, 1, 0, 0)};
    EXPECT_EQ(misc::qnstring(L"Illegal Edge Finding Method"),
              MessageOf([&] { cpef::GetInfoEdgeHasParallelNeighbor(two, 4); }));
    // Methods 0 to 3 are valid and both neighbours of that range must throw. The code is 0, which
    // differs from the -1 that CodeOf gives when nothing is thrown.
    EXPECT_EQ(0, CodeOf([&] { cpef::GetInfoEdgeHasParallelNeighbor(two, -1); }));
    for (int method = 0; method < 4; ++method)
    {
        SCOPED_TRACE(method);
        // A single edge has no neighbour, so the result holds one false; no edges give an empty
        // result and no exception.
        EXPECT_EQ(std::vector<bool>{false},
                  cpef::GetInfoEdgeHasParallelNeighbor(
                      std::vector<cpef::Edge<float>>{MakeEdge<float>(0, 0, 0, 1, 2, 3)}, method));
        EXPECT_TRUE(cpef::GetInfoEdgeHasParallelNeighbor(std::vector<cpef::Edge<double>>{}, method).empty());
    }
    // Sorted, this is 1, 2, 3, 4. For an even count the lower of the two middle values is taken,
    // 2, and not their mean of 2.5.
    EXPECT_EQ(2.0, cpef::GetMedianEdgeLength(std::vector<double>{4, 1, 3, 2}));
    EXPECT_EQ(3.0f, cpef::GetMedianEdgeLength(std::vector<float>{5, 1, 3}));
    EXPECT_EQ(7.0, cpef::GetMedianEdgeLength(std::vector<double>{7}));
}

TEST(CloseParallelEdgeFinderGrid, ResolutionDebugLineAndZeroMedian)
{
    // Edges in the plane x = 5: the box is widened by only the diagonal / 1e6 in x.
    std::vector<cpef::Edge<double>> flat;
    for (int i = 0; i < 10; ++i)
        flat.push_back(MakeEdge<double>(5, i, 0, 5, i + 0.5, 2));
    cadcam::qn2dBoundingBox<double> box;
    std::uint64_t n = 0;
    cpef::ComputeNumberOfElementsPerSide(flat, box, n);
    EXPECT_EQ(1u, n);
    // The y range is 0 to 9.5, so a millionth of the diagonal is about 1e-5: above zero, which
    // keeps the grid elements from having no width, and well below 1e-4.
    EXPECT_GT(box.GetLengthX(), 0.0);
    EXPECT_LT(box.GetLengthX(), 1e-4);
    {
        DebugLines lines;
        // The ten edges are parallel but their lines lie almost 1 apart, far more than a hundredth
        // of their length of about 2.06, so none is flagged.
        EXPECT_EQ(std::vector<bool>(10, false), cpef::GetInfoEdgeHasParallelNeighbor(flat, cpef::LOOKUPGRID));
        // The search starts after the number in the parentheses, so the text before and after it
        // is checked and the number itself is left free.
        EXPECT_NE(
            std::string::npos,
            lines.Text().find("):\t CloseParallelEdgeFinder : LookUpGrid : NumberOfElementsPerSide : 1\n"))
            << lines.Text();
        EXPECT_EQ(0u, lines.Text().find("QNVUtil: qnvCloseParallelEdgeFinder.cpp ("));
    }

    // A 100 x 100 spread of unit edges: 100 / 1 / 3 = 33 elements per side.
    std::vector<cpef::Edge<float>> spread = {MakeEdge<float>(0, 0, 0, 1, 0, 0),
                                             MakeEdge<float>(99, 100, 0, 100, 100, 0)};
    cadcam::qn2dBoundingBox<float> fbox;
    cpef::ComputeNumberOfElementsPerSide(spread, fbox, n);
    EXPECT_EQ(33u, n);

    // Half the edges of zero length: the median is 0, the grid as fine as allowed,
    // and the zero edges lying on the others fail the call.
    std::vector<cpef::Edge<double>> half = {
        MakeEdge<double>(0, 0, 0, 10, 0, 0), MakeEdge<double>(3, 0, 0, 3, 0, 0),
        MakeEdge<double>(0, 10, 0, 0, 0, 0), MakeEdge<double>(0, 4, 0, 0, 4, 0)};
    // The lengths sort to 0, 0, 10, 10 and the lower middle value is 0. It cannot be divided by,
    // so the count must come out at its upper limit of 1024.
    cpef::ComputeNumberOfElementsPerSide(half, box, n);
    EXPECT_EQ(1024u, n);
    EXPECT_EQ(2189, CodeOf([&] { cpef::GetInfoEdgeHasParallelNeighbor(half, cpef::LOOKUPGRID); }));
}

TEST(CloseParallelEdgeFinderGrid, ElementIdsAndOwnChecks)
{
    // Sixteen elements over 8 x 4, each 2 wide and 1 high. The id is column + 4 * row, so (4, 2)
    // lies in column 2, row 2 and gives 10.
    const cadcam::qn2dBoundingBox<double> total(cadcam::qnTPoint2d<double>(0, 0),
                                                cadcam::qnTPoint2d<double>(8, 4));
    const cpef::LookUpGrid<double> grid(4, total);
    struct Row
    {
        double x, y;
        std::int64_t id;
    };
    // A point on an inner border belongs to the higher element, as x = 2 gives 1, while the outer
    // corner (8, 4) still counts as the last element. Points outside give -1. The z value of 7
    // used below has no influence.
    const Row rows[] = {{0, 0, 0},  {1.9, 0.5, 0},  {2, 0.5, 1},     {7.9, 3.9, 15}, {8, 4, 15},
                        {4, 2, 10}, {8.001, 1, -1}, {-0.001, 1, -1}, {3, 4.5, -1}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.x) + ", " + std::to_string(r.y));
        EXPECT_EQ(r.id, grid.GetGridElementIdOfPoint(P3(r.x, r.y, 7)));
    }
    // An id of -1 gives an empty element, so the result of a point lookup can be passed on without
    // a check.
    EXPECT_TRUE(grid.GetElement(-1).empty());
    // x from 3 to 4.5 covers columns 1 and 2, y from 0.5 to 2.5 covers rows 0 to 2, and the ids
    // come row by row.
    const std::vector<std::int64_t> ids = grid.GetGridElementIdsOfBox(cadcam::qn2dBoundingBox<double>(
        cadcam::qnTPoint2d<double>(3, 0.5), cadcam::qnTPoint2d<double>(4.5, 2.5)));
    EXPECT_EQ((std::vector<std::int64_t>{1, 2, 5, 6, 9, 10}), ids);
    EXPECT_EQ(misc::qnstring(L"elementBox not in totalBox"),
              MessageOf(
                  [&]
                  {
                      grid.GetGridElementIdsOfBox(cadcam::qn2dBoundingBox<double>(
                          cadcam::qnTPoint2d<double>(1, 1), cadcam::qnTPoint2d<double>(9, 2)));
                  }));
    // Column and row both run from 0 to 3. Unlike a point lookup, which answers -1, an index out
    // of range throws.
    EXPECT_EQ(misc::qnstring(L"GridElementId not in range"), MessageOf([&] { grid.GetGridElementId(0, 4); }));
    EXPECT_EQ(misc::qnstring(L"GridElementId not in range"),
              MessageOf([&] { grid.GetGridElementId(-1, 0); }));
    EXPECT_EQ(15, grid.GetGridElementId(3, 3));

    // The point is 1 from the nearest border. With tolerance 0 it is strictly inside; with
    // tolerance 1 it counts as on the border, so the limit itself belongs to the border.
    const cadcam::qnTPoint2d<double> p(1, 1);
    EXPECT_EQ(cadcam::kStrictlyInsideBox, cadcam::IsPointInside(p, total, 0.0));
    EXPECT_EQ(cadcam::kOnBoxBorder, cadcam::IsPointInside(p, total, 1.0));
    EXPECT_EQ(cadcam::kOnBoxBorder, cadcam::IsPointInside(cadcam::qnTPoint2d<double>(8, 2), total, 0.0));
    EXPECT_EQ(cadcam::kOnBoxBorder, cadcam::IsPointInside(cadcam::qnTPoint2d<double>(8.5, 2), total, 1.0));
    EXPECT_EQ(cadcam::kOutsideBox, cadcam::IsPointInside(cadcam::qnTPoint2d<double>(9.5, 2), total, 1.0));
    // A NaN coordinate must end as outside, though every ordered comparison with it is false.
    EXPECT_EQ(cadcam::kOutsideBox,
              cadcam::IsPointInside(cadcam::qnTPoint2d<double>(std::nan(""), 2), total, 1.0));
}

using Cell = cadcam::qnOctreeCell;
using Cells = std::vector<Cell>;

TEST(CloseParallelEdgeFinderOctree, DepthEstimate)
{
    // The depth is at least 1, even for no edges. 64 edges still get 1 and 65 get 2, and a
    // thousand million edges get no more than 7.
    const std::uint64_t rows[][2] = {{0, 1}, {64, 1}, {65, 2}, {256, 2}, {16000, 5}, {1000000000, 7}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r[0]);
        EXPECT_EQ(r[1], cpef::EstimateOctreeDepth(r[0]));
    }
}

TEST(CloseParallelEdgeFinderOctree, CellsAlongSegments)
{
    // Eight unit cells per side over 0..8.
    const cadcam::qn3dBoundingBox<double> box(P3(0, 0, 0), P3(8, 8, 8));
    const cpef::EdgeOctree<double> octree(box, 3);
    struct Row
    {
        const char* name;
        P3 a;
        P3 b;
        double margin;
        Cells expected;
    };
    // The expected lists are compared in order, which starts in the middle of a run: cells 0 to 2
    // give 1, 0, 2. A segment on the face x = 2 belongs to the cells on both sides. With margin
    // 0.3, y = 0.5 reaches 0.2 to 0.8 and stays in layer 0, while y = 0.8 reaches 1.1 and adds
    // layer 1.
    const Row rows[] = {
        {"inside one cell", P3(0.2, 0.2, 0.2), P3(0.7, 0.6, 0.4), 0.0, {{0, 0, 0}}},
        {"inside one cell, reversed", P3(5.7, 6.6, 0.4), P3(5.2, 6.2, 0.2), 0.0, {{5, 6, 0}}},
        {"on the face x = 2",
         P3(2, 0.5, 0.5),
         P3(2, 1.5, 0.5),
         0.0,
         {{2, 1, 0}, {1, 1, 0}, {2, 0, 0}, {1, 0, 0}}},
        {"cells 0 to 2 in x", P3(0.5, 0.5, 0.5), P3(2.5, 0.5, 0.5), 0.0, {{1, 0, 0}, {0, 0, 0}, {2, 0, 0}}},
        {"margin reaching no side layer",
         P3(0.5, 0.5, 0.5),
         P3(2.5, 0.5, 0.5),
         0.3,
         {{1, 0, 0}, {0, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
        {"margin reaching the upper y layer",
         P3(0.5, 0.8, 0.5),
         P3(2.5, 0.8, 0.5),
         0.3,
         {{1, 0, 0}, {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}}},
        {"beyond the grid, clamped to its last cell", P3(9, 9, 9), P3(9.5, 9, 9), 0.0, {{7, 7, 7}}},
    };
    // Starts with a cell that no row expects, so the first comparison also shows that the call
    // replaces the old contents.
    Cells cells = {{1, 2, 3}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        octree.GetCellsAlongSegment(r.a, r.b, r.margin, cells);
        EXPECT_EQ(r.expected, cells);
    }
    // A margin reaching both side layers in y and z adds them all along the run.
    octree.GetCellsAlongSegment(P3(0.5, 0.5, 0.5), P3(2.5, 0.5, 0.5), 0.6, cells);
    // y and z reach from -0.1 to 1.1, which leaves layers 0 and 1 inside the grid. With x from 0
    // to 3 that is 4 * 2 * 2 = 16 cells; the size and the sixteen finds together rule out
    // duplicates.
    EXPECT_EQ(16u, cells.size());
    for (std::uint64_t x = 0; x < 4; ++x)
        for (std::uint64_t y = 0; y < 2; ++y)
            for (std::uint64_t z = 0; z < 2; ++z)
                EXPECT_NE(cells.end(), std::find(cells.begin(), cells.end(), Cell{x, y, z})) << x << y << z;
}

TEST(CloseParallelEdgeFinderOctree, CellSetHelpersKeepFirstOccurrences)
{
    Cells cells = {{2, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    cadcam::RemoveDuplicateCells(cells);
    EXPECT_EQ((Cells{{2, 0, 0}, {1, 0, 0}, {0, 0, 0}}), cells);

    Cells same = {{1, 1, 1}, {1, 1, 1}};
    // With no growth asked for, the list stays as it is, duplicates included.
    cadcam::ExpandCells(same, 4, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ((Cells{{1, 1, 1}, {1, 1, 1}}), same);

    Cells one = {{0, 0, 0}};
    // One step down and one up in x on a grid of 4. The step down from 0 would leave the grid and
    // is dropped, so just {1, 0, 0} is added.
    cadcam::ExpandCells(one, 4, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ((Cells{{0, 0, 0}, {1, 0, 0}}), one);

    Cells corner = {{3, 3, 3}};
    // In the far corner the upper steps fall outside, so each axis keeps the values 2 and 3. That
    // makes 2 * 2 * 2 = 8 cells, with the original one first.
    cadcam::ExpandCells(corner, 4, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ((Cells{{3, 3, 3}, {2, 2, 2}, {2, 2, 3}, {2, 3, 2}, {2, 3, 3}, {3, 2, 2}, {3, 2, 3}, {3, 3, 2}}),
              corner);

    // Neighbours in the list stop the growth towards each other.
    Cells pair = {{1, 1, 1}, {2, 1, 1}};
    cadcam::ExpandCells(pair, 4, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ((Cells{{1, 1, 1}, {2, 1, 1}, {0, 1, 1}, {3, 1, 1}}), pair);

    const cadcam::qnSimpleOctree<cadcam::qnSharedIndex> tree(2);
    // A node has eight children, 0 to 7, so 8 is the first index to fail. The message is compared
    // letter by letter, type name included.
    EXPECT_EQ(misc::qnstring(L"cadcam::qnSimpleOctree<class misc::qnAutoPointer<unsigned __int64> "
                             L">::qnOctreeNode::GetNextNode: Incorrect Node Index"),
              MessageOf([&] { tree.GetRoot()->GetNextNode(8); }));
}

TEST(CloseParallelEdgeFinderOctree, CopiesFlaggedAndFarEdgesOfOneNodeRejected)
{
    const std::vector<cpef::Edge<double>> copies = {MakeEdge<double>(1, 2, 3, 4, 5, 6),
                                                    MakeEdge<double>(1, 2, 3, 4, 5, 6),
                                                    MakeEdge<double>(9, 0, 0, 9, 1, 0)};
    {
        DebugLines lines;
        // The two equal edges flag each other and the third, away from both, stays unflagged.
        EXPECT_EQ((std::vector<bool>{true, true, false}),
                  cpef::GetInfoEdgeHasParallelNeighbor(copies, cpef::OCTREE));
        EXPECT_NE(std::string::npos, lines.Text().find("):\t Using octree of depth 1\n")) << lines.Text();
    }

    // Depth 1: every edge lands in the root, so the two parallel edges 50 apart
    // meet as candidates and are rejected by the pair test.
    const std::vector<cpef::Edge<float>> far = {MakeEdge<float>(0, 0, 0, 10, 0, 0),
                                                MakeEdge<float>(0, 50, 0, 10, 50, 0)};
    cadcam::qn3dBoundingBox<float> box = cpef::ComputeEdgesBoundingBox(far);
    // All edges lie in z = 0, so the box has no height until this call; it has to come before the
    // octree is built on the box.
    cpef::MakeBoxNonDegenerate(box);
    cpef::EdgeOctree<float> octree(box, 1);
    // Edge lengths of 10 divided by 100 give the same 0.1 that is passed as margin to the cell
    // query below.
    cpef::InsertEdgesIntoOctree(octree, far, std::vector<float>{10, 10}, 100.0f);
    Cells cells;
    octree.GetCellsAlongSegment(far[0].start, far[0].end, 0.1f, cells);
    std::vector<cadcam::qnSharedIndex> ids;
    cpef::GetItemsOfCells(octree, cells, ids);
    // ASSERT and not EXPECT, because the next lines index into the list. The query returns the
    // asking edge as well, so a search has to skip its own id.
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(0u, *ids[0]);
    EXPECT_EQ(1u, *ids[1]);
    std::vector<bool> flags(2, false);
    cpef::FindInOctree(octree, far, std::vector<float>{10, 10}, flags);
    EXPECT_EQ((std::vector<bool>{false, false}), flags);

    // Edges in the plane z = 0 still give an octree.
    EXPECT_EQ((std::vector<bool>{false, false}), cpef::GetInfoEdgeHasParallelNeighbor(far, cpef::OCTREE));

    // An empty shared id in a node fails.
    cpef::EdgeOctree<float> broken(box, 1);
    // The id sits in the root, which every query visits, so the search is bound to read it.
    broken.AddElementToLevel(0, 0, 0, 0, cadcam::qnSharedIndex());
    flags.assign(2, false);
    EXPECT_EQ(misc::qnstring(L"Accessing QN_NULL pointer"),
              MessageOf(
                  [&] {
                      cpef::FindInOctree(broken, far, std::vector<float>{10, 10}, flags);
                  }));
}

// Random unit edges with planted copies shifted along their own line. The
// flagged set is known from the construction alone: random edges never share
// a direction within 0.9999, and every plant shares at least a tenth of its
// length with its source.
struct PlantedSet
{
    std::vector<cpef::Edge<double>> edges;
    // Runs parallel to edges: entry i tells whether edge i must be flagged.
    std::vector<bool> expected;
};

// The generator comes by reference and moves on, so successive calls give different sets while one
// seed still fixes them all. About one edge in twenty is a plant.
PlantedSet MakePlantedSet(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<double> coord(0.0, 100.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> shift(-0.9, 0.9);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    PlantedSet set;
    while (static_cast<int>(set.edges.size()) < count)
    {
        // The size is tested first because a plant needs a source; the first edge is therefore a
        // random one.
        if (set.edges.size() > 0 && chance(rng) < 0.05)
        {
            const std::size_t source =
                std::uniform_int_distribution<std::size_t>(0, set.edges.size() - 1)(rng);
            const cpef::Edge<double> s = set.edges[source];
            // A shift of up to 0.9 of the length leaves at least 0.1 shared, twice the twentieth
            // that a common segment needs.
            const P3 move = (s.end - s.start) * shift(rng);
            cpef::Edge<double> plant;
            plant.start = s.start + move;
            plant.end = s.end + move;
            // Half the plants run the other way, since the sense of an edge must not matter.
            if (chance(rng) < 0.5)
                std::swap(plant.start, plant.end);
            set.edges.push_back(plant);
            // A match flags both partners, so the source changes from false to true. It may be a
            // plant itself.
            set.expected[source] = true;
            set.expected.push_back(true);
            continue;
        }
        P3 d;
        double len2 = 0;
        // Draws points until one lies between 0.1 and 1 from the origin, then scales it to length
        // 1. Refusing the corners of the cube keeps the directions even, and the lower limit
        // avoids dividing by almost nothing.
        do
        {
            d.Set(unit(rng), unit(rng), unit(rng));
            len2 = d.x * d.x + d.y * d.y + d.z * d.z;
        } while (len2 < 0.01 || len2 > 1.0);
        d = d * (1.0 / std::sqrt(len2));
        cpef::Edge<double> e;
        e.start.Set(coord(rng), coord(rng), coord(rng));
        e.end = e.start + d;
        set.edges.push_back(e);
        set.expected.push_back(false);
    }
    return set;
}

TEST(CloseParallelEdgeFinderOracle, PlantedOverlapsAreFoundByGridOctreeAndAllPairs)
{
    // A fixed seed makes a failing round repeatable; the trace names the round.
    std::mt19937 rng(20261219);
    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE(round);
        const PlantedSet set = MakePlantedSet(rng, 2000);
        EXPECT_EQ(set.expected, cpef::GetInfoEdgeHasParallelNeighbor(set.edges, cpef::LOOKUPGRID));
        EXPECT_EQ(set.expected, cpef::GetInfoEdgeHasParallelNeighbor(set.edges, cpef::OCTREE));
        // All pairs of 2000 edges are about two million tests, so this method runs in one round
        // out of five.
        if (round % 5 == 0)
        {
            EXPECT_EQ(set.expected, cpef::GetInfoEdgeHasParallelNeighbor(set.edges, cpef::BRUTEFORCE));
        }
    }
}
// The octree search and the grid search as the plain steps over the public
// pieces: every candidate of every unflagged edge through HasCommonSegment.
template <typename T> std::vector<bool> PlainOctreeSearch(const std::vector<cpef::Edge<T>>& edges)
{
    const std::vector<T> lengths = cpef::GetEdgeLengths(edges);
    cadcam::qn3dBoundingBox<T> box = cpef::ComputeEdgesBoundingBox(edges);
    cpef::MakeBoxNonDegenerate(box);
    cpef::EdgeOctree<T> octree(box, cpef::EstimateOctreeDepth(edges.size()));
    cpef::InsertEdgesIntoOctree(octree, edges, lengths, T(100));
    std::vector<bool> flags(edges.size(), false);
    Cells cells;
    std::vector<cadcam::qnSharedIndex> ids;
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        // The skip affects the result as well as the speed. HasCommonSegment can depend on the
        // order of its arguments, so querying an edge that is already flagged could flag partners
        // that the search under test leaves alone.
        if (flags[i])
            continue;
        octree.GetCellsAlongSegment(edges[i].start, edges[i].end, lengths[i] / T(100), cells);
        cpef::GetItemsOfCells(octree, cells, ids);
        // There is no early exit after a match: later candidates may match too, and they must be
        // flagged as well.
        for (const cadcam::qnSharedIndex& id : ids)
            if (*id != i && cpef::HasCommonSegment(edges[i], edges[*id]))
                flags[i] = flags[*id] = true;
    }
    return flags;
}

template <typename T> std::vector<bool> PlainGridSearch(const std::vector<cpef::Edge<T>>& edges)
{
    cadcam::qn2dBoundingBox<T> box;
    std::uint64_t n = 1;
    cpef::ComputeNumberOfElementsPerSide(edges, box, n);
    cpef::LookUpGrid<T> grid(n, box);
    // Every edge has to be in the grid before the first lookup, or early edges would miss later
    // ones.
    for (std::size_t i = 0; i < edges.size(); ++i)
        grid.AddEdge(edges[i], i);
    std::vector<bool> flags(edges.size(), false);
    // Edges already flagged are queried here too, unlike in the octree version.
    for (std::size_t i = 0; i < edges.size(); ++i)
    {
        // The elements of the two end points are enough: where two edges overlap along a line, an
        // end of one lies on the other, and a match flags both.
        const std::int64_t a = grid.GetGridElementIdOfPoint(edges[i].start);
        const std::int64_t b = grid.GetGridElementIdOfPoint(edges[i].end);
        const auto scan = [&](std::int64_t id)
        {
            for (const std::uint64_t j : grid.GetElement(id))
                if (j != i && cpef::HasCommonSegment(edges[i], edges[j]))
                    flags[i] = flags[j] = true;
        };
        scan(a);
        // Short edges often have both ends in one element; a second scan would repeat the same
        // pairs.
        if (b != a)
            scan(b);
    }
    return flags;
}

// Pieces of a few long lines far from the origin, cut at random, with copies
// shifted along the line and sideways by about the tolerance: the dense,
// collinear case where nearly every candidate is one the quick box test
// must refuse or pass exactly as the full test would.
template <typename T> std::vector<cpef::Edge<T>> CrowdedLines(std::mt19937& rng, int lines, int pieces)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<cpef::Edge<T>> edges;
    for (int l = 0; l < lines; ++l)
    {
        // Lines run along x, y and z in turn, so a fourth one runs along x again, from a different
        // origin.
        const int axis = l % 3;
        P3 origin(1000.0 + 37.0 * l, -2000.0 + 11.0 * l, 500.0 - 7.0 * l);
        P3 direction(0, 0, 0);
        direction[static_cast<std::size_t>(axis)] = 1.0;
        P3 side(0, 0, 0);
        side[static_cast<std::size_t>((axis + 1) % 3)] = 1.0;
        std::vector<double> cuts(static_cast<std::size_t>(pieces) + 1);
        // One cut more than pieces, over a stretch of 20. With 500 pieces the average length is
        // about 0.04 and the tolerance about 0.0004, close to the spacing of float values at these
        // coordinates.
        for (double& c : cuts)
            c = 20.0 * unit(rng);
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        {
            // Two equal cuts would give an edge of zero length, which makes a search throw.
            if (!(cuts[k + 1] > cuts[k]))
                continue;
            const P3 a = origin + direction * cuts[k];
            const P3 b = origin + direction * cuts[k + 1];
            const cpef::Edge<T> piece = MakeEdge<T>(a.x, a.y, a.z, b.x, b.y, b.z);
            // Pieces that round to a point in float would make the search fail.
            if (piece.start == piece.end)
                continue;
            edges.push_back(piece);
            if (unit(rng) < 0.2)
            {
                // Sideways by the tolerance times 1 +- 1e-4 (float: +- 1e-2).
                const double length = cuts[k + 1] - cuts[k];
                const double spread = sizeof(T) == 4 ? 1e-2 : 1e-4;
                const double offset = length / 100.0 * (1.0 + spread * (2.0 * unit(rng) - 1.0));
                // Moves the copy by at most half its length along the line, so at least half stays
                // shared and the sideways offset decides the match.
                const P3 move = direction * (length * (unit(rng) - 0.5)) + side * offset;
                const cpef::Edge<T> copy =
                    MakeEdge<T>(a.x + move.x, a.y + move.y, a.z + move.z, b.x + move.x, b.y + move.y, b.z + move.z);
                // Rounding after the move can also collapse the copy to a point, even if the piece
                // itself was kept.
                if (copy.start != copy.end)
                    edges.push_back(copy);
            }
        }
    }
    // Takes neighbours on a line out of index order, so the result cannot lean on edges arriving
    // sorted.
    std::shuffle(edges.begin(), edges.end(), rng);
    return edges;
}

template <typename T> void ExpectSearchesAsTheirPlainSteps(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        const std::vector<cpef::Edge<T>> edges = CrowdedLines<T>(rng, 4, 500);
        const std::vector<bool> octree = cpef::GetInfoEdgeHasParallelNeighbor(edges, cpef::OCTREE);
        EXPECT_EQ(PlainOctreeSearch(edges), octree);
        EXPECT_EQ(PlainGridSearch(edges), cpef::GetInfoEdgeHasParallelNeighbor(edges, cpef::LOOKUPGRID));
        const std::size_t flagged = static_cast<std::size_t>(std::count(octree.begin(), octree.end(), true));
        // Between a twentieth and a half of the edges must be flagged. Without these bounds two
        // searches that flag nothing, or everything, would also agree.
        EXPECT_GT(flagged, edges.size() / 20);
        EXPECT_LT(flagged, edges.size() / 2);
    }
}

TEST(CloseParallelEdgeFinderOracle, SearchesFlagAsTheirPlainStepsOnCrowdedLines)
{
    ExpectSearchesAsTheirPlainSteps<double>(125);
    ExpectSearchesAsTheirPlainSteps<float>(126);
}

// Three edges are always candidates of each other (one grid element, the
// octree's root), so each search flags the first two exactly when HasCommonSegment
// holds in one order or the other. The pairs lie side by side at about the
// tolerance, far from the origin, where the quick box test decides.
template <typename T> void ExpectPairsAtTheToleranceAsHasCommonSegment(std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int matched = 0;
    const int pairs = 3000;
    for (int k = 0; k < pairs; ++k)
    {
        const std::size_t axis = static_cast<std::size_t>(k % 3);
        // Picks one of the two axes other than axis, so six successive values of k cover all
        // pairs. For k = 4, axis is 1 and across is (1 + 1 + 1) % 3 = 0.
        const std::size_t across = (axis + 1 + static_cast<std::size_t>(k / 3) % 2) % 3;
        const double lengthB = 0.5 + 20.0 * unit(rng);
        // Start and end of the first edge as fractions of the second. s0 stays below 0.5 and s1
        // does not, so lengthA is positive. With s0 = -0.2, s1 = 0.9 and lengthB = 10 it runs from
        // -2 to 9 and is 11 long.
        const double s0 = unit(rng) - 0.5;
        const double s1 = 0.5 + unit(rng);
        const double lengthA = (s1 - s0) * lengthB;
        const double spread = sizeof(T) == 4 ? 1e-2 : 1e-6;
        // The longer edge has the larger tolerance, and a match in either order counts, so the
        // offset is set around a hundredth of the longer one: 0.11 for a length of 11. Float gets
        // a wider spread because its rounding is coarser.
        const double offset = std::max(lengthA, lengthB) / 100.0 * (1.0 + spread * (2.0 * unit(rng) - 1.0));
        const double far = sizeof(T) == 4 ? 300.0 : 3000.0;
        P3 base(far * (2.0 * unit(rng) - 1.0), far * (2.0 * unit(rng) - 1.0), far * (2.0 * unit(rng) - 1.0));
        P3 along(0, 0, 0);
        along[axis] = 1.0;
        P3 side(0, 0, 0);
        side[across] = unit(rng) < 0.5 ? offset : -offset;
        const P3 bEnd = base + along * lengthB;
        const P3 aStart = base + along * (s0 * lengthB) + side;
        const P3 aEnd = base + along * (s1 * lengthB) + side;
        // A third edge across, 10 away on the remaining axis, keeps the
        // octree's box from being flat there (in float, the widening of a
        // flat box is lost in the rounding of coordinates this large).
        const std::size_t third = 3 - axis - across;
        P3 lift(0, 0, 0);
        lift[third] = 10.0;
        P3 cross(0, 0, 0);
        cross[across] = 1.0;
        const P3 cStart = base + lift;
        const P3 cEnd = cStart + cross;
        const std::vector<cpef::Edge<T>> edges = {MakeEdge<T>(aStart.x, aStart.y, aStart.z, aEnd.x, aEnd.y, aEnd.z),
                                                  MakeEdge<T>(base.x, base.y, base.z, bEnd.x, bEnd.y, bEnd.z),
                                                  MakeEdge<T>(cStart.x, cStart.y, cStart.z, cEnd.x, cEnd.y, cEnd.z)};
        const bool expected =
            cpef::HasCommonSegment(edges[0], edges[1]) || cpef::HasCommonSegment(edges[1], edges[0]);
        matched += expected ? 1 : 0;
        // The third edge is at right angles to the other two and must stay unflagged whatever they
        // do.
        const std::vector<bool> both{expected, expected, false};
        EXPECT_EQ(both, cpef::GetInfoEdgeHasParallelNeighbor(edges, cpef::OCTREE)) << k;
        EXPECT_EQ(both, cpef::GetInfoEdgeHasParallelNeighbor(edges, cpef::LOOKUPGRID)) << k;
    }
    // Both answers occur often: the pairs straddle the tolerance.
    EXPECT_GT(matched, pairs / 5);
    // Of 3000 pairs, more than 600 and fewer than 2400 have to match.
    EXPECT_LT(matched, pairs * 4 / 5);
}

TEST(CloseParallelEdgeFinderOracle, PairsAtTheToleranceAsHasCommonSegment)
{
    ExpectPairsAtTheToleranceAsHasCommonSegment<double>(7);
    ExpectPairsAtTheToleranceAsHasCommonSegment<float>(8);
}

// A zero edge fails the octree search when it meets another edge as a
// candidate, however far apart the two are.
TEST(CloseParallelEdgeFinderOctree, ZeroEdgeFarFromItsCandidateStillFails)
{
    // Two edges give an octree of depth 1, so they meet in the root although they are over 50
    // apart. A quick rejection by distance must not hide the zero edge.
    const std::vector<cpef::Edge<double>> edges = {MakeEdge<double>(0, 0, 0, 0, 0, 0),
                                                   MakeEdge<double>(50, 50, 0, 60, 50, 0)};
    EXPECT_EQ(2189, CodeOf([&] { cpef::GetInfoEdgeHasParallelNeighbor(edges, cpef::OCTREE); }));
    // The same pair with the zero edge second, so that it is met as the candidate and not as the
    // edge asking.
    const std::vector<cpef::Edge<double>> reversed = {edges[1], edges[0]};
    EXPECT_EQ(2189, CodeOf([&] { cpef::GetInfoEdgeHasParallelNeighbor(reversed, cpef::OCTREE); }));
}
} // namespace close_parallel_edge_finder_test
