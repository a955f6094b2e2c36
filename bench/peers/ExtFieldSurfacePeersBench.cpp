// The surface extraction's peers on the stock of bench/ExtFieldSurfaceBench
// (linked into this binary, so the pass runs in the same process on the same
// stock): OpenVDB's volumeToMesh on a narrow-band level set of the stock
// (voxel 0.1 mm, three voxels each side of the surface, built once from the
// pass's closed surface outside the timed region), and a plain mesher that
// writes two triangles per cell of the z nails' top heights with per-vertex
// normals (1001 x 1001 nails: 2,000,000 triangles). Each at 1 and 8
// threads; volumeToMesh through TBB's parallelism limit, the mesher through
// OpenMP.
#include "PlainHeightFieldMesher.h"
#include "PocketLevelSet.h"

#include <openvdb/tools/VolumeToMesh.h>

#include <tbb/global_control.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace extfieldsurfacepeers
{
namespace
{
using namespace Ardeval;

void BM_OpenVdbVolumeToMesh(benchmark::State& state)
{
    const openvdb::FloatGrid::Ptr& grid = pocketlevelset::PocketLevelSet();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    std::size_t quads = 0, triangles = 0;
    for (auto _ : state)
    {
        std::vector<openvdb::Vec3s> points;
        std::vector<openvdb::Vec3I> tris;
        std::vector<openvdb::Vec4I> quadList;
        openvdb::tools::volumeToMesh(*grid, points, tris, quadList, 0.0);
        quads = quadList.size();
        triangles = tris.size();
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["active voxels"] = double(grid->activeVoxelCount());
    state.counters["quads"] = double(quads);
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_OpenVdbVolumeToMesh)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainHeightFieldMesher(benchmark::State& state)
{
    int nx = 0, ny = 0;
    const std::vector<float> heights = extfieldsurfacebench::TopHeights(extfieldsurfacebench::PocketStock(), nx, ny);
    const int threads = int(state.range(0));
    const float s = extfieldsurfacebench::kSpacing;
    std::vector<plainmesher::MeshVertex> vertices(std::size_t(nx) * std::size_t(ny));
    std::vector<std::uint32_t> indices(std::size_t(nx - 1) * std::size_t(ny - 1) * 6u);
    for (auto _ : state)
    {
        plainmesher::MeshTopHeights(heights, nx, ny, s, threads, vertices, indices);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["triangles"] = double(indices.size() / 3);
}
BENCHMARK(BM_PlainHeightFieldMesher)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
} // namespace extfieldsurfacepeers
