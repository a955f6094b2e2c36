// The plane-detect triangulator: its default weights, small loops, the
// diagonal it picks (planar sides, cut planes, ties), its assertions, the
// penalty terms against values worked out by hand, and copies sharing the
// builder.
#include <meshtools/qnPlaneDetectTriangulator.h>

#include <misc/qnException.h>
#include <testsupport/SphereMeshes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace meshtools
{
// Calls the private steps with states the interface cannot make.
struct qnPlaneDetectTriangulatorTestAccess
{
    using T = qnPlaneDetectTriangulator;
    // Hands out the triangulator's own list, not a copy, so a test can break its state between
    // BeginLoop and EndLoop; Planes does the same for the plane ids.
    static T::Polygons& Polys(T& t) { return t.m_polys; }
    static std::vector<T::PlaneIds>& Planes(T& t) { return t.m_planes; }
    static void FillIndices(T& t) { t.FillIndices(); }
    // The index list is the identity, so the returned pair holds positions in vertices. The
    // optional is empty when no diagonal is accepted, so test it before reading it.
    static boost::optional<std::pair<std::size_t, std::size_t>> FindBestEdge(const T& t,
                                                                             const std::vector<T::Point>& vertices,
                                                                             const std::vector<T::PlaneIds>& planes)
    {
        return t.FindBestEdge(vertices, planes, Identity(vertices.size()));
    }
    static bool AreVerticesCompatible(const std::vector<T::PlaneIds>& planes, std::size_t i, std::size_t j)
    {
        return T::AreVerticesCompatible(planes, Identity(planes.size()), i, j);
    }
    // Builds the arguments the private step expects from its caller: the corner P at i and unit
    // vectors u1 and u2 from P to its previous and next neighbour. Both neighbours must differ
    // from P, otherwise the division by a zero length gives vectors that are not finite.
    static Penalty CalcEdgePenalty(const std::vector<T::Point>& v, std::size_t i, std::size_t j)
    {
        const std::size_t n = v.size();
        const T::Point& P = v[i];
        // Adding a multiple of n before subtracting keeps the unsigned index from wrapping below
        // zero: for i = 0 and n = 4 this is (0 + 8 - 1) % 4 = 3, the last point.
        const T::Point& before = v[(i + 2 * n - 1) % n];
        const T::Point& after = v[(i + 2 * n + 1) % n];
        const T::Point u1 = (before - P) * (1.0 / (before - P).GetLength());
        const T::Point u2 = (after - P) * (1.0 / (after - P).GetLength());
        return T::CalcEdgePenalty(v, Identity(n), P, u1, u2, i, j);
    }
    static double CalcDeviation(const std::vector<T::Point>& v, std::size_t i, std::size_t j)
    {
        return T::CalcDeviation(v, Identity(v.size()), i, j);
    }
    // The polygon 0, 1, ..., n - 1, which makes polygon positions and vertex indices the same
    // number in every call made through this struct.
    static T::Polygon Identity(std::size_t n)
    {
        T::Polygon p(n);
        for (std::size_t k = 0; k < n; ++k)
            p[k] = k;
        return p;
    }
};
} // namespace meshtools

namespace PlaneDetectTriangulatorTest
{
using meshtools::qnPlaneDetectTriangulator;
using Access = meshtools::qnPlaneDetectTriangulatorTestAccess;
using Point = qnPlaneDetectTriangulator::Point;
using Ids = qnPlaneDetectTriangulator::PlaneIds;
using Mesh = meshtools::qnLoopTriangulator::Mesh;
// Marks a family in which a point has no plane. Equal kNo entries do not count as a shared plane:
// every point of the planar square carries them and its diagonal is still accepted.
constexpr unsigned kNo = 0xFFFFFFFFu;
const Ids kNoIds(kNo, kNo, kNo);

// Feeds one complete loop through the public interface. Without ids each point gets kNoIds;
// otherwise ids needs an entry for each point, as ids[k] is read unchecked.
void AddLoop(meshtools::qnLoopTriangulator& t, const std::vector<Point>& points, const std::vector<Ids>& ids = {})
{
    t.BeginLoop();
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        const Ids id = ids.empty() ? kNoIds : ids[k];
        const unsigned planes[3] = {id.x, id.y, id.z};
        t.AddPointToCurrentLoop(points[k], planes);
    }
    t.EndLoop();
}

