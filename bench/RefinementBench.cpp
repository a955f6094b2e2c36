// The grid stages of a refinement pass that run before any re-cut: lowering
// factors to a memory budget and turning the request boxes into tasks.
#include <qnArdevalCore/simulation/StockRefineSelection.h>

#include <benchmark/benchmark.h>

#include <random>

namespace
{
using Ardeval::StockRefineMemory;
using Ardeval::StockRefineSelection;
using Values = Ardeval::StockRefineFeatureDetection::RefineValues;

// side^3 sub-volumes of 16 nails, factors 1 to 16 drawn at random.
StockRefineMemory::Grid RandomGrid(int side)
{
    const ArdevalUtil::qnFieldCoordinateScaling axis(side * 16, 0.1f, float(side * 16 - 1) * 0.1f, 0.0f);
    StockRefineMemory::Grid grid(axis, axis, axis, 16, 16, 16);
    std::mt19937 rng(7u);
    std::uniform_int_distribution<int> power(0, 4);
    std::uniform_real_distribution<float> amount(100.0f, 5000.0f);
    for (Values& v : grid.elements)
        v = Values{1 << power(rng), 32, amount(rng), amount(rng), 0.5f};
    return grid;
}

void BM_RestrictMemoryConsumption(benchmark::State& state)
{
    const StockRefineMemory::Grid original = RandomGrid(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        StockRefineMemory::Grid grid = original;
        state.ResumeTiming();
        StockRefineMemory::RestrictMemoryConsumption(grid, 64.0f * 1048576.0f, 8, {}, 10000u);
        benchmark::DoNotOptimize(grid.elements.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(original.elements.size()));
}
BENCHMARK(BM_RestrictMemoryConsumption)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_SelectWholeStockBox(benchmark::State& state)
{
    const StockRefineMemory::Grid features = RandomGrid(int(state.range(0)));
    Ardeval::StockRefinedBox whole;
    const float box[6] = {-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f};
    std::copy(box, box + 6, whole.box);
    const float field[6] = {0, 0, 0, 1e5f, 1e5f, 1e5f};
    for (auto _ : state)
    {
        StockRefineMemory::Grid current(features.axes, Values{1, 32, 0, 0, 0});
        auto tasks = StockRefineSelection::SelectBoxTasks(current, features, {whole}, field, {}, {}, {});
        benchmark::DoNotOptimize(tasks.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(features.elements.size()));
}
BENCHMARK(BM_SelectWholeStockBox)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
} // namespace

// Feature detection over a cut three-direction stock: a 25 mm cube at 0.1 mm
// (about 250 nails along each axis, nails in all three directions) after
// 1,000 cuts (slots of a 10 mm end mill and a 2 mm tool at varying depths,
// every tenth a threaded plunge of the end mill below the slots), through the engine. Timed: DetectFeatures
// with all detectors (RefineMode 0) and with the thread detector alone (2),
// reported per row of sub-volumes, the unit the refinement lock is held for.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include "EngineToolTestSupport.h"

namespace
{
struct CutStock
{
    CutStock()
    {
        using Point = cadcam::qnTPoint3d<float>;
        engine.ForceDataModel(3);
        engine.SetPrecision(0.1f);
        const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine.SetStockCube(Point(0, 0, 0), Point(24.9f, 24.9f, 24.9f), none, noneMax);
        cadcam::qnToolShaft::PartList parts;
        parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(enginetooltest::Cylinder(1, 0, 20)));
        engine.SetTools({{enginetooltest::EndMill(), 1},
                         {enginetooltest::ToolPointer(new cadcam::qnGenericRevolvedTool(
                              enginetooltest::Holder(), enginetooltest::Arbor(), parts, enginetooltest::kMm)),
                          2}});
        std::mt19937 rng(11u);
        std::uniform_real_distribution<float> at(0.0f, 25.0f), depth(16.0f, 24.0f);
        auto frame = [](float x, float y, float z)
        {
            MATH::Frame<float> f;
            f.position = Point(x, y, z);
            return f;
        };
        for (int k = 0; k < 1000; ++k)
        {
            engine.SetCurrentCutTool(k % 10 == 9 ? 0u : std::uint64_t(k % 2));
            const float x = at(rng), y = at(rng), z = depth(rng);
            if (k % 10 == 9)
                engine.ThreadCut(frame(x, y, 26.0f), frame(x, y, z - 10.0f), 0.6f, 0.0f, false);
            else if (k % 2 == 0)
                engine.Cut(frame(-1.0f, y, z), frame(26.0f, y, z));
            else
                engine.Cut(frame(x, -1.0f, z), frame(x, 26.0f, z));
        }
        engine.OnSimulationEnded();
        stock = engine.GetExtFieldWorkpiece();
        layout = Detection::GetStockLayout(*stock, Detection::kRenderSubVolumeEdge);
        render = Detection::BuildFieldRenderSubVolumes(*stock, layout);
    }
    using Detection = Ardeval::StockRefineFeatureDetection;
    Ardeval::qnvEngine engine;
    Ardeval::qnvExtFieldWorkpiece* stock = nullptr;
    Ardeval::SubVolumeLayout layout;
    Ardeval::FieldRenderSubVolumes render{Ardeval::SubVolumeLayout()};
};

CutStock& SharedCutStock()
{
    static CutStock stock;
    return stock;
}

void BM_DetectFeatures(benchmark::State& state)
{
    CutStock& cut = SharedCutStock();
    Ardeval::qnvEngineDebug* settings = Ardeval::qnvEngineDebug::GetInstance();
    const std::int32_t mode = settings->m_RefineMode.value;
    settings->m_RefineMode.value = std::int32_t(state.range(0));
    std::int64_t refined = 0;
    for (auto _ : state)
    {
        CutStock::Detection::RefineValuesGrid grid =
            CutStock::Detection::CreateRefineValuesGrid(cut.layout, cut.render);
        CutStock::Detection::DetectFeatures(*cut.engine.GetStockRefine(), *cut.stock,
                                            *cut.engine.GetSimulationList(), cut.render, grid);
        benchmark::DoNotOptimize(grid.elements.data());
        refined = std::count_if(grid.elements.begin(), grid.elements.end(),
                                [](const CutStock::Detection::RefineValues& v) { return v.factor > 1; });
    }
    settings->m_RefineMode.value = mode;
    state.counters["refined"] = double(refined);
    const double rows = double(cut.layout.Get(0).count) * double(cut.layout.Get(1).count);
    state.counters["rows"] = rows;
    state.counters["nails x"] = double(cut.layout.Get(0).scaling.count);
    state.counters["time/row"] =
        benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DetectFeatures)->ArgName("RefineMode")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace

// The engine lock while a refinement pass runs: how long an engine call
// waits for the pass to give way. The pass takes the refinement lock for
// steps of 1 ms, as the real pass does around its work.
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Ardeval::StockRefine;
using LatencyClock = std::chrono::steady_clock;

void SpinFor(std::chrono::microseconds duration)
{
    const LatencyClock::time_point end = LatencyClock::now() + duration;
    while (LatencyClock::now() < end)
    {
    }
}

void BM_EngineCallLatencyDuringPass(benchmark::State& state)
{
    StockRefine refine(nullptr);
    std::atomic<bool> running{false};
    refine.GetResimulator().SetPassForTesting(
        [&](const std::vector<Ardeval::StockRefinedBox>&, ArdevalUtil::RefineNotifier*)
        {
            struct Running
            {
                std::atomic<bool>& flag;
                ~Running() { flag = false; }
            } mark{running};
            running = true;
            for (;;)
            {
                StockRefine::ScopedLock lock = refine.LockForRefinement(true);
                SpinFor(std::chrono::microseconds(1000));
                lock.Unlock();
                if (refine.IsAbortRequested())
                    throw StockRefine::AbortingException();
            }
        });
    Ardeval::StockRefinedBox box;
    std::fill(box.box + 3, box.box + 6, 1.0f);
    box.factor = 2;
    const int calls = int(state.range(0));
    double largest = 0.0;
    double total = 0.0;
    for (auto _ : state)
    {
        for (int call = 0; call < calls; ++call)
        {
            while (running.load())
                std::this_thread::yield();
            // A zero delay restarts the pass without the idle wait.
            refine.StartRefine({box}, 0);
            while (!running.load())
                std::this_thread::yield();
            const LatencyClock::time_point start = LatencyClock::now();
            refine.LockForEngineCall().Unlock();
            const double ms = std::chrono::duration<double, std::milli>(LatencyClock::now() - start).count();
            largest = std::max(largest, ms);
            total += ms;
        }
    }
    refine.StopWorker();
    state.counters["largest_ms"] = largest;
    state.counters["mean_ms"] = total / double(calls);
}
BENCHMARK(BM_EngineCallLatencyDuringPass)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// An engine call's lock with no worker (only the time is noted) and with an
// idle worker (the lock is really taken).
void BM_EngineCallLock(benchmark::State& state)
{
    StockRefine refine(nullptr);
    if (state.range(0) != 0)
        refine.StartAutoRefine(1 << 30);
    for (auto _ : state)
    {
        StockRefine::ScopedLock lock = refine.LockForEngineCall();
        benchmark::DoNotOptimize(lock.OwnsLock());
    }
    refine.StopWorker();
}
BENCHMARK(BM_EngineCallLock)->Arg(0)->Arg(1);
} // namespace
