// The edge-sharpening triangulator: smooth polygons split in the graph,
// feature polygons fanned around a feature vertex, the classification, the
// flips between feature vertices, the graph check and repair, the polygon
// walk's errors, and a subclass whose overrides the base's loop calls.
#include "StockLogTestSupport.h"
#include "triangulation/nailneighbour/ErrorTextSupport.h"

#include <qnArdevalCore/triangulation/nailneighbour/qnvEdgeSharpeningDCELTriangulator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <utility>

namespace edge_sharpening_dcel_triangulator_test
{
using namespace Ardeval::NailNeighbourTriangulator;
using Components::qnvEdgeSharpeningDCELTriangulator;
using Triangulator::TriangulatorData;
using Triangle = std::array<std::int32_t, 3>;

using nailneighbourerrortest::ErrorOf;
using nailneighbourerrortest::Narrow;

// Common start of the expected error texts. Each test adds the name of the method and its message.
const std::string kPrefix =
    "0 Ardeval::NailNeighbourTriangulator::Components::qnvEdgeSharpeningDCELTriangulator::";

// The box holds the three lower bounds followed by the three upper ones, here -1 to 2 on each
// axis, which leaves room around the feature polygons used below.
NailNeighbourTriangulationParameters Parameters()
{
    NailNeighbourTriangulationParameters p;
    p.box = {-1, -1, -1, 2, 2, 2};
    return p;
}

// A closed cycle over new vertices at the positions with the normals; the
// outer sides have no successors.
std::vector<HalfEdgeId> AddPolygon(TriangulatorData& td, const std::vector<Vector3f>& positions,
                                   const std::vector<Vector3f>& normals)
{
    // Id of the first new vertex, so a polygon can also be added to data that already holds
    // others.
    const VertexId first = VertexId(td.GetNumberOfPoints());
    for (std::size_t i = 0; i < positions.size(); ++i)
        td.AddPoint(positions[i], normals[i], true);
    // Only the first half-edge of each pair, the inner side, is returned. The modulo closes the
    // cycle: for four positions the edges run 0-1, 1-2, 2-3 and 3-0.
    std::vector<HalfEdgeId> polygon;
    for (std::size_t i = 0; i < positions.size(); ++i)
        polygon.push_back(
            td.AddHalfEdgePair(first + VertexId(i), first + VertexId((i + 1) % positions.size())).first);
    td.SetPolygonSuccessors(polygon);
    return polygon;
}

// The same normal k times, pointing up unless told otherwise, so a polygon built with it has no
// feature.
std::vector<Vector3f> Same(std::size_t k, const Vector3f& n = {0, 0, 1})
{
    return std::vector<Vector3f>(k, n);
}

// k points counterclockwise on a circle of radius 0.4 around (0.5, 0.5) in the plane z = 0. For k
// = 4 they are about (0.9, 0.5), (0.5, 0.9), (0.1, 0.5) and (0.5, 0.1).
std::vector<Vector3f> Ring(std::size_t k)
{
    std::vector<Vector3f> out;
    for (std::size_t i = 0; i < k; ++i)
    {
        const float a = 6.2831853f * float(i) / float(k);
        out.push_back({0.5f + 0.4f * std::cos(a), 0.5f + 0.4f * std::sin(a), 0.0f});
    }
    return out;
}

// Rotated to start at the smallest id.
Triangle Canonical(Triangle t)
{
    // Rotating keeps the winding: {2, 0, 1} becomes {0, 1, 2}, but {0, 2, 1} stays different from
    // it. Sorting the three ids would hide a reversed triangle.
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// Makes two lists comparable whatever the order of their triangles and their starting corners,
// while a wrong winding still shows.
std::vector<Triangle> Sorted(std::vector<Triangle> ts)
{
    for (Triangle& t : ts)
        t = Canonical(t);
    std::sort(ts.begin(), ts.end());
    return ts;
}

// A quadrangle whose edge from r1 to r2 bends one way seen from r1 and the
// other from r2 (r2 lies in front of r1's plane): an edge, or with r3's
// normal out of both planes, a corner.
const std::vector<Vector3f> kFeatureQuad = {{0, 0, 0}, {1, 0, 0}, {1.2f, 1, 0.3f}, {0, 1, 0}};
// Two vertices face up and two face along x, so the normals change across the sides 1-2 and 3-0
// only.
const std::vector<Vector3f> kEdgeNormals = {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}};
// The last normal is perpendicular to the plane of the other two directions, which turns the edge
// into a corner.
const std::vector<Vector3f> kCornerNormals = {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};

// Three half-edges along a line of four vertices, without successors.
std::vector<HalfEdgeId> AddChain(TriangulatorData& td)
{
    // Vertices 0 to 3 at x = 0 to 3; the returned half-edges run 0-1, 1-2 and 2-3. The tests link
    // them, partly in ways that no proper polygon has.
    for (int v = 0; v < 4; ++v)
        td.AddPoint({float(v), 0, 0}, {0, 0, 1}, true);
    std::vector<HalfEdgeId> h;
    for (int v = 0; v < 3; ++v)
        h.push_back(td.AddHalfEdgePair(v, v + 1).first);
    return h;
}

// Used by the tests that compare log lines; the others need no fixture.
class EdgeSharpeningLog : public stocktest::StockLogTest
{
};

TEST_F(EdgeSharpeningLog, BuildTrianglesNamesItsThreeSteps)
{
    TriangulatorData td;
    AddPolygon(td, Ring(3), Same(3));
    ShowDebugMessages();
    qnvEdgeSharpeningDCELTriangulator t(Parameters());
    EXPECT_TRUE(t.BuildTriangles(td));
    // The order of the names is the order of the passes: polygons are cut up first, the flips then
    // work on the resulting graph, and the triangles are read from it last.
    EXPECT_EQ((std::vector<std::string>{"TriangulateGraph", "FlipSharpFeatureEdges", "AddTriangles"}),
              LogLines());
    EXPECT_EQ((std::vector<Triangle>{{0, 1, 2}}), td.byTriangle.triangles);
}

TEST(EdgeSharpening, ASmoothQuadrangleIsSplitInTheGraph)
{
    TriangulatorData td;
    const std::vector<HalfEdgeId> p = AddPolygon(td, Ring(4), Same(4));
    qnvEdgeSharpeningDCELTriangulator t(Parameters());
    // Called directly, without the classification, to look at the links it leaves in the graph.
    t.SplitQuadrangle(td, p);
    // r2 -> r0 follows p1 and leads to p0.
    const HalfEdgeId diagonal = td.GetNextHalfEdge(p[1]);
    EXPECT_EQ(2, td.heGraph.GetHalfEdgeStart(diagonal));
    EXPECT_EQ(0, td.heGraph.GetHalfEdgeEnd(diagonal));
    EXPECT_EQ(p[0], td.GetNextHalfEdge(diagonal));
    // The twin 0 -> 2 opens the other half, so the two cycles are p0, p1, diagonal and twin, p2,
    // p3.
    EXPECT_EQ(p[2], td.GetNextHalfEdge(HalfEdgeGra::GetTwinHalfEdge(diagonal)));
    t.AddTriangles(td);
    EXPECT_EQ((std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}}), Sorted(td.byTriangle.triangles));
    for (const Triangle& tri : td.byTriangle.triangles)
    {
        const Triangle c = Canonical(tri);
        EXPECT_TRUE(c == (Triangle{0, 1, 2}) || c == (Triangle{0, 2, 3})) << "not in the polygon's order";
    }
}

