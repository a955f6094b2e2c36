// The peer of the mesh booleans: OpenVDB converts the same 200,000-triangle
// sphere of radius 30 mm into a narrow-band level set at 0.2 mm (half width
// 3 voxels) and unites it with, or subtracts it from, the level set of the
// 100 x 100 x 20 mm stock box, made outside the timed region as the stock is.
// Goal: the three-direction boolean faster than this conversion plus CSG.
#include "meshproc/MeshBooleanShapes.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/Composite.h>
#include <openvdb/tools/MeshToVolume.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace meshbooleanpeers
{
namespace
{
constexpr double kVoxel = 0.2;

struct IndexMesh
{
    std::vector<openvdb::Vec3s> points;
    std::vector<openvdb::Vec3I> triangles;
};

const IndexMesh& VdbSphere()
{
    static const IndexMesh mesh = [] {
        openvdb::initialize();
        const auto sphere = meshbooleanshapes::GeodesicSphere(100, 30.0, {50.0, 50.0, 20.0});
        IndexMesh m;
        for (const auto& p : sphere.GetPoints())
            m.points.emplace_back(p.x, p.y, p.z);
        for (const auto& t : sphere.GetTriangles())
            m.triangles.emplace_back(t.indices[0], t.indices[1], t.indices[2]);
        return m;
    }();
    return mesh;
}

template <bool Unite> void BM_OpenVdbMeshToLevelSetAndCsg(benchmark::State& state)
{
    const IndexMesh& mesh = VdbSphere();
    const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(kVoxel);
    const openvdb::FloatGrid::Ptr box = openvdb::tools::createLevelSetBox<openvdb::FloatGrid>(
        openvdb::BBoxd(openvdb::Vec3d(0, 0, 0), openvdb::Vec3d(100, 100, 20)), *transform, 3.0);
    openvdb::Index64 voxels = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const openvdb::FloatGrid::Ptr stock = box->deepCopy();
        state.ResumeTiming();
        const openvdb::FloatGrid::Ptr body =
            openvdb::tools::meshToLevelSet<openvdb::FloatGrid>(*transform, mesh.points, mesh.triangles, 3.0f);
        if (Unite)
            openvdb::tools::csgUnion(*stock, *body);
        else
            openvdb::tools::csgDifference(*stock, *body);
        voxels = stock->activeVoxelCount();
        benchmark::DoNotOptimize(stock.get());
    }
    state.counters["active voxels"] = double(voxels);
}
BENCHMARK_TEMPLATE(BM_OpenVdbMeshToLevelSetAndCsg, true)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_TEMPLATE(BM_OpenVdbMeshToLevelSetAndCsg, false)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
} // namespace meshbooleanpeers
