// Faces covered from above: the point tests, the covering rule on small
// meshes, and a direct serial oracle on random meshes for several thread counts.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvHiddenTriangles.h>

#include <cadcam/qn2dBoxPointClassification.h>
#include <cadcam/qnRayTriangleIntersection.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace hidden_triangles_test
{
using Ardeval::qnvOpenMesh;
namespace omt = Ardeval::OpenMeshTools;
using V = OpenMesh::Vec3f;
using Tri = std::array<V, 3>;
using Set = std::set<std::uint32_t>;

// Every triangle on vertices of its own, so duplicates are separate faces.
qnvOpenMesh Build(const std::vector<Tri>& tris)
{
    qnvOpenMesh mesh;
    for (const Tri& t : tris)
    {
        const auto a = mesh.add_vertex(t[0]), b = mesh.add_vertex(t[1]), c = mesh.add_vertex(t[2]);
        mesh.add_face(a, b, c);
    }
    return mesh;
}

Tri Flat(float z, float x0 = 0, float y0 = 0, float s = 10)
{
    return {V(x0, y0, z), V(x0 + s, y0, z), V(x0, y0 + s, z)};
}

std::string MessageOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage().ToStdString();
    }
    return "no exception";
}

TEST(HiddenTriangles, SmallMeshes)
{
    struct Case
    {
        const char* name;
        std::vector<Tri> tris;
        Set hidden;
    };
    // The upper triangle covers the lower one's centre but not its corner near (0, 0).
    const Tri partial = {V(2, 0.5f, 5), V(12, 0.5f, 5), V(2, 10.5f, 5)};
    const Tri vertical = {V(-1, 3, -5), V(11, 3, -5), V(5, 3, 20)};
    const std::vector<Case> cases = {
        {"stacked", {Flat(5), Flat(1)}, {1}},
        {"stacked reversed", {Flat(1), Flat(5)}, {0}},
        {"duplicate", {Flat(2), Flat(2)}, {0}},
        {"corner uncovered", {Flat(1), partial}, {}},
        {"below a vertical face", {Flat(1), vertical}, {}},
        {"vertical faces cover nothing but are covered", {vertical, Flat(30, -5, -5, 30)}, {0}},
        // Each covers the next; the last is not hidden by the first.
        {"three copies", {Flat(2), Flat(2), Flat(2)}, {0, 1}},
        {"four copies", {Flat(2), Flat(2), Flat(2), Flat(2)}, {0, 1, 2}},
        // The second copy's first face above is the copy it covers; the face above still hides it.
        {"two copies under a higher face", {Flat(2), Flat(2), Flat(4)}, {0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvOpenMesh mesh = Build(c.tris);
        for (const int threads : {1, 3})
            EXPECT_EQ(c.hidden, omt::FindHiddenTriangles(mesh, threads));
    }
    EXPECT_EQ("Uninitialized bounding box used", MessageOf([] { omt::FindHiddenTriangles(qnvOpenMesh()); }));
    for (const std::uint64_t faces : {1, 2, 3, 7})
        EXPECT_EQ(1u, omt::GetHiddenTriangleGridSize(faces)) << faces;
    EXPECT_EQ(2u, omt::GetHiddenTriangleGridSize(16));
    EXPECT_EQ(3u, omt::GetHiddenTriangleGridSize(47));
}

TEST(HiddenTriangles, PointTests)
{
    const Tri t = Flat(5);
    struct Case
    {
        V p;
        bool below;
    };
    const Case cases[] = {{V(1, 1, 0), true},     {V(1, 1, 5), true},     {V(1, 1, 5.001f), false},
                          {V(0, 0, 0), true},     {V(5, 5, 0), true},     {V(5.01f, 5.01f, 0), false},
                          {V(-0.01f, 1, 0), false}, {V(11, 1, 0), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.p[0]) + " " + std::to_string(c.p[1]) + " " + std::to_string(c.p[2]));
        EXPECT_EQ(c.below, omt::IsPointBelowTriangle(c.p, t[0], t[1], t[2]));
        EXPECT_EQ(c.below, omt::IsPointBelowTriangle(c.p, t[0], t[2], t[1]));
    }
    // Vertical and tiny triangles cover nothing.
    EXPECT_FALSE(omt::IsPointBelowTriangle(V(1, 0, 0), V(0, 0, 1), V(5, 0, 1), V(0, 0, 6)));
    EXPECT_FALSE(omt::IsPointBelowTriangle(V(0, 0, 0), V(0, 0, 1), V(1e-4f, 0, 1), V(0, 1e-4f, 1)));

    using P = cadcam::qnTPoint3d<double>;
    const P a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    EXPECT_TRUE(cadcam::RayIntersectsTriangle(P(0.2, 0.2, -1), P(0, 0, 1), a, b, c));
    EXPECT_FALSE(cadcam::RayIntersectsTriangle(P(0.2, 0.2, -1), P(0, 0, -1), a, b, c));
    EXPECT_TRUE(cadcam::RayIntersectsTriangle(P(0.2, 0.2, 0), P(0, 0, -1), a, b, c)); // at the origin
    EXPECT_TRUE(cadcam::RayIntersectsTriangle(P(0.5, 0.5, 2), P(0, 0, -3), a, b, c));  // on the edge
    EXPECT_FALSE(cadcam::RayIntersectsTriangle(P(0.6, 0.6, 2), P(0, 0, -1), a, b, c));
    EXPECT_FALSE(cadcam::RayIntersectsTriangle(P(0.2, 0.2, 1), P(1, 0, 0), a, b, c)); // parallel
    EXPECT_TRUE(cadcam::RayIntersectsTriangle(P(-1, 0.2, 0.2), P(1, 0, 0), P(0, 0, 0), P(0, 1, 0), P(0, 0, 1)));

    using P2 = cadcam::qnTPoint2d<float>;
    const cadcam::qn2dBoundingBox<float> box(P2(0, 0), P2(2, 1));
    EXPECT_EQ(0, cadcam::IsPointInside(P2(3, 0.5f), box, 0.0f));
    EXPECT_EQ(1, cadcam::IsPointInside(P2(1, 0.5f), box, 0.0f));
    EXPECT_EQ(2, cadcam::IsPointInside(P2(2, 0.5f), box, 0.0f));
    EXPECT_EQ(2, cadcam::IsPointInside(P2(0, 0), box, 0.0f));
    EXPECT_EQ(2, cadcam::IsPointInside(P2(2.05f, 0.5f), box, 0.1f));
    EXPECT_EQ(0, cadcam::IsPointInside(P2(2.2f, 0.5f), box, 0.1f));
}

// The search's precomputed per-triangle test against the general ray test,
// on ordinary, border and degenerate triangles and on special values, where
// a dropped or reordered operation would show.
TEST(HiddenTriangles, PrecomputedPointTestAgreesWithTheGeneralOne)
{
    std::mt19937 random(7);
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-6f, -1e-6f, 1e-40f, 1e18f, -1e18f, 1e30f, -3e38f,
                              3e38f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<std::size_t> special(0, std::size(specials) - 1);
    // Mostly small integers (exact borders, shared planes), some special values.
    const auto value = [&]() {
        const int kind = pick(random);
        if (kind < 8)
            return specials[special(random)];
        if (kind < 50)
            return std::round(coordinate(random) / 4.0f);
        return coordinate(random);
    };
    std::size_t below = 0, total = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const V t0(value(), value(), value());
        V t1(value(), value(), value()), t2(value(), value(), value());
        if (pick(random) < 10)
            t2 = t1; // degenerate
        const omt::PointBelowTriangle test(t0, t1, t2);
        for (int j = 0; j < 20; ++j)
        {
            V p(value(), value(), value());
            if (pick(random) < 30)
            {
                // On the triangle: a corner, an edge point or the centroid, at or below its height.
                const Tri t = {t0, t1, t2};
                const V on = j % 3 == 0 ? t[std::size_t(j) % 3] : (j % 3 == 1 ? (t0 + t1) * 0.5f : (t0 + t1 + t2) / 3.0f);
                p = V(on[0], on[1], pick(random) < 50 ? on[2] : on[2] - 1.0f);
            }
            const bool expected = omt::IsPointBelowTriangle(p, t0, t1, t2);
            ASSERT_EQ(expected, test(p)) << t0 << " | " << t1 << " | " << t2 << " | " << p;
            below += expected ? 1 : 0;
            ++total;
        }
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(below, total / 20);
    EXPECT_LT(below, total - total / 20);
}

TEST(HiddenTriangles, CoveringRuleSkipsFacesTheFaceCovers)
{
    const qnvOpenMesh mesh = Build({Flat(2), Flat(2), Flat(3)});
    omt::CoveredByMap coveredBy(3, -1);
    const V centre(3, 3, 2);
    EXPECT_TRUE(omt::IsPointCovered(centre, 0, {0, 1, 2}, mesh, coveredBy));
    EXPECT_EQ(1, coveredBy[0]);
    // 1 is below 0's plane too, but 0 lies below 1: only 2 covers it.
    EXPECT_TRUE(omt::IsPointCovered(centre, 1, {0, 1}, mesh, coveredBy) == false);
    EXPECT_TRUE(omt::IsPointCovered(centre, 1, {0, 1, 2}, mesh, coveredBy));
    EXPECT_EQ(2, coveredBy[1]);
    EXPECT_FALSE(omt::IsPointCovered(V(3, 3, 3), 2, {0, 1, 2}, mesh, coveredBy));
    const auto shrunk = omt::ShrinkTriangle(mesh, OpenMesh::FaceHandle(0), 0.98f);
    EXPECT_NEAR(0.98f * 0 + 0.02f * 10.0f / 3, shrunk[0][0], 1e-6f);
}

// The rule applied directly: every face in index order against every other
// face in index order, then the covered centres' shrunk corners.
Set SerialHidden(const std::vector<Tri>& tris)
{
    const std::size_t n = tris.size();
    std::vector<std::int64_t> coveredBy(n, -1);
    std::vector<std::array<float, 4>> boxes; // XY, a little wider than the triangle
    for (const Tri& t : tris)
        boxes.push_back({std::min({t[0][0], t[1][0], t[2][0]}) - 1e-3f, std::max({t[0][0], t[1][0], t[2][0]}) + 1e-3f,
                         std::min({t[0][1], t[1][1], t[2][1]}) - 1e-3f, std::max({t[0][1], t[1][1], t[2][1]}) + 1e-3f});
    auto coveredThrough = [&](std::uint32_t b, std::uint32_t a) {
        for (std::int64_t c = coveredBy[b]; c >= 0; c = coveredBy[c])
            if (c == a)
                return true;
        return false;
    };
    // Strips 5 mm wide in x, each listing the faces whose box meets it in index order.
    std::vector<std::vector<std::uint32_t>> strips(24);
    auto strip = [](float x) { return std::min(23, std::max(0, int(std::floor(x / 5.0f)) + 1)); };
    for (std::uint32_t b = 0; b < n; ++b)
        for (int k = strip(boxes[b][0]); k <= strip(boxes[b][1]); ++k)
            strips[k].push_back(b);
    auto covered = [&](const V& p, std::uint32_t a) {
        for (const std::uint32_t b : strips[strip(p[0])])
        {
            const auto& x = boxes[b];
            if (p[0] < x[0] || p[0] > x[1] || p[1] < x[2] || p[1] > x[3])
                continue;
            if (b == a || !omt::IsPointBelowTriangle(p, tris[b][0], tris[b][1], tris[b][2]))
                continue;
            if (coveredThrough(b, a))
                continue;
            if (coveredBy[a] < 0)
                coveredBy[a] = b;
            return true;
        }
        return false;
    };
    std::vector<std::uint32_t> centre;
    for (std::uint32_t a = 0; a < n; ++a)
        if (covered((tris[a][0] + tris[a][1] + tris[a][2]) / 3.0f, a))
            centre.push_back(a);
    Set out;
    for (const std::uint32_t a : centre)
    {
        const V c = (tris[a][0] + tris[a][1] + tris[a][2]) / 3.0f;
        bool all = true;
        for (int k = 0; k < 3 && all; ++k)
            all = covered(tris[a][k] * 0.98f + c * (1.0f - 0.98f), a);
        if (all)
            out.insert(a);
    }
    return out;
}

std::vector<Tri> RandomTriangles(std::mt19937& rng, std::size_t count)
{
    std::uniform_real_distribution<float> x(0, 100), z(0, 20), d(-4, 4);
    std::vector<Tri> tris;
    while (tris.size() < count)
    {
        const V c(x(rng), x(rng), z(rng));
        Tri t = {c + V(d(rng), d(rng), d(rng) * 0.2f), c + V(d(rng), d(rng), d(rng) * 0.2f),
                 c + V(d(rng), d(rng), d(rng) * 0.2f)};
        tris.push_back(t);
        switch (tris.size() % 10)
        {
        case 0: // a duplicate
            tris.push_back(t);
            break;
        case 5: // a coplanar overlapping copy, shifted within its plane
        {
            const V shift = (t[1] - t[0]) * 0.2f;
            tris.push_back({t[0] + shift, t[1] + shift, t[2] + shift});
            break;
        }
        default:
            break;
        }
    }
    tris.resize(count);
    return tris;
}

TEST(HiddenTriangles, SerialOracleOnRandomMeshes)
{
    std::mt19937 rng(53);
    std::size_t hiddenTotal = 0;
    for (int sample = 0; sample < 100; ++sample)
    {
        SCOPED_TRACE(sample);
        const std::vector<Tri> tris = RandomTriangles(rng, 2000);
        const qnvOpenMesh mesh = Build(tris);
        ASSERT_EQ(tris.size(), mesh.n_faces());
        const Set expected = SerialHidden(tris);
        hiddenTotal += expected.size();
        EXPECT_EQ(expected, omt::FindHiddenTriangles(mesh, 1 + sample % 4));
    }
    EXPECT_GT(hiddenTotal, 1000u);
}

TEST(HiddenTriangles, SameResultForEveryThreadCountAndRun)
{
    std::mt19937 rng(7);
    const qnvOpenMesh mesh = Build(RandomTriangles(rng, 2000));
    const Set first = omt::FindHiddenTriangles(mesh, 1);
    EXPECT_FALSE(first.empty());
    for (int run = 0; run < 10; ++run)
        for (const int threads : {1, 2, 4, 8})
            ASSERT_EQ(first, omt::FindHiddenTriangles(mesh, threads)) << run << " " << threads;
}
} // namespace hidden_triangles_test
