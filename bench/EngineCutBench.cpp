// A 3-axis pocketing job end to end: a 100 x 100 x 20 box stock at 0.1 mm
// nail spacing (1001 x 1001 nails), a 10 mm ball end mill, a zig-zag of
// 1,000 level linear moves 2 mm deep (100 passes 1 mm apart, each nine moves
// of 10 mm and a 1 mm step-over).
//
// Through the engine's public interface: the moves buffered and simulated
// together with 1, 2, 4 and 8 threads (interleaved nail ownership through
// the parallel move simulator), and cut move by move; then 1,000 moves above
// the stock, which the swept-box test skips. The buffered job runs on the
// three-direction stock (data model 3) as well, whose nails along X and Y the
// pocket cuts too. Below the facade the same job
// through the move simulation alone (ThreeAxisCutJob), to tell the facade's
// share from the simulation's. Counters: moves per second and nails changed
// per second (nails whose height changed, counted outside the timed region).
//
// The reference does only the heights of the same job: per nail of each
// move's bounding box the lower envelope of the swept ball (the moves are
// level, so the nearest point of the path in plan gives it exactly), rows
// split over OpenMP threads (row j belongs to thread j mod n, all moves in
// one region). The engine does all of its work besides: stamps, normals,
// nail callbacks, nail groups, interleaving and the per-move simulation.
#include "PocketJob.h"
#include "simulation/ThreeAxisCutJob.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using namespace pocketjob;

std::int64_t CountChanged(const std::vector<float>& heights)
{
    return std::count_if(heights.begin(), heights.end(), [](float h) { return h != kTop; });
}

void ThreadCounts(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void SetCounters(benchmark::State& state, std::size_t moves, std::int64_t changed)
{
    state.counters["moves/s"] =
        benchmark::Counter(double(moves), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["nails changed/s"] =
        benchmark::Counter(double(changed), benchmark::Counter::kIsIterationInvariantRate);
}

// The processor time of all threads so far: with OMP_WAIT_POLICY=passive
// (no spinning at the region's end) its growth over a run against the run's
// time on one thread tells the work the parallel run adds.
double ProcessSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Runs one timed call and adds its processor time to `cpu`.
template <typename F> void Timed(benchmark::State& state, double& cpu, F&& f)
{
    state.PauseTiming();
    const double before = ProcessSeconds();
    state.ResumeTiming();
    f();
    state.PauseTiming();
    cpu += ProcessSeconds() - before;
    state.ResumeTiming();
}

void SetCpuCounter(benchmark::State& state, double cpu)
{
    state.counters["cpu ms/run"] =
        1e3 * cpu / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void BM_ReferenceEnvelope(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const std::vector<Move> moves = ZigZag(kTop - kDepth);
    std::vector<float> heights;
    double cpu = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        heights.assign(std::size_t(kNails) * kNails, kTop);
        state.ResumeTiming();
        Timed(state, cpu, [&] { CutReference(heights, moves, threads); });
        benchmark::DoNotOptimize(heights.data());
    }
    SetCpuCounter(state, cpu);
    SetCounters(state, moves.size(), CountChanged(heights));
}
BENCHMARK(BM_ReferenceEnvelope)->Apply(ThreadCounts);

std::int64_t CountChanged(Ardeval::qnvFieldWorkpiece& stock)
{
    const std::vector<qnvSurfaceElement>& nails = stock.GetHeightField().GetElements();
    return std::count_if(nails.begin(), nails.end(),
                         [](const qnvSurfaceElement& e) { return e.height != kTop; });
}

template <typename Run> void RunSimulation(benchmark::State& state, float z, Run run)
{
    using P = qnvFieldWorkpiece::Point;
    auto job = std::make_unique<jobtest::ThreeAxisCutJob>(qnvInitStockCube(P(0, 0, 0), P(kSide, kSide, kTop)),
                                                          kSpacing, enginetooltest::BallEnd(kRadius, 30.0));
    for (const Move& m : ZigZag(z))
        job->Append(m.start, m.end);
    double cpu = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        job->Refill(kTop);
        state.ResumeTiming();
        Timed(state, cpu, [&] { run(*job); });
    }
    SetCpuCounter(state, cpu);
    SetCounters(state, std::size_t(job->list.GetMoveCount()), CountChanged(job->stock));
}

void BM_MoveSimulationBuffered(benchmark::State& state)
{
    const int threads = int(state.range(0));
    RunSimulation(state, kTop - kDepth,
                  [threads](jobtest::ThreeAxisCutJob& job) { job.SimulateBuffered(threads); });
}
BENCHMARK(BM_MoveSimulationBuffered)->Apply(ThreadCounts);

void BM_MoveSimulationMoveByMove(benchmark::State& state)
{
    RunSimulation(state, kTop - kDepth, [](jobtest::ThreeAxisCutJob& job) { job.SimulateSingly(); });
}
BENCHMARK(BM_MoveSimulationMoveByMove)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine through its public interface, on built-in settings.
class EngineJob
{
public:
    explicit EngineJob(std::int32_t dataModel = 1)
    {
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        qnvEngineDebug::SetDefaultSettingsFilePath(
            misc::qnstring(folder + "/EngineCutBench-no-such-folder/ArdevalEngine.ini"));
        engine = std::make_unique<qnvEngine>();
        engine->ForceDataModel(dataModel);
        engine->SetPrecision(kSpacing);
        engine->SetTool(
            enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(kRadius, 30.0))), 1);
    }
    // A new stock, and one move above it so that the swept-box test has the
    // stock's box (a scan of every nail, once per stock) before the timing.
    void NewStock()
    {
        const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine->SetStockCube(Point(0, 0, 0), Point(kSide, kSide, kTop), none, noneMax);
        MATH::Frame<float> above;
        above.position = Point(0.0f, 0.0f, 2.0f * kTop);
        engine->Cut(above, above);
    }
    // On the three-direction stock the nails along Z whose top moved.
    std::int64_t CountChanged()
    {
        if (auto* threeAxis = dynamic_cast<qnvFieldWorkpiece*>(engine->GetWorkpiece()))
            return ::CountChanged(*threeAxis);
        const qnvListSurface& z = dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece()).GetSurface(2);
        std::int64_t changed = 0;
        for (int j = 0; j < z.GetCountV(); ++j)
            for (int i = 0; i < z.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *z.GetNail(i, j);
                changed += nail.empty() || nail.back().height + z.GetBaseOffset() != kTop ? 1 : 0;
            }
        return changed;
    }

    std::unique_ptr<qnvEngine> engine;
};

