// The close-parallel-edge finder on literal edges: end-point matching,
// collinearity, common segments, the grid and octree searches, the octree
// depth and the median edge length.
#include <qnArdevalUtil/qnvCloseParallelEdgeFinder.h>

#include <gtest/gtest.h>

#include <vector>

namespace ArdevalMeshTesting
{
namespace
{
using Edge = CloseParallelEdgeFinder::Edge<double>;
using P = cadcam::qnTPoint3d<double>;

// The argument order fixes the edge's direction, from the first point to the second. The cases
// rely on that: swapping the two triples gives the same segment run the other way.
Edge MakeEdge(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return Edge{P(x0, y0, z0), P(x1, y1, z1)};
}

// The six edges of the end-point cases, shared by both predicates.
struct EndPointEdges
{
    const Edge a = MakeEdge(0, 0, 0, 0, 0, 1);
    // The same segment as a with its ends swapped.
    const Edge b = MakeEdge(0, 0, 1, 0, 0, 0);
    // Starts where a starts but leaves along y, so one shared end must not pass for a match.
    const Edge c = MakeEdge(0, 0, 0, 0, 1, 0);
    const Edge d = MakeEdge(1, 2, 3, 4, 5, 6);
    // Close to a without being equal: the starts lie about 0.0055 apart (0.001, 0.002, 0.005) and
    // the ends about 0.0036, which both predicates still accept.
    const Edge e = MakeEdge(0.001, -0.002, 0.005, 0, 0.003, 1.002);
    // Ends exactly where e ends, so only the start can cause the rejection. It lies about 0.022
    // from a's start, which puts the accepted distance somewhere between 0.0055 and 0.022.
    const Edge f = MakeEdge(0.01, 0, 0.02, 0, 0.003, 1.002);
};
} // namespace

class CloseParallelEdgeFinderTest : public testing::Test
{
};

TEST_F(CloseParallelEdgeFinderTest, EdgeMatchesItself)
{
    const Edge edge = MakeEdge(0, 0, 1, 0, 0, 2);
    // Covers the reversed direction: a match must not depend on which end is stored first.
    const Edge opposite = MakeEdge(0, 0, 2, 0, 0, 1);
    ASSERT_TRUE(CloseParallelEdgeFinder::GetEdgesMatch(edge, edge));
    ASSERT_TRUE(CloseParallelEdgeFinder::GetEdgesMatch(edge, opposite));
}

TEST_F(CloseParallelEdgeFinderTest, CheckForCollinearityCorrectly)
{
    const Edge a = MakeEdge(0, 0, -0.5, 0, 0, 0.5);
    const Edge b = MakeEdge(0, -0.5, 0, 0, 0.5, 0);
    // Tilted against a by 0.009 over a length of 1, about 0.5 degrees, which still counts as the
    // same direction.
    const Edge c = MakeEdge(0, 0, -0.5, 0, 0.009, 0.5);
    // The same tilt as c, but moved by 2 in x and y. It is expected to pass, so the predicate
    // compares directions only and says nothing about the distance between the two lines.
    const Edge d = MakeEdge(2, 2, -0.5, 2, 2.009, 0.5);
    // Tilted by 0.015 over a length of 1, about 0.9 degrees. With d this brackets the angle limit
    // between 0.009 and 0.015.
    const Edge e = MakeEdge(2, 2, -0.5, 2, 2.015, 0.5);
    EXPECT_FALSE(CloseParallelEdgeFinder::GetEdgesAreCollinear(a, b));
    EXPECT_TRUE(CloseParallelEdgeFinder::GetEdgesAreCollinear(a, c));
    EXPECT_TRUE(CloseParallelEdgeFinder::GetEdgesAreCollinear(a, d));
    EXPECT_FALSE(CloseParallelEdgeFinder::GetEdgesAreCollinear(a, e));
}

TEST_F(CloseParallelEdgeFinderTest, CheckEndPointsMatch)
{
    const EndPointEdges edges;
    const Edge &a = edges.a, &b = edges.b, &c = edges.c, &d = edges.d, &e = edges.e, &f = edges.f;
    EXPECT_TRUE(CloseParallelEdgeFinder::GetEndPointsMatch(a, a));
    EXPECT_TRUE(CloseParallelEdgeFinder::GetEndPointsMatch(a, b));
    EXPECT_FALSE(CloseParallelEdgeFinder::GetEndPointsMatch(a, c));
    EXPECT_FALSE(CloseParallelEdgeFinder::GetEndPointsMatch(b, c));
    EXPECT_FALSE(CloseParallelEdgeFinder::GetEndPointsMatch(a, d));
    EXPECT_TRUE(CloseParallelEdgeFinder::GetEndPointsMatch(a, e));
    EXPECT_TRUE(CloseParallelEdgeFinder::GetEndPointsMatch(e, a));
    EXPECT_FALSE(CloseParallelEdgeFinder::GetEndPointsMatch(a, f));
}

TEST_F(CloseParallelEdgeFinderTest, HasCommonSegment)
{
    const Edge a = MakeEdge(0, 0, 0, 0, 0, 1);
    const Edge b = MakeEdge(0.001, -0.002, 0.003, 0, 0.003, 0.602);
    // Lies wholly on a, yet covers only 3% of it, and is rejected in both argument orders. The
    // overlap is therefore not measured against the shorter edge, of which it would be 100%.
    const Edge c = MakeEdge(0, 0, 0, 0, 0, 0.03);
    // Covers 7% of a and is accepted, so the least share lies above 3% and at most at 7%.
    const Edge d = MakeEdge(0, 0, 0, 0, 0, 0.07);
    const Edge e = MakeEdge(0, 0.0001, 0.3, 0, 0.0001, 0.7);
    // Inside a rather than at its end, again with an overlap of 0.03, so the position along a
    // makes no difference.
    const Edge f = MakeEdge(0, 0.0001, 0.4, 0, 0.0001, 0.43);
    // Stays within 0.01 of a and spans 0.05 of its height, but runs 0.0198 sideways over that
    // 0.05, about 22 degrees. Closeness alone is not enough; the directions must agree too.
    const Edge g = MakeEdge(0, -0.0099, 0.4, 0, 0.0099, 0.45);
    // The r edges are 10 times the square root of 3 long, about 17.3, and are shifted along their
    // own direction, so they stay on one line and only the overlap changes.
    const Edge r = MakeEdge(11, 12, 13, 21, 22, 23);
    const Edge r30 = MakeEdge(14.0001, 15.0001, 16.0001, 24.0001, 25.0001, 26.0001);
    // Shifted by 9.4001 of 10 per axis, which leaves about 6% in common, a length of about 1.04,
    // and is accepted.
    const Edge r94 = MakeEdge(20.4001, 21.4001, 22.4001, 30.4001, 31.4001, 32.4001);
    // About 2% remains in common. That is a length of about 0.35, far more than the 0.07 accepted
    // for a and d, so the limit scales with the edge length and is not a fixed distance.
    const Edge r98 = MakeEdge(20.8001, 21.8001, 22.8001, 30.8001, 31.8001, 32.8001);
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(a, a));
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(a, b));
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(b, a));
    EXPECT_FALSE(CloseParallelEdgeFinder::HasCommonSegment(a, c));
    EXPECT_FALSE(CloseParallelEdgeFinder::HasCommonSegment(c, a));
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(a, d));
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(d, a));
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(a, e));
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(e, a));
    EXPECT_FALSE(CloseParallelEdgeFinder::HasCommonSegment(a, f));
    EXPECT_FALSE(CloseParallelEdgeFinder::HasCommonSegment(f, a));
    EXPECT_FALSE(CloseParallelEdgeFinder::HasCommonSegment(a, g));
    EXPECT_FALSE(CloseParallelEdgeFinder::HasCommonSegment(g, a));
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(r, r30));
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(r30, r));
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(r, r94));
    EXPECT_TRUE(CloseParallelEdgeFinder::HasCommonSegment(r94, r));
    EXPECT_FALSE(CloseParallelEdgeFinder::HasCommonSegment(r, r98));
    EXPECT_FALSE(CloseParallelEdgeFinder::HasCommonSegment(r98, r));
}

