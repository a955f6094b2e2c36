// Triangle collector: skip rules, infinite coordinates, and the indexed mesh
// that SetFromCollector builds (sorted, joined, shared or copied arrays).
#include "MeshTestSupport.h"

#include <mesh/qnTMesh.h>
#include <mesh/qnTriangleCollector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace triangle_collector_tests
{
using namespace meshtest;

namespace
{
// Passed for triangles of differing orientation, including the random ones, so these tests rely on
// the normal not being checked against the corners.
const P3f kNormal(0, 0, 1);

// One AddTriangle call and its expected outcome. A case that throws has kept set to false as well,
// because a rejected triangle must leave both arrays empty.
struct SkipCase
{
    const char* name;
    P3f a, b, c;
    bool kept;
    bool throws3514;
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Consecutive points in the tolerant order never go backwards.
template <typename Mesh> void ExpectSortedTolerant(const Mesh& mesh, float tolerance)
{
    const auto& pts = mesh.GetPoints();
    // Starts at 1, so an empty or one-point mesh passes. Just neighbours are compared, which says
    // nothing about distant pairs where tolerant equality is not transitive.
    for (std::size_t i = 1; i < pts.size(); ++i)
        ASSERT_FALSE(Mesh::IsLessTolerant(pts[i], pts[i - 1], tolerance)) << "at " << i;
}
} // namespace

TEST(TriangleCollector, SkipRulesAndInfinitePoints)
{
    // The rows also fix the order of the checks. Two equal corners at 3.2e38 differ by 0, so the
    // triangle is dropped quietly before its size matters. Two infinite corners differ by NaN,
    // which compares as not close, so that triangle goes on to throw. The limit lies between
    // 2.9e38 and 3.2e38, below the largest float, and a gap equal to the tolerance (lastTwoClose)
    // still counts as close.
    const SkipCase cases[] = {
        {"regular", P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0), true, false},
        {"firstTwoClose", P3f(0, 0, 0), P3f(0, 0, 0.5e-6f), P3f(1, 0, 0), false, false},
        {"lastTwoClose", P3f(0, 0, 0), P3f(1, 0, 0), P3f(1, 1e-6f, 0), false, false},
        {"thirdAndFirstClose", P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 0, 1e-7f), false, false},
        {"collinear", P3f(0, 0, 0), P3f(1, 0, 0), P3f(2, 0, 0), false, false},
        {"hugeCoordinate", P3f(0, 0, 0), P3f(3.2e38f, 0, 0), P3f(0, 1, 0), false, true},
        {"negativeInfinity", P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, -kInf, 0), false, true},
        {"closeBeforeHuge", P3f(3.2e38f, 0, 0), P3f(3.2e38f, 0, 0), P3f(0, 1, 0), false, false},
        {"infinitiesDoNotCoincide", P3f(kInf, 0, 0), P3f(kInf, 0, 0), P3f(0, 1, 0), false, true},
        {"justBelowHuge", P3f(0, 0, 0), P3f(2.9e38f, 0, 0), P3f(0, 1, 0), true, false},
        {"notANumberPasses", P3f(0, 0, 0), P3f(1, 0, 0), P3f(kNaN, 1, 0), true, false},
    };
    for (const SkipCase& c : cases)
    {
        // A fresh collector per case keeps the expected counts at 0 or at one triangle with three
        // points.
        cadcam::qnTriangleCollector<float> collector(1e-6f);
        if (c.throws3514)
        {
            const misc::qnException e = ExpectQnException([&] { collector.AddTriangle(c.a, c.b, c.c, kNormal); });
            EXPECT_EQ(e.GetCode(), 3514) << c.name;
            EXPECT_EQ(Narrow(e.GetMessage()), "Operation failed because meshes have infinity points");
        }
        else
        {
            collector.AddTriangle(c.a, c.b, c.c, kNormal);
        }
        // Checked after a throw too: a failed call must not leave stray points behind, or later
        // triangles would no longer match their corners.
        EXPECT_EQ(collector.triangles->size(), c.kept ? 1u : 0u) << c.name;
        EXPECT_EQ(collector.points->size(), c.kept ? 3u : 0u) << c.name;
    }
}