TEST(EdgeSharpening, FeaturePolygonsGetOneFeatureVertexInsideTheBox)
{
    struct Row
    {
        const char* name;
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        int kind;
        // A feature polygon with k corners becomes k triangles around the new vertex, so the
        // quadrangle gives 4 and the triangle 3. The smooth triangle stays one.
        std::size_t triangles;
    };
    const Row rows[] = {
        {"edge quadrangle", kFeatureQuad, kEdgeNormals, Components::kSharpEdge, 4},
        {"corner quadrangle", kFeatureQuad, kCornerNormals, Components::kCorner, 4},
        {"edge triangle",
         {kFeatureQuad[0], kFeatureQuad[1], kFeatureQuad[2]},
         {kEdgeNormals[0], kEdgeNormals[1], kEdgeNormals[2]},
         Components::kSharpEdge,
         3},
        {"smooth triangle", Ring(3), Same(3), Components::kSmooth, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TriangulatorData td;
        AddPolygon(td, row.positions, row.normals);
        std::vector<VertexId> ids;
        for (std::size_t i = 0; i < row.positions.size(); ++i)
            ids.push_back(VertexId(i));
        // The classification takes vertex ids and is asked before the build, while the data still
        // holds just the polygon.
        EXPECT_EQ(row.kind, qnvEdgeSharpeningDCELTriangulator::ClassifyPolygonFeature(td, ids));
        qnvEdgeSharpeningDCELTriangulator t(Parameters());
        EXPECT_TRUE(t.BuildTriangles(td));
        EXPECT_EQ(row.triangles, td.byTriangle.triangles.size());
        const std::size_t added = std::size_t(td.GetNumberOfPoints()) - row.positions.size();
        EXPECT_EQ(row.kind == Components::kSmooth ? 0u : 1u, added);
        if (added == 1)
        {
            // New points are appended, so the id of the feature vertex equals the former number of
            // points: 4 for a quadrangle, 3 for a triangle.
            const VertexId v = VertexId(row.positions.size());
            EXPECT_TRUE(td.IsFeaturePoint(v));
            for (int a = 0; a < 3; ++a)
            {
                // Entries 0 to 2 of the box are the lower bounds and entries 3 to 5 the upper
                // ones, hence the offset of 3.
                EXPECT_GE(td.GetPoint(v)[a], t.GetStockBox()[a]);
                EXPECT_LE(td.GetPoint(v)[a], t.GetStockBox()[a + 3]);
            }
            for (const Triangle& tri : td.byTriangle.triangles)
                EXPECT_NE(tri.end(), std::find(tri.begin(), tri.end(), v))
                    << "a triangle misses the feature vertex";
        }
    }
}

TEST(EdgeSharpening, ASmoothHeptagonIsFannedAroundAPlainCentre)
{
    TriangulatorData td;
    AddPolygon(td, Ring(7), Same(7));
    qnvEdgeSharpeningDCELTriangulator t(Parameters());
    EXPECT_TRUE(t.BuildTriangles(td));
    // Seven corners and one centre. The centre carries no feature flag, so the flip pass does not
    // count it as a feature vertex.
    ASSERT_EQ(8, td.GetNumberOfPoints());
    EXPECT_FALSE(td.IsFeaturePoint(7));
    // The centre is expected in the middle of the ring, which is also the mean of its seven
    // corners.
    EXPECT_NEAR(0.5f, td.GetPoint(7)[0], 1e-6f);
    EXPECT_NEAR(0.5f, td.GetPoint(7)[1], 1e-6f);
    // One triangle for each side of the ring, with the centre as vertex 7; the last one wraps
    // around to {7, 6, 0}.
    std::vector<Triangle> expected;
    for (int i = 0; i < 7; ++i)
        expected.push_back({7, i, (i + 1) % 7});
    EXPECT_EQ(Sorted(expected), Sorted(td.byTriangle.triangles));
}

TEST(EdgeSharpening, TheClassificationFollowsTheNormals)
{
    struct Row
    {
        const char* name;
        std::vector<Vector3f> normals;
        int kind;
    };
    // Chosen so that c and s give a unit vector: 0.9025 + 0.0975 = 1. In the first row the
    // neighbouring normals then have dot products of 0.95 and about 0.9525, just above the limit
    // of 0.9.
    const float c = 0.95f, s = 0.3122499f;
    const Row rows[] = {
        // Every edge's normals agree within 0.9: smooth without the bend test.
        {"gently curved", {{0, 0, 1}, {s, 0, c}, {s, s, 0.9f}, {0, s, c}}, Components::kSmooth},
        {"edge", kEdgeNormals, Components::kSharpEdge},
        {"corner", kCornerNormals, Components::kCorner},
        // The smallest dot product is the pair (0, 2); vertex 3 lies in its plane.
        {"edge with a third normal in the plane",
         {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0.7071068f, 0, 0.7071068f}},
         Components::kSharpEdge},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TriangulatorData td;
        AddPolygon(td, kFeatureQuad, row.normals);
        // The positions are the same in each row, so the normals alone decide the result.
        EXPECT_EQ(row.kind, qnvEdgeSharpeningDCELTriangulator::ClassifyPolygonFeature(td, {0, 1, 2, 3}));
    }
}

