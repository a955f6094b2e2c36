// The move simulation's spine over a road that cuts a plain height grid: a
// zig-zag of 1,000 linear moves of a 10 mm ball end mill over a 1000 x 1000
// nail field (1 mm spacing), simulated sequentially (one interleaving) and by
// the parallel move simulator with 1, 2, 4 and 8 threads, each thread cutting
// only its own rows. The road computes the ball's lower envelope per nail of
// the swept box, so the numbers show the per-move overhead of the
// simulation and the speed-up of the interleaved threads; the real ball
// intersector replaces the road in the engine.
#include "EngineToolTestSupport.h"
#include "RecordingWorkpiece.h"

#include <qnArdevalCore/simulation/NailCallbackSet.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
namespace ms = Ardeval::qnvMoveSimulation;
namespace mms = Ardeval::qnvMultipleMoveSimulation;

// Setup builds the tool, the moves and a context that points at its own members, and each
// benchmark rewinds the player to move 0 before every run. The cutting work hangs on
// roads.revolved, which is BallPiece in the two cutting benchmarks and NoPiece in the overhead
// one. BallPiece lowers nails in the global g_heights, so ResetField has to refill that field
// before each cutting run, or a later run would find nothing left to cut. Rows are dealt out by
// index modulo the division count, so different divisions write to different rows of the one
// field.
constexpr int kNails = 1000;
constexpr int kMoves = 1000;
constexpr float kRadius = 5.0f;
// Stored row by row: the nail in column i and row j is at j * kNails + i. Empty until the first
// ResetField.
std::vector<float> g_heights;

// The trace position is taken as the lowest point of the ball. The division count must be
// positive, since it serves as both modulus and row step.
mi::Result BallPiece(const mi::LinearizedToolTraceSegment& piece, const qnvToolTrace&,
                     const mi::Parameters& p)
{
    const auto a = piece.trace->GetStartFrame().position;
    const auto b = piece.trace->GetEndFrame().position;
    const int n = p.interleaving.divisionCount;
    // Only nails within one radius of the move can be reached, clipped to the field: the move at y
    // = 3 gets rows 0 to 8, and columns 0 to 999.
    const int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - kRadius)));
    const int y1 = std::min(kNails - 1, int(std::ceil(std::max(a.y, b.y) + kRadius)));
    const int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - kRadius)));
    const int x1 = std::min(kNails - 1, int(std::ceil(std::max(a.x, b.x) + kRadius)));
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float l2 = dx * dx + dy * dy;
    mi::Result result;
    // The first row at or after y0 that belongs to this division. The extra + n is needed because
    // % keeps the sign of a negative left side: with y0 = 5, n = 4 and division 2, -3 % 4 is -3,
    // which becomes 1 and gives row 6.
    int first = y0 + ((p.interleaving.divisionNumber - y0) % n + n) % n;
    for (int j = first; j <= y1; j += n)
    {
        float* row = &g_heights[std::size_t(j) * kNails];
        for (int i = x0; i <= x1; ++i)
        {
            // Parameter of the point on the move nearest to the nail in plan, clamped below so
            // that the ends are cut round. A move without any xy length would divide by zero, so
            // it uses its start point.
            float t = l2 > 0 ? ((i - a.x) * dx + (j - a.y) * dy) / l2 : 0.0f;
            t = std::min(1.0f, std::max(0.0f, t));
            const float ex = a.x + t * dx - i, ey = a.y + t * dy - j;
            const float d2 = ex * ex + ey * ey;
            if (d2 >= kRadius * kRadius)
                continue;
            // Underside of the ball above the nail, whose centre is one radius over the tip. With
            // the tip at 40, a nail on the path goes down to 40 and one 3 mm beside it to 45 - 4 =
            // 41.
            const float z = a.z + t * dz + kRadius - std::sqrt(kRadius * kRadius - d2);
            // Nails are only ever lowered, and the flag is set only if this division really
            // changed one.
            if (z < row[i])
            {
                row[i] = z;
                result.flags |= mi::Result::kIntersected;
            }
        }
    }
    if (result.flags != 0)
    {
        // The box spans the whole search range, not just the nails that were lowered, and reaches
        // up to 50, the height ResetField gives the uncut field.
        result.changedBox.AddPoint(cadcam::qnTPoint3d<float>(float(x0), float(y0), std::min(a.z, b.z)));
        result.changedBox.AddPoint(cadcam::qnTPoint3d<float>(float(x1), float(y1), 50.0f));
    }
    return result;
}

mi::Result NoPiece(const mi::LinearizedToolTraceSegment&, const qnvToolTrace&, const mi::Parameters&)
{
    return mi::Result();
}

