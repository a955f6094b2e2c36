// Point-to-mesh distances: the BSP search against a brute-force reference,
// also for coordinates up to the largest the STL reader accepts, thread
// independence (OpenMP teams and std::threads sharing one calculator), the
// cache proxy and the maximum deviation.
#include "MeshTestSupport.h"

#include <mesh/qnDistCalc.h>
#include <mesh/qnDistToolMeshPoint.h>
#include <mesh/qnSTLReader.h>
#include <mesh/qnSTLWriter.h>
#include <mesh/qnTriangleBspTree.h>

#include <testsupport/TriangleClosestPoint.h>

#include <misc/qnFileName.h>
#include <misc/qnRangeException.h>

#include <boost/multiprecision/cpp_bin_float.hpp>

#include <omp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <chrono>
#include <thread>

namespace distance_tests
{
using namespace meshtest;
using distTool::qnDistToolMeshPoint;

namespace
{
// A float converts to double without rounding, so differences and lengths taken after D carry
// double precision, not the rounding of a float subtraction.
P3d D(const P3f& p)
{
    return P3d(p.x, p.y, p.z);
}

// Both minima start at the largest value of their type, so a mesh without triangles leaves them at
// DBL_MAX and FLT_MAX.
struct BruteForce
{
    double distance = DBL_MAX;
    float floatDistance2 = FLT_MAX;
};

// Brute force over a mesh: the double reference distance, and the float
// minimum of the same closest-point routine the tree uses.
BruteForce NearestByBruteForce(const cadcam::qnTMeshF& mesh, const P3f& q)
{
    BruteForce r;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        const P3f& a = mesh.GetTriangleVertex(t, 0);
        const P3f& b = mesh.GetTriangleVertex(t, 1);
        const P3f& c = mesh.GetTriangleVertex(t, 2);
        // The corners and the query are widened before the search, so this reference does not
        // share the float rounding of the routine below.
        const P3d n = testsupport::ClosestPointOnTriangle(D(q), D(a), D(b), D(c));
        r.distance = std::min(r.distance, (n - D(q)).GetLength());
        P3f nearest;
        // The return value is the squared distance; callers take the root. Since it comes from the
        // tree's own float routine, tests can compare it with the tree's answer bit for bit.
        const float d2 = distTool::ClosestPointOnTriangle(q, a, b, c, distTool::PrepareTriangle(a, b, c), nearest);
        r.floatDistance2 = std::min(r.floatDistance2, d2);
    }
    return r;
}

// A bumpy surface of random heights with loose random triangles above it.
cadcam::qnTMeshF MakeRandomMesh(unsigned seed, int n)
{
    // The same seed and n give the same mesh within a build, and tests rely on this to build one
    // mesh twice. Adding or reordering draws changes every mesh made here.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> height(-0.5f, 0.5f);
    std::uniform_real_distribution<float> coordinate(0.0f, 10.0f);
    // The spacing shrinks as n grows, so the surface spans 0 to 10 in x and y for any n. It has
    // 2·n·n triangles; the loop below adds 4·n more, so n = 40 gives 3200 + 160 = 3360.
    cadcam::qnTMeshF mesh = MakeGrid<float>(n, 10.0f / static_cast<float>(n));
    for (P3f& p : mesh.GetPoints())
        p.z = height(random);
    for (int i = 0; i < n * 4; ++i)
    {
        // Here z lies between 2 and 4.5. The other two corners are at most 0.5 away on each axis,
        // so loose triangles stay above 1.5 while the surface ends at 0.5.
        const P3f a(coordinate(random), coordinate(random), 2 + coordinate(random) / 4);
        const P3f b = a + P3f(height(random), height(random), height(random));
        const P3f c = a + P3f(height(random), height(random), height(random));
        // Read before the three points are appended, so k is the index the first of them will get.
        const std::uint32_t k = static_cast<std::uint32_t>(mesh.GetNumberOfPoints());
        mesh.GetPoints().push_back(a);
        mesh.GetPoints().push_back(b);
        mesh.GetPoints().push_back(c);
        mesh.GetTriangles().emplace_back(k, k + 1, k + 2, P3f());
    }
    return mesh;
}

// The box reaches 2 past the mesh on each side in x and y, and below and above it in z, so some
// queries have their nearest point on the mesh's border and others lie between the surface and the
// loose triangles.
std::vector<P3f> RandomQueries(unsigned seed, std::size_t count)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> xy(-2.0f, 12.0f);
    std::uniform_real_distribution<float> z(-3.0f, 6.0f);
    std::vector<P3f> q;
    for (std::size_t i = 0; i < count; ++i)
        q.emplace_back(xy(random), xy(random), z(random));
    return q;
}

// Points along a path, so that each thread's consecutive queries lie close together.
std::vector<P3f> PathQueries(std::size_t count)
{
    std::vector<P3f> q;
    for (std::size_t i = 0; i < count; ++i)
    {
        // A step of 0.01 moves the point by less than 0.07, which is below the cell size of 10/60
        // in the 60-cell mesh: neighbouring queries mostly share or adjoin their nearest triangle.
        const float s = static_cast<float>(i) * 0.01f;
        q.emplace_back(5 + 4 * std::cos(s), 5 + 4 * std::sin(1.3f * s), 1.5f * std::sin(0.7f * s));
    }
    return q;
}

// The map holds the mesh's address, not a copy. Some tests pass a temporary mesh and query
// afterwards, so they count on the calculator not reading the mesh once it is built.
qnDistToolMeshPoint MakeCalculator(const cadcam::qnTMeshF& mesh, int maxHandles = 100, int maxDepth = 100,
                                   std::int32_t key = 0)
{
    qnDistToolMeshPoint::MeshMap meshes;
    meshes[key] = &mesh;
    return qnDistToolMeshPoint(meshes, maxHandles, maxDepth, true);
}
} // namespace

