// Point-to-mesh distances: the BSP search against a brute-force reference,
// thread independence, the cache proxy and the maximum deviation.
#include "MeshTestSupport.h"

#include <mesh/qnDistCalc.h>
#include <mesh/qnDistToolMeshPoint.h>
#include <mesh/qnTriangleBspTree.h>

#include <misc/qnRangeException.h>

#include <omp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

using namespace meshtest;
using distTool::qnDistToolMeshPoint;

namespace
{
// Nearest point of a triangle by the textbook region test, in double: an
// independent reference for the float search.
P3d ReferenceClosest(const P3d& p, const P3d& a, const P3d& b, const P3d& c)
{
    const P3d ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const P3d bp = p - b;
    const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const P3d cp = p - c;
    const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

P3d D(const P3f& p)
{
    return P3d(p.x, p.y, p.z);
}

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
        const P3d n = ReferenceClosest(D(q), D(a), D(b), D(c));
        r.distance = std::min(r.distance, (n - D(q)).GetLength());
        P3f nearest;
        const float d2 = distTool::ClosestPointOnTriangle(q, a, b, c, distTool::PrepareTriangle(a, b, c), nearest);
        r.floatDistance2 = std::min(r.floatDistance2, d2);
    }
    return r;
}

// A bumpy surface of random heights with loose random triangles above it.
cadcam::qnTMeshF MakeRandomMesh(unsigned seed, int n)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> height(-0.5f, 0.5f);
    std::uniform_real_distribution<float> coordinate(0.0f, 10.0f);
    cadcam::qnTMeshF mesh = MakeGrid<float>(n, 10.0f / static_cast<float>(n));
    for (P3f& p : mesh.GetPoints())
        p.z = height(random);
    for (int i = 0; i < n * 4; ++i)
    {
        const P3f a(coordinate(random), coordinate(random), 2 + coordinate(random) / 4);
        const P3f b = a + P3f(height(random), height(random), height(random));
        const P3f c = a + P3f(height(random), height(random), height(random));
        const std::uint32_t k = static_cast<std::uint32_t>(mesh.GetNumberOfPoints());
        mesh.GetPoints().push_back(a);
        mesh.GetPoints().push_back(b);
        mesh.GetPoints().push_back(c);
        mesh.GetTriangles().emplace_back(k, k + 1, k + 2, P3f());
    }
    return mesh;
}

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
        const float s = static_cast<float>(i) * 0.01f;
        q.emplace_back(5 + 4 * std::cos(s), 5 + 4 * std::sin(1.3f * s), 1.5f * std::sin(0.7f * s));
    }
    return q;
}

qnDistToolMeshPoint MakeCalculator(const cadcam::qnTMeshF& mesh, int maxHandles = 100, int maxDepth = 100,
                                   std::int32_t key = 0)
{
    qnDistToolMeshPoint::MeshMap meshes;
    meshes[key] = &mesh;
    return qnDistToolMeshPoint(meshes, maxHandles, maxDepth, true);
}
} // namespace

TEST(DistToolMeshPoint, TriangulatedSquareFromAboveBelowAndBeyondItsEdges)
{
    const cadcam::qnTMeshF square = MakeGrid<float>(2, 0.5f);
    qnDistToolMeshPoint calc = MakeCalculator(square, 100, 100, 65);
    struct Case
    {
        P3f query;
        float distance;
        P3f nearest;
    };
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
        ASSERT_LT(triangle, 8u);
        EXPECT_EQ(normal, P3f(0, 0, 0.25f)) << "the face normal, not normalised";
        // The reported triangle holds the nearest point.
        P3f onTriangle, n2;
        EXPECT_NEAR(calc.GetDistanceToIndexedTriangle(c.query, triangle, onTriangle, n2), c.distance, 1e-6f);
        std::int32_t key = 0;
        calc.FindNearestWithMeshKey(c.query, nearest, normal, key);
        EXPECT_EQ(key, 1) << "only the key's low six bits";
        EXPECT_NEAR(calc.GetSquaredDistance(c.query), c.distance * c.distance, 1e-5f);
    }
    EXPECT_EQ(calc.GetTree().CountLeaves(), 1u);
}

