// The triangulation-result mesh fixer and its editable mesh on the pocket of
// EngineCutBench (1001 x 1001 nail heights, two triangles per nail cell,
// 2,000,000 triangles, open at the border), damaged the way triangulators
// damage meshes: 1,000 T-vertex slits (an edge split on one side only), 100
// standalone double-sided triangles on surface edges, 10,000 duplicated
// points and 1,000 degenerate triangles. Each step on its own: building the
// editable mesh, MeshStatistics, TriangleQualityStatistics, both first steps
// together, and FixMesh on a copy made outside the timed region. The
// yardstick in the same process: OpenMesh's import of the same triangles into
// a qnvOpenMesh (half-edge connectivity over the welded points); with the
// peers built, admesh's exact facet check and hole filling on them as well.
// Counters: triangles per second, and the statistics before and after.
#if defined(__GNUC__) && !defined(__clang__)
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset: g++ reports it once the copy is inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "PocketJob.h"
#include "meshproc/DecimationTestMeshes.h"
#include "qnvSimpleChangeableMeshTestMeshes.h"

#include <qnArdevalUtil/qnvMeshStatistics.h>
#include <qnArdevalUtil/qnvTriangulationResultMeshFixer.h>

#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnTMesh.h>

#include <benchmark/benchmark.h>

#include <OpenMesh/Core/System/omstream.hh>

#if defined(QN_FIXER_BENCH_ADMESH)
#include <admesh/stl.h>
#endif

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
namespace dm = decimation_meshes;
namespace meshes = simple_changeable_mesh_test_meshes;
using Ardeval::SimpleChangeableMesh::MeshStatistics;
using Ardeval::SimpleChangeableMesh::TriangleQualityStatistics;
using EditMesh = Ardeval::SimpleChangeableMesh::qnvSimpleChangeableMeshWithEdges<float>;
using Fixer = Ardeval::qnvTriangulationResultMeshFixer<float>;

meshes::Soup DamagedPocket()
{
    const std::vector<float> heights = pocketjob::PocketHeights(8);
    const std::size_t n = std::size_t(std::lround(std::sqrt(double(heights.size()))));
    const dm::Soup grid = dm::HeightGrid(pocketjob::kNails - 1, pocketjob::kNails - 1, pocketjob::kSpacing,
                                         [&heights, n](float x, float y) {
                                             const auto i = std::size_t(std::lround(x / pocketjob::kSpacing));
                                             const auto j = std::size_t(std::lround(y / pocketjob::kSpacing));
                                             return heights[j * n + i];
                                         });
    meshes::Soup s;
    s.points.reserve(grid.points.size());
    for (const auto& p : grid.points)
        s.points.emplace_back(p[0], p[1], p[2]);
    s.triangles.reserve(grid.faces.size() + 4000);
    for (const auto& f : grid.faces)
        s.triangles.push_back(meshes::T(std::uint32_t(f[0]), std::uint32_t(f[1]), std::uint32_t(f[2]), 1.0f));
    meshes::DamageCounts counts;
    counts.slits = 1000;
    counts.doubleSided = 100;
    counts.duplicatedPoints = 10000;
    counts.degenerate = 1000;
    meshes::Damage(s, counts, 2024);
    return s;
}

const cadcam::qnTMesh<float>& Source()
{
    static const cadcam::qnTMesh<float> mesh = [] {
        const meshes::Soup s = DamagedPocket();
        return cadcam::qnTMesh<float>(s.points, s.triangles, measures::qnUnitsFactory::Millimeters);
    }();
    return mesh;
}

void Report(benchmark::State& state, const std::string& prefix, const MeshStatistics& s)
{
    state.counters[prefix + "edges"] = double(s.edges.numEdges);
    state.counters[prefix + "unmatched"] = double(s.edges.numUnmatchedEdges);
    state.counters[prefix + "closed"] = double(s.edges.numClosedEdges);
    state.counters[prefix + "irregular"] = double(s.edges.numIrregularEdges);
    state.counters[prefix + "degenerate"] = double(s.triangles.numDegeneratedTriangles);
    state.counters[prefix + "triangles"] = double(s.triangles.numTriangles);
}

