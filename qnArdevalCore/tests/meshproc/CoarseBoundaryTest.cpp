// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvCoarseBoundary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace coarse_boundary_test
{
namespace cb = Ardeval::CoarseBoundary;
using Ardeval::qnvOpenMesh;
using P = cb::Point;
using Polyline = cb::Polyline;

// Coordinates are narrowed to float on the way in. Handles are numbered in the order of insertion,
// and PlateWithHole relies on that when it compares handle indices with its own grid positions.
OpenMesh::VertexHandle V(qnvOpenMesh& m, double x, double y, double z = 0)
{
    return m.add_vertex(qnvOpenMesh::Point(float(x), float(y), float(z)));
}

// A unit square of two triangles at x offset, counter-clockwise seen from +z
// unless flipped; its vertices are its own.
void AddSquare(qnvOpenMesh& m, double x0, bool flipped)
{
    // Two neighbouring squares therefore meet at coincident points but share no vertex: to the
    // mesh's connectivity the common side is a border of both.
    const auto a = V(m, x0, 0), b = V(m, x0 + 1, 0), c = V(m, x0 + 1, 1), d = V(m, x0, 1);
    // Unflipped squares run along their common side in opposite directions; flipping the right one
    // makes both run upwards at x = 1.
    if (flipped)
    {
        m.add_face(a, c, b);
        m.add_face(a, d, c);
    }
    else
    {
        m.add_face(a, b, c);
        m.add_face(a, c, d);
    }
}

// Projects p onto the line through a and b and clamps the parameter to [0, 1], so a point beyond
// an end is measured to that end. For p = (3, 4, 0), a = (0, 0, 0), b = (1, 0, 0), t is 3, clamped
// to 1, and the result is 4 + 16 = 20. Callers take the root.
double SegmentDistSq(const P& p, const P& a, const P& b)
{
    const P ab = b - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    double t = 0;
    // A segment of no length keeps t = 0 and is measured as the point a; dividing by len2 would
    // give 0 / 0.
    if (len2 > 0)
        t = std::max(0.0,
                     std::min(1.0, ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y + (p.z - a.z) * ab.z) / len2));
    const P q = a + ab * t;
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
}

// Drops z, the order and repeated points, so a loop can be compared without knowing where it
// starts or which way it runs. The comparison is exact, which suits the whole-number coordinates
// used here.
std::set<std::pair<double, double>> XY(const Polyline& p)
{
    std::set<std::pair<double, double>> s;
    for (const P& q : p)
        s.insert({q.x, q.y});
    return s;
}

TEST(CoarseBoundaryMesh, ClosedMeshAndSeams)
{
    qnvOpenMesh tetra;
    const auto a = V(tetra, 0, 0, 0), b = V(tetra, 1, 0, 0), c = V(tetra, 0, 1, 0), d = V(tetra, 0, 0, 1);
    // Each of the six edges is run through once in each direction by its two faces, so no border
    // is left.
    tetra.add_face(a, c, b);
    tetra.add_face(a, b, d);
    tetra.add_face(b, c, d);
    tetra.add_face(c, a, d);
    EXPECT_TRUE(cb::GetBoundaryLoops(tetra).empty());
    EXPECT_TRUE(cb::GetCoarseBoundary(tetra, 0.5, 0, false).empty());

    const std::set<std::pair<double, double>> outer = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};
    for (const bool flipped : {false, true})
    {
        SCOPED_TRACE(flipped ? "seam edges in one direction" : "seam edges in opposite directions");
        qnvOpenMesh m;
        AddSquare(m, 0, false);
        AddSquare(m, 1, flipped);
        const std::vector<Polyline> result = cb::GetCoarseBoundary(m, 0.05, 0, false);
        ASSERT_EQ(1u, result.size());
        // Six distinct points and the first one repeated. The seam's ends (1, 0) and (1, 1) stay,
        // although they lie on straight sides.
        EXPECT_EQ(7u, result[0].size());
        EXPECT_EQ(result[0].front(), result[0].back());
        EXPECT_EQ(outer, XY(result[0]));
        // The property used for the walk is gone again.
        OpenMesh::EPropHandleT<int> probe;
        // OpenMesh gives "<eprop>" to an edge property added without a name, so an int property
        // left behind would be found under it.
        EXPECT_FALSE(m.get_property_handle(probe, "<eprop>"));
    }
}

