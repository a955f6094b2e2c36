// The surface sweepers (cylinder surface, sloped and flat ring surface) as
// type-1 two-view pairs and the profile filler on the intermediate field of a
// 1000 x 1000 grid: moves per second over 1000 moves of length 0.3 along a
// horizontal tool axis (X-parallel), each placed on its own row band, and
// for the ring also plunges along a vertical axis. Every run counts the
// allocations made after its warm-up; there must be none.
#include "SolidIntersection/Sweepers/qnvTwoViewSurfaceSweepers.h"

#include "SweeperBenchField.h"

#include <benchmark/benchmark.h>

#include <testsupport/AllocationCounting.h>

#include <cmath>
#include <memory>

// Has to stay at global scope, because C++ does not allow replacement allocation functions inside
// a namespace.
QN_COUNTING_OPERATOR_NEW

namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::Solid;
using Field = Ardeval::SI::qnvIntermediateDexelField;
using Point = cadcam::qnTPoint3d<float>;

constexpr int kCount = 1000;
constexpr float kSpacing = 0.01f;
constexpr int kMoves = 1000;

enum class Kind
{
    cylinderSurface,
    slopedRing,
    flatRing,
    profileFiller
};

using Bench = sweeperbench::SweeperBenchField<0>;

// The sweepers are given the addresses of the bench's low and high scanners, so the bench has to
// outlive the sweeper returned.
std::unique_ptr<qnvSweeper> Make(Kind kind, const Bench& b)
{
    if (kind == Kind::cylinderSurface)
    {
        const qnvSICylinderParams p{0.3f, 0.0f, 0.5f};
        return std::make_unique<qnvTwoViewCylinderSurfaceSweeper>(
            qnvCylinderSurfaceSweeper<qnvFieldScanner<1, 0>>(&b.low, p),
            qnvCylinderSurfaceSweeper<qnvFieldScanner<0, 0>>(&b.high, p));
    }
    if (kind == Kind::profileFiller)
    {
        // The last point repeats the first, which closes the outline.
        cadcam::qn2dPolyLine<double> profile;
        for (const auto& q : {std::pair<double, double>(0, 0), {0.3, 0.1}, {0.3, 0.5}, {0, 0.5}, {0, 0}})
            profile.PushBackPoint(cadcam::qnTPoint2d<double>(q.first, q.second));
        // Works on the low scanner alone, whereas the other kinds pair one sweeper on low with one
        // on high.
        return std::make_unique<qnvProfileFiller<qnvFieldScanner<1, 0>>>(&b.low, profile);
    }
    // The two rings differ only in the third value, 0.4 against 0; everything else is kept equal
    // so that their times can be compared.
    const qnvSIRingParams p = kind == Kind::slopedRing ? qnvSIRingParams{0.3f, 0.0f, 0.4f, 0.1f, 0.3f, 1e-3f}
                                                       : qnvSIRingParams{0.3f, 0.0f, 0.0f, 0.1f, 0.3f, 1e-3f};
    return std::make_unique<qnvTwoViewRingSurfaceSweeper>(
        qnvRingSurfaceSweeper<qnvFieldScanner<1, 0>>(&b.low, p),
        qnvRingSurfaceSweeper<qnvFieldScanner<0, 0>>(&b.high, p));
}

// The sweeper is built once and reused for all moves, so neither its construction nor the field's
// is timed.
void Sweep(benchmark::State& state, Kind kind, bool plunge)
{
    Bench bench(kCount, kSpacing);
    const auto sweeper = Make(kind, bench);
    const Point o = plunge ? Point(0.0f, 0.0f, 1.0f) : Point(1.0f, 0.0f, 0.0f);
    const auto run = [&]
    {
        for (int k = 0; k < kMoves; ++k)
        {
            const float t = static_cast<float>(k);
            // X swings between 1 and 9 with the sine, and Y climbs from 1 to 1 + 0.008 * 999 =
            // 8.992. The start depends only on k, so every run repeats exactly the same moves.
            const Point start(1.0f + 4.0f * (1.0f + std::sin(0.071f * t)), 1.0f + 0.008f * t, 2.0f);
            // Moves run along the tool axis, forwards for even k and backwards for odd k, so both
            // senses of travel are exercised.
            const Point move = o * (k % 2 == 0 ? 0.3f : -0.3f);
            // The first part follows the signed move and turns round with it; the second comes
            // from the axis and stays the same for the whole run.
            const qnvSweepDirections d{qnvVectorDirections(move), qnvUnitVectorDirections(o)};
            // The order matters: the start position is set before the sweep starts, Sweep then
            // receives the end position with the same axis, and FinishSweep closes the move before
            // the next one sets a new start.
            sweeper->SetPosition(qnvSolidPosition(start, o));
            sweeper->StartSweep(d);
            sweeper->Sweep(d, qnvSolidPosition(start + move, o));
            sweeper->FinishSweep();
        }
    };
    // The warm-up makes the allocations that the first pass over the field needs, so that the
    // counter sees only what a repeated pass still allocates.
    run();
    std::size_t allocations = 0;
    const testsupport::AllocationCounter counter;
    for (auto _ : state)
    {
        // Reading the counter right around the run keeps allocations made by the benchmark loop
        // itself out of the sum.
        const std::size_t before = counter.Count();
        run();
        allocations += counter.Count() - before;
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
    state.counters["allocsAfterWarmUp"] = static_cast<double>(allocations);
    state.counters["nodes"] = static_cast<double>(bench.field->GetNodesInUse());
}

// The second argument is turned into text by the macro, so the slash is no division and the spaces
// around it become part of the benchmark's name, which matters when filtering by name.
BENCHMARK_CAPTURE(Sweep, cylinderSurface / xParallel, Kind::cylinderSurface, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sweep, slopedRing / xParallel, Kind::slopedRing, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sweep, flatRing / xParallel, Kind::flatRing, false)->Unit(benchmark::kMillisecond);
// With plunge set the tool axis is Z, and the moves go up and down by 0.3 from a height of 2.
BENCHMARK_CAPTURE(Sweep, slopedRing / plunge, Kind::slopedRing, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sweep, flatRing / plunge, Kind::flatRing, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sweep, profileFiller / xParallel, Kind::profileFiller, false)
    ->Unit(benchmark::kMillisecond);
} // namespace