// Builds the exact text a failed QN_ASSERT is expected to carry. The line number is part of it, so
// moving an assertion in qnPlaneDetectTriangulator means changing the matching row below. The char
// by char widening is enough because the texts are plain ASCII.
std::wstring AssertText(int line, const char* condition)
{
    const std::string s = std::string("libraries/meshtools/src/qnPlaneDetectTriangulator (") + std::to_string(line) +
                          "): QN_ASSERT failed (" + condition + ")";
    return std::wstring(s.begin(), s.end());
}

// Runs f and returns the text of the qnException it throws, also checking that its code is 0. If
// nothing is thrown the result is a text no row expects, so a missing assertion shows up as a
// mismatch. Other exception types pass through.
template <typename F> std::wstring MessageOf(F&& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        return std::wstring(e.GetMessage());
    }
    return L"no exception";
}

const std::vector<Point> kSquare = {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0)};

TEST(PlaneDetectTriangulator, DefaultsAndSmallLoops)
{
    const meshtools::TriangulationFeatureImportance importance;
    // The weights stand in the order direction, projected direction, angle, plane, deviation, so
    // by default just the last two affect the choice of a diagonal.
    const std::vector<double> weights(importance.weights, importance.weights + 5);
    EXPECT_EQ(weights, (std::vector<double>{0, 0, 0, 1, 1}));
    EXPECT_EQ(qnPlaneDetectTriangulator().GetImportance().weights[3], 1.0);

    qnPlaneDetectTriangulator t;
    // The builder keeps its triangles from loop to loop, so the counts are running totals: the
    // empty loop leaves 0, the triangle makes 1, and the two-point loop leaves it at 1.
    AddLoop(t, {});
    EXPECT_EQ(t.GetBuilder()->GetNumberOfTriangles(), 0u);
    AddLoop(t, {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)});
    EXPECT_EQ(t.GetBuilder()->GetNumberOfTriangles(), 1u);
    AddLoop(t, {Point(5, 0, 0), Point(6, 0, 0)});
    EXPECT_EQ(t.GetBuilder()->GetNumberOfTriangles(), 1u);
    const misc::qnAutoPointer<Mesh> mesh = t.CreateMesh(measures::qnUnitsFactory::Inches);
    EXPECT_EQ(mesh->GetNumberOfTriangles(), 1u);
    EXPECT_EQ(mesh->GetUnits(), measures::qnUnitsFactory::Inches);
}

