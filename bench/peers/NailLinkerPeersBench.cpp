// The nail-point linking's peer, in one binary with bench/NailLinkerBench.cpp
// (its linking plus flood fill runs in the same process): OpenVDB's
// extractActiveVoxelSegmentMasks, the connected components of the active
// narrow band, on the level set of the same pocket (PocketLevelSet.h: voxel
// 0.1 mm, three voxels each side, built outside the timed region), at 1 and
// 8 threads through TBB's parallelism limit.
#include "PocketLevelSet.h"

#include <openvdb/tools/LevelSetUtil.h>

#include <tbb/global_control.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace naillinkerpeers
{
namespace
{
void BM_OpenVdbSegmentMasks(benchmark::State& state)
{
    const openvdb::FloatGrid::Ptr& grid = pocketlevelset::PocketLevelSet();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    std::size_t components = 0;
    for (auto _ : state)
    {
        std::vector<openvdb::BoolGrid::Ptr> masks;
        openvdb::tools::extractActiveVoxelSegmentMasks(*grid, masks);
        components = masks.size();
        benchmark::DoNotOptimize(masks.data());
    }
    state.counters["active voxels"] = double(grid->activeVoxelCount());
    state.counters["components"] = double(components);
}
BENCHMARK(BM_OpenVdbSegmentMasks)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
} // namespace
} // namespace naillinkerpeers
