// The revolved road of the move intersection on the three-direction stock: a
// 10 mm ball end mill along 4,000 short linear moves (a zigzag of 1 mm steps
// descending 0.5 mm per pass) over a 100 x 100 x 50 mm box at 0.25 mm
// (400 x 400 Z nails; 400 x 200 X and Y nails), through the two-sided
// intersectors of the Z surface alone and of all three surfaces. Counter:
// moves per second (the closing flush is not timed).
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
constexpr int kMoves = 4000;
constexpr float kSpacing = 0.25f;

struct Setup : roadtest::ExtFieldRoadSetup
{
    explicit Setup(bool allDirections)
        : ExtFieldRoadSetup(enginetooltest::BallEnd(5.0, 30.0), 100.0f, 50.0f, kSpacing, allDirections)
    {
        traces = roadtest::Zigzag(kMoves);
    }
    std::vector<qnvGeneralLinearToolTrace> traces;
};

void BM_ListSurfaceRoad(benchmark::State& state)
{
    auto setup = std::make_unique<Setup>(state.range(0) != 0);
    std::size_t k = 0;
    std::int64_t moves = 0;
    for (auto _ : state)
    {
        setup->parameters.stamp.moveIndex = std::int32_t(k);
        const mi::LinearizedToolTraceSegment piece{&setup->traces[k], 0.0f};
        benchmark::DoNotOptimize(mi::IntersectMove_Revolved(piece, setup->traces[k], setup->parameters));
        k = (k + 1) % setup->traces.size();
        ++moves;
    }
    setup->stock.FlushPendingCuts();
    state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListSurfaceRoad)
    ->ArgName("threeDirections")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kMoves)
    ->Unit(benchmark::kMicrosecond);
} // namespace