TEST(PlaneDetectTriangulator, PicksTheDiagonalOfLowestPenalty)
{
    // With all weights zero every accepted diagonal totals 0, so the result shows just the search
    // order and which diagonals are refused.
    const meshtools::TriangulationFeatureImportance none(0, 0, 0, 0, 0);
    // Points 0 to 2 on the family-0 plane 7: a diagonal from 0 or 2 that cuts
    // off only points of that plane is refused.
    const std::vector<Ids> onPlane7 = {Ids(7, kNo, kNo), Ids(7, kNo, kNo), Ids(7, kNo, kNo), kNoIds, kNoIds, kNoIds};
    const std::vector<Point> hexagon = {Point(2, 0, 0),   Point(1, 1.7, 0),   Point(-1, 1.7, 0),
                                        Point(-2, 0, 0),  Point(-1, -1.7, 0), Point(1, -1.7, 0)};
    // A pentagon whose last point repeats its first: position 0 is skipped,
    // its previous neighbour found by wrapping.
    const std::vector<Point> repeated = {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0),
                                         Point(0, 0, 0)};
    struct Row
    {
        const char* name;
        std::vector<Point> points;
        std::vector<Ids> ids;
        meshtools::TriangulationFeatureImportance importance;
        std::size_t i, j;
    };
    // Empty ids mean that no point has a plane, and an empty importance means the default weights.
    // In the plane 7 row (0, 2) cuts off point 1, with all three on the plane, so the search moves
    // on to (0, 3), whose end 3 is off it.
    const std::vector<Row> rows = {
        // Both diagonals total -1 (planar sides, no deviation): the first wins.
        {"planar square", kSquare, {}, {}, 0, 2},
        {"equal totals: lowest i, then lowest j", hexagon, {}, none, 0, 2},
        {"diagonals onto plane 7 refused", hexagon, onPlane7, none, 0, 3},
        {"repeated neighbour skipped", repeated, {}, none, 1, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const qnPlaneDetectTriangulator t(false, row.importance);
        // FindBestEdge gets one id entry for each point, so an empty list is filled up here first.
        const std::vector<Ids> ids = row.ids.empty() ? std::vector<Ids>(row.points.size(), kNoIds) : row.ids;
        const auto edge = Access::FindBestEdge(t, row.points, ids);
        ASSERT_TRUE(bool(edge));
        EXPECT_EQ(edge->first, row.i);
        EXPECT_EQ(edge->second, row.j);
    }
    const std::vector<Ids> ids = onPlane7;
    EXPECT_FALSE(Access::AreVerticesCompatible(ids, 0, 2));
    EXPECT_FALSE(Access::AreVerticesCompatible(ids, 2, 0));
    EXPECT_TRUE(Access::AreVerticesCompatible(ids, 0, 3));
    EXPECT_TRUE(Access::AreVerticesCompatible(ids, 1, 3));
    // Point 2 lies on plane 7 like the cut-off points 3 to 0 only when they do.
    EXPECT_TRUE(Access::AreVerticesCompatible(ids, 2, 4));
    // Here the shared plane is in the third family and covers points 3, 4, 5 and 0, the side that
    // runs past the end of the list. So (0, 3) is refused for its wrapped side, while (1, 3)
    // passes because point 1 has no plane.
    const std::vector<Ids> back = {Ids(kNo, kNo, 3), kNoIds, kNoIds, Ids(kNo, kNo, 3), Ids(kNo, kNo, 3),
                                   Ids(kNo, kNo, 3)};
    EXPECT_FALSE(Access::AreVerticesCompatible(back, 0, 3));
    EXPECT_TRUE(Access::AreVerticesCompatible(back, 1, 3));

    // Through EndLoop the square is cut along (0, 2).
    qnPlaneDetectTriangulator t;
    AddLoop(t, kSquare);
    const misc::qnAutoPointer<Mesh> mesh = t.CreateMesh(measures::qnUnitsFactory::Millimeters);
    ASSERT_EQ(mesh->GetNumberOfTriangles(), 2u);
    // Both triangles must hold corners 0 and 2. A cut along (1, 3) would give each triangle just
    // one of them, so this tells the two diagonals apart even though both make two triangles.
    for (const auto& tri : mesh->GetTriangles())
    {
        bool hasCorner0 = false, hasCorner2 = false;
        for (int c = 0; c < 3; ++c)
        {
            hasCorner0 = hasCorner0 || mesh->GetPoints()[tri.indices[c]] == kSquare[0];
            hasCorner2 = hasCorner2 || mesh->GetPoints()[tri.indices[c]] == kSquare[2];
        }
        EXPECT_TRUE(hasCorner0 && hasCorner2);
    }
}

