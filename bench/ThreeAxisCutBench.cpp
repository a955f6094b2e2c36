// Cutting a raster pocket of 10^4 linear moves into a 3-axis stock of
// 2000 x 2000 nails (spacing 0.05, a 100 x 100 box 30 high) with a D10 ball,
// a D10 flat end and an R5 r1 bull-nose (torus): ten layers 1 deep, forty
// passes along X 2 apart per layer, each pass 24 chained moves and a step
// over. Moves and nails lowered per second, with the nail groups' maxima on
// and off, on 1, 2, 4 and 8 threads, one interleaved intersector per thread
// (every thread cuts every move on its share of the rows).
//
// Sloped torus moves: 400 chained ramps (length 4, rising and falling by 0.5)
// over a 50 x 50 box at the spacings 0.2, 0.1 and 0.05, where the silhouette,
// profile table and connection curve are rebuilt for every move (their
// points grow as the spacing shrinks); moves and nails lowered per second
// and the silhouette points of a move.
//
// Every case reports the checksum of all nails after its last run (counter
// "nail_checksum" and a line "<case>/<args> nails <hex>" on stderr): two
// builds cut the same nails exactly when their lines agree, and every thread
// count of a case must give its single-threaded line.
#include "ThreeAxisBenchStock.h"

#include <SolidIntersection/Intersectors/qnvIntersectionRequest.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvSolidBallIntersector.h>
#include <SolidIntersection/Intersectors/qnvSolidCylinderIntersector.h>
#include <SolidIntersection/Intersectors/qnvSolidTorusIntersector.h>

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/tooltrace/qnvPosition.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Ardeval::qnvFieldWorkpiece;
using Point = Ardeval::qnvPosition::Point;

constexpr float kSpacing = 0.05f;
constexpr float kTop = 30.0f;

struct Move
{
    Point start, end;
};

std::vector<Move> RasterPocket()
{
    std::vector<Move> moves;
    for (int layer = 0; layer < 10; ++layer)
    {
        const float z = kTop - 1.0f - float(layer);
        for (int pass = 0; pass < 40; ++pass)
        {
            const float y = 10.0f + 2.0f * float(pass);
            const bool forward = pass % 2 == 0;
            for (int k = 0; k < 24; ++k)
            {
                const float x0 = 10.0f + 80.0f * float(k) / 24.0f, x1 = 10.0f + 80.0f * float(k + 1) / 24.0f;
                moves.push_back(forward ? Move{Point(x0, y, z), Point(x1, y, z)}
                                        : Move{Point(100.0f - x0, y, z), Point(100.0f - x1, y, z)});
            }
            const Point end = moves.back().end;
            moves.push_back({end, Point(end.x, y + 2.0f, z)});
        }
    }
    return moves;
}

// Chained ramps along X, 1 apart, over [5, 45] x [5, 45].
std::vector<Move> SlopedRamps()
{
    std::vector<Move> moves;
    Point p(5.0f, 5.0f, kTop - 1.0f);
    for (int pass = 0; pass < 40; ++pass)
    {
        const float dx = pass % 2 == 0 ? 4.0f : -4.0f;
        for (int k = 0; k < 10; ++k)
        {
            const Point q(p.x + dx, p.y, p.z + (k % 2 == 0 ? -0.5f : 0.5f));
            moves.push_back({p, q});
            p = q;
        }
        const Point q(p.x, p.y + 1.0f, p.z);
        moves.push_back({p, q});
        p = q;
    }
    return moves;
}

qnvFieldWorkpiece& Stock(float spacing = kSpacing, int nails = 2000)
{
    return benchstock::Stock(spacing, nails, kTop);
}

void Refill(qnvFieldWorkpiece& stock)
{
    benchstock::Refill(stock, kTop);
}

enum class Shape
{
    Ball,
    FlatEnd,
    Torus
};

std::unique_ptr<Ardeval::qnvSolidIntersector>
MakeIntersector(Shape shape, qnvFieldWorkpiece& stock,
                const Ardeval::qnvSolidIntersectorStaticOptions& options)
{
    if (shape == Shape::Ball)
        return std::make_unique<Ardeval::qnvSolidBallIntersector>(stock, options, 10.0f, 0.0f, 0.0f, 0.0f);
    if (shape == Shape::Torus)
        return std::make_unique<Ardeval::qnvSolidTorusIntersector>(stock, options, 10.0f, 1.0f, 0.0f, 0.0f);
    return std::make_unique<Ardeval::qnvSolidCylinderIntersector>(stock, options, 10.0f, 0.0f, 20.0f, 0.0f);
}

