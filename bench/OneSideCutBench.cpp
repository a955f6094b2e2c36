// The one-sided road of the 3-axis stock against the analytic one: the
// raster pocket of the three-axis cut bench (10^4 chained moves, ten layers
// of forty passes along X over a 2000 x 2000 stock at spacing 0.05) cut by a
// D10 ball through the analytic ball intersector and through a one-sided
// intersector whose ball-end profile became a half-sphere and a cylinder
// sweeper; a tilted-axis pocket (one layer, the axis 15 to 25 degrees off
// Z, turning on every move, so every move is stamped in steps); moves and nails lowered
// per second and stamping steps per move, on 1, 2, 4 and 8 threads, one
// interleaved intersector per thread. The interpolator alone: frames per
// second of a 30 degree turn over moves of 10 at three step angles.
// Every cut case reports the checksum of all nails after its last run
// (counter "nail_checksum" and a line "<case>/<threads> nails <hex>" on
// stderr), to tell two builds' cuts apart.
#include "ThreeAxisBenchStock.h"

#include <SolidIntersection/Intersectors/qnvIntersectionRequest.h>
#include <SolidIntersection/Intersectors/qnvSIStampInterpolator.h>
#include <SolidIntersection/Intersectors/qnvSolidBallIntersector.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h>
#include <SolidIntersection/Sweepers/qnvToolContourToSISweepers.h>

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Ardeval::qnvFieldWorkpiece;
using Point = cadcam::qnTPoint3d<float>;

constexpr float kSpacing = 0.05f;
constexpr float kTop = 30.0f;
constexpr float kRadius = 5.0f;

struct Move
{
    Point start, end, startAxis, endAxis;
};

Point Tilt(float degrees)
{
    const float a = degrees * 3.14159265f / 180.0f;
    return Point(std::sin(a), 0.0f, std::cos(a));
}

// Ten layers 1 deep, forty passes 2 apart along X, 24 chained moves and a
// step over each; `tilted` turns the axis between 15 and 25 degrees.
std::vector<Move> Pocket(bool tilted)
{
    std::vector<Move> moves;
    Point position(10.0f, 10.0f, kTop - 1.0f);
    Point axis = tilted ? Tilt(15.0f) : Point(0, 0, 1);
    int k = 0;
    const auto to = [&](const Point& next)
    {
        const Point nextAxis = tilted ? Tilt(k++ % 2 == 0 ? 25.0f : 15.0f) : axis;
        moves.push_back({position, next, axis, nextAxis});
        position = next;
        axis = nextAxis;
    };
    // Every tilted move is stamped in about ten steps: one layer only.
    const int layers = tilted ? 1 : 10;
    for (int layer = 0; layer < layers; ++layer)
    {
        const float z = kTop - 1.0f - float(layer);
        for (int pass = 0; pass < 40; ++pass)
        {
            const float y = 10.0f + 2.0f * float(pass);
            const float x0 = pass % 2 == 0 ? 10.0f : 90.0f, x1 = 100.0f - x0;
            if (pass == 0)
                to(Point(x0, y, z));
            for (int m = 1; m <= 24; ++m)
                to(Point(x0 + (x1 - x0) * float(m) / 24.0f, y, z));
            to(Point(x1, y + 2.0f, z));
        }
    }
    return moves;
}

qnvFieldWorkpiece& Stock()
{
    return benchstock::Stock(kSpacing, 2000, kTop);
}

void Refill(qnvFieldWorkpiece& stock)
{
    benchstock::Refill(stock, kTop);
}

cadcam::qn2dContour<double> BallEnd()
{
    using P2 = cadcam::qnTPoint2d<double>;
    cadcam::qn2dContour<double> c;
    c.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer(
        new cadcam::qn2dArc<double>(P2(0, kRadius), kRadius, 270.0, 90.0)));
    c.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer(
        new cadcam::qn2dLine<double>(P2(kRadius, kRadius), P2(kRadius, 20.0))));
    return c;
}

enum class Road
{
    Analytic,
    Sweepers
};

std::unique_ptr<Ardeval::qnvSolidIntersectorInterface>
Make(Road road, qnvFieldWorkpiece& stock, const Ardeval::qnvSolidIntersectorStaticOptions& options)
{
    if (road == Road::Analytic)
        return std::make_unique<Ardeval::qnvSolidBallIntersector>(stock, options, 2.0f * kRadius, 0.0f, 0.0f,
                                                                  0.0f);
    auto oneSide = std::make_unique<Ardeval::qnvSolidIntersectorOneSide>(stock, options);
    Ardeval::qnvToolPartContourToSISweepers<Ardeval::qnvSolidIntersectorOneSide>::Create(BallEnd(), *oneSide,
                                                                                         {1e-3, 0});
    return oneSide;
}