MATH::Frame<float> At(const Point& p)
{
    MATH::Frame<float> f;
    f.position = p;
    return f;
}

// A job that cuts nothing keeps one stock (and its box) for every iteration.
template <typename Run>
void RunFacade(benchmark::State& state, float z, int threads, Run run, std::int32_t dataModel = 1)
{
    EngineJob job(dataModel);
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = threads;
    const std::vector<Move> moves = ZigZag(z);
    const bool cuts = z < kTop;
    if (!cuts)
        job.NewStock();
    double cpu = 0.0;
    for (auto _ : state)
    {
        if (cuts)
        {
            state.PauseTiming();
            job.NewStock();
            state.ResumeTiming();
        }
        Timed(state, cpu, [&] { run(*job.engine, moves); });
        // Ending the run flushes the stock and counts it changed.
        if (cuts)
        {
            state.PauseTiming();
            job.engine->OnSimulationEnded();
            state.ResumeTiming();
        }
    }
    SetCounters(state, moves.size(), job.CountChanged());
    SetCpuCounter(state, cpu);
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
}

void CutBuffered(qnvEngine& engine, const std::vector<Move>& moves)
{
    for (const Move& m : moves)
        engine.BufferedCut(At(m.start), At(m.end));
    std::vector<qnvMoveReport> reports;
    engine.SimulateBufferedCuts(reports);
    benchmark::DoNotOptimize(reports.data());
}

void BM_EngineBuffered(benchmark::State& state)
{
    RunFacade(state, kTop - kDepth, int(state.range(0)), CutBuffered);
}
BENCHMARK(BM_EngineBuffered)->Apply(ThreadCounts);

void BM_EngineBufferedThreeDirection(benchmark::State& state)
{
    RunFacade(state, kTop - kDepth, int(state.range(0)), CutBuffered, 3);
}
BENCHMARK(BM_EngineBufferedThreeDirection)->Apply(ThreadCounts);

void CutEach(qnvEngine& engine, const std::vector<Move>& moves)
{
    for (const Move& m : moves)
        benchmark::DoNotOptimize(engine.Cut(At(m.start), At(m.end)));
}

void BM_EngineMoveByMove(benchmark::State& state)
{
    RunFacade(state, kTop - kDepth, 1, CutEach);
}
BENCHMARK(BM_EngineMoveByMove)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 moves 10 mm above the stock: the swept-box test skips every one.
void BM_EngineSkipAboveStock(benchmark::State& state)
{
    RunFacade(state, kTop + 10.0f, 1, CutEach);
}
BENCHMARK(BM_EngineSkipAboveStock)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