// A quadrangle around a real edge of a solid, two vertices on each face with
// that face's normal, as the nail points of a cut edge lie: the bend test
// sees the same bend from both ends of each crossing edge, so the polygon
// counts as smooth and no feature vertex is inserted, however sharp the edge.
// Only a vertex in front of the other face's plane (no solid's edge) makes a
// feature.
TEST(EdgeSharpening, APolygonAcrossARealEdgeIsSmooth)
{
    // Cosine and sine of 30 degrees.
    const float c = 0.8660254f, s = 0.5f;
    // Turned by 30 degrees about z, as the walls of a slanted slot.
    const auto turn = [&](const Vector3f& v) -> Vector3f { return {c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]}; };
    // Normals of the top face, of a box wall at x = 1, and of a slot wall at x = 1 that faces back
    // towards smaller x.
    const Vector3f up{0, 0, 1}, side{1, 0, 0}, inward{-1, 0, 0};
    struct Row
    {
        const char* name;
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        int kind;
    };
    // Two vertices on the top and two on the wall, each 0.1 away from the edge at x = 1, z = 1.
    const std::vector<Vector3f> convex = {{0.9f, 0, 1}, {0.9f, 1, 1}, {1, 1, 0.9f}, {1, 0, 0.9f}};
    // In the first row the step from (0.9, 1, 1) to (1, 1, 0.9) goes 0.1 behind the top plane, and
    // the way back goes 0.1 behind the wall plane: the same bend from both ends. In the slot both
    // steps go 0.1 in front. In the last row the step to (1, 1, 1.1) lies in front of the top
    // plane but the way back lies behind the wall plane, so the ends disagree and a feature
    // results.
    const Row rows[] = {
        {"convex edge of a box", convex, {up, up, side, side}, Components::kSmooth},
        {"concave edge of a slot floor",
         {{0.9f, 0, 0}, {0.9f, 1, 0}, {1, 1, 0.1f}, {1, 0, 0.1f}},
         {up, up, inward, inward},
         Components::kSmooth},
        {"convex edge turned by 30 degrees",
         {turn(convex[0]), turn(convex[1]), turn(convex[2]), turn(convex[3])},
         {up, up, turn(side), turn(side)},
         Components::kSmooth},
        {"side vertices above the top plane",
         {convex[0], convex[1], {1, 1, 1.1f}, {1, 0, 1.1f}},
         {up, up, side, side},
         Components::kSharpEdge},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TriangulatorData td;
        AddPolygon(td, row.positions, row.normals);
        EXPECT_EQ(row.kind, qnvEdgeSharpeningDCELTriangulator::ClassifyPolygonFeature(td, {0, 1, 2, 3}));
        qnvEdgeSharpeningDCELTriangulator t(Parameters());
        EXPECT_TRUE(t.BuildTriangles(td));
        // The build has to agree with the classification: a fifth point appears only in the row
        // that counts as a sharp edge.
        EXPECT_EQ(row.kind == Components::kSmooth ? 4 : 5, td.GetNumberOfPoints());
    }
}

