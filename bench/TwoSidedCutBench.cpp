// The two-sided road of the three-direction stock: a 256 x 256 list surface
// of Z nails (spacing 0.25, each full from 0 to 64) pocketed by a D8 flat
// end (a two-view cylinder sweeper) along 10^3 chained moves, four layers of
// zig-zag passes along X, deferred against immediate application. Reports
// moves per second, the share of left-out commits and the pool memory, on
// 1, 2 and 4 threads, one interleave (pool and intersector) per thread.
// The pool alone: reserve and return of a reused field.
#include <SolidIntersection/Intersectors/qnvSIIntermediateFieldPool.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h>
#include <SolidIntersection/Sweepers/qnvTwoViewSolidSweepers.h>

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Cuts one pocket into a shared list surface and measures the time, with the nails divided among
// threads by interleaving. The move list and the tool profile are built once and only read; each
// timed round gets a new surface, because a second run over a cut one would find the pocket
// already empty. Every thread walks the full move list with its own pool and intersector and
// writes its counters to its own slot, which the calling thread sums after the joins. A second
// benchmark times the pool by itself.
constexpr int kNails = 256;
constexpr float kSpacing = 0.25f;
constexpr float kTop = 64.0f;
constexpr float kRadius = 4.0f;
constexpr float kLength = 20.0f;

struct Move
{
    Point start, end;
};

// Four layers 2 deep, 25 passes 2 apart, 9 chained moves each and a step over.
std::vector<Move> Pocket()
{
    // The tool centre stays between 8 and 56 in X and between 8 and 58 in Y, so with radius 4 it
    // cuts from 4 to 62 at most, inside the surface's extent of 63.75. Four layers of 25 passes
    // with 10 moves each give 1000 moves.
    std::vector<Move> moves;
    Point position(8.0f, 8.0f, kTop - 2.0f);
    for (int layer = 0; layer < 4; ++layer)
    {
        const float z = kTop - 2.0f - 2.0f * float(layer);
        for (int pass = 0; pass < 25; ++pass)
        {
            const float y = 8.0f + 2.0f * float(pass);
            // Even passes run from 8 to 56 and odd ones from 56 to 8, so a pass starts at the X
            // where the step before it ended.
            const float x0 = pass % 2 == 0 ? 8.0f : 56.0f, x1 = 64.0f - x0;
            for (int m = 1; m <= 9; ++m)
            {
                // Each move starts where the last one ended. The first move of a deeper layer
                // therefore slants from the end of the layer above, for example from (56, 58, 62)
                // to (13.33, 8, 60).
                const Point next(x0 + (x1 - x0) * float(m) / 9.0f, y, z);
                moves.push_back({position, next});
                position = next;
            }
            const Point step(x1, y + 2.0f, z);
            moves.push_back({position, step});
            position = step;
        }
    }
    return moves;
}

std::unique_ptr<qnvListSurface> MakeSurface()
{
    auto surface = std::make_unique<qnvListSurface>(qnvCoordinateSelector(2u));
    // The extent counts gaps, not nails: 255 gaps of 0.25 make 63.75.
    const Scaling axis(kNails, kSpacing, kSpacing * float(kNails - 1), 0.0f);
    surface->Initialize(axis, axis, 0.0f, kTop);
    surface->SetAllToDefault(0.0f, kTop);
    return surface;
}

cadcam::qn2dContour<double> FlatEnd()
{
    using P2 = cadcam::qnTPoint2d<double>;
    cadcam::qn2dContour<double> c;
    // Bottom, side and top of the half profile, as three lines through four points; the side on
    // the axis stays open. Radius and length must agree with the cylinder parameters in CutShare,
    // so both use the same constants.
    const P2 p[] = {P2(0, 0), P2(kRadius, 0), P2(kRadius, kLength), P2(0, kLength)};
    for (int k = 0; k < 3; ++k)
        c.AddGeometry(
            cadcam::qn2dContour<double>::GeometryPointer(new cadcam::qn2dLine<double>(p[k], p[k + 1])));
    return c;
}

struct Totals
{
    std::int64_t commits = 0;
    std::int64_t leftOut = 0;
    std::uint64_t poolBytes = 0;
};

