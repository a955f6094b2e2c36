// The swept surface of a revolved profile over one path segment: the
// vertex grid, the characteristic curve, the split into pose and envelope
// triangles, and the enclosed volume against independent models (the
// prism of a disc moved sideways, a lattice sampling of a wheel's poses).
#include <qnArdevalCore/meshcut/qnvGrindingIntersector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace GrindingIntersectorTest
{
using namespace Ardeval;
using namespace Ardeval::grinding;
using Polyline = qnvGrindingIntersector::Polyline;

constexpr double kPi = 3.14159265358979323846;
constexpr double kEverywhere[6] = {-1e3, -1e3, -1e3, 1e3, 1e3, 1e3};

Pose At(const Vector& p, const Rotation& q = Rotation())
{
    return Pose(p, q, 1.0);
}

Rotation AboutZ(double angle)
{
    return Rotation(std::cos(angle / 2), 0, 0, std::sin(angle / 2));
}

// The half profile of a flat disc: radius r, thickness h, from the axis round.
Polyline Disc(double r, double h)
{
    return {{0, 0}, {r, 0}, {r, h}, {0, h}};
}

// Sum of the signed tetrahedra from the origin.
double EnclosedVolume(const std::vector<qnvSweepTriangle>& triangles)
{
    double v = 0.0;
    for (const qnvSweepTriangle& t : triangles)
        v += t.position[0].Dot(t.position[1].Cross(t.position[2]));
    return v / 6.0;
}

TEST(GrindingIntersector, FarSegmentMakesNoTriangles)
{
    qnvGrindingIntersector intersector;
    const qnvGrindingPathSegment segment(At(Vector(100, 0, 0)), At(Vector(110, 0, 0)));
    const double stock[6] = {0, 0, 0, 10, 10, 10};
    EXPECT_FALSE(intersector.Intersect(segment, Disc(5, 2), 361, stock));
    EXPECT_TRUE(intersector.GetTriangles().empty());
}

TEST(GrindingIntersector, StockAroundTheAxisGivesTheFullTurn)
{
    qnvGrindingIntersector intersector;
    const qnvGrindingPathSegment segment(At(Vector(0, 0, 0)), At(Vector(3, 0, 0)));
    ASSERT_TRUE(intersector.Intersect(segment, Disc(5, 2), 361, kEverywhere));
    EXPECT_EQ(362, intersector.GetRingCount());
    // On the axis at inner radius 0: no bottom cap; edges, inner wall and the closing copy.
    const int n = intersector.GetRingSize();
    EXPECT_EQ(9, n);
    const std::vector<qnvSweepVertex>& grid = intersector.GetGrid();
    for (int k = 0; k < n; ++k)
    {
        EXPECT_EQ(grid[k].position, grid[361 * n + k].position);
        EXPECT_EQ(grid[k].normal, grid[361 * n + k].normal);
        // Ring 0 is the profile itself, no cap's apex.
        EXPECT_EQ(0.0, grid[k].position.y);
    }
    EXPECT_EQ(0.0, grid[0].position.x);
}

TEST(GrindingIntersector, LinearSegmentHasOneEnvelopeStepAtThePerpendicularNormals)
{
    qnvGrindingIntersector intersector;
    const Vector feed(4, 1, 0);
    const qnvGrindingPathSegment segment(At(Vector(0, 0, 0)), At(feed));
    ASSERT_EQ(0, segment.kind);
    ASSERT_TRUE(intersector.Intersect(segment, {{0, 0}, {5, 0}, {6, 1}, {6, 2}, {0, 3}}, 361, kEverywhere));
    const auto& pieces = intersector.GetCharacteristicSegments();
    ASSERT_FALSE(pieces.empty());
    const std::size_t body = static_cast<std::size_t>(intersector.GetBodyTriangleCount());
    EXPECT_GT(body, 0u);
    EXPECT_EQ(2 * pieces.size(), intersector.GetTriangles().size() - body);
    for (const auto& piece : pieces)
        for (const qnvSweepVertex* v : {&piece.first, &piece.second})
        {
            EXPECT_NEAR(0.0, v->normal.Dot(Normalized(feed)), 1e-9);
            EXPECT_EQ(0.0, v->normalVelocity);
        }
    // The bottom cap's normal is exactly perpendicular to the feed: w is 1e-12, not 0.
    const std::vector<qnvSweepVertex>& grid = intersector.GetGrid();
    EXPECT_TRUE(std::any_of(grid.begin(), grid.end(), [](const qnvSweepVertex& v) { return v.normalVelocity == 1e-12; }));
    for (const qnvSweepVertex& v : grid)
        EXPECT_NE(0.0, v.normalVelocity);
    // The pose triangles lie on the tool at the start or the end; the envelope's reach in between.
    const auto& triangles = intersector.GetTriangles();
    for (std::size_t i = 0; i < body; ++i)
        for (const Vector& p : triangles[i].position)
        {
            const double r0 = std::hypot(p.x, p.y), r1 = std::hypot(p.x - feed.x, p.y - feed.y);
            EXPECT_TRUE(r0 <= 6 + 1e-9 || r1 <= 6 + 1e-9);
        }
}

TEST(GrindingIntersector, SectorOfAStockBesideTheTool)
{
    qnvGrindingIntersector intersector;
    const qnvGrindingPathSegment segment(At(Vector(0, 0, 0)), At(Vector(0, 0, -1)));
    // The stock lies in x > 3, y in [-1, 1]: a narrow sector and an inner wall at 0.99 x 3.
    const double stock[6] = {3, -1, -5, 20, 1, 5};
    ASSERT_TRUE(intersector.Intersect(segment, Disc(5, 2), 361, stock));
    const int rings = intersector.GetRingCount();
    EXPECT_LT(rings, 60);
    EXPECT_GT(rings, 5);
    const std::vector<qnvSweepVertex>& grid = intersector.GetGrid();
    double rMin = 1e9;
    for (const qnvSweepVertex& v : grid)
        rMin = std::min(rMin, std::hypot(v.position.x, v.position.y));
    EXPECT_NEAR(0.99 * 3.0, rMin, 1e-9);
    // The sector starts after the widest gap between the corner directions and runs past 2 pi.
    const double tool[6] = {-5, -5, 0, 5, 5, 2};
    const qnvGrindingIntersector::AngularRange range = intersector.ComputeAngularRange(tool, stock);
    EXPECT_NEAR(2 * kPi - std::atan2(1.0, 3.0), range.start, 1e-9);
    EXPECT_NEAR(2 * kPi + std::atan2(1.0, 3.0), range.end, 1e-9);
    EXPECT_NEAR(3.0, range.innerDistance, 1e-9);
}

TEST(GrindingIntersector, DiscMovedSidewaysEnclosesItsPrism)
{
    // Radius R, thickness h, moved by L perpendicular to its axis: pi R^2 h + 2 R h L.
    const double R = 5.0, h = 2.0, L = 7.0;
    qnvGrindingIntersector intersector;
    const qnvGrindingPathSegment segment(At(Vector(0, 0, 0)), At(Vector(L, 0, 0)));
    ASSERT_TRUE(intersector.Intersect(segment, Disc(R, h), 361, kEverywhere));
    const double expected = kPi * R * R * h + 2 * R * h * L;
    EXPECT_NEAR(expected, EnclosedVolume(intersector.GetTriangles()), 0.005 * expected);
}

// Whether (x, y, z) lies in the disc (radius 5, thickness 2, axis Z, tip at
// height z0(t)) at one of the poses t_k = k / (n - 1) of the quarter turn
// about Z at radius 10 rising by `rise`.
bool InsideSomePose(double x, double y, double z, int poses, double rise)
{
    const double rho = std::hypot(x, y);
    if (rho < 5.0 || rho > 15.0)
        return false;
    // Heights: z0(t) = rise t <= z <= z0(t) + 2; angles: |psi - theta(t)| <= alpha.
    const double tLow = std::max(0.0, (z - 2.0) / rise), tHigh = std::min(1.0, z / rise);
    if (tLow > tHigh)
        return false;
    const double c = (rho * rho + 75.0) / (20.0 * rho);
    if (c > 1.0)
        return false;
    const double alpha = std::acos(c), psi = std::atan2(y, x);
    const double aLow = std::max(tLow, (psi - alpha) / (kPi / 2)), aHigh = std::min(tHigh, (psi + alpha) / (kPi / 2));
    if (aLow > aHigh)
        return false;
    const double first = std::ceil(aLow * (poses - 1));
    return first <= aHigh * (poses - 1);
}

TEST(GrindingIntersector, WheelOnAScrewSegmentEnclosesTheUnionOfItsPoses)
{
    const double rise = 3.0;
    const qnvGrindingPathSegment segment(At(Vector(10, 0, 0)), At(Vector(0, 10, rise), AboutZ(kPi / 2)));
    ASSERT_EQ(1, segment.kind);
    qnvGrindingIntersector intersector;
    ASSERT_TRUE(intersector.Intersect(segment, Disc(5, 2), 361, kEverywhere));
    const double volume = EnclosedVolume(intersector.GetTriangles());

    // The lattice at 0.1 mm, points at cell centres.
    const double step = 0.1;
    std::size_t inside = 0;
    for (double z = step / 2; z < rise + 2.0; z += step)
        for (double y = -5.0 + step / 2; y < 15.0; y += step)
            for (double x = -5.0 + step / 2; x < 15.0; x += step)
                inside += InsideSomePose(x, y, z, 500, rise) ? 1 : 0;
    const double sampled = static_cast<double>(inside) * step * step * step;
    EXPECT_NEAR(sampled, volume, 0.01 * sampled);
}
// A move's intersector takes over the list the last one on its thread left:
// it must start empty all the same.
TEST(GrindingIntersector, NewIntersectorStartsWithoutTrianglesAfterAnEarlierOne)
{
    const qnvGrindingPathSegment segment(At(Vector(0, 0, 0)), At(Vector(3, 0, 0)));
    {
        qnvGrindingIntersector earlier;
        ASSERT_TRUE(earlier.Intersect(segment, Disc(5, 2), 361, kEverywhere));
        ASSERT_FALSE(earlier.GetTriangles().empty());
    }
    qnvGrindingIntersector next;
    EXPECT_TRUE(next.GetTriangles().empty());
    const double far[6] = {100, 100, 100, 110, 110, 110};
    EXPECT_FALSE(next.Intersect(segment, Disc(5, 2), 361, far));
    EXPECT_TRUE(next.GetTriangles().empty());
}

// The parallel form builds the pose triangles in ranges of cells and the
// envelope in ranges of steps, each in any order: the list must be the one
// Intersect builds, bit for bit.
TEST(GrindingIntersector, SurfaceBuiltInRangesIsTheWholeSurface)
{
    const qnvGrindingPathSegment segment(At(Vector(10, 0, 0)), At(Vector(0, 10, 3.0), AboutZ(kPi / 2)));
    qnvGrindingIntersector whole;
    ASSERT_TRUE(whole.Intersect(segment, Disc(5, 2), 361, kEverywhere));
    const std::vector<qnvSweepTriangle>& expected = whole.GetTriangles();
    const int steps = whole.GetEnvelopeStepCount();
    const int cells = whole.GetCellCount();
    ASSERT_GT(steps, 3);
    ASSERT_GT(cells, 3);
    ASSERT_FALSE(whole.GetCharacteristicSegments().empty());
    // Ranges [from, to) of n items, in the order they are built.
    using Split = std::vector<std::pair<int, int>> (*)(int);
    const Split splits[] = {
        [](int n) { return std::vector<std::pair<int, int>>{{0, n}}; },
        [](int n) { return std::vector<std::pair<int, int>>{{n / 2, n}, {0, n / 2}}; },
        [](int n) { return std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, n - 1}, {n - 1, n}}; },
        [](int n) { return std::vector<std::pair<int, int>>{{n - 1, n}, {0, 0}, {1, n - 1}, {0, 1}}; },
    };
    for (std::size_t c = 0; c < sizeof splits / sizeof splits[0]; ++c)
    {
        qnvGrindingIntersector parts;
        ASSERT_TRUE(parts.PrepareSurface(segment, Disc(5, 2), 361, kEverywhere));
        EXPECT_EQ(whole.GetBodyTriangleCount(), parts.GetBodyTriangleCount());
        ASSERT_EQ(expected.size(), parts.GetTriangles().size());
        for (const auto& range : splits[c](cells))
            parts.BuildBodyCells(range.first, range.second);
        std::vector<qnvGrindingIntersector::MappedEnd> scratch(2 * parts.GetCharacteristicSegments().size());
        for (const auto& range : splits[c](steps))
            parts.BuildEnvelope(range.first, range.second, scratch.data());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (int k = 0; k < 3; ++k)
                differing += expected[i].position[k] == parts.GetTriangles()[i].position[k] &&
                                     expected[i].normal[k] == parts.GetTriangles()[i].normal[k]
                                 ? 0
                                 : 1;
        EXPECT_EQ(0u, differing) << "split " << c;
        const auto& pieces = whole.GetCharacteristicSegments();
        ASSERT_EQ(pieces.size(), parts.GetCharacteristicSegments().size());
        for (std::size_t i = 0; i < pieces.size(); ++i)
            EXPECT_TRUE(pieces[i].first.position == parts.GetCharacteristicSegments()[i].first.position &&
                        pieces[i].second.position == parts.GetCharacteristicSegments()[i].second.position)
                << "split " << c << ", piece " << i;
    }
}

} // namespace GrindingIntersectorTest
