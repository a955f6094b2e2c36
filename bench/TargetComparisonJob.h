#pragma once
// The stock, target and end points of the target comparison benches (see
// TargetComparisonBench.cpp), built once per process, and the seconds of
// each case by name for the summaries.
#include "PocketEngine.h"
#include "PocketJob.h"
#include "EngineToolTestSupport.h"
#include "TargetMeshTestSupport.h"
#include "comparison/ThreadCountScope.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/comparison/qnvDistToolComparer.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnIProgressHandlerBase.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace targetcomparisonjob
{
using namespace Ardeval;
using targetmeshtest::MeshF;
using targetmeshtest::P3f;
using Targets = std::map<std::int32_t, qnvTargetSurface>;
using comparertest::ThreadCountScope;

inline double Floor(double x, double y)
{
    return 18.0 + 0.3 * std::sin(0.37 * x) * std::cos(0.29 * y);
}

// Every nail end point of the stock in the pass's order: the Z, X and Y
// nails, and in each element k of every nail, row by row.
template <typename F> void ForEachEndPoint(qnvExtFieldWorkpiece& stock, F&& f)
{
    for (const int d : {2, 0, 1})
    {
        const qnvListSurface& s = stock.GetSurface(d);
        for (std::size_t k = 0, more = 1; more != 0; ++k)
        {
            more = 0;
            for (int r = 0; r < s.GetCountV(); ++r)
                for (int c = 0; c < s.GetCountU(); ++c)
                {
                    const qnvSurfaceElementList& nail = *s.GetNail(c, r);
                    if (nail.size() <= k)
                        continue;
                    more = 1;
                    f(s, d, c, r, nail[k]);
                }
        }
    }
}

// The closed height field over the pocket's box (about 200,000 triangles).
inline const MeshF& TheTarget()
{
    static const MeshF target = targetmeshtest::MakeHeightField(0, 0, 100, 100, 316, 316, 0, Floor, true);
    return target;
}

// The map of a comparer of the bench's own: the mesh as target 0 with
// tolerances -0.05 and 0.05.
inline Targets OneTarget(const MeshF& mesh)
{
    qnvTargetSurface surface;
    surface.target = misc::qnAutoPointer<qnvSharedTarget>(new qnvSharedTarget);
    {
        // The slot holds the target's resource until it goes: before the comparer's worker reads it.
        auto slot = surface.target->GetResourceSlotPointer();
        delete *slot;
        *slot = new qnvSharedTarget::TargetPointer(new MeshF(mesh));
    }
    surface.gougeTolerance = -0.05f;
    surface.excessTolerance = 0.05f;
    Targets targets;
    targets[0] = surface;
    return targets;
}

struct Job
{
    Job()
    {
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        qnvEngineDebug::SetDefaultSettingsFilePath(
            misc::qnstring(folder + "/TargetComparisonBench-no-such-folder/ArdevalEngine.ini"));
        engine = std::make_unique<qnvEngine>();
        engine->ForceDataModel(3);
        engine->SetPrecision(pocketjob::kSpacing);
        engine->SetTool(enginetooltest::ToolPointer(
                            roadtest::OneFluteTool(enginetooltest::BallEnd(pocketjob::kRadius, 30.0))),
                        1);
        const P3f none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine->SetStockCube(P3f(0, 0, 0), P3f(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop), none, noneMax);
        for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
            engine->BufferedCut(roadtest::At(m.start), roadtest::At(m.end));
        std::vector<qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        engine->OnSimulationEnded();
        targets = OneTarget(target);
        // The end points, once every shared nail has its own copy (the first pass gives them).
        const ThreadCountScope eight(8);
        qnvDistToolComparer comparer(&targets);
        comparer.CalculateDeviations(Stock(), List(), nullptr);
        ForEachEndPoint(Stock(),
                        [this](const qnvListSurface& s, int d, int c, int r, const qnvSurfaceElement& e)
                        {
                            P3f p;
                            p[d] = s.GetBaseOffset() + e.height;
                            p[(d + 1) % 3] = s.GetScalingU().GetCoordinate(c);
                            p[(d + 2) % 3] = s.GetScalingV().GetCoordinate(r);
                            points.push_back(p);
                            directions.push_back(static_cast<std::uint8_t>(d));
                        });
    }
    qnvExtFieldWorkpiece& Stock() { return dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece()); }
    const qnvSimulationList& List() { return *engine->GetSimulationList(); }

    std::unique_ptr<qnvEngine> engine;
    MeshF target = TheTarget();
    Targets targets;
    std::vector<P3f> points;
    // The nail direction of each end point.
    std::vector<std::uint8_t> directions;
};

