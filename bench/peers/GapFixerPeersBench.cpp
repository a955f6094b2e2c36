// The gap fixer bench's peer on the same holed sphere (bench/GapFixerBench
// is linked into this binary): OpenVDB's meshToLevelSet at a voxel size of
// the plane distance and volumeToMesh of its zero surface, the usual way to
// close such a mesh. Counters as the fixer's: triangles and open edges.
#include "GapFixerBenchMesh.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace gapfixerpeers
{
namespace
{
void BM_OpenVdbRoundTrip(benchmark::State& state)
{
    openvdb::initialize();
    const sphere_test::Mesh& input = gapfixerbench::HoledSphere();
    const double voxel = double(state.range(0)) / 10.0;
    std::vector<openvdb::Vec3s> points;
    std::vector<openvdb::Vec3I> triangles;
    for (const sphere_test::Point& p : input.GetPoints())
        points.emplace_back(float(p.x), float(p.y), float(p.z));
    for (const auto& t : input.GetTriangles())
        triangles.emplace_back(t.indices[0], t.indices[1], t.indices[2]);
    const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(voxel);
    std::vector<openvdb::Vec3s> outPoints;
    std::vector<openvdb::Vec3I> outTriangles;
    std::vector<openvdb::Vec4I> outQuads;
    for (auto _ : state)
    {
        const openvdb::FloatGrid::Ptr grid =
            openvdb::tools::meshToLevelSet<openvdb::FloatGrid>(*transform, points, triangles, 3.0f);
        outPoints.clear();
        outTriangles.clear();
        outQuads.clear();
        openvdb::tools::volumeToMesh(*grid, outPoints, outTriangles, outQuads, 0.0);
        benchmark::DoNotOptimize(outPoints.data());
    }
    sphere_test::Mesh out(measures::qnUnitsFactory::Millimeters);
    for (const openvdb::Vec3s& p : outPoints)
        out.GetPoints().emplace_back(p[0], p[1], p[2]);
    for (const openvdb::Vec3I& t : outTriangles)
        out.GetTriangles().emplace_back(t[0], t[1], t[2], sphere_test::Point());
    for (const openvdb::Vec4I& q : outQuads)
    {
        out.GetTriangles().emplace_back(q[0], q[1], q[2], sphere_test::Point());
        out.GetTriangles().emplace_back(q[0], q[2], q[3], sphere_test::Point());
    }
    state.counters["triangles"] = double(out.GetNumberOfTriangles());
    state.counters["open edges"] = double(sphere_test::UnmatchedEdges(out));
}
BENCHMARK(BM_OpenVdbRoundTrip)->ArgName("voxel_x10")->Arg(10)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
} // namespace gapfixerpeers
