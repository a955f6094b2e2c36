// The remaining stock height over a region on the pocket of bench/PocketJob.h
// (100 x 100 x 20 mm at 0.1 mm, 1,000 moves of a 10 mm ball, 2 mm deep), cut
// through the facade into a three-direction stock and into a 3-axis stock.
//
// Queries: along (0, 0, 1) over a 20 x 20 mm square in the pocket and over
// the whole stock outline; along (0, 0.6, 0.8) over the square. Each runs
// through the facade against the brute force in the same process, in turns,
// STOCK_HEIGHT_RUNS times (5 unless set): a full render pass of every
// sub-volume into a triangle list, then the maximum over all triangles
// clipped to the region (the handler's exact search, with no selector and
// no filters). Printed: both medians, the median of the per-run ratios
// brute / ours against its goal (10 for the square, 2 for the outline), the
// CPU seconds of each, and whether both found the same height. Beside it
// the 3-axis stock's own field query over the same regions.
//
// Thread counts 1 and 8 ("TriangulateOpenMPThreads"). STOCK_HEIGHT_SPACING
// sets another nail spacing (mm) for a quicker look.
#include "PocketEngine.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnRemainingStockHeight.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using Lines = std::vector<cadcam::qn3dPolyLine<float>>;

int Runs()
{
    const char* text = std::getenv("STOCK_HEIGHT_RUNS");
    const int runs = text != nullptr ? std::atoi(text) : 0;
    return runs > 0 ? runs : 5;
}

float Spacing()
{
    const char* text = std::getenv("STOCK_HEIGHT_SPACING");
    const float spacing = text != nullptr ? float(std::atof(text)) : 0.0f;
    return spacing > 0.0f ? spacing : pocketjob::kSpacing;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Wall milliseconds and process CPU seconds of one call.
struct Timing
{
    double ms;
    double cpu;
};

template <typename F> Timing Time(F&& f)
{
    const std::clock_t c0 = std::clock();
    const auto start = std::chrono::steady_clock::now();
    f();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {ms, double(std::clock() - c0) / CLOCKS_PER_SEC};
}

Lines Square(float x0, float y0, float x1, float y1)
{
    cadcam::qn3dPolyLine<float> line;
    for (const Point& p : {Point(x0, y0, 0), Point(x1, y0, 0), Point(x1, y1, 0), Point(x0, y1, 0), Point(x0, y0, 0)})
        line.AddPoint(p);
    return Lines{line};
}

// Every triangle of the pass.
class TriangleList final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        ct.builder.TriangulateCycleCollection();
        for (const Brenvik::CubeTriangle& t : ct.builder.GetTriangleList().GetTriangles())
        {
            std::array<float, 9> c;
            for (int v = 0; v < 3; ++v)
                for (int a = 0; a < 3; ++a)
                    c[std::size_t(v * 3 + a)] = t.vertices[v].position[a];
            triangles.push_back(c);
        }
    }
    std::vector<std::array<float, 9>> triangles;
};

float BruteForce(qnvExtFieldWorkpiece& stock, const Point& n, float offset, const Lines& region, Point& at)
{
    TriangleList list;
    qnAllSubvolumeSelector all(stock);
    stock.GetRenderManager().PrepareRender(list, all, qnTriangulationFilter(), false);
    const StockHeight::Region tree = StockHeight::MakeRegion(n, region);
    const StockHeight::HeightFrame frame(n, offset, tree);
    StockHeight::qnMaxHeightPrimitivesHandler handler(frame, nullptr, nullptr);
    for (const auto& t : list.triangles)
    {
        const float a[3] = {t[0], t[1], t[2]}, b[3] = {t[3], t[4], t[5]}, c[3] = {t[6], t[7], t[8]};
        handler.TryTriangle(a, b, c);
    }
    at = handler.GetPosition();
    return handler.GetMaxHeight();
}