// The expected values can be checked by hand: a flat unit square at z = 0, queried over its
// inside, its edges and its corners, from both sides.
TEST(DistToolMeshPoint, TriangulatedSquareFromAboveBelowAndBeyondItsEdges)
{
    // Two by two cells of 0.5 make a unit square of 8 triangles. Key 65 is 64 + 1, so an answer
    // cut to six bits is 1, which the key check below expects.
    const cadcam::qnTMeshF square = MakeGrid<float>(2, 0.5f);
    qnDistToolMeshPoint calc = MakeCalculator(square, 100, 100, 65);
    struct Case
    {
        P3f query;
        float distance;
        P3f nearest;
    };
    // The fourth query is 3 outside the edge y = 0 and 4 above the plane, hence sqrt(9 + 16) = 5.
    // The last lies 5e-7 above the square, under the 1e-6 that counts as zero, so its distance is
    // 0 and not 5e-7.
    const Case cases[] = {
        {P3f(0.5f, 0.5f, 2.0f), 2.0f, P3f(0.5f, 0.5f, 0.0f)},
        {P3f(0.3f, 0.7f, -1.5f), 1.5f, P3f(0.3f, 0.7f, 0.0f)},
        {P3f(2.0f, 0.25f, 0.0f), 1.0f, P3f(1.0f, 0.25f, 0.0f)},
        {P3f(0.75f, -3.0f, 4.0f), 5.0f, P3f(0.75f, 0.0f, 0.0f)},
        {P3f(-1.0f, -1.0f, 1.0f), std::sqrt(3.0f), P3f(0.0f, 0.0f, 0.0f)},
        {P3f(2.0f, 2.0f, -1.0f), std::sqrt(3.0f), P3f(1.0f, 1.0f, 0.0f)},
        {P3f(0.1f, 0.9f, 0.0f), 0.0f, P3f(0.1f, 0.9f, 0.0f)},
        {P3f(0.6f, 0.2f, 5e-7f), 0.0f, P3f(0.6f, 0.2f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        P3f nearest, normal;
        std::uint64_t triangle = 0;
        const float d = calc.FindNearestWithTriangle(c.query, nearest, normal, triangle);
        EXPECT_NEAR(d, c.distance, 1e-6f) << c.query.x << " " << c.query.y << " " << c.query.z;
        EXPECT_NEAR(nearest.x, c.nearest.x, 1e-6f);
        EXPECT_NEAR(nearest.y, c.nearest.y, 1e-6f);
        EXPECT_NEAR(nearest.z, c.nearest.z, 1e-6f);
        // Asserted, not expected, because the number is passed on as an index below, and an index
        // out of range throws.
        ASSERT_LT(triangle, 8u);
        // The length of the normal is twice the triangle's area: two edges of 0.5 at a right angle
        // give 0.5 · 0.5 = 0.25.
        EXPECT_EQ(normal, P3f(0, 0, 0.25f)) << "the face normal, not normalised";
        // The reported triangle holds the nearest point.
        P3f onTriangle, n2;
        EXPECT_NEAR(calc.GetDistanceToIndexedTriangle(c.query, triangle, onTriangle, n2), c.distance, 1e-6f);
        std::int32_t key = 0;
        // This call overwrites nearest and normal, so it has to come after the checks on the first
        // answer.
        calc.FindNearestWithMeshKey(c.query, nearest, normal, key);
        EXPECT_EQ(key, 1) << "only the key's low six bits";
        // The tolerance is wider than for the distance because squaring enlarges the error: at
        // distance 5 the value is 25.
        EXPECT_NEAR(calc.GetSquaredDistance(c.query), c.distance * c.distance, 1e-5f);
    }
    // All eight triangles lie in one plane, and the tree keeps them in a single leaf.
    EXPECT_EQ(calc.GetTree().CountLeaves(), 1u);
}

TEST(DistToolMeshPoint, AFlatMeshIsOneLeafHoweverLarge)
{
    const cadcam::qnTMeshF flat = MakeGrid<float>(40, 0.25f, 3.0f);
    const qnDistToolMeshPoint calc = MakeCalculator(flat);
    // 40 · 40 · 2 = 3200 triangles, far above the 100 handles asked for, and still one leaf: being
    // flat overrides the handle limit.
    EXPECT_EQ(calc.GetNumberOfTriangles(), 3200u);
    EXPECT_EQ(calc.GetTree().CountLeaves(), 1u);
    // The opposite case: this mesh is not flat and has 1800 + 120 = 1920 triangles, but a maximum
    // depth of 0 forbids the first split.
    const qnDistToolMeshPoint shallow = MakeCalculator(MakeRandomMesh(3, 30), 100, 0);
    EXPECT_EQ(shallow.GetTree().CountLeaves(), 1u);
}

TEST(DistToolMeshPoint, EqualsTheBruteForceReferenceOnARandomMesh)
{
    const cadcam::qnTMeshF mesh = MakeRandomMesh(17, 40);
    const std::vector<P3f> queries = RandomQueries(5, 1500);
    struct Layout
    {
        int maxHandles;
        int maxDepth;
    };
    // The three layouts run from few splits to as many as the limits allow. The answers must not
    // depend on the layout, since splitting only decides which triangles a search may skip.
    for (const Layout layout : {Layout{100, 100}, Layout{4, 16}, Layout{1, 100}})
    {
        qnDistToolMeshPoint calc = MakeCalculator(mesh, layout.maxHandles, layout.maxDepth);
        // Guards the test itself: if the small limits did not split the mesh into many leaves, the
        // comparison below would not exercise the skipping of leaves.
        if (layout.maxHandles < 100)
        {
            EXPECT_GT(calc.GetTree().CountLeaves(), 50u);
        }
        for (const P3f& q : queries)
        {
            const BruteForce reference = NearestByBruteForce(mesh, q);
            P3f nearest;
            const float d = calc.FindNearest(q, nearest);
            // The calculator reports distances up to 1e-6 as exactly 0, so the reference gets the
            // same treatment before the comparison for equality.
            const float expected = std::sqrt(reference.floatDistance2) <= 1e-6f ? 0.0f : std::sqrt(reference.floatDistance2);
            // Exact equality is possible because both sides take the minimum of the same float
            // routine. A leaf wrongly skipped shows as a larger distance, even by one bit.
            ASSERT_EQ(d, expected) << "handles " << layout.maxHandles << " at " << q.x << " " << q.y << " " << q.z;
            // The float reference would share an error of the common routine; the double reference
            // would not, so it is checked as well, with room for float rounding.
            ASSERT_NEAR(d, reference.distance, 1e-4);
            ASSERT_NEAR((D(nearest) - D(q)).GetLength(), d, 1e-4);
        }
    }
}

namespace
{
// Runs the queries once in a plain loop, then in teams of one and of eight, and compares each run
// with the plain loop. The path gives runs of neighbouring queries, the scattered points give
// jumps.
void ExpectSameResultsWithOneAndEightThreads(int size)
{
    const cadcam::qnTMeshF mesh = MakeRandomMesh(23, size);
    std::vector<P3f> queries = PathQueries(4000);
    const std::vector<P3f> scattered = RandomQueries(9, 2000);
    queries.insert(queries.end(), scattered.begin(), scattered.end());
    const int n = static_cast<int>(queries.size());

    // Sized in full before any loop runs: each query writes only its own element, so the threads
    // need no lock and the results are in query order whichever thread took them.
    std::vector<float> serial(queries.size());
    std::vector<P3f> serialNearest(queries.size());
    {
        qnDistToolMeshPoint calc = MakeCalculator(mesh);
        for (int i = 0; i < n; ++i)
            serial[static_cast<std::size_t>(i)] = calc.FindNearest(queries[static_cast<std::size_t>(i)],
                                                                   serialNearest[static_cast<std::size_t>(i)]);
    }
    for (const int threads : {1, 8})
    {
        std::vector<float> parallel(queries.size());
        std::vector<P3f> parallelNearest(queries.size());
        // A new calculator for each team size, so that no run can profit from, or be spoiled by,
        // what an earlier run left in the search histories.
        qnDistToolMeshPoint calc = MakeCalculator(mesh);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 64)
        // Chunks of 64 consecutive queries keep a thread on one piece of the path for a while, and
        // the dynamic schedule changes which thread gets which piece from run to run.
        for (int i = 0; i < n; ++i)
            parallel[static_cast<std::size_t>(i)] = calc.FindNearest(queries[static_cast<std::size_t>(i)],
                                                                     parallelNearest[static_cast<std::size_t>(i)]);
        // The checks wait until the parallel loop is over, because a failing ASSERT returns from
        // the function, and a return may not leave an OpenMP loop.
        for (std::size_t i = 0; i < queries.size(); ++i)
        {
            ASSERT_EQ(parallel[i], serial[i]) << threads << " threads, query " << i;
            // The distance has to match in every bit, the point only to 1e-5: triangles that share
            // an edge can yield the same distance with points that differ slightly.
            ASSERT_NEAR((D(parallelNearest[i]) - D(serialNearest[i])).GetLength(), 0.0, 1e-5);
        }
    }
}
} // namespace

// With 7200 + 240 = 7440 triangles the product checked in the next test is 267,840 here, well
// under 2 MiB, so the two tests cover both sizes of history.
TEST(DistToolMeshPoint, SameResultsWithOneAndEightThreads)
{
    ExpectSameResultsWithOneAndEightThreads(60);
}

// Per-thread histories beyond 2 MiB: mapped blocks, zero on every thread.
TEST(DistToolMeshPoint, SameResultsWithOneAndEightThreadsOverLargeHistories)
{
    // Built only to check its size. The helper makes its own copy from the same seed and size, so
    // 175 has to be changed in both places or this check covers another mesh.
    const cadcam::qnTMeshF mesh = MakeRandomMesh(23, 175);
    // 61,250 + 700 = 61,950 triangles times 36 is 2,230,200, just over the 2,097,152 of 2 MiB. A
    // size below 170 would fall under the limit.
    ASSERT_GT(mesh.GetNumberOfTriangles() * 36, std::size_t(2) << 20);
    ExpectSameResultsWithOneAndEightThreads(175);
}

// The second call meets the history the first one left for the same point. It must give the same
// bits and pick the same triangle, so a shortcut taken from the history may not change the answer.
TEST(DistToolMeshPoint, RepeatedQueryOnOneThreadGivesTheSameResult)
{
    const cadcam::qnTMeshF mesh = MakeRandomMesh(4, 20);
    qnDistToolMeshPoint calc = MakeCalculator(mesh, 8, 20);
    for (const P3f& q : RandomQueries(2, 50))
    {
        P3f n1, n2, m1, m2;
        std::uint64_t t1 = 0, t2 = 0;
        const float d1 = calc.FindNearestWithTriangle(q, n1, m1, t1);
        const float d2 = calc.FindNearestWithTriangle(q, n2, m2, t2);
        EXPECT_EQ(d1, d2);
        EXPECT_EQ(n1, n2);
        EXPECT_EQ(t1, t2);
        EXPECT_EQ(m1, m2);
    }
}

TEST(DistToolMeshPoint, WeldsAcrossMeshesAndDropsDegenerateTriangles)
{
    // Two squares sharing an edge, a sliver and a triangle with a tiny edge.
    const cadcam::qnTMeshF left = MakeGrid<float>(1, 1.0f);
    // Moved by 1 in x, the right square covers x from 1 to 2 and repeats two corners of the left
    // one, at (1, 0, 0) and (1, 1, 0).
    cadcam::qnTMeshF right = MakeGrid<float>(1, 1.0f);
    for (P3f& p : right.GetPoints())
        p.x += 1.0f;
    // Index of the first extra point; it must be read before the insertion below changes the
    // count.
    const std::uint32_t k = static_cast<std::uint32_t>(right.GetNumberOfPoints());
    right.GetPoints().insert(right.GetPoints().end(),
                             {P3f(5, 5, 5), P3f(6, 5, 5), P3f(7, 5, 5.000001f), P3f(5, 6, 6), P3f(5, 6, 6.0000005f)});
    right.GetTriangles().emplace_back(k, k + 1, k + 2, P3f());     // area far below 1e-6
    right.GetTriangles().emplace_back(k, k + 3, k + 4, P3f());     // an edge of 5e-7
    right.GetTriangles().emplace_back(k + 1, k + 3, k + 2, P3f()); // kept
    // The keys go in as 7, then 3. Triangles are still numbered by ascending key, which the checks
    // on key and triangle number further down rely on.
    qnDistToolMeshPoint::MeshMap meshes;
    meshes[7] = &right;
    meshes[3] = &left;
    qnDistToolMeshPoint calc(meshes, 100, 100, true);
    // Four corners each, less the two welded ones, make 6. All five extra points count as well:
    // the two that are 5e-7 apart are not welded, and a point stays even when its triangles were
    // dropped.
    EXPECT_EQ(calc.GetNumberOfPoints(), 6u + 5u);
    // Two triangles from each square and the one marked as kept.
    EXPECT_EQ(calc.GetNumberOfTriangles(), 5u);

    P3f nearest, normal;
    std::uint64_t triangle = 0;
    // The query is a welded corner, so both meshes hold it; the distance is exactly 0 and the
    // point comes back unchanged.
    EXPECT_EQ(calc.FindNearestWithTriangle(P3f(1, 1, 0), nearest, normal, triangle), 0.0f);
    EXPECT_EQ(nearest, P3f(1, 1, 0));
    // Starts at a value that is no key here, so a call that failed to set it would be noticed.
    std::int32_t key = -5;
    // Triangle numbers follow the key order: the left mesh (key 3) first.
    calc.FindNearestWithMeshKey(P3f(0.2f, 0.5f, 1), nearest, normal, key);
    EXPECT_EQ(key, 3);
    calc.FindNearestWithTriangle(P3f(0.2f, 0.5f, 1), nearest, normal, triangle);
    EXPECT_LT(triangle, 2u);
    P3f c0, c1, c2;
    // The corners come back in the order of the triangle's indices, k + 1 before k + 3, and not
    // sorted or rotated. The query sits high above the only triangle away from the squares.
    calc.FindNearestWithCorners(P3f(6, 5.5f, 9), nearest, normal, c0, c1, c2);
    EXPECT_EQ(c0, P3f(6, 5, 5));
    EXPECT_EQ(c1, P3f(5, 6, 6));
    calc.FindNearestWithMeshKey(P3f(6, 5.5f, 9), nearest, normal, key);
    EXPECT_EQ(key, 7);

    // With five triangles left the valid numbers are 0 to 4, so 5 is the first that must throw.
    // Dropped triangles leave no gaps in the numbering.
    EXPECT_THROW(calc.GetDistanceToIndexedTriangle(P3f(), 5, nearest, normal), misc::qnIdxRangeException<std::size_t>);
}

TEST(DistToolMeshPoint, DistancesAreUnsignedAndSingleTrianglesAreExact)
{
    const cadcam::qnTMeshF cube = MakeCube<float>(2.0f);
    qnDistToolMeshPoint calc = MakeCalculator(cube);
    // One point is 0.25 inside the cube and the next 0.25 outside, through the same face. Equal
    // answers show that the distance has no sign.
    EXPECT_FLOAT_EQ(calc.GetDistance(P3f(1, 1, 0.25f)), 0.25f);
    EXPECT_FLOAT_EQ(calc.GetDistance(P3f(1, 1, -0.25f)), 0.25f);

    P3f nearest, normal;
    // The three corners are given directly and need not belong to the calculator's mesh. The query
    // lies in their plane, so the distance is 0 and the nearest point is the query.
    const float d = calc.GetDistanceToTriangle(P3f(0.2f, 0.3f, 0), P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0), nearest,
                                               normal);
    EXPECT_EQ(d, 0.0f);
    EXPECT_NEAR(nearest.x, 0.2f, 1e-7f);
    EXPECT_NEAR(nearest.y, 0.3f, 1e-7f);
    EXPECT_EQ(normal, P3f(0, 0, 1));
}