// Two triangles (a, b, e) and (b, a, f) over the edge a-b.
struct Diamond
{
    // a and b are the ends of the common edge; e lies above it and f below it in y.
    VertexId a, b, e, f;
    // The half-edge from a to b. Its validity afterwards tells whether the edge was flipped away.
    HalfEdgeId ab;
};

// Ids given for e and f are reused and -1 makes a new point, so two diamonds can be built over the
// same pair of opposite vertices.
Diamond AddDiamond(TriangulatorData& td, float y, VertexId e = -1, VertexId f = -1)
{
    Diamond d;
    d.a = td.AddPoint({0, y, 0}, {0, 0, 1}, true);
    d.b = td.AddPoint({1, y, 0}, {0, 0, 1}, true);
    d.e = e >= 0 ? e : td.AddPoint({0.5f, y + 0.5f, 0}, {0, 0, 1}, true);
    d.f = f >= 0 ? f : td.AddPoint({0.5f, y - 0.5f, 0}, {0, 0, 1}, true);
    // The whole pair is kept, since both of its half-edges lie inside a triangle. Of the other
    // four edges only the first half-edge is used.
    const HalfEdgePair ab = td.AddHalfEdgePair(d.a, d.b);
    const HalfEdgeId be = td.AddHalfEdgePair(d.b, d.e).first;
    const HalfEdgeId ea = td.AddHalfEdgePair(d.e, d.a).first;
    const HalfEdgeId af = td.AddHalfEdgePair(d.a, d.f).first;
    const HalfEdgeId fb = td.AddHalfEdgePair(d.f, d.b).first;
    td.SetPolygonSuccessors({ab.first, be, ea});
    // The second triangle runs b, a, f and so passes the common edge in the other direction.
    td.SetPolygonSuccessors({ab.second, af, fb});
    // With both opposite vertices flagged, and a and b not, the common edge becomes a candidate
    // for a flip.
    td.SetFeatureFlag(d.e, true);
    td.SetFeatureFlag(d.f, true);
    d.ab = ab.first;
    return d;
}

// Each override notes the call and then runs the base method, so the result is the same as without
// the probe.
class FlipProbe : public qnvEdgeSharpeningDCELTriangulator
{
public:
    FlipProbe() : qnvEdgeSharpeningDCELTriangulator(Parameters()) {}
    VertexId InsertFeatureVertex(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon,
                                 const std::vector<VertexId>& vertices, int kind) override
    {
        ++inserts;
        return qnvEdgeSharpeningDCELTriangulator::InsertFeatureVertex(td, polygon, vertices, kind);
    }
    std::vector<VertexId> GetPolygonVertices(TriangulatorData& td,
                                             const std::vector<HalfEdgeId>& polygon) override
    {
        ++vertexLists;
        return qnvEdgeSharpeningDCELTriangulator::GetPolygonVertices(td, polygon);
    }
    void FlipChosenEdge(TriangulatorData& td, const std::vector<HalfEdgeId>& candidates) override
    {
        // One entry for each call, holding the number of edges that compete for one pair of
        // feature vertices.
        flipLists.push_back(candidates.size());
        qnvEdgeSharpeningDCELTriangulator::FlipChosenEdge(td, candidates);
    }
    int inserts = 0;
    int vertexLists = 0;
    std::vector<std::size_t> flipLists;
};

