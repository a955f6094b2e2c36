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