// The moves on `threads` interleaved intersectors of the shape.
void CutMoves(benchmark::State& state, const char* label, Shape shape, qnvFieldWorkpiece& stock, const std::vector<Move>& moves,
              int threads, bool groups)
{
    if (threads > 1)
        stock.SetInterleaving(std::uint64_t(threads), groups);
    else
        stock.SetSingleThreaded(groups);
    double lowered = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        Refill(stock);
        std::vector<std::unique_ptr<Ardeval::qnvSolidIntersector>> intersectors;
        for (int k = 0; k < threads; ++k)
        {
            Ardeval::qnvSolidIntersectorStaticOptions options;
            options.interleaving = Ardeval::FieldInterleaving(threads, k);
            options.verticalAxis = true;
            intersectors.push_back(MakeIntersector(shape, stock, options));
        }
        state.ResumeTiming();
        const auto run = [&](Ardeval::qnvSolidIntersector& intersector)
        {
            Ardeval::qnvIntersectionRequest request(intersector.GetOptions());
            Ardeval::MoveStampInfo stamp;
            stamp.move = 0;
            for (const Move& m : moves)
            {
                Ardeval::qnvSolidIntersectResult result;
                intersector.IntersectPositions(result, Ardeval::qnvPosition(m.start, Point(0, 0, 1)),
                                               Ardeval::qnvPosition(m.end, Point(0, 0, 1)), stamp, request);
                ++stamp.move;
            }
            bool changed = false;
            intersector.Finish(changed);
        };
        std::vector<std::thread> pool;
        for (int k = 1; k < threads; ++k)
            pool.emplace_back(run, std::ref(*intersectors[k]));
        run(*intersectors[0]);
        for (std::thread& t : pool)
            t.join();
        state.PauseTiming();
        lowered = 0.0;
        for (const auto& intersector : intersectors)
            for (int k = 0; k < 4; ++k)
                lowered += double(intersector->GetScanner(k).changedNails);
        state.ResumeTiming();
    }
    state.counters["moves_per_s"] =
        benchmark::Counter(double(moves.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["nails_lowered_per_s"] =
        benchmark::Counter(lowered * double(state.iterations()), benchmark::Counter::kIsRate);
    const std::uint32_t checksum = benchstock::NailChecksum(stock);
    state.counters["nail_checksum"] = double(checksum);
    std::fprintf(stderr, "%s/%lld/%lld nails %08x\n", label, static_cast<long long>(state.range(0)),
                 static_cast<long long>(state.range(1)), static_cast<unsigned>(checksum));
}

constexpr const char* kShapeNames[] = {"BallRasterPocket", "FlatEndRasterPocket", "BullNoseR5r1RasterPocket"};

template <Shape shape> void RasterCut(benchmark::State& state)
{
    CutMoves(state, kShapeNames[int(shape)], shape, Stock(), RasterPocket(), int(state.range(0)), state.range(1) != 0);
}

void SlopedTorusMoves(benchmark::State& state)
{
    const float spacing = float(state.range(1)) / 100.0f;
    const int nails = int(50.0f / spacing) + 1;
    CutMoves(state, "BullNoseR5r1SlopedMoves", Shape::Torus, Stock(spacing, nails), SlopedRamps(), int(state.range(0)), true);
    // The silhouette of one ramp at this spacing.
    qnvFieldWorkpiece& stock = Stock(spacing, nails);
    stock.SetSingleThreaded(true);
    Ardeval::qnvSolidIntersectorStaticOptions options;
    options.verticalAxis = true;
    Ardeval::qnvSolidTorusIntersector torus(stock, options, 10.0f, 1.0f, 0.0f, 0.0f);
    const Move ramp = SlopedRamps().front();
    Ardeval::qnvIntersectionRequest request(torus.GetOptions());
    request.cut = false;
    Ardeval::qnvSolidIntersectResult result;
    torus.IntersectPositions(result, Ardeval::qnvPosition(ramp.start, Point(0, 0, 1)),
                             Ardeval::qnvPosition(ramp.end, Point(0, 0, 1)), Ardeval::MoveStampInfo(),
                             request);
    state.counters["silhouette_points"] = double(torus.GetGrazingPoints().size());
}

void Arguments(benchmark::internal::Benchmark* b)
{
    for (int groups : {1, 0})
        for (int threads : {1, 2, 4, 8})
            b->Args({threads, groups});
    b->ArgNames({"threads", "groups"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

void SlopedArguments(benchmark::internal::Benchmark* b)
{
    for (int spacing : {20, 10, 5})
        for (int threads : {1, 2, 4, 8})
            b->Args({threads, spacing});
    b->ArgNames({"threads", "spacing_x100"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

BENCHMARK_TEMPLATE(RasterCut, Shape::Ball)->Name("BallRasterPocket")->Apply(Arguments);
BENCHMARK_TEMPLATE(RasterCut, Shape::FlatEnd)->Name("FlatEndRasterPocket")->Apply(Arguments);
BENCHMARK_TEMPLATE(RasterCut, Shape::Torus)->Name("BullNoseR5r1RasterPocket")->Apply(Arguments);
BENCHMARK(SlopedTorusMoves)->Name("BullNoseR5r1SlopedMoves")->Apply(SlopedArguments);
} // namespace