TEST(EdgeSharpening, AnEdgeBetweenTwoUnjoinedFeatureVerticesIsFlipped)
{
    TriangulatorData td;
    const Diamond d = AddDiamond(td, 0.0f);
    FlipProbe t;
    t.FlipSharpFeatureEdges(td);
    EXPECT_EQ((std::vector<std::size_t>{1}), t.flipLists);
    // Either direction will do, as the test does not fix which way the new half-edge runs.
    EXPECT_TRUE(td.heGraph.GetHalfEdgeExistsDEBUG(d.e, d.f) || td.heGraph.GetHalfEdgeExistsDEBUG(d.f, d.e));
    EXPECT_FALSE(td.heGraph.GetHalfEdgeExistsDEBUG(d.a, d.b));
    t.AddTriangles(td);
    // The outer sides b-e, e-a, a-f and f-b keep their directions, so both new triangles have the
    // winding of the old ones.
    EXPECT_EQ(Sorted({{d.b, d.e, d.f}, {d.a, d.f, d.e}}), Sorted(td.byTriangle.triangles));
}

TEST(EdgeSharpening, TwoCandidatesForOnePairFlipNeither)
{
    TriangulatorData td;
    const Diamond first = AddDiamond(td, 0.0f);
    // Has its own a and b but shares e and f with the first diamond, so two edges now compete for
    // the same connection.
    const Diamond second = AddDiamond(td, 3.0f, first.e, first.f);
    FlipProbe t;
    t.FlipSharpFeatureEdges(td);
    // Both edges arrive in one list. Flipping both would join e and f twice, and here neither of
    // them is flipped.
    EXPECT_EQ((std::vector<std::size_t>{2}), t.flipLists);
    EXPECT_TRUE(td.heGraph.IsValidHalfEdge(first.ab));
    EXPECT_TRUE(td.heGraph.IsValidHalfEdge(second.ab));
}

TEST_F(EdgeSharpeningLog, AlreadyJoinedFeatureVerticesAreNotFlipped)
{
    TriangulatorData td;
    const Diamond d = AddDiamond(td, 0.0f);
    // The connection that a flip would create is put in by hand.
    td.AddHalfEdgePair(d.e, d.f);
    ShowDebugMessages();
    FlipProbe t;
    t.FlipSharpFeatureEdges(td);
    // The scan itself drops the candidate, so FlipChosenEdge is not reached at all.
    EXPECT_TRUE(t.flipLists.empty());
    EXPECT_TRUE(td.heGraph.IsValidHalfEdge(d.ab));
    EXPECT_EQ((std::vector<std::string>{"could not flip edge, it already exists (during the first loop!)"}),
              LogLines());
}

TEST(EdgeSharpening, TheOverridesOfASubclassAreCalledFromTheBaseLoop)
{
    TriangulatorData td;
    AddPolygon(td, kFeatureQuad, kEdgeNormals);
    // Placed at y = 5, away from the quadrangle and with new vertices, so the two parts do not
    // touch.
    AddDiamond(td, 5.0f);
    FlipProbe t;
    EXPECT_TRUE(t.BuildTriangles(td));
    // Three polygons, the quadrangle and the two triangles of the diamond, each ask for their
    // vertices once. Only the quadrangle has a feature, hence the single insert below.
    EXPECT_EQ(3, t.vertexLists);
    EXPECT_EQ(1, t.inserts);
    EXPECT_EQ((std::vector<std::size_t>{1}), t.flipLists);
    // Four triangles around the feature vertex and two from the flipped diamond.
    EXPECT_EQ(6u, td.byTriangle.triangles.size());
}

TEST_F(EdgeSharpeningLog, OtherPolygonLengthsAreReportedByAddTriangles)
{
    TriangulatorData td;
    AddPolygon(td, Ring(5), Same(5));
    ShowDebugMessages();
    qnvEdgeSharpeningDCELTriangulator t(Parameters());
    // Run without the pass that cuts up polygons, so the pentagon is still whole. It yields no
    // triangle and is reported once, not once for each of its five half-edges.
    t.AddTriangles(td);
    EXPECT_TRUE(td.byTriangle.triangles.empty());
    EXPECT_EQ((std::vector<std::string>{"Polygon of length 5"}), LogLines());
}

// A triangle a, b, c whose side a-b is doubled: the two-edge polygon of the
// doubled half-edges between the triangle and a second one a, b, d.
struct Doubled
{
    TriangulatorData td;
    // h1 runs from a to b and h2 from b to a, but they belong to two different pairs and are not
    // twins.
    HalfEdgeId h1, h2;

