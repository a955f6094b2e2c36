// The sweep-distance DCEL triangulator on hand-made graphs over the moves of
// a real cut: the snapping's move range, the mixed polygons, the feature
// point test, the flip choice, its refusals, its log and its colour groups.
// The moves are ball-end moves of 5 mm radius whose swept surfaces are
// capsules, so the expected points and distances are worked out by hand.
#include "DiagnosticsTestSupport.h"
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"
#include "triangulation/nailneighbour/ErrorTextSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvSweepDistDCELTriangulator.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace sweep_dist_dcel_triangulator_test
{
using namespace Ardeval::NailNeighbourTriangulator;
using Components::qnvSweepDistDCELTriangulator;
using nailneighbourerrortest::ErrorOf;
using nailneighbourtest::CutScene;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using Triangulator::TriangulatorData;

constexpr float kRadius = 5.0f;
const std::string kPrefix =
    "0 Ardeval::NailNeighbourTriangulator::Components::qnvSweepDistDCELTriangulator::";

// Six moves of a 10 mm ball, tip at z = 8 in a 10 mm high box: move 0 runs
// along x at y = 5 with its ball centres on (5..25, 5, 13).
class SweptScene
{
public:
    SweptScene() : scene(3, Point(0, 0, 0), Point(30, 25, 10), 0.5f)
    {
        const float tips[7][2] = {{5, 5}, {25, 5}, {25, 12}, {5, 12}, {5, 19}, {25, 19}, {25, 22}};
        std::vector<nailneighbourtest::CutMove> moves;
        for (int k = 0; k < 6; ++k)
            moves.push_back({FrameAt(tips[k][0], tips[k][1], 8), FrameAt(tips[k + 1][0], tips[k + 1][1], 8)});
        scene.Cut(nailneighbourtest::Cutter::Ball, kRadius, moves);
    }
    NailNeighbourTriangulationParameters Parameters()
    {
        NailNeighbourTriangulationParameters p;
        p.simulationList = scene.engine->GetSimulationList();
        p.box = {0, 0, 0, 30, 25, 10};
        return p;
    }
    CutScene scene;
};

VertexId AddVertex(TriangulatorData& td, const Vector3f& p, const Vector3f& n, std::int32_t move)
{
    const VertexId v = td.AddPoint(p, n, true);
    td.SetMoveIndex(v, move);
    return v;
}

std::vector<HalfEdgeId> ClosePolygon(TriangulatorData& td, const std::vector<VertexId>& vertices)
{
    std::vector<HalfEdgeId> polygon;
    for (std::size_t i = 0; i < vertices.size(); ++i)
        polygon.push_back(td.AddHalfEdgePair(vertices[i], vertices[(i + 1) % vertices.size()]).first);
    td.SetPolygonSuccessors(polygon);
    return polygon;
}

float Distance(const Vector3f& a, const Vector3f& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

class SweepDistRun : public stocktest::StockLogTest
{
};

TEST_F(SweepDistRun, TheMoveRangeSetsHowManyMovesEachCutVertexIsSnappedAgainst)
{
    struct Row
    {
        std::int32_t range;
        std::uint64_t calls;
    };
    ShowDebugMessages();
    SweptScene scene;
    for (const Row& row : {Row{0, 1}, Row{-3, 1}, Row{1, 3}, Row{2, 5}})
    {
        SCOPED_TRACE(row.range);
        Settings()->m_SweepDistMoveRange.value = row.range;
        TriangulatorData td;
        // Beside move 2 (centres (25..5, 12, 13)), 1 mm below its ball.
        const VertexId cut = AddVertex(td, {15, 12, 7}, {0, 0, 1}, 2);
        const VertexId untouched = AddVertex(td, {15, 1, 10}, {0, 0, 1}, -1);
        qnvSweepDistDCELTriangulator t(scene.Parameters());
        t.MoveAllPointsToSweep(td);
        EXPECT_EQ(row.calls, t.GetSweep().GetCallCount()) << "the untouched vertex asks nothing";
        EXPECT_EQ(row.calls, t.GetSweep().GetQueryCount()) << "moves 0 to 4 all exist";
        EXPECT_EQ(1u, t.GetSnappedCount());
        EXPECT_NEAR(8.0f, td.GetPoint(cut)[2], 1e-5f) << "the bottom of the groove";
        EXPECT_NEAR(15.0f, td.GetPoint(cut)[0], 1e-5f);
        EXPECT_EQ((Vector3f{15, 1, 10}), td.GetPoint(untouched));
    }
    // At the ends of the list the indices outside it find nothing.
    Settings()->m_SweepDistMoveRange.value = 2;
    TriangulatorData td;
    AddVertex(td, {15, 5, 7}, {0, 0, 1}, 0);
    AddVertex(td, {25, 21, 7}, {0, 0, 1}, 5);
    qnvSweepDistDCELTriangulator t(scene.Parameters());
    t.MoveAllPointsToSweep(td);
    EXPECT_EQ(10u, t.GetSweep().GetCallCount());
    EXPECT_EQ(6u, t.GetSweep().GetQueryCount()) << "0..2 and 3..5";
    EXPECT_NEAR(8.0f, td.GetPoint(0)[2], 1e-5f);
    EXPECT_NEAR(8.0f, td.GetPoint(1)[2], 1e-5f);
}

TEST(SweepDist, PolygonsOfOneKindKeepTheirVertexList)
{
    SweptScene scene;
    struct Row
    {
        const char* name;
        std::int32_t moves[4];
    };
    for (const Row& row : {Row{"all cut", {0, 0, 1, 1}}, Row{"all untouched", {-1, -1, -1, -1}}})
    {
        SCOPED_TRACE(row.name);
        TriangulatorData td;
        std::vector<VertexId> vertices;
        const Vector3f corners[4] = {{10, 9, 10}, {11, 9, 10}, {11, 10, 9}, {10, 10, 9}};
        const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
        for (int k = 0; k < 4; ++k)
            vertices.push_back(AddVertex(td, corners[k], normals[k], row.moves[k]));
        const std::vector<HalfEdgeId> polygon = ClosePolygon(td, vertices);
        qnvSweepDistDCELTriangulator t(scene.Parameters());
        EXPECT_EQ(vertices, t.GetPolygonVertices(td, polygon));
        EXPECT_EQ(4, td.GetNumberOfPoints()) << "nothing added";
    }
}

// A quadrangle across the edge of move 0's groove (y = 9 at the top z = 10):
// two untouched vertices on the top, two cut ones on the groove wall.
struct MixedQuad
{
    TriangulatorData td;
    std::vector<VertexId> vertices;
    std::vector<HalfEdgeId> polygon;
    MixedQuad(const Vector3f& middleNormal)
    {
        // u0 (top), c1, c2, c3 (wall), back to u0.
        vertices.push_back(AddVertex(td, {14, 9.5f, 10}, {0, 0, 1}, -1));
        vertices.push_back(AddVertex(td, {14, 8.9f, 9.9f}, {0, -0.8f, 0.6f}, 0));
        vertices.push_back(AddVertex(td, {15, 8.8f, 9.7f}, middleNormal, 0));
        vertices.push_back(AddVertex(td, {16, 8.9f, 9.9f}, {0, -0.8f, 0.6f}, 0));
        polygon = ClosePolygon(td, vertices);
    }
};

// The point of move 0's capsule nearest to p.
Vector3f OnCapsule0(const Vector3f& p)
{
    const float x = std::min(25.0f, std::max(5.0f, p[0]));
    const Vector3f c{x, 5, 13};
    const float d = Distance(p, c);
    return {c[0] + (p[0] - c[0]) * kRadius / d, c[1] + (p[1] - c[1]) * kRadius / d,
            c[2] + (p[2] - c[2]) * kRadius / d};
}

TEST(SweepDist, AMixedPolygonTakesTheProjectionsOfItsUntouchedNeighbours)
{
    SweptScene scene;
    struct Row
    {
        const char* name;
        Vector3f middleNormal;
        bool middleKept;
    };
    for (const Row& row : {Row{"middle normal like its neighbours'", {0, -0.8f, 0.6f}, false},
                           Row{"middle normal turned away", {0, 0.6f, 0.8f}, true}})
    {
        SCOPED_TRACE(row.name);
        MixedQuad q(row.middleNormal);
        qnvSweepDistDCELTriangulator t(scene.Parameters());
        const std::vector<VertexId> a = t.AugmentMixedPolygon(q.td, q.vertices);
        // u0; for c1 (prev u0) u0's projection carrying move 0; c2 or not;
        // for c3 (next u0) u0's projection without move.
        ASSERT_EQ(row.middleKept ? 4u : 3u, a.size());
        EXPECT_EQ(q.vertices[0], a[0]);
        const Vector3f expected = OnCapsule0(q.td.GetPoint(q.vertices[0]));
        EXPECT_LT(Distance(expected, q.td.GetPoint(a[1])), 1e-4f);
        EXPECT_EQ(0, q.td.GetMoveIndex(a[1]));
        if (row.middleKept)
        {
            EXPECT_EQ(q.vertices[2], a[2]);
        }
        const VertexId last = a.back();
        EXPECT_LT(Distance(expected, q.td.GetPoint(last)), 1e-4f);
        EXPECT_EQ(-1, q.td.GetMoveIndex(last));
        // The new vertices face away from the tool: into the stock's outside, the groove.
        const Vector3f n = q.td.GetNormal(last);
        const Vector3f inward{5 - expected[0] * 0, 5 - expected[1], 13 - expected[2]};
        EXPECT_GT(n[1] * inward[1] + n[2] * inward[2], 0.0f);
        EXPECT_EQ(6, q.td.GetNumberOfPoints());
    }
}

TEST(SweepDist, AMixedPolygonIsAugmentedOnlyWhenTheResultStillHasAFeature)
{
    SweptScene scene;
    qnvSweepDistDCELTriangulator t(scene.Parameters());
    // Cut by a move past the list: no projection, and the cut vertices,
    // whose normals agree, drop out; two vertices are too few.
    MixedQuad few({0, -0.8f, 0.6f});
    for (std::size_t k = 1; k < 4; ++k)
        few.td.SetMoveIndex(few.vertices[k], 50);
    EXPECT_EQ(1u, t.AugmentMixedPolygon(few.td, few.vertices).size());
    EXPECT_EQ(few.vertices, t.GetPolygonVertices(few.td, few.polygon));

    // The top's normal against the projections': the augmented list is used.
    MixedQuad sharp({0, 0.6f, 0.8f});
    const std::vector<VertexId> a = t.GetPolygonVertices(sharp.td, sharp.polygon);
    EXPECT_EQ(4u, a.size());
    EXPECT_EQ(sharp.vertices[0], a[0]);
    EXPECT_EQ(sharp.vertices[2], a[2]);
    EXPECT_EQ(sharp.td.GetNumberOfPoints() - 2, a[1]);
    EXPECT_EQ(sharp.td.GetNumberOfPoints() - 1, a[3]);
}

// A quadrangle cut by move 2, its corners in the order given or reversed.
struct Move2Quad
{
    TriangulatorData td;
    std::vector<VertexId> vertices;
    std::vector<HalfEdgeId> polygon;
    Move2Quad(const std::array<Vector3f, 4>& corners, const std::array<Vector3f, 4>& normals, bool reversed)
    {
        for (std::size_t k = 0; k < 4; ++k)
        {
            const std::size_t i = reversed ? 3 - k : k;
            vertices.push_back(AddVertex(td, corners[i], normals[i], 2));
        }
        polygon = ClosePolygon(td, vertices);
    }
};

// A square in the plane y = 17.5, beside move 2's groove wall (y = 17).
Move2Quad WallSquare(bool reversed)
{
    return Move2Quad(
        {Vector3f{14, 17.5f, 9}, Vector3f{16, 17.5f, 9}, Vector3f{16, 17.5f, 11}, Vector3f{14, 17.5f, 11}},
        {Vector3f{0, 1, 0}, Vector3f{0, 1, 0}, Vector3f{1, 0, 0}, Vector3f{1, 0, 0}}, reversed);
}

// A quadrangle bent across a sharp edge at the same wall.
Move2Quad SharpQuad(bool reversed)
{
    return Move2Quad({Vector3f{14.5f, 17, 9.5f}, Vector3f{15.5f, 17, 9.5f}, Vector3f{15.7f, 18, 9.8f},
                      Vector3f{14.5f, 18, 9.5f}},
                     {Vector3f{0, 0, 1}, Vector3f{0, 0, 1}, Vector3f{1, 0, 0}, Vector3f{1, 0, 0}}, reversed);
}

TEST(SweepDist, AFeaturePointBeyondTheSweptSurfaceIsRefused)
{
    SweptScene scene;
    // Move 2's capsule wall is at y = 17 on the centre height z = 13; the
    // feature point stands outside it at y = 18, the square at y = 17.5:
    // D = C - p points towards -y, the tool's normal there is +y. The fan's
    // turn relative to D decides: one winding refuses, the other accepts.
    struct Row
    {
        bool reversed;
        bool accepted;
    };
    for (const Row& row : {Row{false, true}, Row{true, false}})
    {
        SCOPED_TRACE(row.reversed ? "reversed" : "as given");
        Move2Quad s = WallSquare(row.reversed);
        qnvSweepDistDCELTriangulator t(scene.Parameters());
        const Vector3f p{15, 18, 10};
        // The sign of the fan: g of the first half-edge.
        const Vector3f c = s.td.CalculateMiddlePoint(s.vertices);
        const Vector3f d{c[0] - p[0], c[1] - p[1], c[2] - p[2]};
        const Vector3f& st = s.td.GetPoint(s.vertices[0]);
        const Vector3f& en = s.td.GetPoint(s.vertices[1]);
        const Vector3f ce{c[0] - en[0], c[1] - en[1], c[2] - en[2]};
        const Vector3f sc{st[0] - c[0], st[1] - c[1], st[2] - c[2]};
        const float g = (ce[1] * sc[2] - ce[2] * sc[1]) * d[0] + (ce[2] * sc[0] - ce[0] * sc[2]) * d[1] +
                        (ce[0] * sc[1] - ce[1] * sc[0]) * d[2];
        const float sign = g < 0 ? -1.0f : 1.0f;
        // The tool's normal at the nearest point, +y, against D.
        EXPECT_EQ(row.accepted, !(sign * d[1] > 0)) << "the case is what its name says";
        EXPECT_EQ(row.accepted, t.CheckFeaturePointAgainstSweep(s.td, s.polygon, s.vertices, p));
        EXPECT_EQ(1u, t.GetSweep().GetQueryCount()) << "one move: move 2";
    }
}

TEST(SweepDist, TheFeatureTestPassesWithoutASideOrWithoutASurface)
{
    SweptScene scene;
    // A bow-tie fan: its half-edges turn both ways about D, no query is made.
    TriangulatorData td;
    std::vector<VertexId> v;
    for (const Vector3f& c :
         {Vector3f{14, 17.5f, 9}, Vector3f{16, 17.5f, 11}, Vector3f{16, 17.5f, 9}, Vector3f{14, 17.5f, 11}})
        v.push_back(AddVertex(td, c, {0, 1, 0}, 2));
    const std::vector<HalfEdgeId> bowTie = ClosePolygon(td, v);
    qnvSweepDistDCELTriangulator t(scene.Parameters());
    EXPECT_TRUE(t.CheckFeaturePointAgainstSweep(td, bowTie, v, {15, 18, 10}));
    EXPECT_EQ(0u, t.GetSweep().GetCallCount());
    // Untouched vertices: no move answers, the point is accepted.
    Move2Quad s = WallSquare(true);
    for (VertexId u : s.vertices)
        s.td.SetMoveIndex(u, -1);
    EXPECT_TRUE(t.CheckFeaturePointAgainstSweep(s.td, s.polygon, s.vertices, {15, 18, 10}));
}

TEST(SweepDist, ARefusedFeaturePointLeavesASmoothTriangulation)
{
    SweptScene scene;
    int refused = 0;
    for (const bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed);
        Move2Quad s = SharpQuad(reversed);
        qnvSweepDistDCELTriangulator t(scene.Parameters());
        const int kind = qnvSweepDistDCELTriangulator::ClassifyPolygonFeature(s.td, s.vertices);
        ASSERT_NE(Components::kSmooth, kind);
        // What the test of the feature point answers decides.
        Move2Quad again = SharpQuad(reversed);
        const Vector3f p = Components::ComputeFeaturePoint(again.td, again.vertices, kind, t.GetStockBox());
        const bool accepted = t.CheckFeaturePointAgainstSweep(again.td, again.polygon, again.vertices, p);
        const std::int64_t before = s.td.GetNumberOfPoints();
        const VertexId v = t.InsertFeatureVertex(s.td, s.polygon, s.vertices, kind);
        EXPECT_EQ(accepted, v != -1);
        if (v == -1)
        {
            ++refused;
            EXPECT_EQ(before, s.td.GetNumberOfPoints()) << "the quadrangle is split, no vertex";
            EXPECT_EQ(5, s.td.heGraph.GetNumberOfEdges());
        }
        else
        {
            EXPECT_EQ(before, v);
            EXPECT_TRUE(s.td.IsFeaturePoint(v));
            EXPECT_EQ(p, s.td.GetPoint(v));
            EXPECT_EQ(8, s.td.heGraph.GetNumberOfEdges()) << "fanned to the feature vertex";
        }
    }
    EXPECT_EQ(1, refused) << "the two windings turn the fan both ways about one point";
}

// Two triangles (a, b, e) and (b, a, f) over the edge a-b, a and b cut by move 0.
struct Diamond
{
    VertexId a, b, e, f;
    HalfEdgeId ab;
};

Diamond AddDiamond(TriangulatorData& td, const Vector3f& middle)
{
    Diamond d;
    d.a = AddVertex(td, {middle[0] - 0.5f, middle[1], middle[2]}, {0, 1, 0}, 0);
    d.b = AddVertex(td, {middle[0] + 0.5f, middle[1], middle[2]}, {0, 1, 0}, 0);
    d.e = AddVertex(td, {middle[0], middle[1], middle[2] + 0.5f}, {0, 1, 0}, -1);
    d.f = AddVertex(td, {middle[0], middle[1], middle[2] - 0.5f}, {0, 1, 0}, -1);
    const HalfEdgePair ab = td.AddHalfEdgePair(d.a, d.b);
    const HalfEdgeId be = td.AddHalfEdgePair(d.b, d.e).first;
    const HalfEdgeId ea = td.AddHalfEdgePair(d.e, d.a).first;
    const HalfEdgeId af = td.AddHalfEdgePair(d.a, d.f).first;
    const HalfEdgeId fb = td.AddHalfEdgePair(d.f, d.b).first;
    td.SetPolygonSuccessors({ab.first, be, ea});
    td.SetPolygonSuccessors({ab.second, af, fb});
    d.ab = ab.first;
    return d;
}

Vector3f OutsideGroove0(float t)
{
    return {15, 5 + 0.6f * (5 + t), 13 - 0.8f * (5 + t)};
}

TEST(SweepDist, TheDiagonalFarthestOutsideTheSweepIsFlipped)
{
    SweptScene scene;
    // Move 0's capsule: the midpoint centre + (5 + t) (0, 0.6, -0.8) from the
    // ball centre (15, 5, 13) lies t outside; x = 15 is the move's halfway
    // sample, where the distance is exact.
    struct Row
    {
        float first, second;
        int flipped; // 0 none, 1 the first, 2 the second
    };
    for (const Row& row : {Row{0.5f, 0.2f, 1}, Row{0.2f, 0.5f, 2}, Row{-0.1f, 0.0f, 0}, Row{0.3f, 0.3f, 1},
                           Row{-0.1f, 0.4f, 2}})
    {
        SCOPED_TRACE(std::to_string(row.first) + " " + std::to_string(row.second));
        TriangulatorData td;
        const Diamond one = AddDiamond(td, OutsideGroove0(row.first));
        const Diamond two = AddDiamond(td, OutsideGroove0(row.second));
        qnvSweepDistDCELTriangulator t(scene.Parameters());
        t.FlipChosenEdge(td, {one.ab, two.ab});
        EXPECT_EQ(2u, t.GetSweep().GetQueryCount());
        // A flip frees the pair's ids for the new edge: the vertices tell.
        for (const Diamond* d : {&one, &two})
        {
            const bool flipped = row.flipped == (d == &one ? 1 : 2);
            EXPECT_EQ(!flipped, td.heGraph.GetHalfEdgeExistsDEBUG(d->a, d->b) ||
                                    td.heGraph.GetHalfEdgeExistsDEBUG(d->b, d->a));
            EXPECT_EQ(flipped, td.heGraph.GetHalfEdgeExistsDEBUG(d->e, d->f) ||
                                   td.heGraph.GetHalfEdgeExistsDEBUG(d->f, d->e));
        }
        EXPECT_EQ(row.flipped != 0 ? 1u : 0u, t.GetFlipCount());
    }
}

TEST(SweepDist, ASingleCandidateIsFlippedWithoutAQueryAndNoneIsRefused)
{
    SweptScene scene;
    TriangulatorData td;
    const Diamond d = AddDiamond(td, OutsideGroove0(-1.0f));
    qnvSweepDistDCELTriangulator t(scene.Parameters());
    t.FlipChosenEdge(td, {d.ab});
    EXPECT_EQ(0u, t.GetSweep().GetCallCount());
    EXPECT_FALSE(td.heGraph.GetHalfEdgeExistsDEBUG(d.a, d.b) || td.heGraph.GetHalfEdgeExistsDEBUG(d.b, d.a))
        << "inside the sweep, and still flipped";
    EXPECT_EQ(kPrefix + "ChooseAndFlipHEPair: empty edge list", ErrorOf([&] { t.FlipChosenEdge(td, {}); }));
}

std::size_t BytesInUse()
{
    return mallinfo2().uordblks;
}

TEST(SweepDist, ASimulationListWithAMoveCacheIsRefusedWithoutALeak)
{
    SweptScene scene;
    Ardeval::qnvSimulationList list(*scene.scene.engine->GetSimulationList());
    list.moveList.SetMoveCache(std::make_shared<Ardeval::MoveCache>());
    NailNeighbourTriangulationParameters p = scene.Parameters();
    p.simulationList = &list;
    const std::string expected =
        kPrefix +
        "qnvSweepDistDCELTriangulator: SweepDistDCELTriangulator does not support move caching yet.";
    EXPECT_EQ(expected, ErrorOf([&] { qnvSweepDistDCELTriangulator t(p); }));
    // A few refusals first: the heap's own bookkeeping may grow once on the
    // first calls, depending on what earlier tests of the process left.
    for (int k = 0; k < 10; ++k)
        ErrorOf([&] { qnvSweepDistDCELTriangulator t(p); });
    const std::size_t before = BytesInUse();
    for (int k = 0; k < 200; ++k)
        ErrorOf([&] { qnvSweepDistDCELTriangulator t(p); });
    EXPECT_EQ(before, BytesInUse()) << "200 refusals hold no memory";
    list.moveList.SetMoveCache(nullptr);
}

TEST_F(SweepDistRun, TheRunLogsItsStepsInOrderAroundTheBasesSteps)
{
    ShowDebugMessages();
    SweptScene scene;
    TriangulatorData td;
    std::vector<VertexId> v;
    for (const Vector3f& c : {Vector3f{14, 5, 8.2f}, Vector3f{16, 5, 8.2f}, Vector3f{15, 6, 8.2f}})
        v.push_back(AddVertex(td, c, {0, 0, 1}, 0));
    ClosePolygon(td, v);
    qnvSweepDistDCELTriangulator t(scene.Parameters());
    ClearLog();
    EXPECT_TRUE(t.BuildTriangles(td));
    // The steps' own lines, between which the repair and the tool set-up write theirs.
    const std::vector<std::string> steps = {"Repair Graph",
                                            "Move all points to sweep",
                                            "BuildTrianglesFromHalfEdgeGraph",
                                            "TriangulateGraph",
                                            "FlipSharpFeatureEdges",
                                            "AddTriangles",
                                            "Done"};
    std::vector<std::string> lines = LogLines();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const std::string& l)
                               { return std::find(steps.begin(), steps.end(), l) == steps.end(); }),
                lines.end());
    EXPECT_EQ(steps, lines);
    EXPECT_EQ(1u, td.byTriangle.triangles.size());
    EXPECT_EQ(3u, t.GetSnappedCount());
    for (VertexId u : v)
        EXPECT_LT(Distance(OnCapsule0(td.GetPoint(u)), td.GetPoint(u)), 1e-4f) << "onto the groove";
}