// Expects from GetEdgesMatch the same answers that CheckEndPointsMatch expects from
// GetEndPointsMatch, on the same pairs. A change to the tolerance of one predicate shows up as a
// failure in just one of the two tests.
TEST_F(CloseParallelEdgeFinderTest, CheckEdgesMatch)
{
    const EndPointEdges edges;
    const Edge &a = edges.a, &b = edges.b, &c = edges.c, &d = edges.d, &e = edges.e, &f = edges.f;
    ASSERT_TRUE(CloseParallelEdgeFinder::GetEdgesMatch(a, a));
    ASSERT_TRUE(CloseParallelEdgeFinder::GetEdgesMatch(a, b));
    ASSERT_FALSE(CloseParallelEdgeFinder::GetEdgesMatch(a, c));
    ASSERT_FALSE(CloseParallelEdgeFinder::GetEdgesMatch(b, c));
    ASSERT_FALSE(CloseParallelEdgeFinder::GetEdgesMatch(a, d));
    ASSERT_TRUE(CloseParallelEdgeFinder::GetEdgesMatch(a, e));
    ASSERT_TRUE(CloseParallelEdgeFinder::GetEdgesMatch(e, a));
    ASSERT_FALSE(CloseParallelEdgeFinder::GetEdgesMatch(a, f));
}

