// The box pair search of the offset passes on the boxes of a ring of radial
// spikes like the offsets of a 1,000-vertex star (2,500 boxes, heavily
// overlapping), with and without inflation, and on 64 boxes of such a ring.
#include <cadcam/qnBoxPruning.h>

#include <misc/qnConstants.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace
{
using Point = cadcam::qnTPoint2d<double>;
using Box = cadcam::qn2dBoundingBox<double>;

// Boxes of radial segments between radii 9 and 10, and of short chords at both ends.
std::vector<Box> SpikeBoxes(std::size_t count)
{
    std::vector<Box> boxes;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double a = 2.0 * misc::kPi * static_cast<double>(i) / static_cast<double>(count);
        const double b = a + 2.0 * misc::kPi / static_cast<double>(count);
        if (i % 5 < 3)
            boxes.emplace_back(Point(9.0 * std::cos(a), 9.0 * std::sin(a)),
                               Point(10.0 * std::cos(b), 10.0 * std::sin(b)));
        else
        {
            const double r = i % 5 == 3 ? 9.0 : 10.0;
            boxes.emplace_back(Point(r * std::cos(a), r * std::sin(a)),
                               Point(r * std::cos(b), r * std::sin(b)));
        }
    }
    return boxes;
}

void BM_FindOverlappingPairs(benchmark::State& state)
{
    const std::vector<Box> boxes = SpikeBoxes(static_cast<std::size_t>(state.range(0)));
    const double inflation = state.range(1) == 0 ? 0.0 : 4e-11;
    cadcam::qnOverlappingPairs pairs;
    std::size_t found = 0;
    for (auto _ : state)
    {
        pairs.Find(boxes, inflation);
        found = 0;
        for (std::size_t i = 0; i < pairs.GetCount(); ++i)
            found += static_cast<std::size_t>(pairs.PartnersEnd(i) - pairs.PartnersBegin(i));
        benchmark::DoNotOptimize(found);
    }
    state.counters["pairs"] = static_cast<double>(found);
}
} // namespace

BENCHMARK(BM_FindOverlappingPairs)
    ->Args({2500, 0})
    ->Args({2500, 1})
    ->Args({64, 0})
    ->Unit(benchmark::kMicrosecond);