void Cut(benchmark::State& state, Road road, bool tilted)
{
    const int threads = int(state.range(0));
    qnvFieldWorkpiece& stock = Stock();
    if (threads > 1)
        stock.SetInterleaving(std::uint64_t(threads), true);
    else
        stock.SetSingleThreaded(true);
    const std::vector<Move> moves = Pocket(tilted);
    double lowered = 0.0, steps = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        Refill(stock);
        std::vector<std::unique_ptr<Ardeval::qnvSolidIntersectorInterface>> intersectors;
        for (int k = 0; k < threads; ++k)
        {
            Ardeval::qnvSolidIntersectorStaticOptions options;
            options.interleaving = Ardeval::FieldInterleaving(threads, k);
            options.verticalAxis = !tilted;
            options.cutValue = 0.1f;
            intersectors.push_back(Make(road, stock, options));
        }
        std::vector<double> stepCounts(std::size_t(threads), 0.0);
        state.ResumeTiming();
        const auto run = [&](int k)
        {
            Ardeval::qnvSolidIntersectorInterface& intersector = *intersectors[std::size_t(k)];
            Ardeval::qnvIntersectionRequest request(intersector.GetOptions());
            request.stampStep = 4.0f;
            Ardeval::MoveStampInfo stamp;
            stamp.move = 0;
            for (const Move& m : moves)
            {
                Ardeval::qnvSolidIntersectResult result;
                intersector.Intersect(
                    result, Ardeval::qnvRevolvedLinearToolTrace(m.start, m.startAxis, m.end, m.endAxis),
                    stamp, request);
                ++stamp.move;
            }
            if (auto* oneSide = dynamic_cast<Ardeval::qnvSolidIntersectorOneSide*>(&intersector))
                stepCounts[std::size_t(k)] = double(oneSide->GetStampInterpolator().GetTotalSteps());
            bool changed = false;
            intersector.Finish(changed);
        };
        std::vector<std::thread> pool;
        for (int k = 1; k < threads; ++k)
            pool.emplace_back(run, k);
        run(0);
        for (std::thread& t : pool)
            t.join();
        state.PauseTiming();
        lowered = 0.0;
        for (const auto& intersector : intersectors)
        {
            if (auto* oneSide = dynamic_cast<const Ardeval::qnvSolidIntersectorOneSide*>(intersector.get()))
                lowered += double(oneSide->GetAdapter().nailsLowered);
            else
                for (int k = 0; k < 4; ++k)
                    lowered += double(
                        static_cast<Ardeval::qnvSolidIntersector&>(*intersector).GetScanner(k).changedNails);
        }
        steps = stepCounts[0];
        state.ResumeTiming();
    }
    state.counters["moves_per_s"] =
        benchmark::Counter(double(moves.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["nails_lowered_per_s"] =
        benchmark::Counter(lowered * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["steps_per_move"] = steps / double(moves.size());
    const std::uint32_t checksum = benchstock::NailChecksum(stock);
    state.counters["nail_checksum"] = double(checksum);
    std::fprintf(stderr, "%s/%d nails %08x\n",
                 road == Road::Analytic ? "RasterBallAnalytic"
                 : tilted               ? "TiltedPocketStamped"
                                        : "RasterBallSweepers",
                 threads, static_cast<unsigned>(checksum));
}

void RasterBallAnalytic(benchmark::State& state)
{
    Cut(state, Road::Analytic, false);
}
void RasterBallSweepers(benchmark::State& state)
{
    Cut(state, Road::Sweepers, false);
}
void TiltedPocketStamped(benchmark::State& state)
{
    Cut(state, Road::Sweepers, true);
}

// The frames of a 30 degree turn over a move of 10, without sweepers.
void StampFrames(benchmark::State& state)
{
    Ardeval::qnvSISweeperList list;
    Ardeval::qnvSIStampInterpolator interpolator(list, 0.1f);
    const Ardeval::qnvSolidPosition start(Point(0, 0, 0), Point(0, 0, 1));
    const Ardeval::qnvSolidPosition end(Point(10, 0, 0), Tilt(30.0f));
    const float angle = float(state.range(0)) / 10.0f;
    double frames = 0.0;
    for (auto _ : state)
    {
        interpolator.BeginMove(start, end, angle, true, true);
        interpolator.PrimeDirections();
        while (interpolator.Step())
            frames += 1.0;
        benchmark::DoNotOptimize(interpolator.GetCurrent());
    }
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["frames_per_move"] = frames / double(state.iterations());
}
} // namespace

BENCHMARK(RasterBallAnalytic)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RasterBallSweepers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TiltedPocketStamped)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StampFrames)->Arg(5)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);