// Fixes the answer for an empty tree: no exception, but a huge distance, the query itself as
// nearest point, all bits set as triangle number and -1 as key. Callers have to test for these
// values.
TEST(DistToolMeshPoint, WithoutTrianglesQueriesAnswerNoTriangle)
{
    const cadcam::qnTMeshF empty(kMm);
    qnDistToolMeshPoint calc = MakeCalculator(empty);
    EXPECT_TRUE(calc.GetTree().IsEmpty());
    P3f nearest, normal;
    std::uint64_t triangle = 0;
    const float d = calc.FindNearestWithTriangle(P3f(1, 2, 3), nearest, normal, triangle);
    // About 1.8e19: the root of the largest float, which is the answer when no triangle was found.
    // It is finite, so a test for infinity would miss it.
    EXPECT_EQ(d, std::sqrt(FLT_MAX));
    EXPECT_EQ(triangle, ~std::uint64_t(0));
    EXPECT_EQ(nearest, P3f(1, 2, 3));
    std::int32_t key = 0;
    calc.FindNearestWithMeshKey(P3f(1, 2, 3), nearest, normal, key);
    EXPECT_EQ(key, -1);
}

TEST(DistToolMeshPoint, ThreadsBeyondTheSlotsStillGetTheRightAnswer)
{
    const cadcam::qnTMeshF mesh = MakeRandomMesh(31, 20);
    qnDistToolMeshPoint calc = MakeCalculator(mesh, 10, 30);
    const std::size_t slots = calc.GetTree().GetThreadSlotCount();
    // Three more threads than the tree has slots for, so that some must manage without a regular
    // slot.
    const int team = static_cast<int>(slots) + 3;
    const std::vector<P3f> queries = RandomQueries(12, 600);
    std::vector<float> distances(queries.size());
#pragma omp parallel for num_threads(team) schedule(static, 1)
    // A chunk of 1 deals the queries out in turn, so every thread of the team gets some, those
    // beyond the slots included.
    for (int i = 0; i < static_cast<int>(queries.size()); ++i)
        distances[static_cast<std::size_t>(i)] = calc.GetDistance(queries[static_cast<std::size_t>(i)]);
    for (std::size_t i = 0; i < queries.size(); ++i)
    {
        const float f2 = NearestByBruteForce(mesh, queries[i]).floatDistance2;
        // The same exact comparison as in the brute-force test, with distances up to 1e-6 taken as
        // 0: lacking a slot may cost time but not change a bit.
        ASSERT_EQ(distances[i], std::sqrt(f2) <= 1e-6f ? 0.0f : std::sqrt(f2));
    }
}