TEST(DistToolMeshPoint, AFlatMeshIsOneLeafHoweverLarge)
{
    const cadcam::qnTMeshF flat = MakeGrid<float>(40, 0.25f, 3.0f);
    const qnDistToolMeshPoint calc = MakeCalculator(flat);
    EXPECT_EQ(calc.GetNumberOfTriangles(), 3200u);
    EXPECT_EQ(calc.GetTree().CountLeaves(), 1u);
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
    for (const Layout layout : {Layout{100, 100}, Layout{4, 16}, Layout{1, 100}})
    {
        qnDistToolMeshPoint calc = MakeCalculator(mesh, layout.maxHandles, layout.maxDepth);
        if (layout.maxHandles < 100)
        {
            EXPECT_GT(calc.GetTree().CountLeaves(), 50u);
        }
        for (const P3f& q : queries)
        {
            const BruteForce reference = NearestByBruteForce(mesh, q);
            P3f nearest;
            const float d = calc.FindNearest(q, nearest);
            const float expected = std::sqrt(reference.floatDistance2) <= 1e-6f ? 0.0f : std::sqrt(reference.floatDistance2);
            ASSERT_EQ(d, expected) << "handles " << layout.maxHandles << " at " << q.x << " " << q.y << " " << q.z;
            ASSERT_NEAR(d, reference.distance, 1e-4);
            ASSERT_NEAR((D(nearest) - D(q)).GetLength(), d, 1e-4);
        }
    }
}

TEST(DistToolMeshPoint, SameResultsWithOneAndEightThreads)
{
    const cadcam::qnTMeshF mesh = MakeRandomMesh(23, 60);
    std::vector<P3f> queries = PathQueries(4000);
    const std::vector<P3f> scattered = RandomQueries(9, 2000);
    queries.insert(queries.end(), scattered.begin(), scattered.end());
    const int n = static_cast<int>(queries.size());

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
        qnDistToolMeshPoint calc = MakeCalculator(mesh);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 64)
        for (int i = 0; i < n; ++i)
            parallel[static_cast<std::size_t>(i)] = calc.FindNearest(queries[static_cast<std::size_t>(i)],
                                                                     parallelNearest[static_cast<std::size_t>(i)]);
        for (std::size_t i = 0; i < queries.size(); ++i)
        {
            ASSERT_EQ(parallel[i], serial[i]) << threads << " threads, query " << i;
            ASSERT_NEAR((D(parallelNearest[i]) - D(serialNearest[i])).GetLength(), 0.0, 1e-5);
        }
    }
}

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
    cadcam::qnTMeshF right = MakeGrid<float>(1, 1.0f);
    for (P3f& p : right.GetPoints())
        p.x += 1.0f;
    const std::uint32_t k = static_cast<std::uint32_t>(right.GetNumberOfPoints());
    right.GetPoints().insert(right.GetPoints().end(),
                             {P3f(5, 5, 5), P3f(6, 5, 5), P3f(7, 5, 5.000001f), P3f(5, 6, 6), P3f(5, 6, 6.0000005f)});
    right.GetTriangles().emplace_back(k, k + 1, k + 2, P3f());     // area far below 1e-6
    right.GetTriangles().emplace_back(k, k + 3, k + 4, P3f());     // an edge of 5e-7
    right.GetTriangles().emplace_back(k + 1, k + 3, k + 2, P3f()); // kept
    qnDistToolMeshPoint::MeshMap meshes;
    meshes[7] = &right;
    meshes[3] = &left;
    qnDistToolMeshPoint calc(meshes, 100, 100, true);
    EXPECT_EQ(calc.GetNumberOfPoints(), 6u + 5u);
    EXPECT_EQ(calc.GetNumberOfTriangles(), 5u);

    P3f nearest, normal;
    std::uint64_t triangle = 0;
    EXPECT_EQ(calc.FindNearestWithTriangle(P3f(1, 1, 0), nearest, normal, triangle), 0.0f);
    EXPECT_EQ(nearest, P3f(1, 1, 0));
    std::int32_t key = -5;
    // Triangle numbers follow the key order: the left mesh (key 3) first.
    calc.FindNearestWithMeshKey(P3f(0.2f, 0.5f, 1), nearest, normal, key);
    EXPECT_EQ(key, 3);
    calc.FindNearestWithTriangle(P3f(0.2f, 0.5f, 1), nearest, normal, triangle);
    EXPECT_LT(triangle, 2u);
    P3f c0, c1, c2;
    calc.FindNearestWithCorners(P3f(6, 5.5f, 9), nearest, normal, c0, c1, c2);
    EXPECT_EQ(c0, P3f(6, 5, 5));
    EXPECT_EQ(c1, P3f(5, 6, 6));
    calc.FindNearestWithMeshKey(P3f(6, 5.5f, 9), nearest, normal, key);
    EXPECT_EQ(key, 7);

    EXPECT_THROW(calc.GetDistanceToIndexedTriangle(P3f(), 5, nearest, normal), misc::qnIdxRangeException<std::size_t>);
}