void CutShare(qnvListSurface& surface, const std::vector<Move>& moves, int threads, int share, bool immediate,
              const cadcam::qn2dContour<double>& profile, Totals& totals)
{
    // The pool must outlive the intersector that is given it, hence this order of declaration.
    // Both must get the same interleaving.
    SI::qnvIntermediateFieldPool pool(surface, nullptr, FieldInterleaving(threads, share));
    qnvSolidIntersectorStaticOptions options;
    options.interleaving = FieldInterleaving(threads, share);
    options.verticalAxis = true;
    qnvSolidIntersectorTwoSides intersector(surface, pool, options, profile);
    const SI::Solid::qnvSICylinderParams p{kRadius, 0.0f, kLength};
    // The two sweepers work on the intersector's own low and high scanners, one view each.
    intersector.AddSweeper(std::make_unique<SI::Solid::qnvTwoViewCylinderSweeper>(
        SI::Solid::qnvCylinderSweeper<SI::Solid::qnvLowScanner>(&intersector.GetLowScanner(), p, true, true),
        SI::Solid::qnvCylinderSweeper<SI::Solid::qnvHighScanner>(&intersector.GetHighScanner(), p, true,
                                                                 true)));
    const Point up(0, 0, 1);
    int index = 0;
    for (const Move& m : moves)
    {
        qnvIntersectionRequest request(options);
        request.applyImmediately = immediate;
        MoveStampInfo stamp;
        // The stamp is the move's place in the full list, so a move has the same number in every
        // share.
        stamp.move = index++;
        qnvSolidIntersectResult result;
        intersector.Intersect(result, qnvRevolvedLinearToolTrace(m.start, up, m.end, up), stamp, request);
    }
    bool changed = false;
    // Finish comes before the counters are read, so that whatever it still commits is counted too.
    intersector.Finish(changed);
    totals.commits += intersector.GetCommits();
    totals.leftOut += intersector.GetLeftOutCommits();
    totals.poolBytes += pool.GetMemoryBytes();
}

void BM_TwoSidedPocket(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const bool immediate = state.range(1) != 0;
    const std::vector<Move> moves = Pocket();
    const cadcam::qn2dContour<double> profile = FlatEnd();
    Totals totals;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<qnvListSurface> surface = MakeSurface();
        // Sized before the threads start, so the slots never move while workers hold references to
        // them.
        std::vector<Totals> parts(static_cast<std::size_t>(threads));
        state.ResumeTiming();
        std::vector<std::thread> workers;
        // The calling thread takes share 0 itself, so a run with one thread starts no worker.
        for (int t = 1; t < threads; ++t)
            workers.emplace_back(
                [&, t] { CutShare(*surface, moves, threads, t, immediate, profile, parts[std::size_t(t)]); });
        CutShare(*surface, moves, threads, 0, immediate, profile, parts[0]);
        for (std::thread& w : workers)
            w.join();
        state.PauseTiming();
        // Cleared each round, so the counters below describe a single job, the last one, and not a
        // sum over the rounds.
        totals = Totals();
        for (const Totals& t : parts)
        {
            totals.commits += t.commits;
            totals.leftOut += t.leftOut;
            totals.poolBytes += t.poolBytes;
        }
        surface.reset();
        state.ResumeTiming();
    }
    state.counters["moves/s"] =
        benchmark::Counter(double(moves.size()), benchmark::Counter::kIsIterationInvariantRate);
    // The lower bound of 1 avoids 0/0 when nothing was committed or left out; 300 left out and 100
    // committed give 0.75.
    state.counters["leftOutRatio"] =
        double(totals.leftOut) / double(std::max<std::int64_t>(1, totals.leftOut + totals.commits));
    state.counters["poolMB"] = double(totals.poolBytes) / 1048576.0;
}
// Rates go by wall clock, since the calling thread's CPU time would miss the work of the other
// threads.
BENCHMARK(BM_TwoSidedPocket)
    ->ArgNames({"threads", "immediate"})
    ->ArgsProduct({{1, 2, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PoolReserveReturn(benchmark::State& state)
{
    std::unique_ptr<qnvListSurface> surface = MakeSurface();
    SI::qnvIntermediateFieldPool pool(*surface, nullptr, FieldInterleaving());
    {
        // One reserve and return ahead of the loop keeps the cost of the first field out of the
        // timing.
        SI::qnvIntermediateFieldPool::FieldHandle warm = pool.ReserveBuffer();
        pool.UnreserveBuffer(warm);
    }
    for (auto _ : state)
    {
        SI::qnvIntermediateFieldPool::FieldHandle field = pool.ReserveBuffer();
        benchmark::DoNotOptimize(field.Get());
        pool.UnreserveBuffer(field);
    }
}
BENCHMARK(BM_PoolReserveReturn);
} // namespace