struct Setup
{
    Setup() : player(list)
    {
        qnvToolPointer tool(new qnvTool(enginetooltest::MakeGeneric(1, 0, 0, 0), 0, 20));
        tool->behavior.Flute.RemovesMaterial = true;
        list.AppendTool(tool);
        for (int k = 0; k < kMoves; ++k)
        {
            qnvAdditionalMoveParameters parameters;
            parameters.sequenceNumber = k;
            parameters.toolIdx = 0;
            const float y = float(k);
            // Even moves run from x = 0 to 1000 and odd ones back, so move 1 starts at (1000, 1),
            // next to where move 0 ended.
            const float from = (k % 2) ? float(kNails) : 0.0f;
            list.AppendMove(
                qnvGeneralLinearToolTrace(
                    MATH::Frame<float>(cadcam::qnTPoint3d<float>(from, y, 40.0f), {}),
                    MATH::Frame<float>(cadcam::qnTPoint3d<float>(float(kNails) - from, y, 40.0f), {})),
                parameters);
        }
        roads = mi::DefaultRoads();
        // The context receives the address of roads, so a benchmark can still swap this entry
        // after construction.
        roads.revolved = &BallPiece;
        for (int k = 0; k < 4; ++k)
            context.cutCallbacks[k] = context.collisionCallbacks[k] = context.engagementCallbacks[k] =
                &callback;
        // These pointers lead to members of this same object, so a Setup must not be copied or
        // moved once built.
        context.workpiece = &stock;
        context.additionalToolData = &list.additionalToolData;
        context.records = &records;
        context.roads = &roads;
        context.settings = ms::SimulationSettings();
    }
    void ResetField()
    {
        g_heights.assign(std::size_t(kNails) * kNails, 50.0f);
        player.SetNextMoveToSimulate(0);
    }

    // Must stay declared before player, whose initialiser takes it: members are constructed in
    // declaration order.
    qnvSimulationList list;
    qnvSimulationPlayer player;
    stocktest::RecordingWorkpiece stock;
    qnvListNailCallback callback;
    ms::MoveSimulationRecords records;
    ms::Context context;
    ms::Scratch scratch;
    mi::Roads roads;
    std::vector<ms::MoveResult> results;
};

void BM_MoveSimulationSequential(benchmark::State& state)
{
    Setup s;
    for (auto _ : state)
    {
        // Refilling a million heights is kept out of the measured time.
        state.PauseTiming();
        s.ResetField();
        s.results.clear();
        state.ResumeTiming();
        qnvLoopProgress progress;
        mms::IterateOverMoves(s.player, 0, kMoves, s.context, s.results, FieldInterleaving(), s.scratch,
                              progress, mms::ReplayHooks());
        benchmark::DoNotOptimize(s.results.data());
    }
    // kMoves is the count for one iteration; the flag multiplies it by the iterations and divides
    // by the time, so 20 ms per iteration shows as 50,000 moves/s.
    state.counters["moves/s"] =
        benchmark::Counter(double(kMoves), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MoveSimulationSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveSimulationParallel(benchmark::State& state)
{
    Setup s;
    const int threads = int(state.range(0));
    qnvParallelMoveSimulator simulator(threads);
    // Has to match the thread count given to the simulator above.
    s.records.SetDivisionCount(threads);
    for (auto _ : state)
    {
        state.PauseTiming();
        s.ResetField();
        s.results.clear();
        state.ResumeTiming();
        qnvLoopProgress progress;
        simulator.Simulate(s.player, kMoves, s.context, s.stock, s.results, progress, mms::ReplayHooks());
        benchmark::DoNotOptimize(s.results.data());
    }
    state.counters["moves/s"] =
        benchmark::Counter(double(kMoves), benchmark::Counter::kIsIterationInvariantRate);
}
// Wall-clock time is needed here, as CPU time of the benchmark thread alone would leave out work
// done on other threads.
BENCHMARK(BM_MoveSimulationParallel)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The per-move cost of the simulation itself: a road that does nothing.
void BM_MoveSimulationOverhead(benchmark::State& state)
{
    Setup s;
    s.roads.revolved = &NoPiece;
    for (auto _ : state)
    {
        // Rewinding is enough, as NoPiece leaves the height field alone.
        s.player.SetNextMoveToSimulate(0);
        s.results.clear();
        qnvLoopProgress progress;
        mms::IterateOverMoves(s.player, 0, kMoves, s.context, s.results, FieldInterleaving(), s.scratch,
                              progress, mms::ReplayHooks());
        benchmark::DoNotOptimize(s.results.data());
    }
    state.counters["moves/s"] =
        benchmark::Counter(double(kMoves), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MoveSimulationOverhead)->Unit(benchmark::kMicrosecond);
} // namespace