TEST(DistToolMeshPoint, DistancesAreUnsignedAndSingleTrianglesAreExact)
{
    const cadcam::qnTMeshF cube = MakeCube<float>(2.0f);
    qnDistToolMeshPoint calc = MakeCalculator(cube);
    EXPECT_FLOAT_EQ(calc.GetDistance(P3f(1, 1, 0.25f)), 0.25f);
    EXPECT_FLOAT_EQ(calc.GetDistance(P3f(1, 1, -0.25f)), 0.25f);

    P3f nearest, normal;
    const float d = calc.GetDistanceToTriangle(P3f(0.2f, 0.3f, 0), P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0), nearest,
                                               normal);
    EXPECT_EQ(d, 0.0f);
    EXPECT_NEAR(nearest.x, 0.2f, 1e-7f);
    EXPECT_NEAR(nearest.y, 0.3f, 1e-7f);
    EXPECT_EQ(normal, P3f(0, 0, 1));
}

TEST(DistToolMeshPoint, WithoutTrianglesQueriesAnswerNoTriangle)
{
    const cadcam::qnTMeshF empty(kMm);
    qnDistToolMeshPoint calc = MakeCalculator(empty);
    EXPECT_TRUE(calc.GetTree().IsEmpty());
    P3f nearest, normal;
    std::uint64_t triangle = 0;
    const float d = calc.FindNearestWithTriangle(P3f(1, 2, 3), nearest, normal, triangle);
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
    const int team = static_cast<int>(slots) + 3;
    const std::vector<P3f> queries = RandomQueries(12, 600);
    std::vector<float> distances(queries.size());
#pragma omp parallel for num_threads(team) schedule(static, 1)
    for (int i = 0; i < static_cast<int>(queries.size()); ++i)
        distances[static_cast<std::size_t>(i)] = calc.GetDistance(queries[static_cast<std::size_t>(i)]);
    for (std::size_t i = 0; i < queries.size(); ++i)
    {
        const float f2 = NearestByBruteForce(mesh, queries[i]).floatDistance2;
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
    float GetDistance(const P3f& q) override { return q.x; }
    float GetSquaredDistance(const P3f& q) override { return q.x * q.x; }
    int calls[4] = {0, 0, 0, 0};
};
} // namespace

TEST(DistCalcMeshProxy, WithoutCacheEverySlotPassesThrough)
{
    CountingCalculator* counter = new CountingCalculator();
    const misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>> wrapped(counter);
    distcalc::qn3dDistCalcMeshProxy<float> proxy(wrapped, 0);
    P3f nearest, normal;
    std::uint64_t triangle = 0;
    std::int32_t key = 0;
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
    EXPECT_EQ(counter->calls[3], 3);
}

