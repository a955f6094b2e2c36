// The render preparation of the three-direction stock on the pocket of
// EngineCutBench (100 x 100 x 20 mm at 0.1 mm, the 1,000-move zig-zag of a
// 10 mm ball 2 mm deep, cut through the facade into data model 3 before the
// timing; ExtFieldSurfaceBenchStock.h):
// - full: every sub-volume invalidated, then PrepareRender with the renderer
//   selector forcing all into a counting consumer, T-vertex repair mode 2,
//   on 1, 2 and 4 triangulation threads;
// - incremental: one more 10 mm move of the ball 0.5 mm deeper (cut outside
//   the timing), then PrepareRender of the changed sub-volumes;
// - yardstick: the pass of ExtFieldSurfaceBench (all sub-volumes through the
//   pool, no selection, uniformity, heals or consumer bookkeeping) at the
//   same thread counts.
// The last case prints the times, the speed-ups and the ratios against the
// goals.
#include "ExtFieldSurfaceBenchStock.h"

#include "ExtFieldPassYardstick.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <map>

namespace extfieldpreparerenderbench
{
namespace
{
using namespace Ardeval;
using Manager = qnvExtFieldRenderManager;

class CountingConsumer final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        triangles += ct.builder.GetTriangleList().GetTriangleCount();
    }
    std::uint64_t triangles = 0;
};

std::map<int, double> g_fullMs, g_yardstickMs;
// Per thread count: {triangulation, T-vertex repair} ms of the last pass.
std::map<int, std::pair<double, double>> g_fullPhases, g_yardstickPhases;
double g_incrementalMs = 0.0;

// The settings of a case, restored after it.
class CaseSettings
{
public:
    explicit CaseSettings(int threads)
    {
        qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
        m_threads = s.m_TriangulateOpenMPThreads.value;
        m_eliminate = s.m_EliminateTVertices.value;
        m_type = s.m_TVertexRepairType5x.value;
        s.m_TriangulateOpenMPThreads.value = threads;
        s.m_EliminateTVertices.value = 1;
        s.m_TVertexRepairType5x.value = 2;
    }
    ~CaseSettings()
    {
        qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
        s.m_TriangulateOpenMPThreads.value = m_threads;
        s.m_EliminateTVertices.value = m_eliminate;
        s.m_TVertexRepairType5x.value = m_type;
    }
    CaseSettings(const CaseSettings&) = delete;
    CaseSettings& operator=(const CaseSettings&) = delete;

private:
    std::int32_t m_threads, m_eliminate, m_type;
};

qnvExtFieldWorkpiece& Stock()
{
    qnvExtFieldWorkpiece& stock = extfieldsurfacebench::PocketStock();
    if (stock.GetEngineSharedData().IsNull())
        stock.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    return stock;
}

const qnTriangulationFilter kNoFilter;

// The phases of the last pass: the parallel triangulation, then the serial
// T-vertex repair and hand-over, which bound the thread speed-up.
void PhaseCounters(benchmark::State& state, const Manager::PassReport& report)
{
    state.counters["triangulate_ms"] = 1e3 * report.triangulateSeconds;
    state.counters["repair_ms"] = 1e3 * report.repairSeconds;
    state.counters["handover_ms"] = 1e3 * report.handOverSeconds;
}

