// The refinement job worker around its tasks: posting a pass's tasks as jobs,
// the OpenMP loop that hands them out under the shared refinement lock, and
// the statistics and progress bookkeeping. Each task does a fixed amount of
// work, so the time over the tasks' own work is the worker's cost.
#include "RefinementJobThreads.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using Ardeval::RefineStatistics;
using Ardeval::RefineTask;
using Ardeval::StockRefineResimulator;

class FixedWorkSteps final : public StockRefineResimulator::PassSteps
{
public:
    explicit FixedWorkSteps(int work) : m_work(work) {}
    std::vector<RefineTask> SelectTasks(StockRefineResimulator&,
                                        const std::vector<Ardeval::StockRefinedBox>&) override
    {
        return {};
    }
    void RunTask(StockRefineResimulator&, const RefineTask& task, bool, RefineStatistics& s) override
    {
        double x = task.x;
        for (int i = 0; i < m_work; ++i)
            x = std::sqrt(x + i);
        benchmark::DoNotOptimize(x);
        s.triangleCount = 1;
    }
    bool IsFaceReady(StockRefineResimulator&, const RefineTask&, std::int32_t) override { return true; }
    bool IsZoomedIn(StockRefineResimulator&) override { return false; }

private:
    int m_work;
};

// Runs the tasks as one pass with range(1) threads in the job's loop.
void RunPass(benchmark::State& state, const std::vector<RefineTask>& tasks)
{
    refinebench::UseJobThreadCount(int(state.range(1)));
    Ardeval::StockRefine refine(nullptr);
    FixedWorkSteps steps(2000);
    refine.GetResimulator().SetPassSteps(&steps);
    std::vector<RefineTask> work = tasks;
    for (auto _ : state)
    {
        RefineStatistics s;
        refine.GetResimulator().RunTasks(work, s);
        benchmark::DoNotOptimize(s.triangleCount);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(tasks.size()));
}

std::vector<RefineTask> Tasks(std::int64_t count, bool groupsOfEight)
{
    std::vector<RefineTask> tasks(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < tasks.size(); ++i)
    {
        tasks[i].x = std::int32_t(i);
        if (groupsOfEight)
        {
            tasks[i].boxGroup = std::int32_t(i / 8);
            tasks[i].flatFaceMask = 1; // a flat face ends the job at the next group
        }
    }
    return tasks;
}

// range(0) tasks in one job.
void BM_RefineJob(benchmark::State& state)
{
    RunPass(state, Tasks(state.range(0), false));
}
BENCHMARK(BM_RefineJob)
    ->Args({1, 1})
    ->Args({64, 1})
    ->Args({64, 4})
    ->Args({512, 1})
    ->Args({512, 4})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A job per box group of eight, as when several engines refine at once.
void BM_RefineJobPerGroup(benchmark::State& state)
{
    RunPass(state, Tasks(state.range(0), true));
}
BENCHMARK(BM_RefineJobPerGroup)->Args({64, 1})->Args({64, 4})->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
