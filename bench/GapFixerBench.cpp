// The gap fixer's Run on a holed sphere (GapFixerBenchMesh.h) at plane
// distances 1 and 0.5 mm with its own fan, the plain fan triangulator and
// the plane-detect triangulator, beside its yardstick: the import and the
// slicing with gap closing of the same three families, which Run does
// first. Counters: output triangles, the result's open edges, and the pages
// each call touched first (minor faults). BM_GapFixerRunPhases splits Run's
// own fan into its steps. A fresh process with one iteration
// (--benchmark_min_time=0.000001) times the first call, with no memory
// left from an earlier one.
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset, which g++ reports once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "GapFixerBenchMesh.h"
#include "MeshBytesHash.h"

#include <meshtools/qnMeshGapByPlaneSliceFixer.h>
#include <meshtools/qnPlaneDetectTriangulator.h>
#include <meshtools/qnSimpleLoopTriangulator.h>
#include <meshtools/qnTriangleCollector.h>
#include <mesh/qnOrientedMeshBuilder.h>
#include <mesh/qnTriangleCollector.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/resource.h>

namespace gapfixerbench
{
namespace
{
using Fixer = meshtools::qnMeshGapByPlaneSliceFixer;

// The result's points, indices and normals: a change that keeps the counts
// but moves a byte shows here.
std::uint64_t MeshHash(const sphere_test::Mesh& mesh)
{
    return benchhash::MeshBytesHash(mesh, benchhash::Normals::Hashed, 1469598103934665603ull);
}

// Pages touched for the first time since the process began.
double MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// Triangulation 0: the fixer's fan, 1: plain fan, 2: plane detect.
void BM_GapFixerRun(benchmark::State& state)
{
    const sphere_test::Mesh& input = HoledSphere();
    const double dist = double(state.range(0)) / 10.0;
    const int triangulation = int(state.range(1));
    sphere_test::MeshPointer out;
    const double faults = MinorFaults();
    for (auto _ : state)
    {
        if (triangulation == 0)
            out = Fixer::Run(input, kMaximumGap, dist, false);
        else if (triangulation == 1)
            out = Fixer::Run(input, kMaximumGap, dist,
                             misc::qnAutoPointer<meshtools::qnLoopTriangulator>(new meshtools::qnSimpleLoopTriangulator()),
                             false);
        else
            out = Fixer::Run(input, kMaximumGap, dist,
                             misc::qnAutoPointer<meshtools::qnLoopTriangulator>(new meshtools::qnPlaneDetectTriangulator()),
                             false);
        benchmark::DoNotOptimize(out.Get());
    }
    state.counters["faults"] = (MinorFaults() - faults) / double(state.iterations());
    state.counters["triangles"] = double(out->GetNumberOfTriangles());
    state.counters["open edges"] = double(sphere_test::UnmatchedEdges(*out));
    std::printf("result hash dist %.1f triangulation %d: %016llx\n", dist, triangulation,
                static_cast<unsigned long long>(MeshHash(*out)));
}
BENCHMARK(BM_GapFixerRun)
    ->ArgNames({"dist_x10", "triangulation"})
    ->ArgsProduct({{10, 5}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_GapFixerSlicingAlone(benchmark::State& state)
{
    const sphere_test::Mesh& input = HoledSphere();
    const double dist = double(state.range(0)) / 10.0;
    std::size_t points = 0;
    const double faults = MinorFaults();
    for (auto _ : state)
    {
        Ardeval::qnvOpenMesh mesh;
        Ardeval::qnTriangleCollector::ImportToOpenMesh(mesh, input);
        Fixer fixer;
        fixer.maximumGap2 = kMaximumGap * kMaximumGap;
        fixer.InitVisit(mesh.n_edges());
        fixer.InitPlanes(mesh, dist);
        fixer.SliceMesh(mesh);
        fixer.UngapSlices(0, 0);
        points = 0;
        for (const Fixer::Plane& plane : fixer.planes)
            points += plane.points.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["faults"] = (MinorFaults() - faults) / double(state.iterations());
    state.counters["cut points"] = double(points);
}
// The own fan with chain directions repaired first.
void BM_GapFixerRunIgnoringDirection(benchmark::State& state)
{
    const sphere_test::Mesh& input = HoledSphere();
    const double dist = double(state.range(0)) / 10.0;
    sphere_test::MeshPointer out;
    for (auto _ : state)
    {
        out = Fixer::Run(input, kMaximumGap, dist, true);
        benchmark::DoNotOptimize(out.Get());
    }
    state.counters["triangles"] = double(out->GetNumberOfTriangles());
    std::printf("result hash dist %.1f ignoring direction: %016llx\n", dist,
                static_cast<unsigned long long>(MeshHash(*out)));
}
BENCHMARK(BM_GapFixerRunIgnoringDirection)
    ->ArgName("dist_x10")
    ->Arg(10)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Run's steps one by one with the own fan, each with its wall time and the
// pages it touched first (minor faults): where the time beyond the slicing
// goes, and how much of it is fresh memory.
void BM_GapFixerRunPhases(benchmark::State& state)
{
    const sphere_test::Mesh& input = HoledSphere();
    const double dist = double(state.range(0)) / 10.0;
    constexpr int kPhases = 6;
    static const char* const kNames[kPhases] = {"import", "slice", "release", "bridges", "loops", "orient"};
    double ms[kPhases] = {};
    double faults[kPhases] = {};
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        int phase = 0;
        auto t0 = std::chrono::steady_clock::now();
        double f0 = MinorFaults();
        const auto lap = [&]
        {
            const auto t1 = std::chrono::steady_clock::now();
            const double f1 = MinorFaults();
            ms[phase] += std::chrono::duration<double, std::milli>(t1 - t0).count();
            faults[phase] += f1 - f0;
            ++phase;
            t0 = t1;
            f0 = f1;
        };
        std::unique_ptr<Ardeval::qnvOpenMesh> mesh(new Ardeval::qnvOpenMesh());
        Ardeval::qnTriangleCollector::ImportToOpenMesh(*mesh, input);
        lap();
        Fixer fixer;
        fixer.maximumGap2 = kMaximumGap * kMaximumGap;
        fixer.InitVisit(mesh->n_edges());
        fixer.InitPlanes(*mesh, dist);
        fixer.SliceMesh(*mesh);
        mesh.reset();
        fixer.UngapSlices(0, 0);
        lap();
        fixer.ReleaseSlicingTables();
        lap();
        fixer.CreateAndConnectBridges();
        lap();
        cadcam::qnOrientedMeshBuilder<double> builder(0, 0, 0);
        fixer.FanLoops(builder);
        lap();
        // Run frees the fixer before the builder orients the triangles (the
        // last phase holds both).
        fixer = Fixer();
        cadcam::qnTriangleCollector<double> collector(1e-12);
        builder.FillCollector(collector);
        const sphere_test::MeshPointer out(
            new sphere_test::Mesh(collector.points, collector.triangles, input.GetUnits()));
        triangles = out->GetNumberOfTriangles();
        benchmark::DoNotOptimize(out.Get());
        lap();
    }
    for (int p = 0; p < kPhases; ++p)
    {
        state.counters[std::string(kNames[p]) + " ms"] = ms[p] / double(state.iterations());
        state.counters[std::string(kNames[p]) + " faults"] = faults[p] / double(state.iterations());
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_GapFixerRunPhases)->ArgName("dist_x10")->Arg(10)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_GapFixerSlicingAlone)->ArgName("dist_x10")->Arg(10)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
} // namespace gapfixerbench