// Whether the three-direction job was made (a filtered run may need only the 3-axis one).
inline bool& JobMade()
{
    static bool made = false;
    return made;
}

inline Job& TheJob()
{
    static Job job;
    JobMade() = true;
    return job;
}

// The same pocket and target on data model 1 (1001 x 1001 nails): the
// engine, the target map a comparer of the bench's own reads, and the nail
// tops above the base in row order (the points the 3-axis pass measures).
struct FieldJob
{
    FieldJob() : engine(pocketengine::CutPocket("TargetComparisonBench", 1))
    {
        engine->OnSimulationEnded();
        targets = OneTarget(TheTarget());
        qnvFieldWorkpiece& stock = Stock();
        stock.FlushPendingCuts();
        const auto& xy = stock.GetXYScalings();
        const float z0 = stock.GetFieldOrigin().z;
        for (int j = 0; j < stock.GetNailCountY(); ++j)
            for (int i = 0; i < stock.GetNailCountX(); ++i)
            {
                const float h = stock.GetNailHeight(i, j);
                const P3f p(static_cast<float>(i) * xy[0].spacing + xy[0].origin,
                            static_cast<float>(j) * xy[1].spacing + xy[1].origin, z0 + h);
                if (h > 0.0f && static_cast<double>(p.z) > static_cast<double>(z0) + 1e-6)
                    points.push_back(p);
            }
    }
    qnvFieldWorkpiece& Stock() { return dynamic_cast<qnvFieldWorkpiece&>(*engine->GetWorkpiece()); }
    const qnvSimulationList& List() { return *engine->GetSimulationList(); }

    std::unique_ptr<qnvEngine> engine;
    Targets targets;
    std::vector<P3f> points;
};

inline FieldJob& TheFieldJob()
{
    static FieldJob job;
    return job;
}

// Seconds of each case by name, for the summaries.
inline std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

// The process's processor seconds (every thread's).
inline double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Processor seconds of the last Time call: on a shared machine the
// processor time per wall second shows how many cores a case really got.
inline double& LastProcessorSeconds()
{
    static double seconds = 0.0;
    return seconds;
}

template <typename F> double Time(F&& f)
{
    const double cpu = ProcessSeconds();
    const auto start = std::chrono::steady_clock::now();
    f();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    LastProcessorSeconds() = ProcessSeconds() - cpu;
    return wall;
}

// Records a case's mean wall seconds under key and its processor seconds under "cpu " + key.
inline void RecordSeconds(const std::string& key, double wall, double processor, double iterations)
{
    Seconds()[key] = wall / iterations;
    Seconds()["cpu " + key] = processor / iterations;
}

// The deviation words of the stock's end points in the order of points.
inline std::vector<std::int32_t> StockWords(Job& job)
{
    std::vector<std::int32_t> words;
    ForEachEndPoint(job.Stock(), [&words](const qnvListSurface&, int, int, int, const qnvSurfaceElement& e)
                    { words.push_back(e.vertexData.deviation); });
    return words;
}

