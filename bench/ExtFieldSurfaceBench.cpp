// The yardstick row of the surface extraction: the pocket of
// EngineCutBench (a 100 x 100 x 20 box at 0.1 mm, 1001 x 1001 nails in x
// and y, a 10 mm ball end mill, the zig-zag of 1,000 level moves 2 mm deep)
// cut through the facade into a three-direction stock (data model 3) before
// the timing; timed: one full pass over all render sub-volumes (edge 32)
// through the stock's render manager (PrepareRender with the all selector)
// into a counting consumer, T-vertex repair mode 2, with 1, 2, 4 and 8
// threads. Counters: triangles per pass,
// field cells (of all three directions' nails) per second, the phases of the
// last pass and the first pass after the cut (timed apart).
//
// The peers (bench/peers/triangulation.cmake) link this file into their
// binary, so that they run in the same process on the same stock.
#include "ExtFieldSurfaceBenchStock.h"

#include "triangulation/CollectTriangleHarness.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <sys/resource.h>

#include <cstdint>
#include <memory>

namespace extfieldsurfacebench
{
namespace
{
using namespace Ardeval;

// The processor time of all the process's threads so far.
double ProcessSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

class CountingHandler final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCollectTriangle& collectTriangle) override
    {
        collectTriangle.builder.TriangulateCycleCollection();
        triangles += collectTriangle.builder.GetTriangleList().GetTriangleCount();
    }
    std::uint64_t triangles = 0;
};

void BM_ExtFieldSurfacePass(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = PocketStock();
    collecttriangletest::PrepareOptions options;
    options.threads = int(state.range(0));
    std::uint64_t triangles = 0, failed = 0;
    collecttriangletest::PassReport phases;
    // The first pass after the cut gives the stock's new surface elements
    // their vertex ids (under the surfaces' locks) and fills the pool; it is
    // timed apart, the later passes are the steady state.
    {
        CountingHandler handler;
        const double start = omp_get_wtime();
        collecttriangletest::Prepare(stock, handler, options);
        state.counters["first pass ms"] = 1e3 * (omp_get_wtime() - start);
    }
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const double cpuStart = ProcessSeconds(), wallStart = omp_get_wtime();
        CountingHandler handler;
        const collecttriangletest::PassReport report = collecttriangletest::Prepare(stock, handler, options);
        triangles = handler.triangles;
        failed = report.failed;
        phases = report;
        cpu += ProcessSeconds() - cpuStart;
        wall += omp_get_wtime() - wallStart;
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = double(triangles);
    // Processor seconds of all threads per wall second of the passes: below
    // the thread count when threads wait (the serial repair, a shared
    // machine).
    state.counters["busy threads"] = wall > 0.0 ? cpu / wall : 0.0;
    state.counters["failed"] = double(failed);
    state.counters["sub-volumes"] = double(phases.subVolumes);
    // The last pass's phases in milliseconds.
    state.counters["triangulate ms"] = 1e3 * phases.triangulateSeconds;
    state.counters["repair ms"] = 1e3 * phases.repairSeconds;
    state.counters["hand-over ms"] = 1e3 * phases.handOverSeconds;
    state.counters["cells/s"] = benchmark::Counter(double(FieldCells(stock)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExtFieldSurfacePass)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
} // namespace extfieldsurfacebench