// ---------------------------------------------------------------- cache proxy

namespace
{
// Answers with the query's x as distance and counts the calls per slot.
class CountingCalculator : public distcalc::qn3dIDistCalcMesh<float>
{
public:
    // Each counted method returns a different normal, triangle or key, so a test can tell which of
    // them produced an answer.
    float FindNearestWithTriangle(const P3f& q, P3f& nearest, P3f& normal, std::uint64_t& triangle) override
    {
        ++calls[0];
        nearest = q;
        normal = P3f(0, 0, 1);
        triangle = 4;
        return q.x;
    }
    float FindNearestWithMeshKey(const P3f& q, P3f& nearest, P3f& normal, std::int32_t& key) override
    {
        ++calls[1];
        nearest = q;
        normal = P3f(0, 1, 0);
        key = 9;
        return q.x;
    }
    float FindNearestWithNormal(const P3f& q, P3f& nearest, P3f& normal) override
    {
        ++calls[2];
        nearest = q;
        normal = P3f(1, 0, 0);
        return q.x;
    }
    float FindNearest(const P3f& q, P3f& nearest) override
    {
        ++calls[3];
        nearest = q;
        return q.x;
    }
    // These two are not counted. A proxy that forwarded to them would leave the counters
    // unchanged, and the tests would see that as a missing call.
    float GetDistance(const P3f& q) override { return q.x; }
    float GetSquaredDistance(const P3f& q) override { return q.x * q.x; }
    // The indices stand for triangle, mesh key, normal and plain nearest queries, in this order.
    // Plain integers are enough because the proxy tests use one thread.
    int calls[4] = {0, 0, 0, 0};
};
} // namespace

TEST(DistCalcMeshProxy, WithoutCacheEverySlotPassesThrough)
{
    // The raw pointer is kept only to read the counters. The object is handed to the
    // qnAutoPointer, so the test does not delete it and reads it only while wrapped and proxy
    // exist.
    CountingCalculator* counter = new CountingCalculator();
    const misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>> wrapped(counter);
    // The 0 switches the cache off; the next test passes 1.
    distcalc::qn3dDistCalcMeshProxy<float> proxy(wrapped, 0);
    P3f nearest, normal;
    std::uint64_t triangle = 0;
    std::int32_t key = 0;
    // The second round repeats the same point, which a cache would answer itself. Two calls per
    // counter show that nothing was kept.
    for (int repeat = 0; repeat < 2; ++repeat)
    {
        EXPECT_EQ(proxy.FindNearestWithTriangle(P3f(2, 0, 0), nearest, normal, triangle), 2.0f);
        EXPECT_EQ(triangle, 4u);
        EXPECT_EQ(proxy.FindNearestWithMeshKey(P3f(2, 0, 0), nearest, normal, key), 2.0f);
        EXPECT_EQ(key, 9);
        EXPECT_EQ(proxy.FindNearestWithNormal(P3f(2, 0, 0), nearest, normal), 2.0f);
        EXPECT_EQ(normal, P3f(1, 0, 0));
        EXPECT_EQ(proxy.FindNearest(P3f(2, 0, 0), nearest), 2.0f);
    }
    EXPECT_EQ(proxy.GetSquaredDistance(P3f(3, 0, 0)), 9.0f);
    EXPECT_EQ(counter->calls[0], 2);
    EXPECT_EQ(counter->calls[1], 2);
    EXPECT_EQ(counter->calls[2], 2);
    // Two calls from the loop and one from GetSquaredDistance: the proxy asks FindNearest and
    // squares the result, 3 · 3 = 9.
    EXPECT_EQ(counter->calls[3], 3);
}

TEST(DistCalcMeshProxy, KeepsTheTenMostRecentResultsOfItsThread)
{
    CountingCalculator* counter = new CountingCalculator();
    const misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>> wrapped(counter);
    distcalc::qn3dDistCalcMeshProxy<float> proxy(wrapped, 1);
    // At least one cache for each thread OpenMP may start, so that the threads of a team need not
    // share records.
    EXPECT_GE(proxy.GetCacheCount(), static_cast<std::size_t>(omp_get_max_threads()));
    P3f nearest, normal;
    // Ten different points fill the ten records; the one for x = 0 is now the oldest.
    for (int i = 0; i < 10; ++i)
        proxy.FindNearest(P3f(static_cast<float>(i), 0, 0), nearest);
    EXPECT_EQ(counter->calls[3], 10);
    // A distance query is answered from the record that FindNearest stored, as only the distance
    // is needed.
    EXPECT_EQ(proxy.GetDistance(P3f(0, 0, 0)), 0.0f);
    EXPECT_EQ(counter->calls[3], 10) << "a hit";
    EXPECT_EQ(proxy.FindNearest(P3f(0, 1e-6f, 0), nearest), 0.0f);
    EXPECT_EQ(counter->calls[3], 11) << "1e-6 away is a miss, and replaces the oldest record";
    // The record for x = 0 was used a moment ago and is gone all the same: age counts from when a
    // record was stored, and a hit does not renew it. Storing this point again replaces x = 1.
    proxy.FindNearest(P3f(0, 0, 0), nearest);
    EXPECT_EQ(counter->calls[3], 12) << "the oldest record was overwritten";
    // The record for x = 9 is younger than those replaced so far, so this is a hit and the count
    // stays at 12.
    proxy.FindNearest(P3f(9, 0, 0), nearest);
    EXPECT_EQ(counter->calls[3], 12);

    // A record stored without a normal does not answer a normal query.
    EXPECT_EQ(proxy.FindNearestWithNormal(P3f(9, 0, 0), nearest, normal), 9.0f);
    EXPECT_EQ(counter->calls[2], 1);
    EXPECT_EQ(normal, P3f(1, 0, 0));
    // The miss above stored a record with a normal, so the repeated query is a hit.
    EXPECT_EQ(proxy.FindNearestWithNormal(P3f(9, 0, 0), nearest, normal), 9.0f);
    EXPECT_EQ(counter->calls[2], 1);
    std::int32_t key = 0;
    proxy.FindNearestWithMeshKey(P3f(9, 0, 0), nearest, normal, key);
    EXPECT_EQ(counter->calls[1], 1) << "records hold a key only when stored with one";
    EXPECT_EQ(key, 9);
    std::uint64_t triangle = 0;
    proxy.FindNearestWithTriangle(P3f(9, 0, 0), nearest, normal, triangle);
    EXPECT_EQ(counter->calls[0], 1) << "never cached";
}

// ---------------------------------------------------------------- maximum deviation