TEST(TriangleCollector, DoubleLimitsAndSoupLayout)
{
    cadcam::qnTriangleCollector<double> collector(1e-12);
    collector.AddTriangle(P3d(0, 0, 0), P3d(1, 0, 0), P3d(0, 1, 0), P3d(0, 0, 5));
    // The first edge of 1e-13 is below the tolerance of 1e-12, so this triangle is dropped. The
    // next one has edges of 1e-11 and stays, although its area is tiny.
    collector.AddTriangle(P3d(0, 0, 0), P3d(1e-13, 0, 0), P3d(0, 1, 0), P3d(0, 0, 5));
    collector.AddTriangle(P3d(0, 0, 0), P3d(1e-11, 0, 0), P3d(0, 1e-11, 0), P3d(0, 0, 5));
    EXPECT_EQ(collector.triangles->size(), 2u);
    // The second kept triangle starts at 3 although its first corner equals point 0: the collector
    // appends three points per triangle and shares none.
    EXPECT_EQ((*collector.triangles)[1].indices[0], 3u);
    EXPECT_EQ((*collector.triangles)[1].indices[2], 5u);
    EXPECT_EQ((*collector.triangles)[0].normal, P3d(0, 0, 5));
    EXPECT_EQ(ExpectQnException([&] {
                  collector.AddTriangle(P3d(0, 0, 0), P3d(1, 0, 0), P3d(0, 1.7e308, 0), P3d());
              }).GetCode(),
              3514);
    // Still two triangles' worth of points, so the throw above added nothing to a collector
    // already in use.
    EXPECT_EQ(collector.points->size(), 6u);
    EXPECT_GT(cadcam::qnTriangleCollector<double>::TinyLimit(), 1.49e-154);
    EXPECT_LT(cadcam::qnTriangleCollector<double>::TinyLimit(), 1.50e-154);
}

TEST(SetFromCollector, TwoTrianglesSharingAnEdgeBecomeFourSortedPoints)
{
    cadcam::qnTriangleCollector<float> collector(1e-6f);
    collector.AddTriangle(P3f(1, 1, 0), P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 0, 3));
    collector.AddTriangle(P3f(0, 0, 0), P3f(1, 1, 0), P3f(0, 1, 0), P3f(0, 0, 2));
    cadcam::qnTMeshF mesh(kInch);
    mesh.SetFromCollector(collector);
    ASSERT_EQ(mesh.GetNumberOfPoints(), 4u);
    ASSERT_EQ(mesh.GetNumberOfTriangles(), 2u);
    // Points are ordered by x first, then y, so (0, 1, 0) comes before (1, 0, 0) whatever the
    // order of insertion.
    EXPECT_EQ(mesh.GetPoint(0), P3f(0, 0, 0));
    EXPECT_EQ(mesh.GetPoint(1), P3f(0, 1, 0));
    EXPECT_EQ(mesh.GetPoint(2), P3f(1, 0, 0));
    EXPECT_EQ(mesh.GetPoint(3), P3f(1, 1, 0));
    const auto& t = mesh.GetTriangles();
    // Triangles and their corners keep their order and just get new numbers: corners (1, 1, 0),
    // (0, 0, 0), (1, 0, 0) become 3, 0, 2.
    EXPECT_EQ(t[0].indices[0], 3u);
    EXPECT_EQ(t[0].indices[1], 0u);
    EXPECT_EQ(t[1].indices[0], 0u);
    EXPECT_EQ(t[1].indices[1], 3u);
    EXPECT_EQ(t[0].normal, P3f(0, 0, 3)) << "normals as given";
    EXPECT_EQ(t[1].normal, P3f(0, 0, 2));
    EXPECT_EQ(mesh.GetUnits(), kInch);
    EXPECT_EQ(mesh.GetBoundingBox().max, P3f(1, 1, 0));
}