// Sums point(k) over the n points (by default every end point of the
// three-direction job) on the case's number of threads, once per
// iteration, and records the mean seconds under name/threads.
template <typename F>
void TimePointLoop(benchmark::State& state, const std::string& name, F&& point, std::int64_t n = -1)
{
    const int threads = static_cast<int>(state.range(0));
    if (n < 0)
        n = static_cast<std::int64_t>(TheJob().points.size());
    double total = 0.0, processor = 0.0;
    for (auto _ : state)
    {
        double sum = 0.0;
        const double s = Time(
            [&]
            {
#pragma omp parallel for schedule(dynamic, 1024) num_threads(threads) reduction(+ : sum)
                for (std::int64_t k = 0; k < n; ++k)
                    sum += point(static_cast<std::size_t>(k));
            });
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(s);
        total += s;
        processor += LastProcessorSeconds();
    }
    RecordSeconds(name + "/" + std::to_string(threads), total, processor, static_cast<double>(state.iterations()));
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

// Further lines of the summary (the peers' ratios).
inline std::vector<std::function<void()>>& SummaryHooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
// Through the facade: the pocket's engine of data model 1 or 3 with the
// target set on it once.
inline qnvEngine& FacadeEngine(std::int32_t model)
{
    qnvEngine* engine = model == 3 ? TheJob().engine.get() : TheFieldJob().engine.get();
    if (engine->GetTargets() == 0)
    {
        engine->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new MeshF(TheTarget())), false);
        engine->SetGougeTolerance(-0.05f, -1);
        engine->SetExcessTolerance(0.05f, -1);
    }
    return *engine;
}

// This thread's processor seconds so far.
inline double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The processor seconds so far of each thread of a team of n: the runtime
// keeps its threads between regions of one size, so the difference of two
// readings around a pass is each team thread's share of it.
inline std::vector<double> TeamSeconds(int n)
{
    std::vector<double> seconds(static_cast<std::size_t>(n), 0.0);
#pragma omp parallel num_threads(n)
    seconds[static_cast<std::size_t>(omp_get_thread_num())] = ThreadSeconds();
    return seconds;
}

// The largest share of one thread between two readings.
inline double Busiest(const std::vector<double>& before, const std::vector<double>& after)
{
    double most = 0.0;
    for (std::size_t t = 0; t < before.size() && t < after.size(); ++t)
        most = std::max(most, after[t] - before[t]);
    return most;
}

// The first fields of /proc/loadavg (one: the last minute's load).
inline std::string LoadAverage(int fields = 1)
{
    char text[64] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r"))
    {
        if (std::fgets(text, sizeof text, f) == nullptr)
            text[0] = '\0';
        std::fclose(f);
    }
    const std::string load(text);
    std::size_t end = std::string::npos, from = 0;
    for (int k = 0; k < fields && from <= load.size(); ++k)
    {
        end = load.find(' ', from);
        from = end == std::string::npos ? load.size() + 1 : end + 1;
    }
    return load.substr(0, end);
}

// Records when each progress position was reached.
class TimingProgress : public qnIProgressHandlerBase
{
public:
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t position) override
    {
        times.emplace_back(position, std::chrono::steady_clock::now());
        return position;
    }
    std::uint32_t Step(std::uint32_t count) override { return count; }
    void Reset() override {}
    std::vector<std::pair<std::uint32_t, std::chrono::steady_clock::time_point>> times;
};

// The seconds of the tasks handed out in order, chunk by chunk, to whichever
// of the threads is free first.
inline double Makespan(const std::vector<double>& task, std::size_t chunk, int threads)
{
    std::vector<double> free(static_cast<std::size_t>(threads), 0.0);
    for (std::size_t first = 0; first < task.size(); first += chunk)
    {
        double work = 0.0;
        for (std::size_t k = first; k < std::min(task.size(), first + chunk); ++k)
            work += task[k];
        *std::min_element(free.begin(), free.end()) += work;
    }
    return *std::max_element(free.begin(), free.end());
}
} // namespace targetcomparisonjob
