// The turning intersector on the facing and roughing job of
// TurningBenchJob.h (228 moves of an 80 degree diamond insert over a
// cylinder of 100 mm diameter and 200 mm length at 0.1 mm):
//
//   BM_ContourRoad      The insert's contour (the profile road), both nail
//                       families, stamps, turning marks, group flags and
//                       changed-nail bits.
//   BM_MeshRoadGrid     The insert as the triangle mesh of its convex parts
//                       through its thickness, in the grid of sub-volumes.
//   BM_MeshRoadOctree   The same mesh in the octree: without the nail groups
//                       a triangle in several leaves is cut in each.
//   BM_MeshRoadOctreeNailGroups  With the nail groups: the group tables
//                       cull, the done-bits cut each triangle once a step.
//   BM_CheckOnly        The contour road check-only over the full stock:
//                       every move answers at its first touch.
//
// Each with 501 and with 2,501 nails at the radii (argument). The stock and
// the intersector are built outside the timed region for every job; the
// nails the job changes are counted once, outside any timing.
#include "TurningBenchJob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using namespace Ardeval;
using namespace turningbench;

enum class Road
{
    kContour,
    kMeshGrid,
    kMeshOctree,
    kMeshOctreeNailGroups
};

const Insert& TheInsert()
{
    static const Insert insert;
    return insert;
}

// The mesh of the insert's parts, from an intersector of its contour.
const qnvEngineToolMeshPointer& InsertMesh()
{
    static const qnvEngineToolMeshPointer mesh = []
    {
        auto stock = Stock(501);
        const qnvTurningIntersector contour(TheInsert().ContourKey(stock.get()));
        return turningtest::MeshOf(ExtrudedParts(contour));
    }();
    return mesh;
}

qnvTurningIntersectorParams KeyOf(Road road, qnvUpdatebleTurningField* field)
{
    qnvTurningIntersectorParams key = TheInsert().ContourKey(field);
    if (road != Road::kContour)
    {
        key.toolData = nullptr;
        key.toolMesh = InsertMesh();
        key.useTurningToolOctree = road == Road::kMeshOctree || road == Road::kMeshOctreeNailGroups;
        key.useTurningNailGroups = road == Road::kMeshOctreeNailGroups;
    }
    return key;
}

std::size_t Count(const std::vector<bool>& bits)
{
    return static_cast<std::size_t>(std::count(bits.begin(), bits.end(), true));
}

// The nails each move of the job changes, summed, outside any timing.
double ChangedNailsOfTheJob(Road road, std::int32_t radialCount)
{
    auto stock = Stock(radialCount);
    qnvTurningIntersector in(KeyOf(road, stock.get()));
    double changed = 0.0;
    for (std::size_t k = 0; k < Job().size(); ++k)
    {
        std::fill(stock->changedOrthoNails.begin(), stock->changedOrthoNails.end(), false);
        std::fill(stock->changedParallelNails.begin(), stock->changedParallelNails.end(), false);
        turningtest::Cut(in, Job()[k].first, Job()[k].second, true, std::int32_t(k));
        changed += double(Count(stock->changedOrthoNails) + Count(stock->changedParallelNails));
    }
    return changed;
}

void SetRates(benchmark::State& state, double changedPerJob)
{
    const double jobs = double(state.iterations());
    state.counters["moves/s"] = benchmark::Counter(jobs * double(Job().size()), benchmark::Counter::kIsRate);
    state.counters["nails changed/s"] = benchmark::Counter(jobs * changedPerJob, benchmark::Counter::kIsRate);
}

void RunRoad(benchmark::State& state, Road road, bool cut)
{
    const std::int32_t radialCount = static_cast<std::int32_t>(state.range(0));
    const double changed = cut ? ChangedNailsOfTheJob(road, radialCount) : 0.0;
    bool touched = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto stock = Stock(radialCount);
        auto in = std::make_unique<qnvTurningIntersector>(KeyOf(road, stock.get()));
        state.ResumeTiming();
        touched = RunJob(*in, cut);
        benchmark::DoNotOptimize(touched);
        state.PauseTiming();
        in.reset();
        stock.reset();
        state.ResumeTiming();
    }
    if (!touched)
        state.SkipWithError("the job did not touch the stock");
    SetRates(state, changed);
}

void BM_ContourRoad(benchmark::State& state)
{
    RunRoad(state, Road::kContour, true);
}
BENCHMARK(BM_ContourRoad)->Arg(501)->Arg(2501)->Unit(benchmark::kMillisecond);

void BM_MeshRoadGrid(benchmark::State& state)
{
    RunRoad(state, Road::kMeshGrid, true);
}
BENCHMARK(BM_MeshRoadGrid)->Arg(501)->Arg(2501)->Unit(benchmark::kMillisecond);

void BM_MeshRoadOctree(benchmark::State& state)
{
    RunRoad(state, Road::kMeshOctree, true);
}
BENCHMARK(BM_MeshRoadOctree)->Arg(501)->Arg(2501)->Unit(benchmark::kMillisecond);

void BM_MeshRoadOctreeNailGroups(benchmark::State& state)
{
    RunRoad(state, Road::kMeshOctreeNailGroups, true);
}
BENCHMARK(BM_MeshRoadOctreeNailGroups)->Arg(501)->Arg(2501)->Unit(benchmark::kMillisecond);

void BM_CheckOnly(benchmark::State& state)
{
    RunRoad(state, Road::kContour, false);
}
BENCHMARK(BM_CheckOnly)->Arg(501)->Arg(2501)->Unit(benchmark::kMillisecond);
} // namespace
