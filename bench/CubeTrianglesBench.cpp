// The cube-triangle builder over every cell a closed surface crosses on a
// 0.1 mm lattice: a sphere of radius 20 mm and a torus (R 20, r 5), edge
// vertices from the closed forms, feature mode 0 and 1. The cells go through
// the builder sub-volume by sub-volume (16 cells per edge, as a collect
// triangle walks them): Reset, BuildCubeTriangles on each crossed cell, then
// TriangulateCycleCollection. The twelve edge lists of a sub-volume's cells
// are prepared with the timer paused. One builder serves the whole run, so
// its cycle cache fills on the first sub-volumes and is reused after.
//
// Figures: cells/s and triangles/s (rates over the timed part), and the
// cycle-cache hit rate over the cells with at most one vertex per edge,
// counted outside the timed part from the topology's build count. A sphere
// whose hit rate is below 90 % fails the benchmark.
#include "Oracles/AnalyticSurfaceCells.h"

#include <Brenvik/CubeTrianglesBuilder.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace
{
using namespace analyticsurface;

constexpr int kSubVolumeEdge = 16;
constexpr double kMinimumSphereHitRate = 0.90;

struct Cell
{
    int i, j, k;
};

// A solid's edge vertices and its crossed cells grouped by sub-volume.
struct Workload
{
    Workload(std::unique_ptr<Solid> s, const Lattice& lattice) : solid(std::move(s)), field(*solid, lattice)
    {
        std::map<std::array<int, 3>, std::vector<Cell>> groups;
        Brenvik::EdgeVertexLists lists;
        for (const std::uint64_t index : field.CrossedCells())
        {
            const std::array<int, 3> c = field.CellOf(index);
            groups[{c[2] / kSubVolumeEdge, c[1] / kSubVolumeEdge, c[0] / kSubVolumeEdge}].push_back(
                {c[0], c[1], c[2]});
            field.Lists(c[0], c[1], c[2], lists);
            std::size_t most = 0;
            for (const auto& list : lists)
                most = std::max(most, list.size());
            if (most == 1)
                ++singleVertexCells;
            else if (most >= 2)
                ++multiVertexCells;
            ++cells;
        }
        for (auto& group : groups)
            subVolumes.push_back(std::move(group.second));
    }

    std::unique_ptr<Solid> solid;
    EdgeVertexField field;
    std::vector<std::vector<Cell>> subVolumes;
    std::uint64_t cells = 0;
    std::uint64_t singleVertexCells = 0;
    std::uint64_t multiVertexCells = 0;
};

const Workload& SphereWorkload()
{
    static const Workload w(std::make_unique<Sphere>(std::array<double, 3>{0.03137, -0.04271, 0.02231}, 20.0),
                            Lattice{{-20.6, -20.6, -20.6}, 0.1, {413, 413, 413}});
    return w;
}

const Workload& TorusWorkload()
{
    static const Workload w(
        std::make_unique<Torus>(std::array<double, 3>{-0.02719, 0.03331, 0.02467}, 20.0, 5.0),
        Lattice{{-25.6, -25.6, -5.6}, 0.1, {513, 513, 113}});
    return w;
}

void RunBuilder(benchmark::State& state, const Workload& w, bool isSphere)
{
    const auto featureMode = static_cast<std::uint8_t>(state.range(0));
    Brenvik::CubeTrianglesBuilder builder(featureMode, 0, 0);
    std::vector<Brenvik::CellBox> boxes;
    std::vector<Brenvik::EdgeVertexLists> lists;
    std::uint64_t triangles = 0, segments = 0, failed = 0, passes = 0;
    for (auto _ : state)
    {
        for (const std::vector<Cell>& sub : w.subVolumes)
        {
            state.PauseTiming();
            if (lists.size() < sub.size())
                lists.resize(sub.size());
            boxes.resize(sub.size());
            for (std::size_t c = 0; c < sub.size(); ++c)
            {
                w.field.Lists(sub[c].i, sub[c].j, sub[c].k, lists[c]);
                boxes[c] = w.field.Box(sub[c].i, sub[c].j, sub[c].k);
            }
            state.ResumeTiming();
            builder.Reset();
            builder.nextLocalId = 0;
            for (std::size_t c = 0; c < sub.size(); ++c)
                failed += builder.BuildCubeTriangles(boxes[c], lists[c], nullptr) ? 0u : 1u;
            builder.TriangulateCycleCollection();
            triangles += builder.GetTriangleList().GetTriangleCount();
            segments += builder.GetEdgeList().GetCount();
            benchmark::DoNotOptimize(builder.GetTriangleList().GetTriangleCount());
        }
        ++passes;
    }
    // Every multi-vertex cell calls the topology; the other calls are cache misses.
    const double topologyCalls = double(builder.GetTopology().GetBuildCount());
    const double singles = double(w.singleVertexCells) * double(passes);
    const double misses = topologyCalls - double(w.multiVertexCells) * double(passes);
    const double hitRate = singles > 0.0 ? 1.0 - misses / singles : 0.0;
    state.counters["cells/s"] = benchmark::Counter(double(w.cells), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["triangles/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
    state.counters["cells"] = double(w.cells);
    state.counters["triangles"] = passes > 0 ? double(triangles) / double(passes) : 0.0;
    state.counters["features"] = passes > 0 ? double(segments) / double(passes) : 0.0;
    state.counters["single-vertex cells"] = double(w.singleVertexCells);
    state.counters["cache hit rate"] = hitRate;
    state.counters["cached configurations"] = double(builder.GetCycleCacheSize());
    state.counters["failed cells"] = passes > 0 ? double(failed) / double(passes) : 0.0;
    if (isSphere && hitRate < kMinimumSphereHitRate)
        state.SkipWithError("the cycle cache hits on fewer than 90 % of the sphere's single-vertex cells");
}

void BM_CubeTrianglesSphere(benchmark::State& state)
{
    RunBuilder(state, SphereWorkload(), true);
}

void BM_CubeTrianglesTorus(benchmark::State& state)
{
    RunBuilder(state, TorusWorkload(), false);
}
} // namespace

BENCHMARK(BM_CubeTrianglesSphere)->ArgName("featureMode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CubeTrianglesTorus)->ArgName("featureMode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
