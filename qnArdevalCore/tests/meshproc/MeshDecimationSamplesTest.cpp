// Size mode's point samples: the float point-triangle distance against a
// double brute force, the sample lists, the candidate check and the
// redistribution of the samples after a collapse.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "Oracles/PointTriangleOracle.h"
#include "meshproc/DecimationTestMeshes.h"

#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace mesh_decimation_samples_test
{
namespace dm = decimation_meshes;
using Ardeval::qnvMeshDecimator;
using Ardeval::qnvOpenMesh;
using Ardeval::meshproc::PointTriangleSquaredDistance;
using Ardeval::meshproc::PrecomputeTriangle;
using V = OpenMesh::Vec3f;
using Decimator = qnvMeshDecimator<qnvOpenMesh>;

oracle::D3 D(const V& v) { return {double(v[0]), double(v[1]), double(v[2])}; }

TEST(MeshDecimationSamples, PointTriangleDistanceMatchesTheBruteForce)
{
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> corner(-1.0f, 1.0f), point(-2.0f, 2.0f);
    int checked = 0;
    double worst = 0.0;
    for (int i = 0; i < 100000; ++i)
    {
        const V a(corner(rng), corner(rng), corner(rng)), b(corner(rng), corner(rng), corner(rng)),
            c(corner(rng), corner(rng), corner(rng));
        const V p(point(rng), point(rng), point(rng));
        // Slivers lose the float kernel its digits; they are not what the samples meet.
        const double area2 = std::sqrt(oracle::Dot(oracle::Cross(oracle::Sub(D(b), D(a)), oracle::Sub(D(c), D(a))),
                                                   oracle::Cross(oracle::Sub(D(b), D(a)), oracle::Sub(D(c), D(a)))));
        const double longest = std::max({(b - a).norm(), (c - b).norm(), (a - c).norm()});
        if (area2 < 0.05 * longest * longest)
            continue;
        ++checked;
        const double expect = oracle::PointTriangleSquared(D(p), D(a), D(b), D(c));
        const double got = PointTriangleSquaredDistance(p, PrecomputeTriangle(a, b, c));
        const double rel = std::fabs(got - expect) / std::max(expect, 1e-2);
        worst = std::max(worst, rel);
        if (rel > 1e-5)
        {
            ADD_FAILURE() << "pair " << i << ": " << got << " against " << expect;
            break;
        }
    }
    EXPECT_GT(checked, 50000);
    RecordProperty("worst_relative", std::to_string(worst));
}

TEST(MeshDecimationSamples, PointTriangleDistanceCornersAndDegenerateTriangles)
{
    const auto t = PrecomputeTriangle(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
    struct Case
    {
        const char* what;
        V p;
        float expect;
    };
    const Case cases[] = {{"in the plane beyond B", V(2, -1, 0), 2.0f},
                          {"above the inside", V(0.25f, 0.25f, 3), 9.0f},
                          {"beyond the edge BC", V(1, 1, 0), 0.5f},
                          {"beyond A", V(-1, -1, 1), 3.0f},
                          {"beyond C", V(-0.5f, 2, 0), 1.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(c.expect, PointTriangleSquaredDistance(c.p, t));
    }
    // A degenerate triangle gives NaN, which never wins a sample's comparison.
    const float d = PointTriangleSquaredDistance(V(0, 1, 0), PrecomputeTriangle(V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)));
    EXPECT_TRUE(std::isnan(d));
    EXPECT_FALSE(d < 3e38f);
}

// A fan of six around vertex 0 with the rim at heights of its own.
qnvOpenMesh Fan(const float heights[6], float centre)
{
    qnvOpenMesh mesh;
    std::vector<OpenMesh::VertexHandle> v{mesh.add_vertex(V(0, 0, centre))};
    for (int i = 0; i < 6; ++i)
    {
        const float phi = float(M_PI) * float(i) / 3.0f;
        v.push_back(mesh.add_vertex(V(std::cos(phi), std::sin(phi), heights[i])));
    }
    for (int i = 0; i < 6; ++i)
        mesh.add_face(v[0], v[std::size_t(1 + i)], v[std::size_t(1 + (i + 1) % 6)]);
    return mesh;
}

// A list longer than the limit is checked on every second point first; the
// others are measured once those accept, and the collapse keeps them all.
TEST(MeshDecimationSamples, LongFaceListsAreCheckedOnHalfFirstAndKeptWhole)
{
    const float flat[6] = {0, 0, 0, 0, 0, 0};
    qnvOpenMesh mesh = Fan(flat, 0.0f);
    auto d = Decimator::ForError(mesh, 0.5f, false, false, 1.04f, 10.0f, 16, 100, 25000, 100, 500, 150, 5);
    d.SetUp();
    const OpenMesh::VertexHandle v(0);
    const OpenMesh::FaceHandle f(2);
    for (int i = 0; i < 101; ++i)
        d.GetFacePoints(f).push_back(V(0.2f + 0.001f * float(i), 0.3f, 0.0f));
    Decimator::Workspace work;
    d.BuildSampleList(v, work.samples, work.skipped);
    EXPECT_EQ(1u + 51u, work.samples.size());
    EXPECT_EQ(50u, work.skipped.size());
    EXPECT_EQ(101u, d.GetFacePoints(f).size()); // looking does not thin the list

    ASSERT_TRUE(d.UpdateCollapseTarget(v, false, 0, work));
    EXPECT_EQ(0.0f, d.GetCollapseError(v)); // on the plane of its new faces
    Decimator::Heap heap = d.MakeHeap();
    d.CollapseAndUpdate(v, heap, false, 0, work);
    std::size_t stored = 0;
    for (auto g : mesh.faces())
        if (!mesh.status(g).deleted())
            stored += d.GetFacePoints(g).size();
    EXPECT_EQ(101u + 1u, stored); // the removed vertex's own point found a face too
    d.TearDown();
    EXPECT_EQ(4u, mesh.n_faces());
}

// One point of a long list lies 0.6 above a flat fan: every collapse leaves
// it beyond the bound of 0.5, whichever half of the list it is in.
TEST(MeshDecimationSamples, APointOfEitherHalfOfALongListRefusesTheCollapse)
{
    for (int lifted : {40, 41})
    {
        SCOPED_TRACE(lifted);
        const float flat[6] = {0, 0, 0, 0, 0, 0};
        qnvOpenMesh mesh = Fan(flat, 0.0f);
        auto d = Decimator::ForError(mesh, 0.5f, false, false, 1.04f, 10.0f, 16, 100, 25000, 100, 500, 150, 5);
        d.SetUp();
        const OpenMesh::VertexHandle v(0);
        const OpenMesh::FaceHandle f(2);
        for (int i = 0; i < 101; ++i)
            d.GetFacePoints(f).push_back(V(0.2f + 0.001f * float(i), 0.3f, i == lifted ? 0.6f : 0.0f));
        Decimator::Workspace work;
        EXPECT_FALSE(d.UpdateCollapseTarget(v, false, 0, work));
        EXPECT_EQ(101u, d.GetFacePoints(f).size());
        d.TearDown();
    }
}

TEST(MeshDecimationSamples, CountEntryMeasuresEveryLongEdgeMidpoint)
{
    // A rim going up and down: the midpoints of the spokes lie off the new
    // faces further than the removed vertex does.
    const float heights[6] = {0.1f, -0.1f, 0.1f, -0.1f, 0.1f, -0.1f};
    qnvOpenMesh mesh = Fan(heights, 0.0f);
    auto d = Decimator::ForFaceCount(mesh, 1, false, false);
    d.SetUp();
    const OpenMesh::VertexHandle v(0);
    Decimator::Workspace work;
    d.BuildSampleList(v, work.samples, work.skipped);
    ASSERT_EQ(1u, work.samples.size());
    // Towards rim vertex 1.
    OpenMesh::HalfedgeHandle c;
    for (auto oh = mesh.voh_iter(v); oh.is_valid(); ++oh)
        if (mesh.to_vertex_handle(*oh).idx() == 1)
            c = *oh;
    ASSERT_TRUE(c.is_valid());
    float error = -1.0f;
    ASSERT_TRUE(d.CheckCandidateBySamples(v, c, work.samples, work.skipped, error));
    EXPECT_EQ(1u, work.samples.size()); // the midpoints were temporary

    // The same by brute force over the new faces: (rim 1, rim i, rim i + 1).
    std::vector<std::array<V, 3>> faces;
    for (int i = 2; i <= 5; ++i)
        faces.push_back({mesh.point(OpenMesh::VertexHandle(1)), mesh.point(OpenMesh::VertexHandle(i)),
                         mesh.point(OpenMesh::VertexHandle(i + 1))});
    auto distance = [&](const V& p) {
        double best = 1e300;
        for (const auto& t : faces)
            best = std::min(best, oracle::PointTriangleSquared(D(p), D(t[0]), D(t[1]), D(t[2])));
        return std::sqrt(best);
    };
    double withMidpoints = distance(mesh.point(v));
    const double vertexOnly = withMidpoints;
    for (int i = 1; i <= 6; ++i)
        withMidpoints = std::max(withMidpoints, distance(0.5f * (mesh.point(v) + mesh.point(OpenMesh::VertexHandle(i)))));
    ASSERT_GT(withMidpoints, vertexOnly + 1e-3);
    EXPECT_NEAR(withMidpoints, error, 1e-5);
    d.TearDown();
}
} // namespace mesh_decimation_samples_test
