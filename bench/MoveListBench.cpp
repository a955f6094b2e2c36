// The move simulation's switchboard records: appending moves to the move
// list and reading them back by index (plain and through a local list with a
// cache), the nail callback set's dispatch of one interval (do-nothing, one
// cutting-result callback, a two-member list), and the sweep boxes of one
// move for a four-element tool and of one revolved element; the move
// intersection's decision down to a road that does nothing, and the swept box
// of a revolved element along one piece.
#include "EngineToolTestSupport.h"
#include "RecordingWorkpiece.h"

#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/simulation/NailCallbackSet.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;

// Only the position is set; the orientation stays as the frame's default constructor leaves it.
MATH::Frame<float> At(float x, float y, float z)
{
    MATH::Frame<float> f;
    f.position = Point(x, y, z);
    return f;
}

void BM_MoveListAppend(benchmark::State& state)
{
    const qnvGeneralLinearToolTrace trace(At(0, 0, 0), At(1, 0, 0));
    const qnvAdditionalMoveParameters parameters;
    for (auto _ : state)
    {
        // The list is created and destroyed inside the iteration, so the time per move includes
        // growth from empty and the release of all moves.
        qnvMoveList list;
        for (int i = 0; i < state.range(0); ++i)
            benchmark::DoNotOptimize(&list.AppendMove(trace, parameters));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MoveListAppend)->Arg(10000);

// Each move carries the same trace and parameters, since the read benchmarks only care about the
// index.
struct FilledList
{
    explicit FilledList(int count)
    {
        const qnvGeneralLinearToolTrace trace(At(0, 0, 0), At(1, 0, 0));
        for (int i = 0; i < count; ++i)
            list.AppendMove(trace, qnvAdditionalMoveParameters());
    }
    qnvMoveList list;
};

void BM_MoveListGetMoveUnsafe(benchmark::State& state)
{
    FilledList filled(10000);
    std::uint32_t index = 0;
    for (auto _ : state)
    {
        // A congruential step scatters the reads, so they don't run through memory in order. The
        // product wraps modulo 2^32, which is well defined for unsigned values, and the remainder
        // keeps the index inside the list: 0 leads to 2345, then to 9678.
        index = (index * 1103515245u + 12345u) % 10000u;
        benchmark::DoNotOptimize(&filled.list.GetMoveUnsafe(std::int32_t(index)));
    }
}
BENCHMARK(BM_MoveListGetMoveUnsafe);

// With a cache and caching on: the unlocked page lookup, marking used.
void BM_LocalMoveListGetMoveCached(benchmark::State& state)
{
    FilledList filled(10000);
    const auto cache = std::make_shared<MoveCache>();
    // The two arguments set the extremes: with 0 no index lies below the cached end, with 10000
    // all of them do.
    cache->SetCachedEnd(std::int32_t(state.range(0)));
    filled.list.SetMoveCache(cache);
    filled.list.SetCachingMode(true);
    // Built after the cache and the caching mode are set on the list, so it starts from the
    // finished configuration.
    qnvLocalMoveList local(filled.list);
    std::uint32_t index = 0;
    for (auto _ : state)
    {
        index = (index * 1103515245u + 12345u) % 10000u;
        benchmark::DoNotOptimize(&local.GetMoveCached(std::int32_t(index)));
    }
}
BENCHMARK(BM_LocalMoveListGetMoveCached)->Arg(0)->Arg(10000);

// One interval through the cut callback of the flute: 0 no switch, 1 the
// cutting-result callback, 2 the collision list of collector and results.
class Sink final : public qnvAbstractNailCallback
{
public:
    void OnNail(std::int32_t a, std::int32_t, float from, float, const qnvVertexData*, const qnvVertexData*,
                std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t) override
    {
        // Adding to a member gives the call an effect, so the dispatch can't be reduced to
        // nothing.
        sum += from + float(a);
    }
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const qnvToolMove&) override {}
    void SetNailDirection(const qnvCoordinateSelector&) override {}
    float sum = 0.0f;
};