TEST(MaxDevCalcMeshMesh, IdenticalShiftedAndEmptyMeshes)
{
    const cadcam::qnTMeshF a = MakeRandomMesh(41, 12);
    // Each vertex has its counterpart exactly 1 away, so the deviation cannot exceed 1. The check
    // below also needs some vertex with nothing nearer than that.
    cadcam::qnTMeshF shifted = a;
    for (P3f& p : shifted.GetPoints())
        p.z += 1.0f;
    for (const std::int32_t useCache : {0, 1})
    {
        // Compared with an exact 0: every vertex lies on the other mesh, and distances up to 1e-6
        // are reported as 0.
        EXPECT_EQ(distTool::CreateMaxDevCalc(&a, &a, useCache)->GetDistance(), 0.0f);
        const auto shiftedCalc = distTool::CreateMaxDevCalc(&a, &shifted, useCache);
        EXPECT_NEAR(shiftedCalc->GetDistance(), 1.0f, 1e-5f);
        EXPECT_NEAR(shiftedCalc->GetSquaredDistance(), 1.0f, 1e-4f);
        // The calculator hands back the very addresses it was given, so both meshes have to
        // outlive it.
        EXPECT_EQ(shiftedCalc->GetFirstMesh(), &a);
        EXPECT_EQ(shiftedCalc->GetSecondObject(), &shifted);
    }

    // A first mesh without triangles contributes 0; the second direction decides.
    const cadcam::qnTMeshF empty(kMm);
    qnDistToolMeshPoint overA = MakeCalculator(a);
    // No vertex is measured, so the result is 0 and not the huge distance that a query on an empty
    // tree gives.
    EXPECT_EQ(distcalc::MaxDeviationOneWay(empty, overA), 0.0f);
    const auto withEmpty = distTool::CreateMaxDevCalc(&empty, &a, 1);
    qnDistToolMeshPoint overEmpty = MakeCalculator(empty);
    // The expected value is computed, not written out: from a to the empty mesh every query finds
    // no triangle, and that huge distance outweighs the 0 of the other direction.
    EXPECT_EQ(withEmpty->GetDistance(), distcalc::MaxDeviationOneWay(a, overEmpty));
}

TEST(MaxDevCalcMeshMesh, OneWayDeviationMatchesTheFarthestVertex)
{
    // Both grids have the same points, so a lifted point stands straight above or below the target
    // and its distance is the size of its z. Of 2.5 and 1.25 the larger wins.
    const cadcam::qnTMeshF target = MakeGrid<float>(10, 1.0f);
    cadcam::qnTMeshF bumped = MakeGrid<float>(10, 1.0f);
    bumped.GetPoints()[37].z = 2.5f;
    bumped.GetPoints()[80].z = -1.25f;
    qnDistToolMeshPoint overTarget = MakeCalculator(target);
    EXPECT_FLOAT_EQ(distcalc::MaxDeviationOneWay(bumped, overTarget), 2.5f);
}

// ---------------------------------------------------------------- coordinate range

namespace
{
// The entries of perTriangle are indexed by the mesh's own triangle numbers. They match the
// calculator's numbers only if the calculator dropped no triangle.
struct OracleAnswer
{
    double distance = DBL_MAX;
    std::vector<double> perTriangle;
};

// The oracle of the range tests works with 100 significant digits: a
// triangle from 1 to 3e38 and a query at 1 leave it exact to far below float
// rounding, whatever the order of the corners.
using Exact = boost::multiprecision::cpp_bin_float_100;

struct V3
{
    Exact x, y, z;
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator*(const Exact& s) const { return {x * s, y * s, z * s}; }
    Exact Dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
    V3 Cross(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
};

V3 E(const P3f& p)
{
    return {Exact(p.x), Exact(p.y), Exact(p.z)};
}

// The parameter t is cut to 0 to 1 so that the point stays on the segment. For a = (0, 0, 0), b =
// (2, 0, 0), p = (5, 1, 0), t is 10 / 4 = 2.5, cut to 1, which gives b. The ends must differ, or
// the division is by zero.
V3 ClosestOnSegment(const V3& p, const V3& a, const V3& b)
{
    const V3 ab = b - a;
    Exact t = (p - a).Dot(ab) / ab.Dot(ab);
    t = t < 0 ? Exact(0) : (t > 1 ? Exact(1) : t);
    return a + ab * t;
}

// The projection onto the plane when it falls inside, else the nearest point
// of the three edges; returns the squared distance.
Exact SquaredDistanceToTriangle(const V3& p, const V3& a, const V3& b, const V3& c)
{
    // The normal keeps its length; dividing by n · n makes up for it without a root. For p =
    // (0.25, 0.25, 1) over the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0), q is (0.25, 0.25, 0) and
    // the result 1. A triangle without area would divide by zero.
    const V3 n = (b - a).Cross(c - a);
    const V3 q = p - n * ((p - a).Dot(n) / n.Dot(n));
    // The point q is inside if it lies on the inner side of all three edges. Measuring against n
    // makes the test independent of the corners' direction, and >= counts points on an edge as
    // inside.
    if ((b - a).Cross(q - a).Dot(n) >= 0 && (c - b).Cross(q - b).Dot(n) >= 0 && (a - c).Cross(q - c).Dot(n) >= 0)
        return (q - p).Dot(q - p);
    // A squared distance is never negative, so -1 can mean that no edge has been looked at yet.
    Exact best = -1;
    for (const V3& e : {ClosestOnSegment(p, a, b), ClosestOnSegment(p, b, c), ClosestOnSegment(p, c, a)})
        if (best < 0 || (e - p).Dot(e - p) < best)
            best = (e - p).Dot(e - p);
    return best;
}

// Every finite triangle of the mesh in double; a triangle with a corner that
// is not finite has no distance.
OracleAnswer Oracle(const cadcam::qnTMeshF& mesh, const P3f& q)
{
    OracleAnswer r;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        const P3f& a = mesh.GetTriangleVertex(t, 0);
        const P3f& b = mesh.GetTriangleVertex(t, 1);
        const P3f& c = mesh.GetTriangleVertex(t, 2);
        // One infinite or NaN coordinate makes the whole sum not finite, so a single test covers
        // all nine.
        const bool finite = std::isfinite(a.x + a.y + a.z + b.x + b.y + b.z + c.x + c.y + c.z);
        const double d =
            finite ? std::sqrt(static_cast<double>(SquaredDistanceToTriangle(E(q), E(a), E(b), E(c)))) : DBL_MAX;
        // Stored even when it is DBL_MAX, so that the position in the list stays equal to the
        // triangle number.
        r.perTriangle.push_back(d);
        r.distance = std::min(r.distance, d);
    }
    return r;
}

// Float inputs, a double answer: the float result's rounding, the tree's
// zero distance of 1e-6, and double rounding at the magnitude of the query.
double Tolerance(const P3f& q, double reference)
{
    // For a query near 0.5 and a distance of 2 the result is about 2e-5; for both at 1e30 it is
    // about 1e25. The floor of 1 keeps the tolerance above the 1e-6 that the tree rounds to zero.
    const double magnitude = std::max({std::fabs(double(q.x)), std::fabs(double(q.y)), std::fabs(double(q.z))});
    return 1e-5 * std::max(1.0, reference) + 1e-9 * magnitude;
}

// A unit cube whose corner (1, 1, 1) is pulled out to (far, 1, 1), written as
// binary STL and read back: the path by which such meshes reach the
// calculator. Each triangle's corners are turned `turn` places, so that the
// far corner comes first, second or third.
cadcam::qnTMeshF SpikedCube(const TempFolder& folder, float far, int turn = 0)
{
    cadcam::qnTMeshF cube = MakeCube<float>();
    cube.GetPoints()[7] = P3f(far, 1, 1);
    // A rotation keeps the cyclic order, so the triangle still faces the same way: 0, 1, 2 turned
    // by one place becomes 1, 2, 0.
    for (auto& t : cube.GetTriangles())
        std::rotate(t.indices, t.indices + turn, t.indices + 3);
    // Moving the corner tilted the faces around it, so their normals have to be computed again
    // before the mesh is written.
    cube.RecalculateNormals();
    const qnFileName file(misc::qnstring(folder.Path("spiked.stl")));
    cadcam::WriteMeshToSTLFile(file, cube, true, false, false);
    cadcam::qnTMeshF read(kMm);
    cadcam::STLHeaderColor color;
    cadcam::ReadMeshFromSTLFile(file, read, color, true, true);
    return read;
}

std::vector<P3f> RangeQueries(float far)
{
    // Scaled to lie around the unit cube: x and y from -1.5 to 2, z from -1 to 2.
    std::vector<P3f> q = RandomQueries(77, 60);
    for (P3f& p : q)
        p = P3f(p.x / 4 - 1, p.y / 4 - 1, p.z / 3);
    // Follows the spike from the cube to half its length beyond the far corner, a little off its
    // axis each time.
    for (const float t : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 1.5f})
        for (const P3f offset : {P3f(0, 3, 1), P3f(0, -2, -2), P3f(0, 0.5f, 0.75f)})
            q.push_back(P3f(far * t, 1, 1) + offset);
    // Far points, at distances the float result can still hold.
    for (const float f : {1e10f, 1e30f, -1e35f, 1e38f})
        q.insert(q.end(), {P3f(f, 0, 0), P3f(0.5f, f, -f), P3f(f, f, f)});
    q.insert(q.end(), {P3f(3e38f, 0, 0), P3f(-3e38f, 0.5f, 0)});
    // Three corners of the mesh itself, where the distance is 0.
    q.insert(q.end(), {P3f(0, 0, 0), P3f(1, 1, 0), P3f(far, 1, 1)});
    // With far at 3e38, the factor 1.5 leaves the float range and gives an infinite x. Such
    // queries are removed here; testing x is enough because the other coordinates never come near
    // the limit.
    q.erase(std::remove_if(q.begin(), q.end(), [](const P3f& p) { return !std::isfinite(p.x); }), q.end());
    return q;
}