void BM_PrepareRenderFull(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    Manager& manager = stock.GetRenderManager();
    const int threads = int(state.range(0));
    const CaseSettings settings(threads);
    manager.UpdateAfterCut();
    // As the yardstick: the first pass after the cut gives the new surface
    // elements their vertex ids and fills the pool; the steady state is timed.
    {
        CountingConsumer warm;
        qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
        manager.PrepareRender(warm, selector, kNoFilter, true);
    }
    Manager::PassReport report;
    std::uint64_t triangles = 0;
    double ms = 0.0;
    for (auto _ : state)
    {
        manager.InvalidateAllSubVolumes();
        CountingConsumer consumer;
        qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
        const double start = omp_get_wtime();
        report = manager.PrepareRender(consumer, selector, kNoFilter, true);
        ms += 1e3 * (omp_get_wtime() - start);
        triangles = consumer.triangles;
    }
    g_fullMs[threads] = ms / double(state.iterations());
    g_fullPhases[threads] = {1e3 * report.triangulateSeconds, 1e3 * report.repairSeconds};
    state.counters["selected"] = double(report.selected);
    state.counters["triangles"] = double(triangles);
    state.counters["heals"] = double(report.localHeals + report.longHeals);
    PhaseCounters(state, report);
}
BENCHMARK(BM_PrepareRenderFull)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PrepareRenderAfterOneMove(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    qnvEngine& engine = extfieldsurfacebench::PocketEngine();
    Manager& manager = stock.GetRenderManager();
    const CaseSettings settings(4);
    // Drawn once, so that only what the moves reach is changed.
    {
        CountingConsumer consumer;
        qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
        manager.PrepareRender(consumer, selector, kNoFilter, true);
    }
    const float z = extfieldsurfacebench::kTop - extfieldsurfacebench::kDepth - 0.5f;
    float y = 20.5f;
    Manager::PassReport report;
    std::uint64_t triangles = 0, uniform = 0, changed = 0;
    double ms = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        engine.Cut(extfieldsurfacebench::PocketAt(30.0f, y, z), extfieldsurfacebench::PocketAt(40.0f, y, z));
        engine.OnSimulationEnded();
        y += 3.0f;
        changed = 0;
        for (const qnBaseRenderSubVolume& r : manager.GetRenderSubVolumes().subVolumes.elements)
            changed += r.changed ? 1 : 0;
        state.ResumeTiming();
        CountingConsumer consumer;
        qnRendererSubvolumeSelector selector(stock, nullptr, false, false, qnRendererSubvolumeSelector::Everything());
        const double start = omp_get_wtime();
        report = manager.PrepareRender(consumer, selector, kNoFilter, true);
        ms += 1e3 * (omp_get_wtime() - start);
        triangles = consumer.triangles;
    }
    uniform = 0;
    for (const qnBaseRenderSubVolume& r : manager.GetRenderSubVolumes().subVolumes.elements)
        uniform += r.uniform ? 1 : 0;
    g_incrementalMs = ms / double(state.iterations());
    state.counters["selected"] = double(report.selected);
    state.counters["changed"] = double(changed);
    state.counters["uniform"] = double(uniform);
    state.counters["triangles"] = double(triangles);
    state.counters["heals"] = double(report.localHeals + report.longHeals);
}
BENCHMARK(BM_PrepareRenderAfterOneMove)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YardstickPass(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    const int threads = int(state.range(0));
    const auto grid = extfieldpassyardstick::MakeRenderGrid(stock, 32);
    qnvCollectTrianglePool pool(*grid);
    extfieldpassyardstick::PassOptions options;
    options.repairMode = 2;
    options.threads = threads;
    {
        CountingConsumer warm;
        extfieldpassyardstick::RunPass(pool, *grid, stock, warm, options);
    }
    double ms = 0.0;
    std::uint64_t triangles = 0;
    Manager::PassReport report;
    for (auto _ : state)
    {
        CountingConsumer consumer;
        const double start = omp_get_wtime();
        report = extfieldpassyardstick::RunPass(pool, *grid, stock, consumer, options);
        ms += 1e3 * (omp_get_wtime() - start);
        triangles = consumer.triangles;
    }
    g_yardstickMs[threads] = ms / double(state.iterations());
    g_yardstickPhases[threads] = {1e3 * report.triangulateSeconds, 1e3 * report.repairSeconds};
    state.counters["triangles"] = double(triangles);
    PhaseCounters(state, report);
}
BENCHMARK(BM_YardstickPass)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Registered last: the figures against the goals.
void BM_PrepareRenderSummary(benchmark::State& state)
{
    for (auto _ : state)
    {
    }
    const double full4 = g_fullMs[4], full1 = g_fullMs[1];
    const double incremental = g_incrementalMs > 0.0 ? full4 / g_incrementalMs : 0.0;
    const double speedup = full4 > 0.0 ? full1 / full4 : 0.0;
    std::printf("full preparation: %.1f ms on 1 thread, %.1f on 2, %.1f on 4; after one move %.2f ms (4 threads)\n",
                full1, g_fullMs[2], full4, g_incrementalMs);
    std::printf("  full / incremental = %.1f (goal >= 20: %s); 4 threads speed-up %.2f (goal >= 2.5: %s)\n",
                incremental, incremental >= 20.0 ? "met" : "not met", speedup, speedup >= 2.5 ? "met" : "not met");
    // The floor of the thread goal: the repair runs serially (each repair
    // reads the edge vertices earlier ones stored), so only the triangulation
    // scales. The yardstick is the stripped pass: the parallel triangulation
    // and the same serial repair, nothing else.
    const auto [triangulate1, repair1] = g_fullPhases[1];
    const double repair4 = g_fullPhases[4].second;
    const double cap = repair4 + triangulate1 / 4.0 > 0.0 ? (repair1 + triangulate1) / (repair4 + triangulate1 / 4.0) : 0.0;
    const double stripped = g_yardstickMs[4] > 0.0 ? g_yardstickMs[1] / g_yardstickMs[4] : 0.0;
    std::printf("  floor: triangulation %.1f ms on 1 thread, %.1f on 4; serial repair %.1f / %.1f ms -> at most %.2f "
                "on 4 threads\n",
                triangulate1, g_fullPhases[4].first, repair1, repair4, cap);
    std::printf("  stripped pass (parallel triangulation + the same serial repair): 4 threads speed-up %.2f "
                "(triangulation %.1f / %.1f ms, repair %.1f / %.1f ms)\n",
                stripped, g_yardstickPhases[1].first, g_yardstickPhases[4].first, g_yardstickPhases[1].second,
                g_yardstickPhases[4].second);
    for (const int t : {1, 2, 4})
    {
        const double ratio = g_yardstickMs[t] > 0.0 ? g_fullMs[t] / g_yardstickMs[t] : 0.0;
        std::printf("  %d thread(s): full %.1f ms / yardstick pass %.1f ms = %.2f (goal <= 1.1: %s)\n", t, g_fullMs[t],
                    g_yardstickMs[t], ratio, ratio <= 1.1 ? "met" : "not met");
    }
}
BENCHMARK(BM_PrepareRenderSummary)->Iterations(1);
} // namespace
} // namespace extfieldpreparerenderbench