TEST(SetFromCollector, JoinsWithinTheFixedLimitAndKeepsTheFirstSorted)
{
    struct Case
    {
        float dx;
        std::size_t points;
    };
    for (const Case c : {Case{0.8e-6f, 5u}, Case{2e-6f, 6u}})
    {
        // Tolerance of the collector far below the join limit: the limit is fixed.
        cadcam::qnTriangleCollector<float> collector(1e-9f);
        // Floats near 10 are about 0.95e-6 apart, so 0.8e-6 rounds to a gap of 0.95e-6, just
        // inside the join limit, and 2e-6 to about 1.9e-6, outside it. The shifted corner goes in
        // first, so finding (10, 0, 0) as the representative shows that sorted order decides, not
        // insertion order.
        collector.AddTriangle(P3f(10 + c.dx, 0, 0), P3f(11, 0, 0), P3f(11, 1, 0), kNormal);
        collector.AddTriangle(P3f(10, 0, 0), P3f(9, 1, 0), P3f(9, 0, 0), kNormal);
        cadcam::qnTMeshF mesh(kMm);
        mesh.SetFromCollector(collector);
        EXPECT_EQ(mesh.GetNumberOfPoints(), c.points) << c.dx;
        // The mesh takes over the collector's tolerance as its precision, even though the joining
        // used a coarser limit.
        EXPECT_EQ(mesh.GetPrecision(), 1e-9f);
        if (c.points == 5u)
        {
            EXPECT_EQ(mesh.GetPoint(2), P3f(10, 0, 0)) << "the representative is the first in sorted order";
            EXPECT_EQ(mesh.GetTriangles()[0].indices[0], mesh.GetTriangles()[1].indices[0]);
        }
    }
}

TEST(SetFromCollector, EmptyCollectorLeavesTheMeshAsItWas)
{
    cadcam::qnTMeshF mesh = MakeCube<float>();
    const cadcam::qnTriangleCollector<float> collector(0.5f);
    mesh.SetFromCollector(collector);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 8u);
    // Still the cube's own precision, not the collector's 0.5, so an empty collector changes no
    // setting either.
    EXPECT_EQ(mesh.GetPrecision(), 1e-6f);
}

TEST(SetFromCollector, ReusesThePointArrayButReplacesTheTriangleArray)
{
    cadcam::qnTMeshF mesh = MakeCube<float>();
    // Shares both array objects with the first mesh and so acts as a witness: a refilled array
    // shows through here, a replaced one does not.
    cadcam::qnTMeshF other(mesh.GetPointArray(), mesh.GetTriangleArray(), kMm);
    cadcam::qnTriangleCollector<float> collector(1e-6f);
    collector.AddTriangle(P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0), kNormal);
    mesh.SetFromCollector(collector);
    EXPECT_EQ(other.GetNumberOfPoints(), 3u) << "the point array object is refilled";
    EXPECT_EQ(other.GetNumberOfTriangles(), 12u) << "the triangle array is replaced";
    EXPECT_EQ(mesh.GetNumberOfTriangles(), 1u);
    EXPECT_EQ(collector.points->size(), 3u) << "the collector keeps its soup";
}

TEST(SetFromCollector, SharedCollectorArraysAreRenumberedInPlace)
{
    // An indexed pair of arrays handed in directly, with an unused point.
    cadcam::qnTriangleCollector<float> collector(1e-6f);
    *collector.points = {P3f(2, 0, 0), P3f(0, 0, 0), P3f(0, 2, 0), P3f(5, 5, 5)};
    collector.triangles->emplace_back(0, 2, 1, kNormal);
    // Mesh and collector now hold the same two arrays, so sorting the points in place would also
    // reorder the collector's.
    cadcam::qnTMeshF mesh(collector.points, collector.triangles, kMm);
    mesh.SetFromCollector(collector);
    EXPECT_EQ(mesh.GetTriangleArray().Get(), collector.triangles.Get());
    EXPECT_NE(mesh.GetPointArray().Get(), collector.points.Get());
    EXPECT_EQ(mesh.GetNumberOfPoints(), 4u);
    // Sorted, the points are (0, 0, 0), (0, 2, 0), (2, 0, 0), (5, 5, 5), so old indices 0, 2, 1
    // become 2, 1, 0. The unused point is kept and counted.
    EXPECT_EQ((*collector.triangles)[0].indices[0], 2u);
    EXPECT_EQ((*collector.triangles)[0].indices[1], 1u);
    EXPECT_EQ((*collector.triangles)[0].indices[2], 0u);
    EXPECT_EQ(collector.points->size(), 4u);
}

