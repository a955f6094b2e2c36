// The surface extraction's peers on the stock of bench/ExtFieldSurfaceBench
// (linked into this binary, so the pass runs in the same process on the same
// stock): OpenVDB's volumeToMesh on a narrow-band level set of the stock
// (voxel 0.1 mm, three voxels each side of the surface, built once from the
// pass's closed surface outside the timed region), and a plain mesher that
// writes two triangles per cell of the z nails' top heights with per-vertex
// normals (1001 x 1001 nails: 2,000,000 triangles). Each at 1 and 8
// threads; volumeToMesh through TBB's parallelism limit, the mesher through
// OpenMP.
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

struct MeshVertex
{
    float position[3];
    float normal[3];
};

void BM_PlainHeightFieldMesher(benchmark::State& state)
{
    int nx = 0, ny = 0;
    const std::vector<float> heights = extfieldsurfacebench::TopHeights(extfieldsurfacebench::PocketStock(), nx, ny);
    const int threads = int(state.range(0));
    const float s = extfieldsurfacebench::kSpacing;
    std::vector<MeshVertex> vertices(std::size_t(nx) * std::size_t(ny));
    std::vector<std::uint32_t> indices(std::size_t(nx - 1) * std::size_t(ny - 1) * 6u);
    for (auto _ : state)
    {
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
            {
                const auto h = [&](int a, int b)
                {
                    a = a < 0 ? 0 : a >= nx ? nx - 1 : a;
                    b = b < 0 ? 0 : b >= ny ? ny - 1 : b;
                    return heights[std::size_t(b) * std::size_t(nx) + std::size_t(a)];
                };
                MeshVertex& v = vertices[std::size_t(j) * std::size_t(nx) + std::size_t(i)];
                v.position[0] = float(i) * s;
                v.position[1] = float(j) * s;
                v.position[2] = h(i, j);
                // Central differences.
                const float dx = (h(i + 1, j) - h(i - 1, j)) / (2.0f * s);
                const float dy = (h(i, j + 1) - h(i, j - 1)) / (2.0f * s);
                const float l = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
                v.normal[0] = -dx * l;
                v.normal[1] = -dy * l;
                v.normal[2] = l;
                if (i + 1 < nx && j + 1 < ny)
                {
                    std::uint32_t* q = &indices[(std::size_t(j) * std::size_t(nx - 1) + std::size_t(i)) * 6u];
                    const std::uint32_t a = std::uint32_t(j * nx + i), b = a + 1, c = a + std::uint32_t(nx),
                                        d = c + 1;
                    q[0] = a;
                    q[1] = b;
                    q[2] = d;
                    q[3] = a;
                    q[4] = d;
                    q[5] = c;
                }
            }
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