    Doubled()
    {
        const VertexId a = td.AddPoint({0, 0, 0}, {0, 0, 1}, true);
        const VertexId b = td.AddPoint({1, 0, 0}, {0, 0, 1}, true);
        const VertexId c = td.AddPoint({0.5f, 1, 0}, {0, 0, 1}, true);
        const VertexId d = td.AddPoint({0.5f, -1, 0}, {0, 0, 1}, true);
        const HalfEdgePair p = td.AddHalfEdgePair(a, b);
        const HalfEdgePair q = td.AddHalfEdgePair(b, a);
        h1 = p.first;
        h2 = q.first;
        const HalfEdgePair ac = td.AddHalfEdgePair(a, c), cb = td.AddHalfEdgePair(c, b);
        const HalfEdgePair bd = td.AddHalfEdgePair(b, d), da = td.AddHalfEdgePair(d, a);
        // h1 and h2 follow each other and close a polygon of two edges that has no area.
        td.SetPolygonSuccessors({h1, h2});
        // The twins of h1 and h2 each belong to a real triangle: b, a, c here and a, b, d on the
        // next line.
        td.SetPolygonSuccessors({p.second, ac.first, cb.first});
        td.SetPolygonSuccessors({q.second, bd.first, da.first});
    }
};

TEST_F(EdgeSharpeningLog, ATwoEdgePolygonIsRepairedByRemovingOneOfItsEdges)
{
    Doubled s;
    qnvEdgeSharpeningDCELTriangulator t(Parameters());
    // Shows that the two-edge polygon is what the check objects to, before the repair removes it.
    EXPECT_FALSE(t.CheckGraph(s.td));
    const std::int64_t edges = s.td.heGraph.GetNumberOfEdges();
    ShowDebugMessages();
    t.RepairGraph(s.td);
    // One of the two parallel edges goes, and the triangles on either side then share the one that
    // is left.
    EXPECT_EQ(edges - 1, s.td.heGraph.GetNumberOfEdges());
    EXPECT_TRUE(t.CheckGraph(s.td));
    // A fatal check, because back() on an empty vector is undefined.
    ASSERT_FALSE(LogLines().empty());
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ("Repair completed", lines.back());
    EXPECT_NE(lines.end(),
              std::find(lines.begin(), lines.end(), "In RepairGraph, CheckGraph was unsuccessful"));
    t.AddTriangles(s.td);
    // Both real triangles must have survived, which needs the links around the removed edge to be
    // joined again.
    EXPECT_EQ(2u, s.td.byTriangle.triangles.size());
}

TEST(EdgeSharpening, AOneEdgeClosedPolygonCannotBeRepaired)
{
    TriangulatorData td;
    td.AddPoint({0, 0, 0}, {0, 0, 1}, true);
    td.AddPoint({1, 0, 0}, {0, 0, 1}, true);
    const HalfEdgeId h = td.AddHalfEdgePair(0, 1).first;
    // The half-edge is its own successor, a closed polygon of length one. The repair handles
    // closed polygons of two edges and throws for this one.
    td.SetSuccessor(h, h);
    qnvEdgeSharpeningDCELTriangulator t(Parameters());
    EXPECT_EQ(kPrefix + "RepairGraph: invalid poly size not 2", ErrorOf([&] { t.RepairGraph(td); }));
}

TEST(EdgeSharpening, ThePolygonWalkRefusesBrokenGraphs)
{
    TriangulatorData td;
    const std::vector<HalfEdgeId> h = AddChain(td);
    qnvEdgeSharpeningDCELTriangulator t(Parameters());
    std::vector<HalfEdgeId> polygon;
    // The id stays in the vector although the half-edge is gone, which makes it an invalid start
    // for the walk.
    td.heGraph.RemoveHalfEdge(h[2]);
    EXPECT_EQ(kPrefix + "FindPolygon: Called FindPolygon with invalid Halfedge.",
              ErrorOf([&] { t.FindPolygon(td, h[2], polygon); }));
    // h0 -> h1 -> h1: revisited.
    td.SetSuccessor(h[0], h[1]);
    // h1 follows itself, so a walk from h0 meets h1 a second time without having come back to its
    // start.
    td.SetSuccessor(h[1], h[1]);
    // The walk marks the half-edges it passes, so the marks are renewed before each new walk and
    // sized by the number of ids.
    t.ResetUnvisited(std::uint64_t(td.heGraph.GetNumberOfHalfEdgeIds()));
    EXPECT_EQ(kPrefix + "FindPolygon: Used half-edge twice",
              ErrorOf([&] { t.FindPolygon(td, h[0], polygon); }));
    // No successor, but a cycle of predecessors back to the start.
    td.polygonInfo.successor[std::size_t(h[0])] = -1;
    // The arrays are written directly to make the two directions contradict each other: h0 has no
    // successor, while the predecessors lead from h0 to h1 and back to h0.
    td.polygonInfo.predecessor[std::size_t(h[0])] = h[1];
    td.polygonInfo.predecessor[std::size_t(h[1])] = h[0];
    t.ResetUnvisited(std::uint64_t(td.heGraph.GetNumberOfHalfEdgeIds()));
    EXPECT_EQ(kPrefix +
                  "FindPolygon: Inconsistent half-edge graph! Found acyclic successor-chain with cyclic "
                  "predecessor-chain.",
              ErrorOf([&] { t.FindPolygon(td, h[0], polygon); }));
    // Two vertices span no triangle, so this polygon is refused before any splitting.
    EXPECT_EQ(kPrefix + "TriangulateSmoothPolygon: Tried to triangulate polygon of invalid size.",
              ErrorOf(
                  [&] {
                      t.TriangulateSmoothPolygon(td, {h[0], h[1]}, {0, 1});
                  }));
}

