// The nearest-triangle search tree built over about 160,000 triangles by the
// mesh library and CGAL's AABB tree over the same triangles, in one process;
// the nearest distances of both trees are checked to agree.
#include <mesh/qnDistToolMeshPoint.h>
#include <mesh/qnTMesh.h>

// Lets the binary run under valgrind, whose rounding the check refuses.
#define CGAL_DISABLE_ROUNDING_MATH_CHECK
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "MeshPeerTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using P = cadcam::qnTPoint3d<float>;
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Triangles = std::vector<K::Triangle_3>;
using Primitive = CGAL::AABB_triangle_primitive<K, Triangles::const_iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>>;

constexpr int kGrid = 283; // 2 x 283 x 283 = 160,178 triangles

float Surface(float x, float y)
{
    return 2.0f * std::sin(0.5f * x) * std::cos(0.7f * y);
}

struct Setup
{
    cadcam::qnTMeshF mesh;
    Triangles triangles;

    Setup() : mesh(measures::qnUnitsFactory::Millimeters)
    {
        cadcam::qnTMeshF::PointVector points;
        for (int j = 0; j <= kGrid; ++j)
            for (int i = 0; i <= kGrid; ++i)
                points.emplace_back(0.1f * i, 0.1f * j, Surface(0.1f * i, 0.1f * j));
        cadcam::qnTMeshF::TriangleVector corners;
        const auto at = [](int i, int j) { return static_cast<std::uint32_t>(j * (kGrid + 1) + i); };
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i)
            {
                corners.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1), P());
                corners.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1), P());
            }
        mesh = cadcam::qnTMeshF(points, corners, measures::qnUnitsFactory::Millimeters);
        const auto point = [&](std::uint32_t v) { return K::Point_3(points[v].x, points[v].y, points[v].z); };
        for (const auto& t : corners)
            triangles.emplace_back(point(t.indices[0]), point(t.indices[1]), point(t.indices[2]));
    }
};

const Setup& Shared()
{
    static const Setup setup;
    return setup;
}

// Nearest distances of both trees at points around the surface.
bool Agree(distTool::qnDistToolMeshPoint& ours, const Tree& theirs)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> along(-1.0f, 0.1f * kGrid + 1.0f);
    std::uniform_real_distribution<float> height(-3.0f, 3.0f);
    for (int q = 0; q < 2000; ++q)
    {
        const P p(along(random), along(random), height(random));
        P nearest;
        const double d = ours.FindNearest(p, nearest);
        const double e = std::sqrt(CGAL::to_double(theirs.squared_distance(K::Point_3(p.x, p.y, p.z))));
        if (!(std::fabs(d - e) <= 1e-4 * (1.0 + e)))
            return false;
    }
    return true;
}

// Leaves of up to 100 triangles, depth 16 or 100 (the two layouts in use).
void BM_TreeBuildAgainstCGAL(benchmark::State& state)
{
    const Setup& setup = Shared();
    const int depth = static_cast<int>(state.range(0));
    distTool::qnDistToolMeshPoint::MeshMap meshes;
    meshes[0] = &setup.mesh;
    {
        distTool::qnDistToolMeshPoint ours(meshes, 100, depth, true);
        Tree theirs(setup.triangles.begin(), setup.triangles.end());
        theirs.accelerate_distance_queries();
        if (!Agree(ours, theirs))
        {
            state.SkipWithError("the nearest distances differ");
            return;
        }
    }
    meshpeers::TimePair(
        state,
        [&]
        {
            distTool::qnDistToolMeshPoint ours(meshes, 100, depth, true);
            benchmark::DoNotOptimize(ours.GetNumberOfTriangles());
        },
        [&]
        {
            Tree theirs(setup.triangles.begin(), setup.triangles.end());
            theirs.build();
            benchmark::DoNotOptimize(theirs.size());
        });
}
BENCHMARK(BM_TreeBuildAgainstCGAL)->Arg(16)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Our build alone, for instruction counts and for timing with the thread
// count of the parameter store.
void BM_TreeBuild(benchmark::State& state)
{
    const Setup& setup = Shared();
    distTool::qnDistToolMeshPoint::MeshMap meshes;
    meshes[0] = &setup.mesh;
    for (auto _ : state)
    {
        distTool::qnDistToolMeshPoint ours(meshes, 100, static_cast<int>(state.range(0)), true);
        benchmark::DoNotOptimize(ours.GetNumberOfTriangles());
    }
}
BENCHMARK(BM_TreeBuild)->Arg(16)->Arg(100)->Unit(benchmark::kMillisecond);
} // namespace
