// The refinement of one sub-volume: its refined stock at the factor, the
// trimming to the engine stock's material, the re-cut of the moves that
// touch it and the collection of its core, on a three-direction stock of 250
// nails per axis cut by 200 moves. A flat-faced pass refines 16 cells of the
// uncut flat top at factor 4 as one job, every task with its x and y face
// bits, with the border-nail import and export on and off (goal: at most 5 %
// over the pass without them). Every pass of that case starts from an empty
// store, so both arms wait on the same lower neighbours; a store kept from
// the pass before would let one arm skip the waits the other makes.
#include "RefinementJobThreads.h"
#include "engine/RefineSceneSupport.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefinePrimitives.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvBorderNailStore.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <time.h>

namespace
{
struct PassScene
{
    PassScene()
        : engine(std::make_unique<Ardeval::qnvEngine>()), stock(refinetest::MakeStock(124.5f, 0.5f)),
          layout(refinetest::MakeLayout(*stock, 16)), list(std::make_shared<Ardeval::qnvSimulationList>())
    {
        list->AppendTool(refinetest::BallTool(3.0));
        // 200 moves of 2 units: 20 passes 1 apart over the middle sub-volumes.
        refinetest::AppendZigzag(*list, 50.0f, 70.0f, 56.0f, 75.0f, 1.0f, 60.0f);
        refinetest::CutPlainly(*stock, *list, refinetest::AllMoves(*list), 0.01f);
        map = std::make_shared<Ardeval::qnvSubVolumeMoveMap>(layout, refinetest::SweptBallBoxes(*list, 3.0f),
                                                             0.0f);
        engine->GetStockRefine()->GetResimulator().SetTaskInputsForTesting(engine.get(), stock.get(), layout,
                                                                           list, map);
    }