TEST(EdgeSharpening, AnOpenChainIsMarkedBothWaysAndAVeryLongWalkGivesUp)
{
    TriangulatorData td;
    const std::vector<HalfEdgeId> h = AddChain(td);
    td.SetSuccessor(h[0], h[1]);
    td.SetSuccessor(h[1], h[2]);
    qnvEdgeSharpeningDCELTriangulator t(Parameters());
    t.ResetUnvisited(std::uint64_t(td.heGraph.GetNumberOfHalfEdgeIds()));
    std::vector<HalfEdgeId> polygon;
    // The walk starts in the middle: forward it ends at h2, backward at h0. It reports no polygon
    // but has to mark all three, so that a scan over the ids does not start on this chain again.
    EXPECT_FALSE(t.FindPolygon(td, h[1], polygon));
    for (HalfEdgeId e : h)
        EXPECT_FALSE(t.IsUnvisited(e));

    // A closed ring of 1002 edges is given up, while the one of 1000 edges below is still
    // accepted.
    TriangulatorData ring;
    AddPolygon(ring, Ring(1002), Same(1002));
    // The same triangulator is used again, so its marks have to be resized for a graph with far
    // more half-edges than the chain had.
    t.ResetUnvisited(std::uint64_t(ring.heGraph.GetNumberOfHalfEdgeIds()));
    EXPECT_FALSE(t.FindPolygon(ring, 0, polygon));
    TriangulatorData fine;
    AddPolygon(fine, Ring(1000), Same(1000));
    t.ResetUnvisited(std::uint64_t(fine.heGraph.GetNumberOfHalfEdgeIds()));
    EXPECT_TRUE(t.FindPolygon(fine, 0, polygon));
    // The vector has been through the earlier walks, so an exact size also shows that nothing from
    // them was left in it.
    EXPECT_EQ(1000u, polygon.size());
}
// A grid of triangles sharing their inner edges, with removed pairs spread
// between the edges' ids and random feature vertices: the flip scan's
// candidate lists and the triangle pass's triangles, in their order,
// against plain walks over the ids.
struct FlipRecorder : qnvEdgeSharpeningDCELTriangulator
{
    FlipRecorder() : qnvEdgeSharpeningDCELTriangulator(Parameters()) {}
    // Keeps the candidates and does not call the base, so the graph stays the plain grid for the
    // triangle pass that follows.
    void FlipChosenEdge(TriangulatorData&, const std::vector<HalfEdgeId>& candidates) override
    {
        lists.push_back(candidates);
    }
    std::vector<std::vector<HalfEdgeId>> lists;
};

