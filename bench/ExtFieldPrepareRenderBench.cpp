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
//   same thread counts, alone and in turn with the full preparation (the
//   ratio against the goal comes from the medians in turn).
// The last case prints the times, the speed-ups and the ratios against the
// goals.
#include "ExtFieldSurfaceBenchStock.h"

#include "ExtFieldPassYardstick.h"
#include "ExtFieldStrippedPass.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <benchmark/benchmark.h>

#include <omp.h>

// Under callgrind each timed pass of the side-by-side case is dumped on its
// own ("full", "stripped"); elsewhere the requests do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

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

// Per sub-volume handed over, in order: its index and a hash of its
// triangles (corners with their keys, ids, positions, normals, colours,
// edges and level words).
class HashingConsumer final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        std::uint64_t h = 1469598103934665603ull;
        const auto mix = [&h](const void* data, std::size_t size)
        {
            const unsigned char* bytes = static_cast<const unsigned char*>(data);
            for (std::size_t b = 0; b < size; ++b)
                h = (h ^ bytes[b]) * 1099511628211ull;
        };
        for (const Brenvik::CubeTriangle& t : ct.builder.GetTriangleList().GetTriangles())
            for (int v = 0; v < 3; ++v)
            {
                const Brenvik::CubeTriangleVertex& p = t.vertices[v];
                mix(&p.key, sizeof p.key);
                mix(&p.index, sizeof p.index);
                mix(p.position, sizeof p.position);
                mix(p.normal, sizeof p.normal);
                mix(&p.colour, sizeof p.colour);
                mix(&p.cell, sizeof p.cell);
                mix(&t.levels[v], sizeof t.levels[v]);
            }
        handed.emplace_back(ct.linearIndex, h);
    }
    std::vector<std::pair<std::int64_t, std::uint64_t>> handed;
};