int g_pushes = 0;
void CountPush(unsigned)
{
    ++g_pushes;
}

TEST_F(SweepDistRun, FiveColourGroupsAreRegisteredAndDrawnUnlessHidden)
{
    ShowDebugMessages();
    SweptScene scene;
    for (const bool hidden : {false, true})
    {
        SCOPED_TRACE(hidden);
        Settings()->m_HideDebugDraw.value = hidden;
        diagtest::ScriptedGLPlatform gl;
        gl.entryPoints["glPushAttrib"] = reinterpret_cast<diagtest::ScriptedGLPlatform::Proc>(&CountPush);
        diagtest::GLReportPolicy quiet(0);
        ArdevalUtil::qnGLFunctions::ScopedLock lock;
        g_pushes = 0;
        TriangulatorData td;
        qnvSweepDistDCELTriangulator t(scene.Parameters());
        t.BuildTriangles(td);
        EXPECT_EQ(hidden ? 0 : 5, g_pushes);
        const struct
        {
            const wchar_t* name;
            Ardeval::DebugDrawColor color;
        } groups[] = {{L"red", {1, 0, 0, 1}},
                      {L"green", {0, 1, 0, 1}},
                      {L"blue", {0, 0, 1, 1}},
                      {L"black", {0, 0, 0, 1}},
                      {L"white", {1, 1, 1, 1}}};
        for (const auto& g : groups)
            EXPECT_EQ(g.color, Ardeval::GetDebugDrawGroup(g.name).GetColor());
    }
    // Without a selected context nothing is drawn and nothing is reported.
    Settings()->m_HideDebugDraw.value = false;
    TriangulatorData td;
    qnvSweepDistDCELTriangulator t(scene.Parameters());
    EXPECT_NO_THROW(t.BuildTriangles(td));
}
} // namespace sweep_dist_dcel_triangulator_test
