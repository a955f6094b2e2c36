// Tool traces: creation from the engine's single moves, interpolation of a
// linear trace, and the linearisation of a full circle of radius 50. The
// counter "allocs" is the number of heap allocations per iteration after a
// warm-up call; the engine's road expects 0.
#include <qnArdevalCore/tooltrace/qnvToolTraceCreator.h>

#include "RecordingWorkpiece.h"

#include <qnArdevalUtil/qnMove.h>

#include <benchmark/benchmark.h>
#include <testsupport/AllocationCounting.h>

#include <vector>

QN_COUNTING_OPERATOR_NEW

namespace
{
using Frame = MATH::Frame<float>;
using P = cadcam::qnTPoint3d<float>;
using Q = MATH::Quaternion<float>;

// Counts the allocations of the benchmark loop that follows.
class AllocationCounter
{
public:
    void Report(benchmark::State& state) const
    {
        state.counters["allocs"] =
            benchmark::Counter(double(m_counter.Count()), benchmark::Counter::kAvgIterations);
    }

private:
    testsupport::AllocationCounter m_counter;
};

template <typename Move> void CreateFrom(benchmark::State& state, const Move& move)
{
    Ardeval::ToolTraceUtil::Creator creator;
    benchmark::DoNotOptimize(&creator.CreateFromMove(move));
    const AllocationCounter counter;
    for (auto _ : state)
        benchmark::DoNotOptimize(&creator.CreateFromMove(move));
    counter.Report(state);
    state.SetItemsProcessed(state.iterations());
}

const Frame kStart(P(10, 0, 5), Q::FromAxisAngle(10.0f, 1, 0, 0));
const Frame kEnd(P(0, 10, 7), Q::FromAxisAngle(40.0f, 0, 1, 0));

void BM_CreateFromLinearMove(benchmark::State& state)
{
    CreateFrom(state, ArdevalUtil::qnLinearMove(kStart, kEnd));
}
BENCHMARK(BM_CreateFromLinearMove);

void BM_CreateFromCircularMove(benchmark::State& state)
{
    CreateFrom(state, ArdevalUtil::qnCircularMove(kStart, kEnd, P(0, 0, 0), P(0, 0, 1)));
}
BENCHMARK(BM_CreateFromCircularMove);

void BM_CreateFromSweepMove(benchmark::State& state)
{
    CreateFrom(state, ArdevalUtil::qnCircularSweepMove(kStart, 90.0f, P(0, 0, 0), P(0, 0, 1), 2.0f, -5.0f));
}
BENCHMARK(BM_CreateFromSweepMove);

// Orientations 45 degrees apart: the spherical branch of the blend.
void BM_GetInterpolatedFrame(benchmark::State& state)
{
    const Ardeval::qnvGeneralLinearToolTrace trace(kStart,
                                                   Frame(P(30, 20, -10), Q::FromAxisAngle(55.0f, 1, 0, 0)));
    const AllocationCounter counter;
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.001f;
        if (t >= 1.0f)
            t = 0.0005f;
        benchmark::DoNotOptimize(trace.GetInterpolatedFrame(t));
    }
    counter.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetInterpolatedFrame);

// A full turn of radius 50; the stock sets the chord tolerance to 0.01
// (precision 0.1 over 100) or 0.001 (precision 0.01 over 10).
void BM_LinearizeFullCircle(benchmark::State& state)
{
    const bool fine = state.range(0) == 1;
    stocktest::RecordingWorkpiece stock;
    const float edge = fine ? 10.0f : 100.0f;
    stock.Initialize(Ardeval::qnvWorkpiece::Box(P(0, 0, 0), P(edge, edge, edge)), fine ? 0.01f : 0.1f, false);
    const Ardeval::qnvSweepHelixToolTrace circle(Frame(P(50, 0, 0), Q()), 360.0f, P(0, 0, 0), P(0, 0, 1),
                                                 0.0f, 0.0f);
    std::vector<Ardeval::qnvGeneralLinearToolTrace> pieces;
    float tolerance = Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace(circle, pieces, stock, 0);
    const AllocationCounter counter;
    for (auto _ : state)
    {
        tolerance = Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace(circle, pieces, stock, 0);
        benchmark::DoNotOptimize(pieces.data());
    }
    counter.Report(state);
    state.counters["tolerance"] = tolerance;
    state.counters["pieces"] = double(pieces.size());
    state.SetItemsProcessed(state.iterations() * std::int64_t(pieces.size()));
}
BENCHMARK(BM_LinearizeFullCircle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