    std::unique_ptr<Ardeval::qnvEngine> engine;
    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> stock;
    Ardeval::SubVolumeLayout layout;
    std::shared_ptr<Ardeval::qnvSimulationList> list;
    std::shared_ptr<Ardeval::qnvSubVolumeMoveMap> map;
};

PassScene& Scene()
{
    static PassScene scene;
    return scene;
}

void BM_RefineSubVolume(benchmark::State& state)
{
    PassScene& scene = Scene();
    Ardeval::RefineTask task;
    // The sub-volume around (60, 65, 60), which most of the moves cross.
    task.x = 7;
    task.y = 8;
    task.z = 7;
    task.factor = static_cast<std::int32_t>(state.range(0));
    Ardeval::StockRefineResimulator& resimulator = scene.engine->GetStockRefine()->GetResimulator();
    std::uint64_t triangles = 0;
    for (auto _ : state)
    {
        Ardeval::RefineStatistics statistics;
        resimulator.RefineSubVolume(task, false, statistics);
        triangles = statistics.triangleCount;
    }
    state.counters["moves"] = static_cast<double>(scene.map->GetMoves(task.x, task.y, task.z).size());
    state.counters["points"] = static_cast<double>(triangles);
    state.counters["nailsPerAxis"] = static_cast<double>(scene.layout.Get(0).scaling.count);
}
BENCHMARK(BM_RefineSubVolume)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
// Four sub-volumes the moves cross, refined at factor 2, 4 or 8 by 1 or 4
// refinement threads sharing the engine lock: the tasks' own scaling, without
// the job worker.
void BM_RefineFourSubVolumes(benchmark::State& state)
{
    PassScene& scene = Scene();
    const int threads = static_cast<int>(state.range(0));
    const std::int32_t factor = static_cast<std::int32_t>(state.range(1));
    Ardeval::StockRefineResimulator& resimulator = scene.engine->GetStockRefine()->GetResimulator();
    const std::int32_t cells[4][2] = {{7, 8}, {8, 8}, {7, 9}, {8, 9}};
    Ardeval::RefineStatistics sums[4];
    for (auto _ : state)
    {
#pragma omp parallel for num_threads(threads) schedule(static, 1)
        for (int k = 0; k < 4; ++k)
        {
            const Ardeval::StockRefineResimulator::RefinementThreadMark mark;
            Ardeval::RefineTask task;
            task.x = cells[k][0];
            task.y = cells[k][1];
            task.z = 7;
            task.factor = factor;
            Ardeval::RefineStatistics statistics;
            resimulator.RefineSubVolume(task, threads > 1, statistics);
            sums[k].AddTaskFigures(statistics);
        }
    }
    state.SetItemsProcessed(state.iterations() * 4);
    // Milliseconds per task of each step: the steps that stretch with threads.
    Ardeval::RefineStatistics total;
    for (const Ardeval::RefineStatistics& s : sums)
        total.AddTaskFigures(s);
    const double perTask =
        1e3 / (4.0 * static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())));
    state.counters["initMs"] = total.stockInitTime * perTask;
    state.counters["recutMs"] = total.recutTime * perTask;
    state.counters["redrawMs"] = total.redrawTime * perTask;
    state.counters["taskMs"] = total.taskTime * perTask;
    // The slowest task bounds the four-thread time.
    float slowest = 0.0f;
    for (const Ardeval::RefineStatistics& s : sums)
        slowest = std::max(slowest, s.taskTime);
    state.counters["slowestMs"] = slowest * perTask * 4.0;
}
BENCHMARK(BM_RefineFourSubVolumes)
    ->ArgsProduct({{1, 4}, {2, 4, 8}})
    ->ArgNames({"threads", "factor"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same four sub-volumes as one job of the process-wide job worker, whose
// loop runs on 1 or 4 threads.
void BM_RefineFourSubVolumesAsJob(benchmark::State& state)
{
    PassScene& scene = Scene();
    refinebench::UseJobThreadCount(static_cast<int>(state.range(0)));
    Ardeval::StockRefineResimulator& resimulator = scene.engine->GetStockRefine()->GetResimulator();
    const std::int32_t cells[4][2] = {{7, 8}, {8, 8}, {7, 9}, {8, 9}};
    std::vector<Ardeval::RefineTask> tasks(4);
    for (int k = 0; k < 4; ++k)
    {
        tasks[std::size_t(k)].x = cells[k][0];
        tasks[std::size_t(k)].y = cells[k][1];
        tasks[std::size_t(k)].z = 7;
        tasks[std::size_t(k)].factor = 4;
    }
    for (auto _ : state)
    {
        Ardeval::RefineStatistics statistics;
        resimulator.RunTasks(tasks, statistics);
        benchmark::DoNotOptimize(statistics.triangleCount);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_RefineFourSubVolumesAsJob)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

double g_flatSeconds[2] = {0.0, 0.0};
double g_flatProcessSeconds[2] = {0.0, 0.0};

// Processor seconds of every thread of the process: the job's threads
// included, which the benchmark's own CPU figure leaves out.
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Arg 1: import and export on; 0: off.
void BM_RefineFlatTopWithBorders(benchmark::State& state)
{
    PassScene& scene = Scene();
    refinebench::UseJobThreadCount(4);
    const bool on = state.range(0) != 0;
    Ardeval::StockRefineResimulator& resimulator = scene.engine->GetStockRefine()->GetResimulator();
    resimulator.SetBorderExchangeForTesting(on);
    const std::int32_t top = scene.layout.Get(2).count - 1;
    std::vector<Ardeval::RefineTask> tasks;
    for (std::int32_t y = 6; y < 10; ++y)
        for (std::int32_t x = 6; x < 10; ++x)
        {
            Ardeval::RefineTask t;
            t.x = x;
            t.y = y;
            t.z = top;
            t.factor = 4;
            t.flatFaceMask = 3;
            tasks.push_back(t);
        }
    Ardeval::BorderNailStore& store = scene.stock->GetRenderManager().GetBorderNailStore();
    double best = 1e30, processor = 0.0;
    std::uint64_t triangles = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        store.Clear();
        state.ResumeTiming();
        const double cpu0 = ProcessSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<Ardeval::RefineTask> job = tasks;
        Ardeval::RefineStatistics statistics;
        resimulator.RunTasks(job, statistics);
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        processor += ProcessSeconds() - cpu0;
        triangles = statistics.triangleCount;
    }
    state.counters["processMs"] =
        1e3 * processor / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["triangles"] = double(triangles);
    resimulator.SetBorderExchangeForTesting(true);
    g_flatSeconds[on ? 1 : 0] = best;
    g_flatProcessSeconds[on ? 1 : 0] = processor;
    state.counters["tasks"] = double(tasks.size());
    state.counters["borderEntries"] =
        double(scene.stock->GetRenderManager().GetBorderNailStore().GetEntryCount());
    if (g_flatSeconds[0] > 0.0 && g_flatSeconds[1] > 0.0)
        std::printf(
            "flat top at factor 4: with borders / without = %.3f, processor time %.3f (goal <= 1.05)\n",
            g_flatSeconds[1] / g_flatSeconds[0], g_flatProcessSeconds[1] / g_flatProcessSeconds[0]);
}
BENCHMARK(BM_RefineFlatTopWithBorders)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