void BM_NailCallbackSetDispatch(benchmark::State& state)
{
    NailCallbackSet set;
    Sink collector;
    CuttingResultTable table;
    std::vector<qnvCuttingResult> results;
    // Room for 2^20 results, the same number of nails after which the loop clears the vector. At
    // up to one result a nail the vector never reallocates during timing.
    results.reserve(1 << 20);
    const std::uint8_t all[4] = {1, 1, 1, 1};
    // All three result outputs go to the same vector, so one clear empties them together.
    SetupCuttingResults(table, all, &results, &results, &results);
    set.chunkCollisionCollector = &collector;
    set.cuttingResults = &table;
    NailCallbackSwitches switches;
    // The switches build on each other: argument 1 turns on the cutting results, and argument 2
    // keeps them and adds the colliding chunks.
    switches.cuttingResults = state.range(0) >= 1;
    switches.collidingChunks = state.range(0) >= 2;
    stocktest::RecordingWorkpiece stock;
    const float origin[3] = {0, 0, 0};
    const NailCallbackOutputs& out = BuildNailCallbacks(set, switches, origin, stock);
    // Argument 2 takes its callback from the collision slots, arguments 0 and 1 from the cut
    // slots. With 0 the slot still holds a callable object, so the loop needs no null test.
    qnvAbstractNailCallback* callback = state.range(0) >= 2 ? out.collision[0] : out.cut[0];
    // The direction is set once, before the first nail is reported.
    callback->SetNailDirection(qnvCoordinateSelector(2));
    const qnvVertexData data;
    std::int32_t nail = 0;
    for (auto _ : state)
    {
        callback->OnNail(nail, nail, 1.0f, 2.0f, &data, &data, 0, 0, 0, nullptr, nullptr, 0);
        // The shift binds tighter than the comparison, so this tests for 1,048,576. Clearing keeps
        // the vector's capacity, and the pause keeps the clearing out of the result.
        if (++nail == 1 << 20)
        {
            state.PauseTiming();
            results.clear();
            nail = 0;
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(collector.sum);
}
BENCHMARK(BM_NailCallbackSetDispatch)->Arg(0)->Arg(1)->Arg(2);

// A four-element tool (flute, shaft, arbor, holder cylinders) along one
// straight move, every element included.
void BM_SweepBoxForToolMove(benchmark::State& state)
{
    const qnvTool tool(enginetooltest::ToolPointer(enginetooltest::MakeGeneric(1, 1, 1, 1)), 0, 20);
    qnvAdditionalToolData data;
    // The tool is precomputed before its behaviour is set; the data then serves all iterations
    // unchanged.
    data.PrecomputeNewTool(tool);
    ArdevalUtil::qnvToolBehavior behavior;
    // Only the flute is marked as removing material; the other elements keep the default
    // behaviour.
    behavior.Flute.RemovesMaterial = true;
    data.SetToolBehavior(0, 0, behavior);
    stocktest::RecordingWorkpiece stock;
    cadcam::qn3dBoundingBox<float> field;
    field.min = Point(-100, -100, -100);
    field.max = Point(100, 100, 100);
    stock.Initialize(field, 0.1f, false);
    const qnvCollisionHandling::SafetyDistances safety;
    const qnvGeneralLinearToolTrace trace(At(0, 0, 0), At(10, 3, -1));
    // Declared outside the loop, so every call works with the same object and can reuse its
    // storage.
    qnSweepBBox::Pieces pieces;
    for (auto _ : state)
        benchmark::DoNotOptimize(qnSweepBBox::ComputeForToolMove(trace, qnSweepBBox::MoveOfTool{5, 0}, tool,
                                                                 data, qnSweepBBox::MoveContext(), stock,
                                                                 safety, true, pieces));
}
BENCHMARK(BM_SweepBoxForToolMove);

void BM_SweepBoxRevolvedProfile(benchmark::State& state)
{
    // The piece is prepared in advance, so only the box computation for one revolved profile is
    // timed.
    const qnSweepBBox::Pieces pieces{qnvGeneralLinearToolTrace(At(0, 0, 0), At(10, 3, -1))};
    for (auto _ : state)
        benchmark::DoNotOptimize(qnSweepBBox::ComputeUsingRevolvedProfile(pieces, 10.0f, 30.0f, 0.0f));
}
BENCHMARK(BM_SweepBoxRevolvedProfile);
// Two linear pieces of a flute through the decision and the solid dispatch
// into a road that only answers.
qnvMoveIntersection::Result AnsweringPiece(const qnvMoveIntersection::LinearizedToolTraceSegment&,
                                           const qnvToolTrace&, const qnvMoveIntersection::Parameters&)
{
    qnvMoveIntersection::Result result;
    result.flags = 1;
    return result;
}

// Counterpart of AnsweringPiece for the road that takes a whole move; it returns a default result,
// with no flag set by hand.
qnvMoveIntersection::Result AnsweringMove(const qnvToolTrace&, const qnvMoveIntersection::LinearizedMove&,
                                          const qnvMoveIntersection::Parameters&)
{
    return qnvMoveIntersection::Result();
}

void BM_IntersectMoveDecision(benchmark::State& state)
{
    const qnvTool tool(enginetooltest::ToolPointer(enginetooltest::MakeGeneric(1, 0, 0, 0)), 0, 20);
    qnvAdditionalToolData data;
    data.PrecomputeNewTool(tool);
    stocktest::RecordingWorkpiece stock;
    Sink callback;
    qnvMoveIntersection::Parameters parameters;
    // The parameters hold plain pointers to locals of this function, which therefore have to be
    // declared before the loop and live through it.
    parameters.workpiece = &stock;
    parameters.toolElement = &tool.GetElements()[0];
    parameters.solid = parameters.toolElement->GetSolid();
    parameters.additionalToolData = &data;
    parameters.nailCallback = &callback;
    qnvMoveIntersection::LinearizedMove move;
    // The second piece starts where the first ends, at x = 5, so together they form one straight
    // move from 0 to 10.
    move.traces = {qnvGeneralLinearToolTrace(At(0, 0, 0), At(5, 0, 0)),
                   qnvGeneralLinearToolTrace(At(5, 0, 0), At(10, 0, 0))};
    // Starting from the default roads keeps every entry filled; only the two replaced below are
    // cut short.
    qnvMoveIntersection::Roads roads = qnvMoveIntersection::DefaultRoads();
    roads.revolved = AnsweringPiece;
    roads.toolSpindle = AnsweringMove;
    const qnvMoveIntersection::Settings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            qnvMoveIntersection::IntersectMove(move.traces[0], move, parameters, settings, roads));
}
BENCHMARK(BM_IntersectMoveDecision);

void BM_RevolvedSweptBox(benchmark::State& state)
{
    // Arguments alternate position and direction. The end direction has length 1, as 0.36 + 0.64 =
    // 1, so the axis tilts from vertical by about 37 degrees along the piece.
    const qnvRevolvedLinearToolTrace trace(Point(0, 0, 0), Point(0, 0, 1), Point(10, 3, -1),
                                           Point(0, 0.6f, 0.8f));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            qnvMoveIntersection::GetRevolvedSweptBox(trace, 10.0f, 30.0f, 2.0f, 0.1f, 0.0f));
}
BENCHMARK(BM_RevolvedSweptBox);
} // namespace