TEST(CoarseBoundaryLoops, CancellationTrimmingAndCleaning)
{
    // Three copies of the base: the two of the 2-point loop cancel each other,
    // the triangle keeps its own.
    const std::vector<Polyline> thrice = {{P(0, 0, 0), P(1, 0, 0)}, {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)}};
    const std::vector<Polyline> out = cb::CoarsenBoundary(thrice, 0.01, 0, false);
    ASSERT_EQ(1u, out.size());
    // The input does not repeat its first point; the result does.
    EXPECT_EQ((Polyline{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 0, 0)}), out[0]);

    // A slit of width 0.1 into a 10 x 10 square: both sides lose their common part.
    const Polyline slit = {P(0, 0, 0),    P(4.95, 0, 0), P(4.95, 5, 0), P(5.05, 5, 0),
                           P(5.05, 0, 0), P(10, 0, 0),   P(10, 10, 0),  P(0, 10, 0)};
    const std::vector<Polyline> trimmed = cb::CoarsenBoundary({slit}, 0.5, 0, false);
    // Without this an empty result would pass, as the loop below would have nothing to check.
    ASSERT_FALSE(trimmed.empty());
    for (const Polyline& p : trimmed)
    {
        EXPECT_EQ(p.front(), p.back());
        // The window leaves out the square's own sides but holds the slit's inner end at y = 5, so
        // an untrimmed slit would fail at (4.95, 5).
        for (const P& q : p)
            EXPECT_FALSE(q.y > 1.0 && q.y < 9.5 && q.x > 1.0 && q.x < 9.0) << q.x << ", " << q.y;
    }

    struct Row
    {
        const char* name;
        Polyline loop;
    };
    // In the first row the squared sides are 0.04, 0.04 and 0.08 against 0.25. In the second the
    // sides are longer than the tolerance, but the way out and the way back cancel.
    const Row vanishing[] = {
        {"squared lengths below tol^2", {P(0, 0, 0), P(0.2, 0, 0), P(0.2, 0.2, 0)}},
        {"two points", {P(0, 0, 0), P(3, 0, 0)}},
        {"empty", {}},
    };
    for (const Row& r : vanishing)
    {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(cb::CoarsenBoundary({r.loop}, 0.5, 0, false).empty());
    }
}

TEST(CoarseBoundaryLoops, SimplifyAndKeepLoops)
{
    const Polyline square = {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0), P(0, 0, 0)};
    struct Row
    {
        const char* name;
        Polyline in;
        Polyline expected;
    };
    // Length alone does not decide. The spike's sides measure about 0.32 and its tip goes, while
    // (5.2, 10) and (5, 10), only 0.2 apart, both stay because the line there runs straight on
    // once the tip is gone. The last row is shorter still but has too few points to lose one.
    const Row rows[] = {
        {"long segments unchanged", square, square},
        {"short right-angle corner loses its point",
         {P(0.3, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0), P(0, 0, 0), P(0.3, 0, 0)},
         {P(0.3, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0), P(0.3, 0, 0)}},
        {"spike tip removed",
         {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(5.2, 10, 0), P(5.1, 10.3, 0), P(5, 10, 0), P(0, 10, 0),
          P(0, 0, 0)},
         {P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(5.2, 10, 0), P(5, 10, 0), P(0, 10, 0), P(0, 0, 0)}},
        {"wide angle kept though short",
         {P(0, 0, 0), P(10, 0, 0), P(10.3, 0.01, 0), P(20, 0, 0), P(20, 10, 0), P(0, 10, 0), P(0, 0, 0)},
         {P(0, 0, 0), P(10, 0, 0), P(10.3, 0.01, 0), P(20, 0, 0), P(20, 10, 0), P(0, 10, 0), P(0, 0, 0)}},
        {"three points left alone",
         {P(0, 0, 0), P(0.1, 0, 0), P(0, 0, 0)},
         {P(0, 0, 0), P(0.1, 0, 0), P(0, 0, 0)}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        Polyline p = r.in;
        cb::SimplifyClosedPolyline(p, 0.5);
        EXPECT_EQ(r.expected, p);
    }
    // With keep-loops only the simplification runs: the open loop's short
    // corner goes, nothing is closed or trimmed.
    const Polyline open = {P(0.3, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0), P(0, 0, 0)};
    const std::vector<Polyline> kept = cb::CoarsenBoundary({open, square}, 0.5, 0, true);
    ASSERT_EQ(2u, kept.size());
    // The point lost is the last of the input, 0.3 from the first: the corner across the ends is
    // simplified even where the first point is not repeated.
    EXPECT_EQ((Polyline{P(0.3, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0)}), kept[0]);
    EXPECT_EQ(square, kept[1]);
}