// The exact nearest triangle, up to the rounding of the search: in double
// that of the float result and of the query's magnitude; within the float
// bound the tree searches in float, whose rounding is that of the largest
// corner of a triangle (a corner at 2^28 leaves the rest of its triangle
// known to about 16).
void ExpectBruteForceAnswers(const cadcam::qnTMeshF& mesh, qnDistToolMeshPoint& calc, const std::vector<P3f>& queries)
{
    const float bound = distTool::kFloatSearchBound;
    float largest = 0.0f;
    for (const P3f& p : mesh.GetPoints())
        largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    for (const P3f& q : queries)
    {
        SCOPED_TRACE(::testing::Message() << "query " << q.x << " " << q.y << " " << q.z);
        const OracleAnswer reference = Oracle(mesh, q);
        // A search runs in float only if the tree was built for it and the query is within the
        // bound on every axis. Otherwise the narrower tolerance applies.
        const bool inFloat = !calc.GetTree().SearchesInDouble() && std::fabs(q.x) <= bound &&
                             std::fabs(q.y) <= bound && std::fabs(q.z) <= bound;
        // The extra term is sixteen float steps at the largest corner. At 2^28 a step is 32 and
        // the term 2^28 / 2^19 = 512; for a mesh within 2 it is only about 4e-6.
        const double tolerance = Tolerance(q, reference.distance) + (inFloat ? std::ldexp(largest, -19) : 0.0);
        P3f nearest, normal;
        std::uint64_t triangle = 0;
        const float d = calc.FindNearestWithTriangle(q, nearest, normal, triangle);
        // Stops before the number is used as an index; the all-ones number of an empty answer
        // fails here too. The mesh must be one the calculator keeps in full, as a dropped triangle
        // would shift the numbers.
        ASSERT_LT(triangle, reference.perTriangle.size()) << "a triangle is found";
        EXPECT_NEAR(d, reference.distance, tolerance);
        // Compares the distance of the reported triangle and not its number, since triangles
        // sharing an edge or corner can be equally near.
        EXPECT_NEAR(reference.perTriangle[triangle], reference.distance, 2 * tolerance) << "the nearest triangle";
        EXPECT_NEAR((D(nearest) - D(q)).GetLength(), d, tolerance);
        P3f onTriangle, faceNormal;
        EXPECT_NEAR(calc.GetDistanceToIndexedTriangle(q, triangle, onTriangle, faceNormal),
                    reference.perTriangle[triangle], tolerance);
    }
}
} // namespace

TEST(DistToolMeshPoint, EveryFiniteCoordinateGivesTheBruteForceNearestTriangle)
{
    const TempFolder folder("range");
    const float bound = distTool::kFloatSearchBound;
    // The first two values sit on either side of the switch from float to double; the rest climb
    // almost to the largest float, on both sides of zero.
    for (const float far : {bound, 1.01f * bound, 1e12f, 1e20f, 1e22f, 1e25f, 1e27f, 1e33f, 3e38f, -3e38f})
        for (const int turn : {0, 1, 2})
    {
        SCOPED_TRACE(::testing::Message() << "far corner at " << far << ", corners turned " << turn);
        const cadcam::qnTMeshF mesh = SpikedCube(folder, far, turn);
        // All twelve must survive writing and reading, because the check of the answers uses the
        // triangle numbers.
        ASSERT_EQ(mesh.GetNumberOfTriangles(), 12u);
        std::unique_ptr<qnDistToolMeshPoint> calc;
        EndsWithin(std::chrono::seconds(60), "building a calculator", [&] {
            qnDistToolMeshPoint::MeshMap meshes;
            meshes[0] = &mesh;
            calc.reset(new qnDistToolMeshPoint(meshes, 4, 20, true));
        });
        // A corner exactly at the bound is still searched in float; only beyond it does the tree
        // change to double.
        EXPECT_EQ(calc->GetTree().SearchesInDouble(), std::fabs(far) > bound);
        ExpectBruteForceAnswers(mesh, *calc, RangeQueries(far));
    }
}

TEST(DistToolMeshPoint, AHugeMeshFarFromTheOriginAndCornersThatAreNotFinite)
{
    // Every coordinate near 1e30: many leaves, all searched in double.
    cadcam::qnTMeshF huge = MakeRandomMesh(8, 16);
    // Puts x between 1e30 and 2e30 and y between -2e30 and -1e30. A float step there is at most
    // about 1.5e23, tiny against a cell of about 6e28, so the shape survives. The queries get the
    // same mapping and stay around the mesh.
    for (P3f& p : huge.GetPoints())
        p = P3f(p.x * 1e29f + 1e30f, p.y * 1e29f - 2e30f, p.z * 1e29f);
    std::vector<P3f> queries = RandomQueries(3, 200);
    for (P3f& p : queries)
        p = P3f(p.x * 1e29f + 1e30f, p.y * 1e29f - 2e30f, p.z * 1e29f);
    std::unique_ptr<qnDistToolMeshPoint> calc;
    EndsWithin(std::chrono::seconds(60), "building far from the origin", [&] {
        qnDistToolMeshPoint::MeshMap meshes;
        meshes[0] = &huge;
        calc.reset(new qnDistToolMeshPoint(meshes, 8, 30, true));
    });
    EXPECT_GT(calc->GetTree().CountLeaves(), 10u);
    EXPECT_TRUE(calc->GetTree().SearchesInDouble());
    ExpectBruteForceAnswers(huge, *calc, queries);

    // The reader passes negative infinity: the triangles at that corner are left out.
    const TempFolder folder("infinite");
    const cadcam::qnTMeshF spiked = SpikedCube(folder, -std::numeric_limits<float>::infinity());
    ASSERT_EQ(spiked.GetNumberOfTriangles(), 12u);
    std::unique_ptr<qnDistToolMeshPoint> finite;
    EndsWithin(std::chrono::seconds(60), "building over an infinite corner", [&] {
        qnDistToolMeshPoint::MeshMap meshes;
        meshes[0] = &spiked;
        finite.reset(new qnDistToolMeshPoint(meshes, 100, 100, true));
    });
    // Three of the twelve triangles touch the infinite corner and are dropped, the other nine
    // stay.
    EXPECT_EQ(finite->GetNumberOfTriangles(), 12u - 3u) << "corner 7 is in three of the cube's triangles";
    // The dropped corner does not count when the tree chooses its precision: what is left is a
    // unit cube, well inside the float bound.
    EXPECT_FALSE(finite->GetTree().SearchesInDouble());
    // The 2 only places queries near where a spike would be. Only distances are compared, since
    // dropping three triangles makes the calculator's numbers differ from the mesh's.
    for (const P3f& q : RangeQueries(2.0f))
    {
        SCOPED_TRACE(::testing::Message() << "query " << q.x << " " << q.y << " " << q.z);
        EXPECT_NEAR(finite->GetDistance(q), Oracle(spiked, q).distance, Tolerance(q, Oracle(spiked, q).distance));
    }
}

