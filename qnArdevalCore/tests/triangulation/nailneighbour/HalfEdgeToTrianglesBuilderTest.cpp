// The basic builder: the quadrangle's diagonal by its normals, triangles,
// the centre fan of longer polygons, refused polygons and their log lines,
// and graphs without half-edges.
#include "StockLogTestSupport.h"

#include <qnArdevalCore/triangulation/nailneighbour/qnvHalfEdgeToTrianglesBuilder.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace half_edge_to_triangles_builder_test
{
using Ardeval::NailNeighbourTriangulator::HalfEdgeId;
using Ardeval::NailNeighbourTriangulator::Vector3f;
using Ardeval::NailNeighbourTriangulator::Components::BasicHalfEdgeToTrianglesBuilder;
using Ardeval::NailNeighbourTriangulator::Triangulator::TriangulatorData;
using Triangle = std::array<std::int32_t, 3>;

// A closed polygon of the given vertices (on the unit circle, normals as
// given), its half-edges carrying section directions so that walks start there.
std::vector<HalfEdgeId> AddPolygon(TriangulatorData& td, const std::vector<Vector3f>& normals)
{
    // Vertices run counterclockwise seen from +z, so the expected triangles below can be written
    // in rising vertex order. For k = 4 the angles are 0, 90, 180 and 270 degrees.
    const std::size_t k = normals.size();
    // Ids continue after the points already in the graph, so a second polygon gets vertices of its
    // own: a 13-gon added after a triangle uses ids 3 to 15.
    const std::int32_t first = std::int32_t(td.GetNumberOfPoints());
    for (std::size_t i = 0; i < k; ++i)
    {
        const float a = 6.2831853f * float(i) / float(k);
        td.AddPoint({std::cos(a), std::sin(a), 0.0f}, normals[i], true);
    }
    std::vector<HalfEdgeId> polygon;
    // The modulo closes the ring: for k = 4 the edges are 0-1, 1-2, 2-3 and 3-0. Only the
    // half-edge running with the ring is kept; its twin is reached below as h + 1, which relies on
    // the two ids of a pair being consecutive.
    for (std::size_t i = 0; i < k; ++i)
        polygon.push_back(td.AddHalfEdgePairWithSectionDirection(first + std::int32_t(i),
                                                                 first + std::int32_t((i + 1) % k), 0, 1)
                              .first);
    td.SetPolygonSuccessors(polygon);
    // The outer side starts no walk.
    for (HalfEdgeId h : polygon)
        td.polygonInfo.sectionDirection[std::size_t(h + 1)] = -1;
    return polygon;
}

std::vector<Vector3f> Up(std::size_t k)
{
    return std::vector<Vector3f>(k, Vector3f{0.0f, 0.0f, 1.0f});
}

// Gives the one test that compares log lines the log fixture; the other tests need only the return
// value and the graph.
class BasicBuilderLog : public stocktest::StockLogTest
{
};

TEST(BasicBuilder, AQuadrangleTakesTheDiagonalWhoseNormalsAgreeMore)
{
    const Vector3f up{0, 0, 1}, tilted{0.6f, 0, 0.8f}, other{0, 0.6f, 0.8f};
    struct Row
    {
        const char* name;
        std::vector<Vector3f> normals;
        std::vector<Triangle> triangles;
    };
    // The opposite normals have dot product 1 where they agree and 0.6 * 0 + 0 * 0.6 + 0.8 * 0.8 =
    // 0.64 where they are tilted and other. The first row is a tie, which must go to the diagonal
    // 0-2. The triangle order and each triangle's starting vertex are compared too.
    const Row rows[] = {
        {"equal normals", {up, up, up, up}, {{0, 1, 2}, {2, 3, 0}}},
        {"r0 and r2 agree", {up, tilted, up, other}, {{0, 1, 2}, {2, 3, 0}}},
        {"r1 and r3 agree", {tilted, up, other, up}, {{3, 0, 1}, {1, 2, 3}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TriangulatorData td;
        AddPolygon(td, row.normals);
        BasicHalfEdgeToTrianglesBuilder builder;
        EXPECT_TRUE(builder.BuildTriangles(td));
        EXPECT_EQ(row.triangles, td.byTriangle.triangles);
        // Four sides plus the one diagonal.
        EXPECT_EQ(5, td.heGraph.GetNumberOfEdges());
    }
}

TEST(BasicBuilder, ATriangleAddsOneTriangleAndNoEdge)
{
    TriangulatorData td;
    AddPolygon(td, Up(3));
    BasicHalfEdgeToTrianglesBuilder builder;
    EXPECT_TRUE(builder.BuildTriangles(td));
    EXPECT_EQ((std::vector<Triangle>{{0, 1, 2}}), td.byTriangle.triangles);
    EXPECT_EQ(3, td.heGraph.GetNumberOfEdges());
}

TEST(BasicBuilder, APentagonIsFannedAroundItsCentre)
{
    TriangulatorData td;
    AddPolygon(td, Up(5));
    BasicHalfEdgeToTrianglesBuilder builder;
    EXPECT_TRUE(builder.BuildTriangles(td));
    // The centre is appended after the corners 0 to 4 and so has id 5.
    ASSERT_EQ(6, td.GetNumberOfPoints());
    const Vector3f c = td.GetPoint(5);
    Vector3f mean{0, 0, 0};
    for (int v = 0; v < 5; ++v)
        for (int a = 0; a < 3; ++a)
            mean[a] += td.GetPoint(v)[a] / 5.0f;
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(mean[a], c[a], 1e-6f);
    // Averaging the corners' normals would give (0, 0, 1), so the zero normal shows that only the
    // position is averaged.
    EXPECT_EQ((Vector3f{0, 0, 0}), td.GetNormal(5));
    EXPECT_FALSE(td.GetOrientation(5));
    EXPECT_EQ(-1, td.GetMoveIndex(5));
    // Five sides plus five spokes from the centre to the corners.
    EXPECT_EQ(10, td.heGraph.GetNumberOfEdges());
    std::vector<Triangle> expected;
    // The centre comes first in each triangle, and the modulo closes the fan with {5, 4, 0}.
    for (int i = 0; i < 5; ++i)
        expected.push_back({5, i, (i + 1) % 5});
    EXPECT_EQ(expected, td.byTriangle.triangles);
}

TEST(BasicBuilder, RefusedPolygonsAddNothingWhileTheOthersAreTriangulated)
{
    struct Row
    {
        const char* name;
        std::size_t size;
        bool open;
    };
    for (const Row row :
         {Row{"13 half-edges", 13, false}, Row{"open chain", 4, true}, Row{"two edges", 2, false}})
    {
        SCOPED_TRACE(row.name);
        TriangulatorData td;
        // The good triangle is added first, so it owns vertices 0 to 2 and must still come out
        // although the call as a whole returns false.
        AddPolygon(td, Up(3));
        const std::vector<HalfEdgeId> bad = AddPolygon(td, Up(row.size));
        // Two chains of two half-edges, neither back at its start.
        if (row.open)
            td.polygonInfo.successor[std::size_t(bad[1])] = td.polygonInfo.successor[std::size_t(bad[3])] =
                -1;
        // Counted after both polygons exist, 3 + 13 = 16 in the first row, so a diagonal or spoke
        // left behind by a refused polygon would show.
        const std::int64_t edges = td.heGraph.GetNumberOfEdges();
        BasicHalfEdgeToTrianglesBuilder builder;
        EXPECT_FALSE(builder.BuildTriangles(td));
        EXPECT_EQ((std::vector<Triangle>{{0, 1, 2}}), td.byTriangle.triangles);
        EXPECT_EQ(edges, td.heGraph.GetNumberOfEdges());
    }
}

TEST_F(BasicBuilderLog, PolygonsOfOneAndTwoHalfEdgesAreReported)
{
    TriangulatorData td;
    td.AddPoint({0, 0, 0}, {0, 0, 1}, true);
    td.AddPoint({1, 0, 0}, {0, 0, 1}, true);
    const auto pair = td.AddHalfEdgePair(0, 1);
    ShowDebugMessages();
    BasicHalfEdgeToTrianglesBuilder builder;
    // TriangulatePolygon is called directly with hand-made lists, so no successors have to be set.
    // The empty list is refused as well but logs nothing, hence two lines for three calls.
    EXPECT_FALSE(builder.TriangulatePolygon(td, {pair.first}));
    EXPECT_FALSE(builder.TriangulatePolygon(td, {pair.first, pair.second}));
    EXPECT_FALSE(builder.TriangulatePolygon(td, {}));
    EXPECT_EQ((std::vector<std::string>{
                  "Should not happen, implementation error: Found \"closed\" polygon with one half-edge",
                  "Should not happen, implementation error: Found closed polygon with two half-edges"}),
              LogLines());
}

TEST(BasicBuilder, AGraphWithoutHalfEdgesGivesNoTriangles)
{
    TriangulatorData empty;
    BasicHalfEdgeToTrianglesBuilder builder;
    EXPECT_TRUE(builder.BuildTriangles(empty));
    EXPECT_TRUE(empty.byTriangle.triangles.empty());
    // Polygon information reserved up front for a stock without links.
    TriangulatorData reserved;
    // Reserving makes room without adding half-edges, so the result must equal that of the
    // untouched graph.
    reserved.ReserveHalfEdges(80);
    reserved.ReservePoints(10);
    reserved.AddPoint({0, 0, 0}, {0, 0, 1}, true);
    EXPECT_TRUE(builder.BuildTriangles(reserved));
    EXPECT_TRUE(reserved.byTriangle.triangles.empty());
}

// Unlike a graph that never had half-edges, which succeeds with no triangles, one whose half-edges
// are all removed must throw.
TEST(BasicBuilder, AGraphWhoseHalfEdgesWereAllRemovedIsAnError)
{
    TriangulatorData td;
    // These three ids cover the whole graph, because removing a pair takes the twin with it.
    const std::vector<HalfEdgeId> p = AddPolygon(td, Up(3));
    for (HalfEdgeId h : p)
        td.RemoveHalfEdgePair(h);
    BasicHalfEdgeToTrianglesBuilder builder;
    EXPECT_THROW(builder.BuildTriangles(td), misc::qnException);
}
} // namespace half_edge_to_triangles_builder_test