TEST(EdgeSharpening, TheIdPassesAgreeWithPlainWalksOverRandomGrids)
{
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        std::mt19937 random(seed);
        // The seed sets the grid size: seed 1 gives 6 by 6 vertices, seed 3 gives 12 by 4 and seed
        // 4 gives 3 by 6.
        const int w = 3 + int(seed % 4) * 3, h = 4 + int(seed % 3) * 2;
        TriangulatorData td;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                td.AddPoint({float(x), float(y), 0.0f}, {0, 0, 1}, true);
        // About a third of the vertices become feature vertices. The generator is seeded, so each
        // run sees the same pattern.
        for (VertexId v = 0; v < VertexId(w * h); ++v)
            td.SetFeatureFlag(v, random() % 3 == 0);
        // Finds a half-edge by its start and end, so the second triangle at an inner edge gets the
        // twin and not a new pair.
        std::map<std::pair<VertexId, VertexId>, HalfEdgeId> directed;
        std::vector<HalfEdgeId> spare;
        const auto edge = [&](VertexId a, VertexId b) {
            const auto found = directed.find({a, b});
            if (found != directed.end())
                return found->second;
            // About one new edge in four is preceded by a spare pair between two flagged vertices
            // off the grid, which spreads the later gaps among the ids.
            if (random() % 4 == 0)
            {
                const VertexId p = td.AddPoint({-1, -1, 0}, {0, 0, 1}, true);
                const VertexId q = td.AddPoint({-2, -1, 0}, {0, 0, 1}, true);
                td.SetFeatureFlag(p, true);
                td.SetFeatureFlag(q, true);
                spare.push_back(td.AddHalfEdgePair(p, q).first);
            }
            const HalfEdgePair pair = td.AddHalfEdgePair(a, b);
            directed[{a, b}] = pair.first;
            directed[{b, a}] = pair.second;
            return pair.first;
        };
        const auto id = [w](int x, int y) { return VertexId(y * w + x); };
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x + 1 < w; ++x)
            {
                // Each cell is cut from (x, y) to (x + 1, y + 1). Both halves turn the same way,
                // so they pass the diagonal in opposite directions and use its two half-edges.
                const VertexId corners[2][3] = {{id(x, y), id(x + 1, y), id(x + 1, y + 1)},
                                                {id(x, y), id(x + 1, y + 1), id(x, y + 1)}};
                for (const auto& t : corners)
                {
                    const HalfEdgeId e0 = edge(t[0], t[1]), e1 = edge(t[1], t[2]), e2 = edge(t[2], t[0]);
                    td.SetSuccessor(e0, e1);
                    td.SetSuccessor(e1, e2);
                    td.SetSuccessor(e2, e0);
                }
            }
        // Removed only when the grid is complete, so the invalid ids lie between ids that are in
        // use.
        for (HalfEdgeId s : spare)
            td.RemoveHalfEdgePair(s);
        const HalfEdgeGra& g = td.heGraph;
        const std::int64_t n = g.GetNumberOfHalfEdgeIds();
        ASSERT_GT(n, 64) << seed;

        // The key is the pair of opposite vertices. A map visits its keys in ascending order, and
        // the recorded lists are expected in just that order.
        std::map<std::pair<VertexId, VertexId>, std::vector<HalfEdgeId>> expectedLists;
        // The two half-edges of an edge have neighbouring ids, so stepping by two looks at each
        // edge once, from its even id.
        for (HalfEdgeId i = 0; i < n; i += 2)
        {
            if (!g.IsValidHalfEdge(i))
                continue;
            // In a triangle the successor of a half-edge ends at the opposite corner. On the rim
            // of the grid one side has no successor, and such an edge cannot be flipped.
            const HalfEdgeId c = td.GetNextHalfEdge(i), d = td.GetNextHalfEdge(i + 1);
            if (!g.IsValidHalfEdge(c) || !g.IsValidHalfEdge(d))
                continue;
            const VertexId e = g.GetHalfEdgeEnd(c), f = g.GetHalfEdgeEnd(d);
            // Putting the smaller id first brings edges that see the same pair from different
            // sides into one list.
            if (td.IsFeaturePoint(e) && td.IsFeaturePoint(f) && !g.GetHalfEdgeExistsDEBUG(e, f))
                expectedLists[{std::min(e, f), std::max(e, f)}].push_back(i);
        }
        std::vector<std::vector<HalfEdgeId>> expectedFlips;
        for (const auto& entry : expectedLists)
            expectedFlips.push_back(entry.second);
        FlipRecorder t;
        t.FlipSharpFeatureEdges(td);
        // Makes sure the seed produced candidates, so the comparison below is not one of two empty
        // lists.
        EXPECT_FALSE(expectedFlips.empty()) << seed;
        EXPECT_EQ(expectedFlips, t.lists) << seed;

        // Each triangle once, found from its smallest id.
        std::vector<Triangle> expectedTriangles;
        for (HalfEdgeId i = 0; i < n; ++i)
        {
            // Skips removed half-edges and the outer sides of the rim, which belong to no polygon.
            if (!g.IsValidHalfEdge(i) || td.GetNextHalfEdge(i) == INVALID_HALF_EDGE)
                continue;
            const HalfEdgeId b = td.GetNextHalfEdge(i), c = td.GetNextHalfEdge(b);
            // Three steps must lead back to i, and i must be the smallest of the three ids, or
            // each triangle would be found three times. The end of c is the start of i, so the
            // corners are listed from there.
            if (td.GetNextHalfEdge(c) == i && i < b && i < c)
                expectedTriangles.push_back({g.GetHalfEdgeEnd(c), g.GetHalfEdgeEnd(i), g.GetHalfEdgeEnd(b)});
        }
        t.AddTriangles(td);
        // Two triangles for each cell, so the 6 by 6 grid of seed 1 has 2 * 5 * 5 = 50.
        EXPECT_EQ(std::size_t(2 * (w - 1) * (h - 1)), expectedTriangles.size()) << seed;
        // Compared without Sorted, so the order of the triangles and their starting corners are
        // fixed as well.
        EXPECT_EQ(expectedTriangles, td.byTriangle.triangles) << seed;
    }
}
} // namespace edge_sharpening_dcel_triangulator_test