TEST(DistToolMeshPoint, SingleTrianglesBeyondTheFloatBound)
{
    struct Case
    {
        P3f query, c0, c1, c2;
    };
    // The cases put different parts beyond the bound: a corner only, the query only, and both; the
    // last is a huge triangle seen from close to the origin.
    const Case cases[] = {
        {P3f(0.25f, 0.25f, 1), P3f(0, 0, 0), P3f(3e38f, 0, 0), P3f(0, 1, 0)},
        {P3f(1e30f, 1e30f, 1e30f), P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0)},
        {P3f(-2e38f, 5, 5), P3f(-3e38f, 0, 0), P3f(3e38f, 0, 0), P3f(0, 3e38f, 0)},
        {P3f(1, 2, 3), P3f(1e20f, 1e20f, 0), P3f(-1e20f, 1e20f, 0), P3f(0, -1e20f, 1e20f)},
    };
    // The cube plays no part in the cases, whose corners are passed in. It is what the tree query
    // at the end searches.
    qnDistToolMeshPoint calc = MakeCalculator(MakeCube<float>());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "query " << c.query.x << " " << c.query.y << " " << c.query.z);
        P3f nearest, normal;
        const float d = calc.GetDistanceToTriangle(c.query, c.c0, c.c1, c.c2, nearest, normal);
        const double expected =
            std::sqrt(static_cast<double>(SquaredDistanceToTriangle(E(c.query), E(c.c0), E(c.c1), E(c.c2))));
        EXPECT_NEAR(d, expected, Tolerance(c.query, expected));
        EXPECT_NEAR((D(nearest) - D(c.query)).GetLength(), expected, Tolerance(c.query, expected));
        // The face normal, infinite where it leaves the float range.
        const P3d n = (D(c.c1) - D(c.c0)).Cross(D(c.c2) - D(c.c0));
        for (std::size_t a = 0; a < 3; ++a)
        {
            // In the third case the z component is 6e38 · 3e38 = 1.8e77, so the float normal must
            // be infinite with the right sign. Capping the length in the tolerance keeps the
            // finite components under a real check; otherwise 1.8e71 would let any finite float
            // pass.
            if (std::fabs(n[a]) > FLT_MAX)
                EXPECT_EQ(normal[a], n[a] > 0 ? HUGE_VALF : -HUGE_VALF);
            else
                EXPECT_NEAR(normal[a], n[a], 1e-6 * std::min(n.GetLength(), double(FLT_MAX)) + 1e-30);
        }
    }
    // A distance beyond the float range is infinite, not a wrong number.
    P3f nearest, normal;
    // The query is 3e38 · sqrt(3), about 5.2e38, from the triangle, while the largest float is
    // about 3.4e38. All inputs are finite, only the result is not.
    EXPECT_EQ(calc.GetDistanceToTriangle(P3f(3e38f, 3e38f, -3e38f), P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0), nearest,
                                         normal),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(calc.GetDistance(P3f(-3e38f, 3e38f, 3e38f)), std::numeric_limits<float>::infinity());
}

TEST(FitOrientedBox, EndsAndHoldsItsPointsWhereTheFloatEigenSolverWouldNot)
{
    // A unit cube's corners with one point pulled far out; clouds thin across
    // two axes (0 or 2^-62 there), and tiny clouds: each of these made Wild
    // Magic's float eigen-solver loop for ever.
    const auto spiked = [](float far) {
        // The bits of i choose the corner: i = 5 is binary 101 and gives (1, 0, 1). The ninth
        // point lies off the axes, so the box cannot simply follow them.
        std::vector<P3f> points;
        for (int i = 0; i < 8; ++i)
            points.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
        points.emplace_back(far, 0.5f * far, 0.25f);
        return points;
    };
    const auto thin = [](float length, float width) {
        std::vector<P3f> points;
        for (int i = 0; i < 9; ++i)
            points.emplace_back(length * float(i % 3) / 2, width * float(i & 1), width * float((i >> 1) & 1));
        return points;
    };
    const auto tiny = [](float size, float offset) {
        // With a size of 0 all 18 points coincide, which is the case of a cloud without any
        // extent.
        std::vector<P3f> points;
        for (int i = 0; i < 18; ++i)
            points.emplace_back(offset + size * float(i % 5), offset - size * float(i % 7), offset + size * float(i % 3));
        return points;
    };
    // The last cloud is an ordinary cube, so a change that only helps the extreme clouds but
    // breaks the normal case is noticed.
    const std::vector<std::vector<P3f>> clouds = {spiked(1e12f), spiked(1e20f), spiked(3e38f),
                                                  thin(1.0f, std::ldexp(1.0f, -62)), thin(2e8f, std::ldexp(1.0f, -62)),
                                                  thin(1.0f, std::ldexp(1.0f, -72)), tiny(0.0f, 3e-12f),
                                                  tiny(std::ldexp(1.0f, -70), 0.0f), MakeCube<float>().GetPoints()};
    for (std::size_t i = 0; i < clouds.size(); ++i)
    {
        SCOPED_TRACE(::testing::Message() << "cloud " << i);
        const std::vector<P3f>& points = clouds[i];
        distTool::qnOrientedBox3f box;
        EndsWithin(std::chrono::seconds(60), "fitting a box",
                   [&] { box = distTool::FitOrientedBox(points.data(), points.size()); });
        // The distance has to be exactly 0, so the box must reach its points in spite of its own
        // rounding; a box short by a single rounding step would fail.
        for (const P3f& p : points)
            EXPECT_EQ(distTool::SquaredDistanceToOrientedBox(box, p), 0.0f) << "holds " << p.x << " " << p.y;
    }
    // One coordinate that is not a number is enough to refuse the whole cloud with an exception.
    const P3f bad[] = {P3f(0, 0, 0), P3f(std::numeric_limits<float>::quiet_NaN(), 0, 0)};
    EXPECT_THROW(distTool::FitOrientedBox(bad, 2), std::invalid_argument);
}

// ---------------------------------------------------------------- sharing one calculator