TEST(SetFromCollector, RandomOrderClustersJoinIntoOneSortedPointEach)
{
    // 6 x 6 x 6 clusters 0.01 apart, each spread below the join limit, fed in random order.
    std::mt19937 random(11);
    // Two points of a cluster differ by at most about 0.8e-6 per axis. A wider jitter could split
    // clusters and break the exact count below.
    std::uniform_real_distribution<float> jitter(-0.4e-6f, 0.4e-6f);
    std::uniform_int_distribution<int> cell(0, 5);
    const auto clusterPoint = [&] {
        // The three arguments may draw from the generator in any order, so exact points can differ
        // between compilers; the expectations must not depend on them.
        return P3f(0.01f * static_cast<float>(cell(random)) + jitter(random),
                   0.01f * static_cast<float>(cell(random)) + jitter(random),
                   0.01f * static_cast<float>(cell(random)) + jitter(random));
    };
    cadcam::qnTriangleCollector<float> collector(1e-6f);
    // Counts kept triangles, not calls, because a draw with two corners in one cluster or three in
    // a line is skipped.
    while (collector.triangles->size() < 5000)
        collector.AddTriangle(clusterPoint(), clusterPoint(), clusterPoint(), kNormal);
    cadcam::qnTMeshF mesh(kMm);
    mesh.SetFromCollector(collector);
    EXPECT_EQ(mesh.GetNumberOfPoints(), 216u);
    ExpectSortedTolerant(mesh, 1e-6f);
}

TEST(SetFromCollector, ChainedNearPointsSortWithoutFaultAndJoinNearTheRepresentative)
{
    // Chains of points each 0.6e-6 from the next: equality within the
    // tolerance is not transitive here, which an unstable sort may answer
    // with accesses out of range. Joins then depend on the order; each corner
    // still stays within the join limit of where it was.
    std::mt19937 random(7);
    // With points at 0, 0.6e-6 and 1.2e-6, neighbours are equal within 1e-6 but the ends are not.
    // The lanes are a whole unit apart in z, so no join crosses them.
    std::uniform_int_distribution<int> step(0, 400);
    std::uniform_int_distribution<int> lane(0, 3);
    const auto chainPoint = [&] {
        return P3f(0.6e-6f * static_cast<float>(step(random)), 0.6e-6f * static_cast<float>(step(random)),
                   static_cast<float>(lane(random)));
    };
    cadcam::qnTriangleCollector<float> collector(1e-6f);
    while (collector.triangles->size() < 20000)
        collector.AddTriangle(chainPoint(), chainPoint(), chainPoint(), kNormal);
    cadcam::qnTMeshF mesh(kMm);
    mesh.SetFromCollector(collector);
    // Must hold before the loop below, which pairs triangle t of the mesh with triangle t of the
    // soup.
    ASSERT_EQ(mesh.GetNumberOfTriangles(), collector.triangles->size());
    EXPECT_LT(mesh.GetNumberOfPoints(), collector.points->size());
    const auto& soup = *collector.points;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
        for (std::size_t c = 0; c < 3; ++c)
        {
            const P3f& joined = mesh.GetTriangleVertex(t, c);
            // Corner c of triangle t sits at 3 * t + c, for example 7 for t = 2 and c = 1. This
            // needs the collector's points to be still in insertion order after the mesh was
            // built.
            const P3f& original = soup[3 * t + c];
            // The limit is checked per axis, so the straight-line distance may be somewhat larger
            // than 1e-6.
            ASSERT_LE(std::fabs(joined.x - original.x), 1e-6f);
            ASSERT_LE(std::fabs(joined.y - original.y), 1e-6f);
            ASSERT_LE(std::fabs(joined.z - original.z), 1e-6f);
        }
}
} // namespace triangle_collector_tests