TEST(PlaneDetectTriangulator, PenaltyTermsAsWorkedOutByHand)
{
    const double r6 = std::sqrt(6.0), r3 = std::sqrt(3.0);
    const std::vector<Point> bentQuad = {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 1)};
    const std::vector<Point> bentPentagon = {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0.5, 1.5, 1),
                                             Point(0, 1, 0)};
    const std::vector<Point> repeatedQ = {Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(1, 1, 0)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        const char* name;
        std::vector<Point> points;
        double direction, projected, angle, plane, deviation;
    };
    // The direction values equal 2 - (u1 x u2) . (w1 x w2), where w1 and w2 are the unit vectors
    // from Q to its neighbours: the bent quadrilateral has a product of 1/2, giving 1.5. The angle
    // values equal exp(-u1 . u2) + exp(-w1 . w2): in the pentagon the products are 0 and -1/r6,
    // giving 1 + exp(1/r6).
    const std::vector<Row> rows = {
        // u1 = (0,1,1)/r2, u2 = x, w1 = -y, w2 = (-1,0,1)/r2; both sides are triangles.
        {"bent quadrilateral", bentQuad, 1.5, 0.0, 2.0, -1.0, 0.0},
        // The far side (2, 3, 4, 0) leaves the plane of its ends; its
        // projected corner at point 3 lies 1/r3 from the far point 4.
        {"bent pentagon", bentPentagon, 2.0 - 1.0 / r6, 1.0 - 1.0 / r3, 1.0 + std::exp(1.0 / r6), 1.0, 1.0 / r3},
        // Q's next neighbour is Q: direction 2, w1 = w2 = 0; the far side
        // (2, 3, 0) lies on the diagonal, so it is not planar and deviates by
        // rounding only.
        {"repeated neighbour of Q", repeatedQ, 2.0, nan, std::exp(-1.0 / std::sqrt(2.0)) + 1.0, 1.0, 0.0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const meshtools::Penalty p = Access::CalcEdgePenalty(row.points, 0, 2);
        EXPECT_NEAR(p.direction, row.direction, 1e-12);
        // A NaN in the row means that no value was worked out for this term. It must still be a
        // number, because the comparison of totals below fails on NaN.
        if (!std::isnan(row.projected))
        {
            EXPECT_NEAR(p.projectedDirection, row.projected, 1e-12);
        }
        EXPECT_NEAR(p.angle, row.angle, 1e-12);
        EXPECT_EQ(p.plane, row.plane);
        EXPECT_NEAR(p.deviation, row.deviation, 1e-12);
        // Five different weights, so that a term multiplied by another term's weight changes the
        // total.
        const meshtools::TriangulationFeatureImportance w(1, 2, 3, 4, 5);
        EXPECT_DOUBLE_EQ(p.Total(w), p.direction + 2 * p.projectedDirection + 3 * p.angle + 4 * p.plane +
                                         5 * p.deviation);
    }
    // A diagonal between two positions of one point.
    const std::vector<Point> eight = {Point(0, 0, 0), Point(1, 1, 0), Point(2, 0, 0), Point(0, 0, 0),
                                      Point(-1, 1, 0), Point(-2, 0, 0)};
    // Positions 0 and 3 are both the origin, so the diagonal has no length and no direction to
    // measure against. The result is then exactly 10.0.
    EXPECT_EQ(Access::CalcDeviation(eight, 0, 3), 10.0);
}