struct Stocks
{
    Stocks()
        : three(pocketengine::CutPocket("StockHeightBench", 3, Spacing())),
          axis(pocketengine::CutPocket("StockHeightBench", 1, Spacing()))
    {
        three->OnSimulationEnded();
        axis->OnSimulationEnded();
    }
    std::unique_ptr<qnvEngine> three, axis;
};

Stocks& Pocket()
{
    static Stocks stocks;
    return stocks;
}

struct Query
{
    const char* name;
    Point n;
    Lines region;
    double goal;
};

const Query& QueryOf(int k)
{
    static const Query queries[] = {
        {"square, up", Point(0, 0, 1), Square(40, 40, 60, 60), 10.0},
        {"outline, up", Point(0, 0, 1), Square(0, 0, 100, 100), 2.0},
        {"square, tilted", Point(0, 0.6f, 0.8f), Square(40, 40, 60, 60), 10.0},
    };
    return queries[k];
}

void BM_StockHeightAgainstBruteForce(benchmark::State& state)
{
    const Query& q = QueryOf(int(state.range(0)));
    const int threads = int(state.range(1));
    Stocks& stocks = Pocket();
    qnvExtFieldWorkpiece& stock = *stocks.three->GetExtFieldWorkpiece();
    qnvEngineDebug::GetInstance()->m_TriangulateOpenMPThreads.value = threads;
    std::vector<double> ours, brute, ratios, oursCpu, bruteCpu;
    float height = 0.0f, expected = 0.0f;
    Point at, expectedAt;
    for (auto _ : state)
    {
        for (int run = 0; run < Runs(); ++run)
        {
            // Turns alternate which side goes first.
            const auto facade = [&]
            {
                float offset = 0.0f;
                return Time([&] { height = stocks.three->GetRemainingStockHeight(q.n, offset, q.region, at); });
            };
            const auto full = [&] { return Time([&] { expected = BruteForce(stock, q.n, 0.0f, q.region, expectedAt); }); };
            Timing a, b;
            if (run % 2 == 0)
                a = facade(), b = full();
            else
                b = full(), a = facade();
            ours.push_back(a.ms), oursCpu.push_back(a.cpu);
            brute.push_back(b.ms), bruteCpu.push_back(b.cpu);
            ratios.push_back(b.ms / a.ms);
        }
        state.SetIterationTime(1e-3 * Median(ours));
    }
    qnvEngineDebug::GetInstance()->m_TriangulateOpenMPThreads.value = 0;
    const double ratio = Median(ratios);
    state.counters["ours ms"] = Median(ours);
    state.counters["brute ms"] = Median(brute);
    state.counters["brute/ours"] = ratio;
    state.counters["goal"] = q.goal;
    state.counters["ours cpu s"] = Median(oursCpu);
    state.counters["brute cpu s"] = Median(bruteCpu);
    state.counters["same height"] = std::fabs(height - expected) <= 1e-5f * pocketjob::kSide ? 1 : 0;
    std::printf("%s, %d threads: ours %.1f ms, brute force %.1f ms, brute/ours %.2f (goal %.0f, %s); height "
                "%.5f / %.5f\n",
                q.name, threads, Median(ours), Median(brute), ratio, q.goal, ratio >= q.goal ? "met" : "not met",
                height, expected);
}
BENCHMARK(BM_StockHeightAgainstBruteForce)
    ->ArgNames({"query", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The 3-axis stock answers by its own field query.
void BM_StockHeightThreeAxisField(benchmark::State& state)
{
    const Query& q = QueryOf(int(state.range(0)));
    Stocks& stocks = Pocket();
    float height = 0.0f;
    for (auto _ : state)
    {
        float offset = 0.0f;
        Point at;
        height = stocks.axis->GetRemainingStockHeight(q.n, offset, q.region, at);
        benchmark::DoNotOptimize(at);
    }
    state.counters["height"] = height;
}
BENCHMARK(BM_StockHeightThreeAxisField)->ArgName("query")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
} // namespace