namespace
{
struct Answer
{
    float distance = 0;
    P3f nearest;
};

// The answers of one calculator queried in order on one thread.
std::vector<Answer> SingleThreadAnswers(distcalc::qn3dIDistCalcMesh<float>& calc, const std::vector<P3f>& queries)
{
    // Answers are stored at the query's index; CountDifferences compares by that index, so every
    // run has to do the same.
    std::vector<Answer> answers(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i)
        answers[i].distance = calc.FindNearest(queries[i], answers[i].nearest);
    return answers;
}

std::size_t CountDifferences(const std::vector<Answer>& reference, const std::vector<std::vector<Answer>>& runs)
{
    // Any difference in the distance counts, even the last bit, while the nearest point may move
    // by 1e-5. The runs must be as long as the reference.
    std::size_t wrong = 0;
    for (const std::vector<Answer>& run : runs)
        for (std::size_t i = 0; i < reference.size(); ++i)
            if (run[i].distance != reference[i].distance ||
                (D(run[i].nearest) - D(reference[i].nearest)).GetLength() > 1e-5)
                ++wrong;
    return wrong;
}

// Thread k asks every query, starting at its own offset along the path, so
// that all threads search the same leaves at the same time.
void AskFrom(distcalc::qn3dIDistCalcMesh<float>& calc, const std::vector<P3f>& queries, std::size_t offset,
             std::vector<Answer>& answers)
{
    answers.assign(queries.size(), Answer());
    for (std::size_t n = 0; n < queries.size(); ++n)
    {
        // Wraps around at the end: of 6600 queries with offset 17, step 6590 asks number 7.
        // Storing at i and not at n keeps the answers comparable between threads.
        const std::size_t i = (n + offset) % queries.size();
        answers[i].distance = calc.FindNearest(queries[i], answers[i].nearest);
    }
}

std::vector<P3f> SharedQueries()
{
    std::vector<P3f> queries = PathQueries(5000);
    const std::vector<P3f> scattered = RandomQueries(19, 1000);
    queries.insert(queries.end(), scattered.begin(), scattered.end());
    // Repeats, so that the cache proxy answers some from its records.
    for (std::size_t i = 0; i < 600; ++i)
        queries.push_back(queries[(i * 37) % 4000]);
    return queries;
}

// One leaf: every query of every thread reads and writes the same history
// records, where threads that shared a slot would tear each other's records.
std::unique_ptr<distcalc::qn3dIDistCalcMesh<float>> MakeShared(const cadcam::qnTMeshF& mesh, bool proxy)
{
    qnDistToolMeshPoint::MeshMap meshes;
    meshes[0] = &mesh;
    // A limit of 1,048,576 handles is far above the few hundred triangles the tests use, so the
    // tree has no reason to split.
    auto* calc = new qnDistToolMeshPoint(meshes, 1 << 20, 30, true);
    if (!proxy)
        return std::unique_ptr<distcalc::qn3dIDistCalcMesh<float>>(calc);
    // From here the qnAutoPointer holds the calculator and is passed to the proxy; the caller gets
    // only the proxy. The 1 switches its cache on.
    const misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>> inner(calc);
    return std::unique_ptr<distcalc::qn3dIDistCalcMesh<float>>(new distcalc::qn3dDistCalcMeshProxy<float>(inner, 1));
}
} // namespace

TEST(DistToolMeshPoint, EightStdThreadsSharingOneCalculatorGetTheSingleThreadAnswers)
{
    const cadcam::qnTMeshF mesh = MakeRandomMesh(29, 12);
    const std::vector<P3f> queries = SharedQueries();
    for (const bool proxy : {false, true})
    {
        SCOPED_TRACE(proxy ? "through the cache proxy" : "the calculator itself");
        // The reference comes from a calculator of its own, gone at the end of this statement, so
        // the shared one starts without any history.
        const std::vector<Answer> reference = SingleThreadAnswers(*MakeShared(mesh, proxy), queries);
        const auto shared = MakeShared(mesh, proxy);
        // Sized before the first thread starts: each thread holds a reference to its own element,
        // which growing the vector would invalidate.
        std::vector<std::vector<Answer>> runs(8);
        std::vector<std::thread> threads;
        // k is captured by value because the loop goes on changing it while the threads run. The
        // offsets are 0, 17, up to 119, so the threads work close together on the path.
        for (std::size_t k = 0; k < runs.size(); ++k)
            threads.emplace_back([&, k] { AskFrom(*shared, queries, k * 17, runs[k]); });
        // All threads must have ended before their answers are read and before the shared
        // calculator is destroyed.
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(CountDifferences(reference, runs), 0u);
    }
}

TEST(DistToolMeshPoint, TwoOpenMPTeamsSharingOneCalculatorGetTheSingleThreadAnswers)
{
    const cadcam::qnTMeshF mesh = MakeRandomMesh(37, 12);
    const std::vector<P3f> queries = SharedQueries();
    const int n = static_cast<int>(queries.size());
    for (const bool proxy : {false, true})
    {
        SCOPED_TRACE(proxy ? "through the cache proxy" : "the calculator itself");
        const std::vector<Answer> reference = SingleThreadAnswers(*MakeShared(mesh, proxy), queries);
        const auto shared = MakeShared(mesh, proxy);
        // Each team's threads are numbered 0 to 3: the same OpenMP numbers
        // twice. Two threads to a number tear records less often than eight:
        // several rounds.
        std::vector<std::vector<Answer>> runs;
        for (int round = 0; round < 8; ++round)
        {
            // Both answer lists have their full size before the teams start, so no thread has to
            // grow a vector that others write to.
            std::vector<std::vector<Answer>> pair(2, std::vector<Answer>(queries.size()));
            std::vector<std::thread> teams;
            for (std::size_t team = 0; team < pair.size(); ++team)
                teams.emplace_back([&, team] {
                    std::vector<Answer>& answers = pair[team];
#pragma omp parallel for num_threads(4) schedule(dynamic, 16)
                    for (int i = 0; i < n; ++i)
                    {
                        // Shifting by 17 and wrapping maps the n loop indices one to one onto the
                        // queries, so no two threads of a team write the same answer. The two
                        // teams write to separate lists.
                        const std::size_t at = static_cast<std::size_t>((i + static_cast<int>(team) * 17) % n);
                        answers[at].distance = shared->FindNearest(queries[at], answers[at].nearest);
                    }
                });
            // The lists are copied into runs only after both teams have ended.
            for (std::thread& t : teams)
                t.join();
            runs.insert(runs.end(), pair.begin(), pair.end());
        }
        EXPECT_EQ(CountDifferences(reference, runs), 0u);
    }
}

TEST(DistToolMeshPoint, ThreadsThatFollowEachOtherReuseOneSlot)
{
    // The worker threads of earlier tests' OpenMP teams end on their own after
    // their team's thread was joined, and hand their indices on when they do:
    // one ending between two rounds would give the next round a fresh index.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const cadcam::qnTMeshF mesh = MakeRandomMesh(43, 12);
    qnDistToolMeshPoint calc = MakeCalculator(mesh, 10, 30);
    const std::vector<P3f> queries = RandomQueries(14, 50);
    // Asked on the test's own thread, which therefore has its place in the tree before the first
    // short-lived thread arrives.
    const std::vector<Answer> reference = SingleThreadAnswers(calc, queries);
    std::size_t extra = 0;
    // More than three times as many threads as slots, one after the other. If each used up a new
    // index, the regular slots would run out and the extra count would grow.
    for (int round = 0; round < 3 * static_cast<int>(calc.GetTree().GetThreadSlotCount()) + 4; ++round)
    {
        std::vector<Answer> answers;
        // Joined at once, so at most one of these threads exists at a time and the next can take
        // over what it gave back.
        std::thread([&] { AskFrom(calc, queries, 7, answers); }).join();
        ASSERT_EQ(CountDifferences(reference, {answers}), 0u);
        // A finished thread hands its slot on: at most the first one needed a new slot.
        if (round == 0)
            extra = calc.GetTree().GetExtraThreadSlotCount();
        EXPECT_EQ(calc.GetTree().GetExtraThreadSlotCount(), extra);
    }
    // The one allowed extra slot covers a first thread that found the regular indices already
    // taken by other threads of the process.
    EXPECT_LE(extra, 1u);
}
} // namespace distance_tests
