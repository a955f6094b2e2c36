// A 3-axis pocketing job end to end: a 100 x 100 x 20 box stock at 0.1 mm
// nail spacing (1001 x 1001 nails), a 10 mm ball end mill, a zig-zag of
// 1,000 level linear moves 2 mm deep (100 passes 1 mm apart, each nine moves
// of 10 mm and a 1 mm step-over).
//
// The engine's road: the moves buffered and simulated together by the move
// simulation with 1, 2, 4 and 8 threads (interleaved nail ownership through
// the parallel move simulator), and cut move by move; then 1,000 moves above
// the stock, which the road must skip. Counters: moves per second and nails
// changed per second (nails whose height changed, counted outside the timed
// region).
//
// The reference does only the heights of the same job: per nail of each
// move's bounding box the lower envelope of the swept ball (the moves are
// level, so the nearest point of the path in plan gives it exactly), rows
// split over OpenMP threads (row j belongs to thread j mod n, all moves in
// one region). The engine does all of its work besides: stamps, normals,
// nail callbacks, nail groups, interleaving and the per-move simulation.
#include "simulation/ThreeAxisCutJob.h"

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;

constexpr float kSpacing = 0.1f;
constexpr int kNails = 1001;
constexpr float kSide = 100.0f;
constexpr float kTop = 20.0f;
constexpr float kDepth = 2.0f;
constexpr float kRadius = 5.0f;
constexpr int kPasses = 100;
constexpr int kMovesPerPass = 9;

struct Move
{
    Point start, end;
};

// Nine moves of 10 mm along X, then 1 mm over in Y; every pass reverses.
std::vector<Move> ZigZag(float z)
{
    std::vector<Move> moves;
    for (int pass = 0; pass < kPasses; ++pass)
    {
        const float y = 0.5f + float(pass);
        const bool forward = pass % 2 == 0;
        for (int k = 0; k < kMovesPerPass; ++k)
        {
            const float x0 = 5.0f + 10.0f * float(k), x1 = x0 + 10.0f;
            moves.push_back(forward ? Move{Point(x0, y, z), Point(x1, y, z)}
                                    : Move{Point(kSide - x0, y, z), Point(kSide - x1, y, z)});
        }
        const Point end = moves.back().end;
        moves.push_back({end, Point(end.x, y + 1.0f, z)});
    }
    return moves;
}

std::int64_t CountChanged(const std::vector<float>& heights)
{
    return std::count_if(heights.begin(), heights.end(), [](float h) { return h != kTop; });
}

// The reference: heights only, one float per nail.
void CutReference(std::vector<float>& heights, const std::vector<Move>& moves, int threads)
{
#pragma omp parallel num_threads(threads)
    {
        const int n = omp_get_num_threads(), t = omp_get_thread_num();
        for (const Move& m : moves)
        {
            const float ax = m.start.x, ay = m.start.y, dx = m.end.x - ax, dy = m.end.y - ay;
            const float l2 = dx * dx + dy * dy;
            const float inverse = l2 > 0.0f ? 1.0f / l2 : 0.0f;
            const float bottom = m.start.z + kRadius;
            const int i0 = std::max(0, int(std::floor((std::min(ax, m.end.x) - kRadius) / kSpacing)));
            const int i1 = std::min(kNails - 1, int(std::ceil((std::max(ax, m.end.x) + kRadius) / kSpacing)));
            const int j0 = std::max(0, int(std::floor((std::min(ay, m.end.y) - kRadius) / kSpacing)));
            const int j1 = std::min(kNails - 1, int(std::ceil((std::max(ay, m.end.y) + kRadius) / kSpacing)));
            for (int j = j0 + ((t - j0) % n + n) % n; j <= j1; j += n)
            {
                float* row = &heights[std::size_t(j) * kNails];
                const float py = float(j) * kSpacing - ay;
                for (int i = i0; i <= i1; ++i)
                {
                    const float px = float(i) * kSpacing - ax;
                    const float s = std::min(1.0f, std::max(0.0f, (px * dx + py * dy) * inverse));
                    const float ex = s * dx - px, ey = s * dy - py;
                    const float d2 = ex * ex + ey * ey;
                    if (d2 < kRadius * kRadius)
                        row[i] = std::min(row[i], bottom - std::sqrt(kRadius * kRadius - d2));
                }
            }
        }
    }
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

void BM_ReferenceEnvelope(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const std::vector<Move> moves = ZigZag(kTop - kDepth);
    std::vector<float> heights;
    for (auto _ : state)
    {
        state.PauseTiming();
        heights.assign(std::size_t(kNails) * kNails, kTop);
        state.ResumeTiming();
        CutReference(heights, moves, threads);
        benchmark::DoNotOptimize(heights.data());
    }
    SetCounters(state, moves.size(), CountChanged(heights));
}
BENCHMARK(BM_ReferenceEnvelope)->Apply(ThreadCounts);

std::int64_t CountChanged(Ardeval::qnvFieldWorkpiece& stock)
{
    const std::vector<qnvSurfaceElement>& nails = stock.GetHeightField().GetElements();
    return std::count_if(nails.begin(), nails.end(),
                         [](const qnvSurfaceElement& e) { return e.height != kTop; });
}

template <typename Run> void RunEngine(benchmark::State& state, float z, Run run)
{
    using P = qnvFieldWorkpiece::Point;
    auto job = std::make_unique<jobtest::ThreeAxisCutJob>(qnvInitStockCube(P(0, 0, 0), P(kSide, kSide, kTop)),
                                                          kSpacing, enginetooltest::BallEnd(kRadius, 30.0));
    for (const Move& m : ZigZag(z))
        job->Append(m.start, m.end);
    for (auto _ : state)
    {
        state.PauseTiming();
        job->Refill(kTop);
        state.ResumeTiming();
        run(*job);
    }
    SetCounters(state, std::size_t(job->list.GetMoveCount()), CountChanged(job->stock));
}

void BM_EngineBuffered(benchmark::State& state)
{
    const int threads = int(state.range(0));
    RunEngine(state, kTop - kDepth,
              [threads](jobtest::ThreeAxisCutJob& job) { job.SimulateBuffered(threads); });
}
BENCHMARK(BM_EngineBuffered)->Apply(ThreadCounts);

void BM_EngineMoveByMove(benchmark::State& state)
{
    RunEngine(state, kTop - kDepth, [](jobtest::ThreeAxisCutJob& job) { job.SimulateSingly(); });
}
BENCHMARK(BM_EngineMoveByMove)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 moves 10 mm above the stock: nothing is cut.
void BM_EngineSkipAboveStock(benchmark::State& state)
{
    RunEngine(state, kTop + 10.0f, [](jobtest::ThreeAxisCutJob& job) { job.SimulateSingly(); });
}
BENCHMARK(BM_EngineSkipAboveStock)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
