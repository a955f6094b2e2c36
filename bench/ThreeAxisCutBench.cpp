// Cutting a raster pocket of 10^4 linear moves into a 3-axis stock of
// 2000 x 2000 nails (spacing 0.05, a 100 x 100 box 30 high) with a D10 ball
// and a D10 flat end: ten layers 1 deep, forty passes along X 2 apart per
// layer, each pass 24 chained moves and a step over. Moves and nails lowered
// per second, with the nail groups' maxima on and off, on 1, 2, 4 and 8
// threads, one interleaved intersector per thread (every thread cuts every
// move on its share of the rows).
#include <SolidIntersection/Intersectors/qnvIntersectionRequest.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvSolidBallIntersector.h>
#include <SolidIntersection/Intersectors/qnvSolidCylinderIntersector.h>

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/tooltrace/qnvPosition.h>

#include <benchmark/benchmark.h>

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

qnvFieldWorkpiece& Stock()
{
    static std::unique_ptr<qnvFieldWorkpiece> stock;
    if (!stock)
    {
        stock = std::make_unique<qnvFieldWorkpiece>();
        const float side = 1999.0f * kSpacing;
        stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(Point(0, 0, 0), Point(side, side, kTop)),
                                      0.0f, qnvFieldWorkpiece::Box(), kSpacing, qnvFieldWorkpiece::Box());
    }
    return *stock;
}

void Refill(qnvFieldWorkpiece& stock)
{
    for (Ardeval::qnvSurfaceElement& e : stock.GetHeightField().GetElements())
    {
        e.height = kTop;
        e.vertexData = Ardeval::qnvVertexData();
    }
    stock.MarkAllNailsChanged();
}

template <bool ball> void RasterCut(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const bool groups = state.range(1) != 0;
    const std::vector<Move> moves = RasterPocket();
    qnvFieldWorkpiece& stock = Stock();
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
            if (ball)
                intersectors.push_back(std::make_unique<Ardeval::qnvSolidBallIntersector>(
                    stock, options, 10.0f, 0.0f, 0.0f, 0.0f));
            else
                intersectors.push_back(std::make_unique<Ardeval::qnvSolidCylinderIntersector>(
                    stock, options, 10.0f, 0.0f, 20.0f, 0.0f));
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
}

void Arguments(benchmark::internal::Benchmark* b)
{
    for (int groups : {1, 0})
        for (int threads : {1, 2, 4, 8})
            b->Args({threads, groups});
    b->ArgNames({"threads", "groups"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

BENCHMARK_TEMPLATE(RasterCut, true)->Name("BallRasterPocket")->Apply(Arguments);
BENCHMARK_TEMPLATE(RasterCut, false)->Name("FlatEndRasterPocket")->Apply(Arguments);
} // namespace
