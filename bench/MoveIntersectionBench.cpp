// The revolved road of the move intersection on the 3-axis stock: a 10 mm
// ball end mill over a 1000 x 1000 nail stock along 10,000 short linear
// moves, through the road (skip test, cache lookup, intersect) and through
// the cached intersector called directly. Counters: moves per second and the
// cache hit rate of the road.
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvIntersectionRequest.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
constexpr int kNails = 1000;
constexpr float kSpacing = 0.1f;
constexpr int kMoves = 10000;

using roadtest::At;

// The edge length is 0.1 x 999 = 99.9, as 1000 nails have 999 gaps between them. The traces are
// made once here, so their creation stays out of the timed loops.
struct Setup : roadtest::ThreeAxisRoadSetup
{
    Setup()
        : ThreeAxisRoadSetup(enginetooltest::BallEnd(5.0, 30.0), kSpacing * float(kNails - 1), 50.0f,
                             kSpacing)
    {
        traces = roadtest::Zigzag(kMoves);
    }
    std::vector<qnvGeneralLinearToolTrace> traces;
};

void BM_RevolvedRoad3Axis(benchmark::State& state)
{
    auto setup = std::make_unique<Setup>();
    const mi::ThreeAxisCreators real = mi::DefaultThreeAxisCreators(setup->parameters, setup->stock);
    std::int64_t builds = 0;
    // A copy of the creators with only the primitive one replaced. The wrapper counts its calls
    // and forwards them to the real one, so the road behaves as before. It captures by reference,
    // so real and builds must outlive the loop.
    mi::ThreeAxisCreators creators = real;
    creators.primitive = [&](const qnvSolidIntersectorStaticOptions& o)
    {
        ++builds;
        return real.primitive(o);
    };
    std::size_t k = 0;
    std::int64_t moves = 0;
    for (auto _ : state)
    {
        setup->parameters.stamp.moveIndex = std::int32_t(k);
        // The piece only points to the trace, so the vector must not be resized while the loop
        // runs.
        const mi::LinearizedToolTraceSegment piece{&setup->traces[k], 0.001f};
        benchmark::DoNotOptimize(
            mi::IntersectMove_Revolved_3axisModel(piece, setup->stock, setup->parameters, creators));
        k = (k + 1) % setup->traces.size();
        ++moves;
    }
    // Called after the loop, so the flush is not part of the time per move.
    setup->stock.FlushPendingCuts();
    state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
    // Each build is a move for which no cached intersector was found. One build in 10,000 moves
    // gives 1 - 1/10000 = 0.9999; the test avoids a division by zero.
    state.counters["hit rate"] = moves > 0 ? 1.0 - double(builds) / double(moves) : 0.0;
}
// A fixed count equal to the number of moves requested from Zigzag runs the path through once, so
// the timing isn't dominated by repeated passes over stock that is already cut.
BENCHMARK(BM_RevolvedRoad3Axis)->Iterations(kMoves)->Unit(benchmark::kMicrosecond);

void BM_CachedIntersectorDirect(benchmark::State& state)
{
    auto setup = std::make_unique<Setup>();
    qnvSolidIntersectorStaticOptions options;
    // The same 0.001 that the road benchmark hands over with each piece.
    options.radialOffset = 0.001f;
    options.cutValue = 0.01f;
    options.verticalAxis = true;
    options.use3AxisIntersectors = true;
    const mi::ThreeAxisCreators real = mi::DefaultThreeAxisCreators(setup->parameters, setup->stock);
    // One intersector serves all moves, so the loop contains neither the creation nor the lookup
    // that the road goes through.
    misc::qnAutoPointer<qnvSolidIntersectorInterface> intersector = real.primitive(options);
    qnvIntersectionRequest request(options);
    request.caller = qnvNailCallbackCaller(&setup->callback);
    // The traces are converted beforehand, so the loop times the intersection without the
    // conversion.
    std::vector<qnvRevolvedLinearToolTrace> revolved(setup->traces.size());
    for (std::size_t i = 0; i < revolved.size(); ++i)
        setup->traces[i].ToRevolvedLinearTrace(revolved[i]);
    std::size_t k = 0;
    std::int64_t moves = 0;
    for (auto _ : state)
    {
        MoveStampInfo stamp;
        stamp.move = std::int32_t(k);
        qnvSolidIntersectResult result;
        intersector->Intersect(result, revolved[k], stamp, request);
        benchmark::DoNotOptimize(result);
        k = (k + 1) % revolved.size();
        ++moves;
    }
    bool changed = false;
    // Finish comes after the last Intersect and outside the timed loop; the changed flag is not
    // used here.
    intersector->Finish(changed);
    state.counters["moves/s"] = benchmark::Counter(double(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CachedIntersectorDirect)->Iterations(kMoves)->Unit(benchmark::kMicrosecond);
} // namespace