TEST(CoarseBoundaryLoops, IntervalsAndChains)
{
    // Each cut works on what the one before it left, so the order of these calls matters. The cut
    // [1, 5] shortens both pieces at once: [0, 2] to [0, 1] and [3, 10] to [5, 10].
    cb::IntervalList list = {{0, 10}};
    cb::SubtractParameterInterval(list, 2, 3, 1e-12);
    EXPECT_EQ((cb::IntervalList{{0, 2}, {3, 10}}), list);
    cb::SubtractParameterInterval(list, 1, 5, 1e-12);
    EXPECT_EQ((cb::IntervalList{{0, 1}, {5, 10}}), list);
    // The sliver [0, 0.5e-12] left in front of the cut vanishes.
    cb::SubtractParameterInterval(list, 0.5e-12, 0.9, 1e-12);
    EXPECT_EQ((cb::IntervalList{{0.9, 1}, {5, 10}}), list);
    // A cut of no length must not split or remove a piece.
    cb::SubtractParameterInterval(list, 3, 3, 1e-12);
    EXPECT_EQ(2u, list.size());

    // a and b join at x = 1, c and d at x = 6; the gaps lie between b and c, and between d and a
    // when the list is read as a ring.
    const cb::BoundaryEdge a(P(0, 0, 0), P(1, 0, 0)), b(P(1, 0, 0), P(2, 0, 0)), c(P(5, 0, 0), P(6, 0, 0)),
        d(P(6, 0, 0), P(5, 0, 0));
    const auto chains = cb::SplitPiecesIntoChains({a, b, c, d});
    // Breaks after b and after d: the walk starts after b.
    ASSERT_EQ(2u, chains.size());
    ASSERT_EQ(2u, chains[0].size());
    EXPECT_EQ(P(5, 0, 0), chains[0][0].start);
    EXPECT_EQ(P(0, 0, 0), chains[1][0].start);
    // The third edge leads back to the start, so the ring has no break and stays one chain.
    EXPECT_EQ(1u, cb::SplitPiecesIntoChains({a, b, cb::BoundaryEdge(P(2, 0, 0), P(0, 0, 0))}).size());
}

