// The yardstick row of the surface extraction: the pocket of
// EngineCutBench (a 100 x 100 x 20 box at 0.1 mm, 1001 x 1001 nails in x
// and y, a 10 mm ball end mill, the zig-zag of 1,000 level moves 2 mm deep)
// cut through the facade into a three-direction stock (data model 3) before
// the timing; timed: one full pass over all render sub-volumes (edge 32)
// through the tests' pass harness into a counting primitives handler, T-vertex
// repair mode 2, with 1, 2, 4 and 8 threads. Counters: triangles per pass and
// field cells (of all three directions' nails) per second.
//
// The peers (bench/peers/triangulation.cmake) link this file into their
// binary, so that they run in the same process on the same stock.
#include "ExtFieldSurfaceBenchStock.h"

#include "triangulation/CollectTriangleHarness.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes3d.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace extfieldsurfacebench
{
namespace
{
using namespace Ardeval;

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
    const auto grid = collecttriangletest::MakeRenderGrid(stock, 32);
    qnvCollectTrianglePool pool(*grid);
    collecttriangletest::PassOptions options;
    options.repairMode = 2;
    options.threads = int(state.range(0));
    std::uint64_t triangles = 0, failed = 0;
    collecttriangletest::PassReport phases;
    for (auto _ : state)
    {
        CountingHandler handler;
        const collecttriangletest::PassReport report = collecttriangletest::RunPass(pool, *grid, stock, handler, options);
        triangles = handler.triangles;
        failed = report.failed;
        phases = report;
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = double(triangles);
    state.counters["failed"] = double(failed);
    state.counters["sub-volumes"] = double(phases.subVolumes);
    // The last pass's phases in milliseconds.
    state.counters["setup ms"] = 1e3 * phases.setupSeconds;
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
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
} // namespace extfieldsurfacebench
