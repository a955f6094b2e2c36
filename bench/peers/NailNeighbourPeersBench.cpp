// The nail-neighbour bench's peer on the same process's stocks (the bench is
// linked into this binary): OpenVDB's volumeToMesh on one thread (TBB's
// limit) of the narrow-band level set of each stock, built once outside the
// timed region from the closed surface of the engine's mesh query with the
// nail-neighbour setting off (voxel = the nail spacing, three voxels each
// side of the surface).
#include "NailNeighbourBenchStocks.h"
#include "ScopedSettingSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>

#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>

#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>

#include <tbb/global_control.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace nailneighbourpeers
{
namespace
{
openvdb::FloatGrid::Ptr LevelSet(int which)
{
    static openvdb::FloatGrid::Ptr grids[2];
    if (grids[which])
        return grids[which];
    openvdb::initialize();
    nailneighbourbench::Stock(which);
    const settingstest::ScopedSetting<bool> off(&Ardeval::qnvEngineDebug::m_UseNailNeighbourTriangulator, false);
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh =
        nailneighbourbench::Engine(which)->GetMesh(misc::qnstring(), 0.0f);
    const double voxel = 0.1;
    const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(voxel);
    std::vector<openvdb::Vec3s> points;
    points.reserve(mesh->GetPoints().size());
    for (const auto& p : mesh->GetPoints())
        points.push_back(transform->worldToIndex(openvdb::Vec3d(p.x, p.y, p.z)));
    std::vector<openvdb::Vec3I> triangles;
    triangles.reserve(mesh->GetTriangles().size());
    for (const auto& t : mesh->GetTriangles())
        triangles.emplace_back(t.indices[0], t.indices[1], t.indices[2]);
    grids[which] = openvdb::tools::meshToVolume<openvdb::FloatGrid>(
        openvdb::tools::QuadAndTriangleDataAdapter<openvdb::Vec3s, openvdb::Vec3I>(points, triangles), *transform,
        3.0f, 3.0f);
    return grids[which];
}

void BM_VolumeToMeshOneThread(benchmark::State& state)
{
    const int which = int(state.range(0));
    const openvdb::FloatGrid::Ptr grid = LevelSet(which);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<openvdb::Vec3s> points;
        std::vector<openvdb::Vec3I> tris;
        std::vector<openvdb::Vec4I> quads;
        openvdb::tools::volumeToMesh(*grid, points, tris, quads, 0.0);
        nailneighbourbench::Record(std::string("volumeToMesh ") + nailneighbourbench::Name(which),
                                   std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        triangles = tris.size() + 2 * quads.size();
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_VolumeToMeshOneThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
} // namespace nailneighbourpeers