// Per thread count: medians of the full preparation and of the stripped
// pass, timed in turn.
std::map<int, std::pair<double, double>> g_besideMs;
std::pair<double, double> g_besideCpuMs;
double g_tileRefreshCpuMs = 0.0;
// The stripped pass on one thread: loop and serial thread CPU ms, and the
// loop's makespan on four workers.
struct StrippedProfile
{
    double loop = 0.0, serial = 0.0, loop4 = 0.0;
} g_strippedProfile;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The full preparation beside the stripped pass over the same sub-volumes,
// after a check that both hand over the same triangles.
void BM_FullBesideStrippedPass(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    Manager& manager = stock.GetRenderManager();
    const int threads = int(state.range(0));
    const CaseSettings settings(threads);
    const qnvEngineDebug& s = *qnvEngineDebug::GetInstance();
    manager.UpdateAfterCut();
    const auto full = [&](qnPrimitivesHandler& consumer)
    {
        manager.InvalidateAllSubVolumes();
        qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
        const double start = omp_get_wtime();
        manager.PrepareRender(consumer, selector, kNoFilter, true);
        return 1e3 * (omp_get_wtime() - start);
    };
    HashingConsumer ours;
    for (int warm = 0; warm < 2; ++warm)
    {
        ours.handed.clear();
        full(ours);
    }
    std::vector<std::int32_t> indices;
    for (const auto& entry : ours.handed)
        indices.push_back(std::int32_t(entry.first));
    const qnvVertexDataVisualizer& visualizer = *stock.GetEngineSharedData();
    extfieldstrippedpass::Options options;
    options.threads = threads;
    options.strategy = manager.GetSubdivisionStrategy();
    options.meshQuality = visualizer.GetMeshQuality();
    const float threshold = visualizer.GetEdgesThreshold();
    options.weight = 1.0f - (threshold < 0.0f ? s.m_EdgesThreshold.value : threshold);
    options.decimation = s.m_EnableDecimation5x.value;
    const qnvExtFieldRenderManager::RenderInstance::Grid& grid = manager.GetRenderSubVolumes().subVolumes;
    qnvCollectTrianglePool pool(grid);
    HashingConsumer stripped;
    for (int warm = 0; warm < 2; ++warm)
    {
        stripped.handed.clear();
        extfieldstrippedpass::Run(pool, grid, stock, indices, stripped, options);
    }
    // The pending sub-volumes the last batch forces out come in the order
    // of the pool's map, which depends on its history: compared per index.
    std::sort(ours.handed.begin(), ours.handed.end());
    std::sort(stripped.handed.begin(), stripped.handed.end());
    const bool same = ours.handed == stripped.handed;
    // On one thread the calling thread does all the work: its CPU time is
    // the load-proof measure there.
    std::vector<double> oursMs, strippedMs, oursCpuMs, strippedCpuMs;
    const char* rounds = std::getenv("QN_BENCH_ROUNDS");
    const int roundCount = rounds != nullptr ? std::max(1, std::atoi(rounds)) : 7;
    for (auto _ : state)
        for (int round = 0; round < roundCount; ++round)
        {
            CountingConsumer a, b;
            double cpu = extfieldstrippedpass::ThreadSeconds();
            CALLGRIND_ZERO_STATS;
            oursMs.push_back(full(a));
            CALLGRIND_DUMP_STATS_AT("full");
            oursCpuMs.push_back(1e3 * (extfieldstrippedpass::ThreadSeconds() - cpu));
            const double start = omp_get_wtime();
            cpu = extfieldstrippedpass::ThreadSeconds();
            CALLGRIND_ZERO_STATS;
            extfieldstrippedpass::Run(pool, grid, stock, indices, b, options);
            CALLGRIND_DUMP_STATS_AT("stripped");
            strippedCpuMs.push_back(1e3 * (extfieldstrippedpass::ThreadSeconds() - cpu));
            strippedMs.push_back(1e3 * (omp_get_wtime() - start));
        }
    g_besideMs[threads] = {Median(oursMs), Median(strippedMs)};
    if (threads == 1)
    {
        // The tile summaries a full preparation refreshes before its walk
        // (on the pass's team when it has one), on this thread alone.
        manager.InvalidateAllSubVolumes();
        qnvExtFieldRenderManager::RenderInstance& instance = manager.GetRenderSubVolumes();
        const double tiles = extfieldstrippedpass::ThreadSeconds();
        for (int d = 0; d < 3; ++d)
        {
            qnvExtFieldRenderManager::RenderInstance::Tiling& tiling = instance.GetTiling(d);
            const std::int32_t perRow = tiling.GetLayout().groupsPerRow;
            for (std::size_t g = 0; perRow > 0 && g < tiling.GetGroupCount(); ++g)
                tiling.GetCurrentGroup(std::int32_t(g % std::size_t(perRow)), std::int32_t(g / std::size_t(perRow)));
        }
        g_tileRefreshCpuMs = 1e3 * (extfieldstrippedpass::ThreadSeconds() - tiles);
        state.counters["tile_refresh_cpu_ms"] = g_tileRefreshCpuMs;
        g_besideCpuMs = {Median(oursCpuMs), Median(strippedCpuMs)};
        state.counters["full_cpu_per_stripped"] = g_besideCpuMs.first / g_besideCpuMs.second;
        // The thread goal's floor from one pass's thread CPU times, which the
        // machine's load hardly moves: the serial part stays, the loop runs
        // on four workers as the dynamic schedule would share it out.
        extfieldstrippedpass::Profile profile;
        CountingConsumer c;
        extfieldstrippedpass::Run(pool, grid, stock, indices, c, options, &profile);
        const double loop = extfieldstrippedpass::LoopMakespan(profile, 1);
        const double loop4 = extfieldstrippedpass::LoopMakespan(profile, 4);
        g_strippedProfile = {1e3 * loop, 1e3 * profile.serial, 1e3 * loop4};
        state.counters["loop_cpu_ms"] = 1e3 * loop;
        state.counters["serial_cpu_ms"] = 1e3 * profile.serial;
        state.counters["loop4_ms"] = 1e3 * loop4;
        state.counters["ceiling4"] = (loop + profile.serial) / (loop4 + profile.serial);
        state.counters["loop2_ms"] = 1e3 * extfieldstrippedpass::LoopMakespan(profile, 2);
        // The same sub-volumes in linear order, as the yardstick batches
        // them: whether the order shares the loop out worse.
        std::vector<std::int32_t> linear = indices;
        std::sort(linear.begin(), linear.end());
        extfieldstrippedpass::Profile sorted;
        CountingConsumer d;
        extfieldstrippedpass::Run(pool, grid, stock, linear, d, options, &sorted);
        state.counters["linear_loop_cpu_ms"] = 1e3 * extfieldstrippedpass::LoopMakespan(sorted, 1);
        state.counters["linear_loop2_ms"] = 1e3 * extfieldstrippedpass::LoopMakespan(sorted, 2);
        state.counters["linear_loop4_ms"] = 1e3 * extfieldstrippedpass::LoopMakespan(sorted, 4);
        state.counters["linear_serial_cpu_ms"] = 1e3 * sorted.serial;
    }
    state.counters["sub_volumes"] = double(indices.size());
    state.counters["same_triangles"] = same ? 1.0 : 0.0;
    state.counters["full_ms"] = g_besideMs[threads].first;
    state.counters["stripped_ms"] = g_besideMs[threads].second;
    state.counters["full_per_stripped"] = g_besideMs[threads].first / g_besideMs[threads].second;
    if (!same)
        state.SkipWithError("the stripped pass hands over other triangles");
}
BENCHMARK(BM_FullBesideStrippedPass)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Per thread count: medians of the full preparation and of the yardstick
// pass timed in turn (wall ms), and on one thread their thread CPU ms.
std::map<int, std::pair<double, double>> g_turnMs;
std::pair<double, double> g_turnCpuMs;
// Per thread count: the median, least and greatest of the rounds' own
// full / yardstick ratios (each pair ran back to back).
struct PairedRatio
{
    double median = 0.0, least = 0.0, greatest = 0.0;
};
std::map<int, PairedRatio> g_turnRatio;

