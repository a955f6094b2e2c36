// The stock mesh bench's peer on the same process's stock (bench/StockMeshBench
// is linked into this binary): OpenVDB's volumeToMesh of the narrow-band
// level set of the data-model-3 pocket stock (PocketLevelSet.h, built once
// outside the timed region), at 1 and 8 threads through TBB's limit.
#include "PocketLevelSet.h"
#include "StockMeshBenchTimes.h"

#include <openvdb/tools/VolumeToMesh.h>

#include <tbb/global_control.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <string>
#include <vector>

namespace stockmeshpeers
{
namespace
{
void BM_StockVolumeToMesh(benchmark::State& state)
{
    const openvdb::FloatGrid::Ptr& grid = pocketlevelset::PocketLevelSet();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    std::size_t triangles = 0;
    const double start = omp_get_wtime();
    for (auto _ : state)
    {
        std::vector<openvdb::Vec3s> points;
        std::vector<openvdb::Vec3I> tris;
        std::vector<openvdb::Vec4I> quads;
        openvdb::tools::volumeToMesh(*grid, points, tris, quads, 0.0);
        triangles = tris.size() + 2 * quads.size();
        benchmark::DoNotOptimize(points.data());
    }
    const double seconds = omp_get_wtime() - start;
    state.counters["triangles"] = double(triangles);
    state.counters["triangles/s"] =
        benchmark::Counter(double(triangles) * double(state.iterations()), benchmark::Counter::kIsRate);
    if (state.iterations() > 0)
        stockmeshbench::Times().Add("volumeToMesh " + std::to_string(state.range(0)),
                                    seconds / double(state.iterations()));
}
BENCHMARK(BM_StockVolumeToMesh)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
} // namespace stockmeshpeers
