// Yardsticks of the mesh rasterisers on the same tool mesh (20,000
// triangles): OpenVDB's meshToVolume at voxel 0.1 mm with a narrow band of 3
// voxels, its TBB arena limited to 1, 4 and 8 threads, against the full
// three-direction rasterisation with rebuild; and a plain z-buffer scan of
// one direction on one thread (every cell of a triangle's projected box
// tested by barycentric weights, the depth interpolated and appended)
// against the scan template's one direction.
// The mesh import's yardsticks, in one binary with bench/MeshImportBench.cpp:
// meshToVolume of its 200,000-triangle block at its nail spacing 0.1 mm
// (narrow band of 3 voxels outside, the interior filled as the import fills
// every nail), and the unsigned distance field of its 20,000-triangle sheet
// at 0.2 mm thresholded at the offset 1 mm, each on 1, 4 and 8 threads.
#include "MeshImportBenchMeshes.h"
#include "MeshRasterBenchMesh.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>

#include <tbb/global_control.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace rasterpeers
{
namespace
{
using P = cadcam::qnTPoint3d<float>;

struct IndexMesh
{
    std::vector<openvdb::Vec3s> points;
    std::vector<openvdb::Vec3I> triangles;
};

const IndexMesh& VdbMesh()
{
    static const IndexMesh mesh = [] {
        openvdb::initialize();
        IndexMesh m;
        for (const auto& t : meshrasterbench::PlacedTriangles())
        {
            const auto first = static_cast<unsigned>(m.points.size());
            for (const P& p : t)
                m.points.emplace_back(p.x / 0.1f, p.y / 0.1f, p.z / 0.1f);
            m.triangles.emplace_back(first, first + 1, first + 2);
        }
        return m;
    }();
    return mesh;
}

// meshToVolume at `voxel` (the mesh in voxel units) with 3 voxels of band
// outside and `interior` inside, on the state's thread count.
void TimeMeshToVolume(benchmark::State& state, const IndexMesh& mesh, double voxel, float interior)
{
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(voxel);
    openvdb::Index64 voxels = 0;
    for (auto _ : state)
    {
        const auto grid = openvdb::tools::meshToVolume<openvdb::FloatGrid>(
            openvdb::tools::QuadAndTriangleDataAdapter<openvdb::Vec3s, openvdb::Vec3I>(mesh.points, mesh.triangles),
            *transform, 3.0f, interior);
        voxels = grid->activeVoxelCount();
        benchmark::DoNotOptimize(grid.get());
    }
    state.counters["active voxels"] = double(voxels);
}

void BM_OpenVdbMeshToVolume(benchmark::State& state)
{
    const IndexMesh& mesh = VdbMesh();
    TimeMeshToVolume(state, mesh, 0.1, 3.0f);
    state.counters["triangles/s"] =
        benchmark::Counter(double(mesh.triangles.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenVdbMeshToVolume)->ArgName("threads")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Divided by `voxel`: meshToVolume takes index-space points.
IndexMesh VdbIndexMesh(const cadcam::qnTMesh<float>& mesh, float voxel)
{
    openvdb::initialize();
    IndexMesh m;
    for (const P& p : mesh.GetPoints())
        m.points.emplace_back(p.x / voxel, p.y / voxel, p.z / voxel);
    for (const auto& t : mesh.GetTriangles())
        m.triangles.emplace_back(t.indices[0], t.indices[1], t.indices[2]);
    return m;
}

void BM_OpenVdbImportPartToVolume(benchmark::State& state)
{
    static const IndexMesh mesh = VdbIndexMesh(meshimportbench::PartMesh(), meshimportbench::kSpacing);
    TimeMeshToVolume(state, mesh, double(meshimportbench::kSpacing), std::numeric_limits<float>::max());
    state.counters["triangles"] = double(mesh.triangles.size());
}
BENCHMARK(BM_OpenVdbImportPartToVolume)->ArgName("threads")->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenVdbOffsetSheetDistanceThreshold(benchmark::State& state)
{
    constexpr float kVoxel = 0.2f, kOffset = 1.0f;
    // World coordinates: this conversion carries them into the index space itself.
    static const IndexMesh mesh = VdbIndexMesh(meshimportbench::OffsetSheet(), 1.0f);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(state.range(0)));
    const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(double(kVoxel));
    openvdb::Index64 inside = 0;
    for (auto _ : state)
    {
        // A band one voxel wider than the offset, then the voxels within it.
        const auto grid = openvdb::tools::meshToUnsignedDistanceField<openvdb::FloatGrid>(
            *transform, mesh.points, mesh.triangles, std::vector<openvdb::Vec4I>(), kOffset / kVoxel + 1.0f);
        openvdb::Index64 count = 0;
        for (auto v = grid->cbeginValueOn(); v; ++v)
            count += *v <= kOffset ? v.getVoxelCount() : 0;
        inside = count;
    }
    state.counters["triangles"] = double(mesh.triangles.size());
    state.counters["voxels within the offset"] = double(inside);
}
BENCHMARK(BM_OpenVdbOffsetSheetDistanceThreshold)->ArgName("threads")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

template <bool Append> void BM_PlainZBufferOneDirection(benchmark::State& state)
{
    const auto& triangles = meshrasterbench::PlacedTriangles();
    const int n = 801;
    const double spacing = 0.1;
    std::vector<std::vector<float>> cells(Append ? std::size_t(n) * std::size_t(n) : 0u);
    std::size_t samples = 0;
    double sum = 0.0;
    std::size_t count = 0;
    for (auto _ : state)
    {
        for (auto& cell : cells)
            cell.clear();
        count = 0;
        for (const auto& t : triangles)
        {
            const double x0 = t[0].x, y0 = t[0].y, x1 = t[1].x, y1 = t[1].y, x2 = t[2].x, y2 = t[2].y;
            const double det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
            if (det == 0.0)
                continue;
            const int i0 = std::max(0, int(std::ceil(std::min({x0, x1, x2}) / spacing)));
            const int i1 = std::min(n - 1, int(std::floor(std::max({x0, x1, x2}) / spacing)));
            const int j0 = std::max(0, int(std::ceil(std::min({y0, y1, y2}) / spacing)));
            const int j1 = std::min(n - 1, int(std::floor(std::max({y0, y1, y2}) / spacing)));
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i)
                {
                    const double x = i * spacing, y = j * spacing;
                    const double l0 = ((y1 - y2) * (x - x2) + (x2 - x1) * (y - y2)) / det;
                    const double l1 = ((y2 - y0) * (x - x2) + (x0 - x2) * (y - y2)) / det;
                    const double l2 = 1.0 - l0 - l1;
                    if (l0 < 0.0 || l1 < 0.0 || l2 < 0.0)
                        continue;
                    const float z = float(l0 * t[0].z + l1 * t[1].z + l2 * t[2].z);
                    if constexpr (Append)
                        cells[std::size_t(i) + std::size_t(n) * std::size_t(j)].push_back(z);
                    else
                    {
                        sum += z;
                        ++count;
                    }
                }
        }
        samples = count;
        for (const auto& cell : cells)
            samples += cell.size();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(triangles.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["samples/s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["samples"] = double(samples);
}
BENCHMARK_TEMPLATE(BM_PlainZBufferOneDirection, true)->Name("BM_PlainZBufferOneDirection/append")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PlainZBufferOneDirection, false)->Name("BM_PlainZBufferOneDirection/sum")->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
} // namespace rasterpeers
