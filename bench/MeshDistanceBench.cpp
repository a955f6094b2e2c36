// Point-to-mesh distance queries per second on a mesh of about a million
// triangles, from 1, 2, 4 and 8 OpenMP threads, as the stock comparison asks them.
#include <mesh/qnDistToolMeshPoint.h>
#include <mesh/qnTMesh.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using P = cadcam::qnTPoint3d<float>;

constexpr int kGrid = 707; // 2 x 707 x 707 = 999,698 triangles
constexpr float kCell = 0.1f;

// Mesh vertices and query points both take their height from here, so a query's offset is measured
// from the surface the mesh approximates.
float Surface(float x, float y)
{
    return 2.0f * std::sin(0.5f * x) * std::cos(0.7f * y);
}

cadcam::qnTMeshF MakeSurface()
{
    cadcam::qnTMeshF::PointVector points;
    points.reserve((kGrid + 1) * (kGrid + 1));
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i)
            points.emplace_back(kCell * i, kCell * j, Surface(kCell * i, kCell * j));
    cadcam::qnTMeshF::TriangleVector triangles;
    triangles.reserve(2 * kGrid * kGrid);
    // Row-major index that must match the order in which the points were appended, i fastest:
    // at(2, 1) is 1 * 708 + 2 = 710.
    const auto at = [](int i, int j) { return static_cast<std::uint32_t>(j * (kGrid + 1) + i); };
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
        {
            // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run
            // counter-clockwise seen from +z, so the sheet has one orientation.
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1), P());
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1), P());
        }
    return cadcam::qnTMeshF(points, triangles, measures::qnUnitsFactory::Millimeters);
}

struct Setup
{
    // Declared before the calculator, which is given its address: the mesh is complete before the
    // constructor body runs and is destroyed after the calculator.
    cadcam::qnTMeshF mesh = MakeSurface();
    std::unique_ptr<distTool::qnDistToolMeshPoint> calculator;
    std::vector<P> queries;

    Setup()
    {
        // Slots for the largest team measured.
        omp_set_num_threads(std::max(8, omp_get_max_threads()));
        distTool::qnDistToolMeshPoint::MeshMap meshes;
        meshes[0] = &mesh;
        // The stock comparison's layout.
        const int maxHandles = std::max<int>(100, static_cast<int>(mesh.GetNumberOfTriangles() / 2048));
        // Here 999,698 / 2048 gives 488 handles; the floor of 100 would only take effect below
        // 204,800 triangles.
        calculator.reset(new distTool::qnDistToolMeshPoint(meshes, maxHandles, 16, true));
        // Stock points a little above and below the surface, in rows as a nail field gives them.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> height(-0.25f, 0.25f);
        for (int j = 0; j < 400; ++j)
            for (int i = 0; i < 400; ++i)
            {
                // The last column lies at 0.17 * 399 + 0.05 = 67.88, inside the sheet's side of
                // 70.7, so every query has surface above or below it.
                const float x = 0.17f * i + 0.05f;
                const float y = 0.17f * j + 0.05f;
                queries.emplace_back(x, y, Surface(x, y) + height(random));
            }
    }
};

// Built once, on the first call. Both benchmarks call this before their timed loop, which keeps
// the set-up out of the measurement.
Setup& Shared()
{
    static Setup setup;
    return setup;
}

void BM_DistanceQueries(benchmark::State& state)
{
    Setup& setup = Shared();
    const int threads = static_cast<int>(state.range(0));
    const int count = static_cast<int>(setup.queries.size());
    // Each iteration writes only its own element, so the threads need no lock.
    std::vector<float> distances(setup.queries.size());
    for (auto _ : state)
    {
#pragma omp parallel for num_threads(threads) schedule(dynamic, 256)
        for (int i = 0; i < count; ++i)
        {
            P nearest;
            distances[static_cast<std::size_t>(i)] =
                setup.calculator->FindNearest(setup.queries[static_cast<std::size_t>(i)], nearest);
        }
        benchmark::DoNotOptimize(distances.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
// Wall time is the base of the rate; CPU time would by default cover the main thread alone and
// misstate the larger teams.
BENCHMARK(BM_DistanceQueries)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildDistanceTree(benchmark::State& state)
{
    Setup& setup = Shared();
    distTool::qnDistToolMeshPoint::MeshMap meshes;
    meshes[0] = &setup.mesh;
    for (auto _ : state)
    {
        // Destruction at the end of the iteration is timed too. The arguments differ from those in
        // Setup, so this is not the cost of the shared calculator.
        distTool::qnDistToolMeshPoint calculator(meshes, 100, 100, true);
        benchmark::DoNotOptimize(calculator.GetNumberOfTriangles());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(setup.mesh.GetNumberOfTriangles()));
}
BENCHMARK(BM_BuildDistanceTree)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace
