// The healing pass over the three-direction pocket of the surface benches
// (100 x 100 x 20 mm at 0.1 mm, a 10 mm ball 2 mm deep), consistent and with
// 1 % of its surface sub-volumes corrupted, beside the library's defect
// count, which visits every nail; and the cost of a profile timer scope.
#include "ExtFieldSurfaceBenchStock.h"
#include "comparison/ThreadCountScope.h"

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvStockHealing.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>

#include <benchmark/benchmark.h>

#include <omp.h>

namespace
{
using Ardeval::qnvExtFieldWorkpiece;

qnvExtFieldWorkpiece& Stock()
{
    return *extfieldsurfacebench::PocketEngine().GetExtFieldWorkpiece();
}

struct SubVolumeCounts
{
    double checked = 0, skipped = 0;
};

// Of the sub-volumes the pass would look at: checked and skipped as uniform or sentinel-only.
SubVolumeCounts CountSubVolumes(qnvExtFieldWorkpiece& stock)
{
    SubVolumeCounts c;
    for (const Ardeval::qnBaseRenderSubVolume& r : stock.GetRenderManager().GetRenderSubVolumes().subVolumes.elements)
        (r.uniform || r.sentinelOnly ? c.skipped : c.checked) += 1;
    return c;
}

void HealConsistent(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    const comparertest::ThreadCountScope threads(std::int32_t(state.range(0)));
    for (auto _ : state)
        stock.HealStock(false, nullptr);
    const SubVolumeCounts c = CountSubVolumes(stock);
    state.counters["checked"] = c.checked;
    state.counters["skipped"] = c.skipped;
}
BENCHMARK(HealConsistent)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Removes the X-nail material inside every hundredth surface sub-volume;
// the pass heals it back from the Y and Z nails.
std::vector<std::array<std::int32_t, 3>> Corrupt(qnvExtFieldWorkpiece& stock)
{
    auto& grid = stock.GetRenderManager().GetRenderSubVolumes().subVolumes;
    const std::int32_t s = grid.GetEdgeLength();
    std::vector<std::array<std::int32_t, 3>> picked;
    std::size_t surface = 0;
    for (std::int32_t k = 0; k < grid.GetCountZ(); ++k)
        for (std::int32_t j = 0; j < grid.GetCountY(); ++j)
            for (std::int32_t i = 0; i < grid.GetCountX(); ++i)
                if (!grid(i, j, k).uniform && surface++ % 100 == 0)
                    picked.push_back({i, j, k});
    ArdevalUtil::qnFieldCoordinateScaling sc[3];
    stock.GetFieldScaling(sc[0], sc[1], sc[2]);
    Ardeval::qnvListSurface& x = stock.GetSurface(0);
    const Ardeval::qnvIntervalContext context;
    Ardeval::qnvVertexData lower, upper;
    upper.normal[2] = -1.0f;
    for (const auto& p : picked)
    {
        const float from = sc[0].GetCoordinate(s * p[0] + 1) - x.GetBaseOffset();
        const float to = sc[0].GetCoordinate(s * p[0] + s - 2) - x.GetBaseOffset();
        for (std::int32_t y = s * p[1] + 1; y < s * p[1] + s - 1 && y < sc[1].count; ++y)
            for (std::int32_t z = s * p[2] + 1; z < s * p[2] + s - 1 && z < sc[2].count; ++z)
                x.GetNailForWrite(y, z)->SubtractInterval(from, to, lower, upper, context);
    }
    stock.MarkAllNailsChanged();
    return picked;
}

void HealCorrupted(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    const comparertest::ThreadCountScope threads(std::int32_t(state.range(0)));
    std::size_t corrupted = 0, failing = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        corrupted = Corrupt(stock).size();
        std::vector<Ardeval::qnvHealNailBox> boxes;
        state.ResumeTiming();
        Ardeval::HealStockInBox(stock, false, nullptr, stock.GetFieldBox(), &boxes);
        failing = boxes.size();
    }
    state.counters["corrupted"] = double(corrupted);
    state.counters["secondMethod"] = double(failing);
}
BENCHMARK(HealCorrupted)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the library's own count over every nail of the three directions.
void CountNailDefects(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    for (auto _ : state)
        benchmark::DoNotOptimize(Ardeval::CountNailDefects(stock));
}
BENCHMARK(CountNailDefects)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000,000 scopes over eight names per thread, enabled or not.
void ProfileScopes(benchmark::State& state)
{
    static const char* const names[8] = {"Triangulate", "nailPointLinking", "3xMT", "3xMT Decompose",
                                         "3xMT subtract", "5xMT", "5xMT subtraction", "5xMT create triangles"};
    const bool enabled = state.range(0) != 0;
    const int threads = int(state.range(1));
    constexpr int kScopes = 1000000;
    for (auto _ : state)
    {
#pragma omp parallel num_threads(threads)
        for (int n = 0; n < kScopes; ++n)
        {
            const Ardeval::qnvProfileTimer timer(names[n & 7], enabled);
            benchmark::ClobberMemory();
        }
        Ardeval::ClearProfileTable();
    }
    state.counters["secondsPerScope"] =
        benchmark::Counter(double(kScopes) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ProfileScopes)->Args({1, 1})->Args({0, 1})->Args({1, 4})->Args({0, 4})->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