TEST(PlaneDetectTriangulator, AssertionsThrowTheirTextsAndAddNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    qnPlaneDetectTriangulator t;
    // One good triangle goes in first, so the check after each row shows both that the failed call
    // added nothing and that the earlier result survived.
    AddLoop(t, {Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)});
    ASSERT_EQ(t.GetBuilder()->GetNumberOfTriangles(), 1u);
    // Leaves the loop open so that a row can damage the state before going on. The rows share t,
    // so they rely on BeginLoop clearing what the previous failure left: the second row reaches
    // the check of the plane list only if the extra polygon of the first is gone.
    const auto begin = [&](const std::vector<Point>& points)
    {
        t.BeginLoop();
        for (const Point& p : points)
        {
            const unsigned ids[3] = {kNo, kNo, kNo};
            t.AddPointToCurrentLoop(p, ids);
        }
    };
    struct Row
    {
        const char* name;
        std::function<void()> run;
        std::wstring text;
    };
    // The lambdas capture t and begin by reference and run in the loop below, one after the other,
    // not while the table is being built.
    const std::vector<Row> rows = {
        {"two polygons at EndLoop",
         [&]
         {
             begin(kSquare);
             Access::Polys(t).emplace_back();
             t.EndLoop();
         },
         AssertText(300, "m_polys.size() == 1")},
        {"unequal plane and point lists",
         [&]
         {
             begin(kSquare);
             Access::Planes(t).pop_back();
             t.EndLoop();
         },
         AssertText(301, "m_planes.size() == m_vertices.size()")},
        {"two polygons when filling",
         [&]
         {
             begin(kSquare);
             Access::Polys(t).emplace_back();
             Access::FillIndices(t);
         },
         AssertText(334, "m_polys.size() == 1")},
        {"a diagonal between neighbours", [&] { Access::CalcDeviation(kSquare, 0, 1); },
         AssertText(651, "projectedPoints.size() >= 3")},
        // The corner at point 1 comes before the NaN point, whose distance
        // to the other side is then no number.
        {"a point that is no number",
         [&]
         {
             Access::CalcDeviation({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0.5, 0), Point(nan, nan, nan),
                                    Point(4, 0, 0), Point(2, -1, 0)},
                                   0, 4);
         },
         AssertText(798, "isfinite(currMinDist)")},
        {"a loop with such a point",
         [&]
         {
             // The same points as in the row above, but through EndLoop: this shows that the
             // assertion also leaves the public call as an exception, with no triangle of the loop
             // already added.
             begin({Point(0, 0, 0), Point(1, 1, 0), Point(2, 0.5, 0), Point(nan, nan, nan), Point(4, 0, 0),
                    Point(2, -1, 0)});
             t.EndLoop();
         },
         AssertText(798, "isfinite(currMinDist)")},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MessageOf(row.run), row.text);
        EXPECT_EQ(t.GetBuilder()->GetNumberOfTriangles(), 1u);
    }
}

TEST(PlaneDetectTriangulator, CopiesShareTheBuilder)
{
    qnPlaneDetectTriangulator original(true, meshtools::TriangulationFeatureImportance(1, 0, 0, 1, 1));
    // The copy takes over the weights and points to the same builder object. As it is const, a
    // further copy is needed to add a loop.
    const qnPlaneDetectTriangulator copy(original);
    EXPECT_EQ(copy.GetBuilder().Get(), original.GetBuilder().Get());
    EXPECT_EQ(copy.GetImportance().weights[0], 1.0);
    qnPlaneDetectTriangulator second(copy);
    AddLoop(second, kSquare);
    // The square went in through second, yet its two triangles are counted through original.
    EXPECT_EQ(original.GetBuilder()->GetNumberOfTriangles(), 2u);
}

TEST(PlaneDetectTriangulator, BuilderFlagInvertsTheVolumeOrientation)
{
    // The builder orients each piece by its volume, the flag set inverted.
    const Point p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0), p3(0, 0, 1);
    for (const bool flag : {false, true})
    {
        SCOPED_TRACE(flag);
        qnPlaneDetectTriangulator t(flag, meshtools::TriangulationFeatureImportance());
        AddLoop(t, {p0, p1, p2});
        AddLoop(t, {p0, p3, p1});
        AddLoop(t, {p0, p2, p3});
        AddLoop(t, {p1, p3, p2});
        const misc::qnAutoPointer<Mesh> mesh = t.CreateMesh(measures::qnUnitsFactory::Millimeters);
        // The input is the same in both passes, so the flag alone decides the sign: false gives
        // +1/6 and true gives -1/6.
        EXPECT_NEAR(sphere_test::EnclosedVolume(*mesh), flag ? -1.0 / 6.0 : 1.0 / 6.0, 1e-12);
    }
}
} // namespace PlaneDetectTriangulatorTest
