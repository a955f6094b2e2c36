// The cone, cylinder and half-sphere sweepers as two-view pairs on the intermediate field of a
// 1000 x 1000 grid: moves per second along a chain of 1000 short moves
// (level or sloped) with the tool axis vertical or tilted by 30 degrees.
// Every run counts the allocations made after its warm-up; there must be
// none. Every case reports the checksum of the field's nails after its
// runs (counter "nail_checksum" and a line "<case> nails <hex>" on stderr),
// to tell two builds' sweeps apart.
#include "SolidIntersection/Sweepers/qnvTwoViewSolidSweepers.h"

#include "SweeperBenchField.h"
#include "ThreeAxisBenchStock.h"

#include <benchmark/benchmark.h>

#include <testsupport/AllocationCounting.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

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

enum class Solid
{
    cone,
    cylinder,
    halfSphere
};

using Bench = sweeperbench::SweeperBenchField<1>;

std::unique_ptr<qnvSweeper> Make(Solid solid, const Bench& b)
{
    if (solid == Solid::cone)
    {
        const qnvSIConeParams p{0.3f, 0.0f, 0.5f, 0.1f, 0.3f};
        return std::make_unique<qnvTwoViewConeSweeper>(
            qnvConeSweeper<qnvLowScanner>(&b.low, p, true, true),
            qnvConeSweeper<qnvHighScanner>(&b.high, p, true, true));
    }
    if (solid == Solid::cylinder)
    {
        const qnvSICylinderParams p{0.3f, 0.0f, 0.5f};
        return std::make_unique<qnvTwoViewCylinderSweeper>(
            qnvCylinderSweeper<qnvLowScanner>(&b.low, p, true, true),
            qnvCylinderSweeper<qnvHighScanner>(&b.high, p, true, true));
    }
    const qnvSIHalfSphereParams p{0.3f, 0.0f, 0.3f, 0.3f};
    return std::make_unique<qnvTwoViewHalfSphereSweeper>(
        qnvHalfSphereSweeper<qnvLowScanner>(&b.low, p, true, false),
        qnvHalfSphereSweeper<qnvHighScanner>(&b.high, p, true, false));
}

// A wandering chain inside the grid, moves of about 0.3.
std::vector<Point> Chain(bool sloped)
{
    std::vector<Point> points;
    for (int k = 0; k <= kMoves; ++k)
    {
        const float t = static_cast<float>(k);
        points.emplace_back(5.0f + 4.0f * std::sin(0.071f * t), 5.0f + 4.0f * std::cos(0.053f * t),
                            sloped ? 1.0f + 0.5f * std::sin(0.11f * t) : 1.0f);
    }
    return points;
}

// Both ends of every nail: whether set, their heights and normals.
std::uint32_t FieldChecksum(Field& field)
{
    benchstock::Fnv1a fnv;
    for (int j = 0; j < kCount; ++j)
        for (int i = 0; i < kCount; ++i)
        {
            const Field::BufferedNail& n = field.GetNode(i, j);
            const bool set[2] = {n.lowSet, n.highSet};
            fnv.Add(set, sizeof set);
            fnv.Add(&n.low, sizeof n.low);
            fnv.Add(n.lowNormal, sizeof n.lowNormal);
            fnv.Add(&n.high, sizeof n.high);
            fnv.Add(n.highNormal, sizeof n.highNormal);
        }
    return fnv.Folded();
}

const char* const kSolidNames[] = {"cone", "cylinder", "halfSphere"};

void Sweep(benchmark::State& state, Solid solid, bool tilted, bool sloped)
{
    Bench bench(kCount, kSpacing);
    const auto sweeper = Make(solid, bench);
    const Point o = tilted ? Point(0.5f, 0.0f, 0.8660254f) : Point(0.0f, 0.0f, 1.0f);
    const std::vector<Point> points = Chain(sloped);
    const auto run = [&]
    {
        sweeper->SetPosition(qnvSolidPosition(points[0], o));
        for (std::size_t k = 1; k < points.size(); ++k)
        {
            const qnvSweepDirections d(qnvVectorDirections(points[k] - points[k - 1]),
                                       qnvUnitVectorDirections(o));
            sweeper->StartSweep(d);
            sweeper->Sweep(d, qnvSolidPosition(points[k], o));
        }
        sweeper->FinishSweep();
    };
    run();
    std::size_t allocations = 0;
    const testsupport::AllocationCounter counter;
    for (auto _ : state)
    {
        const std::size_t before = counter.Count();
        run();
        allocations += counter.Count() - before;
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
    state.counters["allocsAfterWarmUp"] = static_cast<double>(allocations);
    state.counters["nodes"] = static_cast<double>(bench.field->GetNodesInUse());
    // After the node count: reading every nail takes a node for it.
    const std::uint32_t checksum = FieldChecksum(*bench.field);
    state.counters["nail_checksum"] = static_cast<double>(checksum);
    std::fprintf(stderr, "%s/%s/%s nails %08x\n", kSolidNames[static_cast<int>(solid)],
                 tilted ? "tilted" : "vertical", sloped ? "sloped" : "level", static_cast<unsigned>(checksum));
}

#define QN_SWEEP_BENCH(solid, tilted, sloped, name)                                                          \
    BENCHMARK_CAPTURE(Sweep, name, Solid::solid, tilted, sloped)->Unit(benchmark::kMillisecond);

QN_SWEEP_BENCH(cone, false, false, cone / vertical / level)
QN_SWEEP_BENCH(cone, false, true, cone / vertical / sloped)
QN_SWEEP_BENCH(cone, true, false, cone / tilted / level)
QN_SWEEP_BENCH(cone, true, true, cone / tilted / sloped)
QN_SWEEP_BENCH(cylinder, false, false, cylinder / vertical / level)
QN_SWEEP_BENCH(cylinder, false, true, cylinder / vertical / sloped)
QN_SWEEP_BENCH(cylinder, true, false, cylinder / tilted / level)
QN_SWEEP_BENCH(cylinder, true, true, cylinder / tilted / sloped)
QN_SWEEP_BENCH(halfSphere, false, false, halfSphere / vertical / level)
QN_SWEEP_BENCH(halfSphere, false, true, halfSphere / vertical / sloped)
QN_SWEEP_BENCH(halfSphere, true, false, halfSphere / tilted / level)
QN_SWEEP_BENCH(halfSphere, true, true, halfSphere / tilted / sloped)
#undef QN_SWEEP_BENCH
} // namespace