void Rate(benchmark::State& state)
{
    state.counters["triangles_per_s"] = benchmark::Counter(
        double(Source().GetNumberOfTriangles()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EditMeshConstruction(benchmark::State& state)
{
    const cadcam::qnTMesh<float>& source = Source();
    for (auto _ : state)
    {
        const EditMesh mesh(source);
        benchmark::DoNotOptimize(mesh.GetNumberOfRegularTriangles());
    }
    Rate(state);
}
BENCHMARK(BM_EditMeshConstruction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeshStatistics(benchmark::State& state)
{
    const EditMesh mesh(Source());
    MeshStatistics s;
    for (auto _ : state)
    {
        s = MeshStatistics(mesh);
        benchmark::DoNotOptimize(s.edges.numEdges);
    }
    Report(state, "before_", s);
    Rate(state);
}
BENCHMARK(BM_MeshStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConstructionAndStatistics(benchmark::State& state)
{
    const cadcam::qnTMesh<float>& source = Source();
    for (auto _ : state)
    {
        const MeshStatistics s(source);
        benchmark::DoNotOptimize(s.edges.numEdges);
    }
    Rate(state);
}
BENCHMARK(BM_ConstructionAndStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TriangleQualityStatistics(benchmark::State& state)
{
    const EditMesh mesh(Source());
    TriangleQualityStatistics q;
    for (auto _ : state)
    {
        q = TriangleQualityStatistics(mesh, 1e-4f);
        // The whole record: the float member on its own comes back garbled.
        benchmark::DoNotOptimize(q);
    }
    state.counters["median_angle"] = q.medianAngle;
    state.counters["small_angle_triangles"] = double(q.numSmallAngleTriangles);
    Rate(state);
}
BENCHMARK(BM_TriangleQualityStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FixMesh(benchmark::State& state)
{
    MeshStatistics after;
    for (auto _ : state)
    {
        state.PauseTiming();
        const Fixer::MeshPtr copy(new cadcam::qnTMesh<float>(Source()));
        state.ResumeTiming();
        Fixer::FixMesh(copy, false);
        state.PauseTiming();
        after = MeshStatistics(*copy);
        state.ResumeTiming();
    }
    Report(state, "before_", MeshStatistics(Source()));
    Report(state, "after_", after);
    Rate(state);
}
BENCHMARK(BM_FixMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenMeshImport(benchmark::State& state)
{
    const cadcam::qnTMesh<float>& source = Source();
    std::size_t faces = 0;
    // The importer reports every face it must stand apart.
    omerr().disable();
    for (auto _ : state)
    {
        Ardeval::qnvOpenMesh mesh;
        Ardeval::qnTriangleCollector::ImportToOpenMesh(mesh, source);
        faces = mesh.n_faces();
        state.PauseTiming();
        mesh.clear();
        state.ResumeTiming();
    }
    omerr().enable();
    state.counters["faces"] = double(faces);
    Rate(state);
}
BENCHMARK(BM_OpenMeshImport)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(QN_FIXER_BENCH_ADMESH)
void BM_AdmeshCheckAndFill(benchmark::State& state)
{
    const cadcam::qnTMesh<float>& source = Source();
    const auto& points = source.GetPoints();
    const auto& triangles = source.GetTriangles();
    int added = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        stl_file stl{};
        stl_initialize(&stl);
        stl.stats.type = inmemory;
        stl.stats.number_of_facets = int(triangles.size());
        stl.stats.original_num_facets = int(triangles.size());
        stl_allocate(&stl);
        for (std::size_t f = 0; f < triangles.size(); ++f)
        {
            stl_facet& facet = stl.facet_start[f];
            facet.normal = stl_normal{0, 0, 0};
            for (int c = 0; c < 3; ++c)
            {
                const auto& p = points[triangles[f].indices[c]];
                facet.vertex[c] = stl_vertex{p.x, p.y, p.z};
            }
            facet.extra[0] = facet.extra[1] = 0;
        }
        state.ResumeTiming();
        stl_check_facets_exact(&stl);
        stl_fill_holes(&stl);
        state.PauseTiming();
        added = stl.stats.facets_added;
        stl_close(&stl);
        state.ResumeTiming();
    }
    state.counters["facets_added"] = double(added);
    Rate(state);
}
BENCHMARK(BM_AdmeshCheckAndFill)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
} // namespace