// The full preparation and the yardstick pass in turn, the first of each
// order swapped every round, so that the machine's load drift falls on both;
// the first round only warms up. Under callgrind (started with
// --instr-atstart=no) only the timed passes are counted, each dumped on its
// own ("full", "yardstick").
void BM_FullInTurnWithYardstick(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock();
    Manager& manager = stock.GetRenderManager();
    const int threads = int(state.range(0));
    const CaseSettings settings(threads);
    manager.UpdateAfterCut();
    const auto grid = extfieldpassyardstick::MakeRenderGrid(stock, 32);
    qnvCollectTrianglePool pool(*grid);
    extfieldpassyardstick::PassOptions options;
    options.repairMode = 2;
    options.threads = threads;
    std::uint64_t fullTriangles = 0, yardstickTriangles = 0;
    const auto full = [&]
    {
        manager.InvalidateAllSubVolumes();
        CountingConsumer consumer;
        qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
        const double start = omp_get_wtime();
        manager.PrepareRender(consumer, selector, kNoFilter, true);
        const double ms = 1e3 * (omp_get_wtime() - start);
        fullTriangles = consumer.triangles;
        return ms;
    };
    const auto yardstick = [&]
    {
        CountingConsumer consumer;
        const double start = omp_get_wtime();
        extfieldpassyardstick::RunPass(pool, *grid, stock, consumer, options);
        const double ms = 1e3 * (omp_get_wtime() - start);
        yardstickTriangles = consumer.triangles;
        return ms;
    };
    const char* rounds = std::getenv("QN_BENCH_ROUNDS");
    const int roundCount = rounds != nullptr ? std::max(1, std::atoi(rounds)) : 7;
    std::vector<double> fullMs, yardstickMs, fullCpuMs, yardstickCpuMs;
    for (auto _ : state)
        for (int round = 0; round <= roundCount; ++round)
        {
            double f = 0.0, y = 0.0, fc = 0.0, yc = 0.0;
            for (int turn = 0; turn < 2; ++turn)
            {
                const bool fullNow = (turn == 0) == (round % 2 == 0);
                if (round > 0)
                {
                    CALLGRIND_START_INSTRUMENTATION;
                    CALLGRIND_ZERO_STATS;
                }
                const double cpu = extfieldstrippedpass::ThreadSeconds();
                const double ms = fullNow ? full() : yardstick();
                const double cpuMs = 1e3 * (extfieldstrippedpass::ThreadSeconds() - cpu);
                if (round > 0)
                {
                    if (fullNow)
                        CALLGRIND_DUMP_STATS_AT("full");
                    else
                        CALLGRIND_DUMP_STATS_AT("yardstick");
                    CALLGRIND_STOP_INSTRUMENTATION;
                }
                (fullNow ? f : y) = ms;
                (fullNow ? fc : yc) = cpuMs;
            }
            if (round == 0)
                continue;
            fullMs.push_back(f);
            yardstickMs.push_back(y);
            fullCpuMs.push_back(fc);
            yardstickCpuMs.push_back(yc);
        }
    g_turnMs[threads] = {Median(fullMs), Median(yardstickMs)};
    std::vector<double> ratios;
    for (std::size_t r = 0; r < fullMs.size(); ++r)
        ratios.push_back(fullMs[r] / yardstickMs[r]);
    if (!ratios.empty())
        g_turnRatio[threads] = {Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                                *std::max_element(ratios.begin(), ratios.end())};
    state.counters["paired_ratio"] = g_turnRatio[threads].median;
    if (threads == 1)
    {
        g_turnCpuMs = {Median(fullCpuMs), Median(yardstickCpuMs)};
        state.counters["full_cpu_per_yardstick"] = g_turnCpuMs.first / g_turnCpuMs.second;
    }
    state.counters["full_ms"] = g_turnMs[threads].first;
    state.counters["yardstick_ms"] = g_turnMs[threads].second;
    state.counters["full_per_yardstick"] = g_turnMs[threads].first / g_turnMs[threads].second;
    state.counters["full_triangles"] = double(fullTriangles);
    state.counters["yardstick_triangles"] = double(yardstickTriangles);
}
BENCHMARK(BM_FullInTurnWithYardstick)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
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
    if (g_besideMs.count(1) != 0 && g_besideMs.count(4) != 0)
    {
        const auto [ours1, stripped1] = g_besideMs[1];
        const auto [ours4, stripped4] = g_besideMs[4];
        std::printf("  beside the stripped pass (wall, medians in turn): 1 thread %.1f / %.1f ms = %.2f, 4 threads "
                    "%.1f / %.1f ms = %.2f; speed-up ours %.2f, stripped %.2f (goal >= 2.5)\n",
                    ours1, stripped1, ours1 / stripped1, ours4, stripped4, ours4 / stripped4, ours1 / ours4,
                    stripped1 / stripped4);
    }
    if (g_besideMs.count(2) != 0)
        std::printf("  beside the stripped pass, 2 threads: %.1f / %.1f ms = %.2f\n", g_besideMs[2].first,
                    g_besideMs[2].second, g_besideMs[2].first / g_besideMs[2].second);
    if (g_besideCpuMs.second > 0.0)
        std::printf("  1 thread, thread CPU (medians in turn): full %.1f ms / stripped %.1f ms = %.2f\n",
                    g_besideCpuMs.first, g_besideCpuMs.second, g_besideCpuMs.first / g_besideCpuMs.second);
    if (g_tileRefreshCpuMs > 0.0)
        std::printf("  of the full preparation's serial walk, %.1f ms (thread CPU) refresh the tile summaries; the "
                    "parallel path does that on its team\n",
                    g_tileRefreshCpuMs);
    if (g_strippedProfile.loop > 0.0)
    {
        const StrippedProfile& p = g_strippedProfile;
        std::printf("  stripped pass, thread CPU on 1 thread: loop %.1f ms, serial repair and hand-over %.1f ms; the "
                    "loop shared out on 4 workers %.1f ms -> at most %.2f on 4 threads\n",
                    p.loop, p.serial, p.loop4, (p.loop + p.serial) / (p.loop4 + p.serial));
    }
    // Against the goal: the medians in turn; the separate cases ran at
    // other times, so the load's drift enters their ratio.
    for (const int t : {1, 2, 4})
    {
        const double ratio = g_yardstickMs[t] > 0.0 ? g_fullMs[t] / g_yardstickMs[t] : 0.0;
        std::printf("  %d thread(s), separate cases: full %.1f ms / yardstick pass %.1f ms = %.2f\n", t, g_fullMs[t],
                    g_yardstickMs[t], ratio);
    }
    if (g_turnCpuMs.second > 0.0)
        std::printf("  1 thread, thread CPU (medians in turn): full %.1f ms / yardstick pass %.1f ms = %.2f\n",
                    g_turnCpuMs.first, g_turnCpuMs.second, g_turnCpuMs.first / g_turnCpuMs.second);
    for (const auto& [t, ms] : g_turnMs)
    {
        const double ratio = ms.second > 0.0 ? ms.first / ms.second : 0.0;
        const PairedRatio& paired = g_turnRatio[t];
        std::printf("  %d thread(s), in turn (medians): full %.1f ms / yardstick pass %.1f ms = %.2f (goal <= 1.1: %s); "
                    "per pair %.2f (%.2f-%.2f)\n",
                    t, ms.first, ms.second, ratio, ratio <= 1.1 ? "met" : "not met", paired.median, paired.least,
                    paired.greatest);
    }
}
BENCHMARK(BM_PrepareRenderSummary)->Iterations(1);
} // namespace
} // namespace extfieldpreparerenderbench