TEST_F(CloseParallelEdgeFinderTest, FindsCloseParallelEdgesOnSingleEdgeHasCorrectResult)
{
    std::vector<Edge> edges;
    edges.push_back(MakeEdge(0, 0, 0, 1, 0, 0));
    ASSERT_EQ(1, edges.size());
    // The result holds one flag per edge. With a single edge the flag must stay false, which fails
    // if the search counts an edge as its own neighbour.
    const std::vector<bool> edgeHasMatch =
        CloseParallelEdgeFinder::GetInfoEdgeHasParallelNeighbor(edges, CloseParallelEdgeFinder::LOOKUPGRID);
    ASSERT_EQ(1, edgeHasMatch.size());
    EXPECT_FALSE(edgeHasMatch.at(0));
}

TEST_F(CloseParallelEdgeFinderTest, FindsCloseParallelEdgesUsingOctreeDoesNotThrowIfEdgesInPlane)
{
    std::vector<Edge> edges;
    // The three sides of a triangle in the plane z = 0, so their bounding box has no height. Only
    // the absence of an exception is checked; the flags are dropped.
    edges.push_back(MakeEdge(0, 0, 0, 1, 0, 0));
    edges.push_back(MakeEdge(0, 0, 0, 0, 1, 0));
    edges.push_back(MakeEdge(1, 0, 0, 0, 1, 0));
    ASSERT_EQ(3, edges.size());
    // clang-format off
    ASSERT_NO_THROW(CloseParallelEdgeFinder::GetInfoEdgeHasParallelNeighbor( edges, CloseParallelEdgeFinder::OCTREE));
    // clang-format on
}

TEST_F(CloseParallelEdgeFinderTest, GetMeanEdgeLength)
{
    std::vector<Edge> edges;
    // Seven edges of about 0.17 and six of about 17.3 surround the two added below.
    for (int k = 1; k <= 7; ++k)
        edges.push_back(MakeEdge(0.1 * k, 0.1 * k, 0.1 * k, 0.1 * (k + 1), 0.1 * (k + 1), 0.1 * (k + 1)));
    for (int j = 1; j <= 6; ++j)
        edges.push_back(MakeEdge(10.0 * j, 10.0 * j, 10.0 * j, 10.0 * (j + 1), 10.0 * (j + 1), 10.0 * (j + 1)));
    // Differences 6, 3, 2 give a length of exactly 7, as 36 + 9 + 4 = 49. The next edge has the
    // square root of 61, about 7.81. Of the 15 sorted lengths seven are shorter than 7 and seven
    // longer, so 7 is the median; the mean would be about 8.0.
    edges.push_back(MakeEdge(1, 2, 3, 7, 5, 5));
    edges.push_back(MakeEdge(1, 2, 3, 7, 5, 7));
    const double meanLen = CloseParallelEdgeFinder::GetMedianEdgeLength(CloseParallelEdgeFinder::GetEdgeLengths(edges));
    EXPECT_DOUBLE_EQ(7, meanLen);
}

TEST_F(CloseParallelEdgeFinderTest, EstimateOctreeDepth)
{
    // A full octree has 4096 leaves at depth 4 and 32768 at depth 5, so 5 is the first depth with
    // more than 16000.
    const auto depth = CloseParallelEdgeFinder::EstimateOctreeDepth(16000);
    EXPECT_EQ(5, depth);
}

TEST_F(CloseParallelEdgeFinderTest, FindsCloseParallelEdges)
{
    std::vector<Edge> edges;
    // Edges 0 and 3 are equal, and edge 4 is nearly the same segment reversed. Edges 1 and 6 form
    // a second reversed, slightly shifted pair.
    edges.push_back(MakeEdge(2, 0, 0, 1, 0, 1));
    edges.push_back(MakeEdge(0, 1, 0, 1, 0, 0));
    edges.push_back(MakeEdge(2, 0, 0, 1, 0, 0));
    edges.push_back(MakeEdge(2, 0, 0, 1, 0, 1));
    edges.push_back(MakeEdge(1, 0, 0.999, 2.001, 0.001, -0.002));
    edges.push_back(MakeEdge(0, 0, 0, 1, 0, 0));
    edges.push_back(MakeEdge(0.999, 0, 0, 0, 1.001, 0));
    ASSERT_EQ(7, edges.size());
    const std::vector<bool> edgeHasMatch =
        CloseParallelEdgeFinder::GetInfoEdgeHasParallelNeighbor(edges, CloseParallelEdgeFinder::LOOKUPGRID);
    ASSERT_EQ(7, edgeHasMatch.size());
    for (std::size_t numIt = 0; numIt < 7; ++numIt)
    {
        // Edges 2 and 5 lie on one line along x but only touch at (1, 0, 0), so they share no
        // segment. The other edges that meet them there run in other directions.
        if (numIt == 2 || numIt == 5)
            EXPECT_FALSE(edgeHasMatch.at(numIt));
        else
            EXPECT_TRUE(edgeHasMatch.at(numIt));
    }
}
} // namespace ArdevalMeshTesting