// A 100 x 100 plate with a round hole of radius 20, a 0.2 mm grid of
// triangles without those whose centroid falls in the hole.
TEST(CoarseBoundaryOracle, PlateWithHole)
{
    qnvOpenMesh m;
    // 501 points at a spacing of 0.2 span 0 to 100 in 500 cells.
    constexpr int kN = 501;
    std::vector<OpenMesh::VertexHandle> grid(std::size_t(kN) * kN);
    for (int j = 0; j < kN; ++j)
        for (int i = 0; i < kN; ++i)
            grid[std::size_t(j) * kN + std::size_t(i)] = V(m, i * 0.2, j * 0.2);
    std::map<std::pair<int, int>, int> edgeUse;
    const auto addFace = [&](int i0, int j0, int i1, int j1, int i2, int j2)
    {
        // The centroid is taken relative to the plate's centre (50, 50); 400 is the hole's radius
        // squared. A skipped triangle must not reach the edge count below, or the hole's rim would
        // not show up as border.
        const double cx = (i0 + i1 + i2) * 0.2 / 3 - 50, cy = (j0 + j1 + j2) * 0.2 / 3 - 50;
        if (cx * cx + cy * cy < 400)
            return;
        const int ids[3] = {j0 * kN + i0, j1 * kN + i1, j2 * kN + i2};
        m.add_face(grid[std::size_t(ids[0])], grid[std::size_t(ids[1])], grid[std::size_t(ids[2])]);
        // The smaller index goes first, so both directions of an edge share one key. An edge
        // counted once is border, one counted twice lies inside.
        for (int k = 0; k < 3; ++k)
            ++edgeUse[{std::min(ids[k], ids[(k + 1) % 3]), std::max(ids[k], ids[(k + 1) % 3])}];
    };
    for (int j = 0; j + 1 < kN; ++j)
        for (int i = 0; i + 1 < kN; ++i)
        {
            addFace(i, j, i + 1, j, i + 1, j + 1);
            addFace(i, j, i + 1, j + 1, i, j + 1);
        }
    std::set<std::pair<int, int>> border;
    for (const auto& e : edgeUse)
        if (e.second == 1)
            border.insert(e.first);

    const std::vector<cb::BoundaryLoop> loops = cb::GetBoundaryLoops(m);
    EXPECT_EQ(2u, loops.size());
    // A multiset, so that an edge walked twice shows up as a difference.
    std::multiset<std::pair<int, int>> walked;
    for (const cb::BoundaryLoop& loop : loops)
        for (std::size_t k = 0; k < loop.size(); ++k)
        {
            // The modulo adds the edge from the last vertex back to the first, which a loop does
            // not repeat.
            const int u = loop[k].idx(), v = loop[(k + 1) % loop.size()].idx();
            walked.insert({std::min(u, v), std::max(u, v)});
        }
    EXPECT_EQ(border.size(), walked.size());
    EXPECT_EQ((std::multiset<std::pair<int, int>>(border.begin(), border.end())), walked);

    std::vector<std::pair<P, P>> borderSegments;
    std::set<int> borderVertices;
    for (const auto& e : border)
    {
        // The points are read back from the mesh, so they carry the same float rounding as the
        // input of the function under test.
        const auto pa = m.point(grid[std::size_t(e.first)]), pb = m.point(grid[std::size_t(e.second)]);
        borderSegments.push_back({P(pa[0], pa[1], pa[2]), P(pb[0], pb[1], pb[2])});
        borderVertices.insert(e.first);
        borderVertices.insert(e.second);
    }
    const std::vector<Polyline> result = cb::GetCoarseBoundary(m, 0.5, 0, false);
    // The outer square and the hole.
    ASSERT_EQ(2u, result.size());
    for (const Polyline& p : result)
    {
        EXPECT_EQ(p.front(), p.back());
        for (const P& q : p)
        {
            // First direction: every point of the result lies within the tolerance of the true
            // border.
            double best = 1e300;
            for (const auto& s : borderSegments)
                best = std::min(best, SegmentDistSq(q, s.first, s.second));
            EXPECT_LE(std::sqrt(best), 0.5) << q.x << ", " << q.y;
        }
    }
    // Opposite direction: every border vertex lies near the result. The first check alone would
    // accept a result that follows only part of the border.
    double worst = 0;
    for (const int v : borderVertices)
    {
        const auto pv = m.point(grid[std::size_t(v)]);
        const P q(pv[0], pv[1], pv[2]);
        double best = 1e300;
        for (const Polyline& p : result)
            for (std::size_t k = 1; k < p.size(); ++k)
                best = std::min(best, SegmentDistSq(q, p[k - 1], p[k]));
        worst = std::max(worst, std::sqrt(best));
    }
    // The limit is one and a half times the tolerance, looser than in the first direction, as
    // simplified segments may cut across border vertices.
    EXPECT_LE(worst, 0.75);
}
} // namespace coarse_boundary_test