TEST(DistCalcMeshProxy, KeepsTheTenMostRecentResultsOfItsThread)
{
    CountingCalculator* counter = new CountingCalculator();
    const misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>> wrapped(counter);
    distcalc::qn3dDistCalcMeshProxy<float> proxy(wrapped, 1);
    EXPECT_GE(proxy.GetCacheCount(), static_cast<std::size_t>(omp_get_max_threads()));
    P3f nearest, normal;
    for (int i = 0; i < 10; ++i)
        proxy.FindNearest(P3f(static_cast<float>(i), 0, 0), nearest);
    EXPECT_EQ(counter->calls[3], 10);
    EXPECT_EQ(proxy.GetDistance(P3f(0, 0, 0)), 0.0f);
    EXPECT_EQ(counter->calls[3], 10) << "a hit";
    EXPECT_EQ(proxy.FindNearest(P3f(0, 1e-6f, 0), nearest), 0.0f);
    EXPECT_EQ(counter->calls[3], 11) << "1e-6 away is a miss, and replaces the oldest record";
    proxy.FindNearest(P3f(0, 0, 0), nearest);
    EXPECT_EQ(counter->calls[3], 12) << "the oldest record was overwritten";
    proxy.FindNearest(P3f(9, 0, 0), nearest);
    EXPECT_EQ(counter->calls[3], 12);

    // A record stored without a normal does not answer a normal query.
    EXPECT_EQ(proxy.FindNearestWithNormal(P3f(9, 0, 0), nearest, normal), 9.0f);
    EXPECT_EQ(counter->calls[2], 1);
    EXPECT_EQ(normal, P3f(1, 0, 0));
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
    cadcam::qnTMeshF shifted = a;
    for (P3f& p : shifted.GetPoints())
        p.z += 1.0f;
    for (const std::int32_t useCache : {0, 1})
    {
        EXPECT_EQ(distTool::CreateMaxDevCalcMeshMesh(&a, &a, useCache)->GetDistance(), 0.0f);
        const auto shiftedCalc = distTool::CreateMaxDevCalcMeshMesh(&a, &shifted, useCache);
        EXPECT_NEAR(shiftedCalc->GetDistance(), 1.0f, 1e-5f);
        EXPECT_NEAR(shiftedCalc->GetSquaredDistance(), 1.0f, 1e-4f);
        EXPECT_EQ(shiftedCalc->GetFirstMesh(), &a);
        EXPECT_EQ(shiftedCalc->GetSecondObject(), &shifted);
    }

    // A first mesh without triangles contributes 0; the second direction decides.
    const cadcam::qnTMeshF empty(kMm);
    qnDistToolMeshPoint overA = MakeCalculator(a);
    EXPECT_EQ(distcalc::MaxDeviationOneWay(empty, overA), 0.0f);
    const auto withEmpty = distTool::CreateMaxDevCalcMeshMesh(&empty, &a, 1);
    qnDistToolMeshPoint overEmpty = MakeCalculator(empty);
    EXPECT_EQ(withEmpty->GetDistance(), distcalc::MaxDeviationOneWay(a, overEmpty));
}

TEST(MaxDevCalcMeshMesh, OneWayDeviationMatchesTheFarthestVertex)
{
    const cadcam::qnTMeshF target = MakeGrid<float>(10, 1.0f);
    cadcam::qnTMeshF bumped = MakeGrid<float>(10, 1.0f);
    bumped.GetPoints()[37].z = 2.5f;
    bumped.GetPoints()[80].z = -1.25f;
    qnDistToolMeshPoint overTarget = MakeCalculator(target);
    EXPECT_FLOAT_EQ(distcalc::MaxDeviationOneWay(bumped, overTarget), 2.5f);
}
