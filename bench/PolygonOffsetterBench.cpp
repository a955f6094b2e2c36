// The polygon offsetter on a 1,000-point polyline: cleaning, raw offset,
// cutter tree and trimming, as the turning tool contours and the revolved
// tool profiles go through it.
#include <cadcam/qn2dPolygonOffseter.h>

#include <misc/qnConstants.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
using Point = cadcam::qnTPoint2d<double>;
using Offseter = cadcam::qn2dPolygonOffseter<double, cadcam::qnOffsetGenerator<double>>;

constexpr std::size_t kPoints = 1000;

// A closed, counter-clockwise wavy ring: corners turning both ways.
cadcam::qn2dPolyLine<double> WavyRing()
{
    cadcam::qn2dPolyLine<double> ring;
    ring.Reserve(kPoints);
    for (std::size_t i = 0; i + 1 < kPoints; ++i)
    {
        const double a = 2.0 * misc::kPi * static_cast<double>(i) / static_cast<double>(kPoints - 1);
        const double r = 10.0 + 0.5 * std::sin(25.0 * a);
        ring.AddPoint(Point(r * std::cos(a), r * std::sin(a)));
    }
    ring.Close();
    return ring;
}

// An open profile like a tool contour: a zig-zag run along x.
cadcam::qn2dPolyLine<double> ZigZag()
{
    cadcam::qn2dPolyLine<double> line;
    line.Reserve(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i)
        line.AddPoint(Point(0.05 * static_cast<double>(i), (i % 2 == 0) ? 0.0 : 0.03));
    return line;
}

void Run(benchmark::State& state, const cadcam::qn2dPolyLine<double>& source)
{
    Offseter offseter;
    offseter.SetSettings(1, 1, state.range(0));
    const double distance = 0.01 * static_cast<double>(state.range(1));
    std::size_t pieces = 0;
    for (auto _ : state)
    {
        const auto result = offseter.Offset(source, distance);
        pieces = result->size();
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = static_cast<double>(pieces);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kPoints));
}

void BM_OffsetWavyRing(benchmark::State& state)
{
    Run(state, WavyRing());
}
BENCHMARK(BM_OffsetWavyRing)->ArgsProduct({{1, 0}, {5, 50}})->Unit(benchmark::kMillisecond);

void BM_OffsetZigZag(benchmark::State& state)
{
    Run(state, ZigZag());
}
BENCHMARK(BM_OffsetZigZag)->ArgsProduct({{1, 0}, {1, 10}})->Unit(benchmark::kMillisecond);
} // namespace
