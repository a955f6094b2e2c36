// Inside queries of the point-in-mesh tester and nearest hits below points,
// per second from 1 and 8 OpenMP threads, on the target of the comparison
// benches: a closed height field over the 100 x 100 x 20 mm stock box (316 x
// 316 cells of two triangles on top, a sine floor 2 mm below the stock top
// with 0.3 mm amplitude, walls and a flat bottom: 201,000 triangles), asked at
// the nail end points of the three-direction stock at 0.1 mm (1001 x 1001 x
// 201 nails), every fifth nail along both grid axes of each direction.
#include "TargetMeshTestSupport.h"

#include <qnArdevalCore/collision/qnvPointInMeshTester.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using targetmeshtest::MeshF;
using targetmeshtest::P3f;

constexpr int kNodes = 1001;     // along x and y at 0.1 mm
constexpr int kHeightNodes = 201; // along z
constexpr int kStride = 5;
constexpr float kCell = 0.1f;

double Floor(double x, double y)
{
    return 18.0 + 0.3 * std::sin(0.37 * x) * std::cos(0.29 * y);
}

// The end points of the nails: the stock top at 20 with a 2 mm deep pocket
// over [25, 75]^2, the bottom at 0, the four sides.
std::vector<P3f> NailEndPoints()
{
    std::vector<P3f> points;
    for (int j = 0; j < kNodes; j += kStride)
        for (int i = 0; i < kNodes; i += kStride)
        {
            const float x = kCell * i, y = kCell * j;
            const bool pocket = x > 25 && x < 75 && y > 25 && y < 75;
            points.emplace_back(x, y, 0.0f);
            points.emplace_back(x, y, pocket ? 18.0f : 20.0f);
        }
    for (int k = 0; k < kHeightNodes; k += kStride)
        for (int i = 0; i < kNodes; i += kStride)
        {
            const float a = kCell * i, z = kCell * k;
            points.emplace_back(0.0f, a, z);
            points.emplace_back(100.0f, a, z);
            points.emplace_back(a, 0.0f, z);
            points.emplace_back(a, 100.0f, z);
        }
    return points;
}

struct Setup
{
    MeshF target = targetmeshtest::MakeHeightField(0, 0, 100, 100, 316, 316, 0, Floor, true);
    Ardeval::qnvTargetMeshMap meshes{{0, &target}};
    std::unique_ptr<Ardeval::qnvPointInMeshTester> tester{new Ardeval::qnvPointInMeshTester(meshes)};
    std::unique_ptr<Ardeval::qnvMeshRayIntersector<Ardeval::RAY_MINUS_Z>> down{
        new Ardeval::qnvMeshRayIntersector<Ardeval::RAY_MINUS_Z>(meshes)};
    std::vector<P3f> points = NailEndPoints();
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

template <typename Query> void RunQueries(benchmark::State& state, Query&& query)
{
    Setup& s = Shared();
    const int threads = static_cast<int>(state.range(0));
    const std::int64_t count = static_cast<std::int64_t>(s.points.size());
    std::int64_t inside = 0;
    for (auto _ : state)
    {
        inside = 0;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 64) reduction(+ : inside)
        for (std::int64_t k = 0; k < count; ++k)
            inside += query(s, s.points[static_cast<std::size_t>(k)]) ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    }
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["points"] = static_cast<double>(count);
    state.counters["inside"] = static_cast<double>(inside);
    state.counters["triangles"] = static_cast<double>(s.target.GetNumberOfTriangles());
}

void BM_IsInside(benchmark::State& state)
{
    RunQueries(state, [](const Setup& s, const P3f& p) { return s.tester->IsInside(p); });
}
void BM_IsInsidePreferX(benchmark::State& state)
{
    RunQueries(state, [](const Setup& s, const P3f& p) { return s.tester->IsInsidePreferX(p); });
}
void BM_IsInsidePreferZ(benchmark::State& state)
{
    RunQueries(state, [](const Setup& s, const P3f& p) { return s.tester->IsInsidePreferZ(p); });
}
void BM_IsInsideAlongZ(benchmark::State& state)
{
    RunQueries(state, [](const Setup& s, const P3f& p) { return s.tester->IsInsideAlongZ(p); });
}
void BM_NearestHitBelow(benchmark::State& state)
{
    RunQueries(state,
               [](const Setup& s, const P3f& p)
               {
                   float distance = 3e38f;
                   P3f normal;
                   std::int32_t key = -1;
                   s.down->GetNearestHit(p, distance, normal, key);
                   return distance < 0.0f;
               });
}

void BM_TesterConstruction(benchmark::State& state)
{
    Setup& s = Shared();
    for (auto _ : state)
    {
        Ardeval::qnvPointInMeshTester tester(s.meshes);
        benchmark::DoNotOptimize(tester.GetZIntersector().GetCellsPerAxis());
    }
    state.counters["triangles"] = static_cast<double>(s.target.GetNumberOfTriangles());
}

void Threads(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

BENCHMARK(BM_IsInside)->Apply(Threads);
BENCHMARK(BM_IsInsidePreferX)->Apply(Threads);
BENCHMARK(BM_IsInsidePreferZ)->Apply(Threads);
BENCHMARK(BM_IsInsideAlongZ)->Apply(Threads);
BENCHMARK(BM_NearestHitBelow)->Apply(Threads);
BENCHMARK(BM_TesterConstruction)->Unit(benchmark::kMillisecond)->UseRealTime();
