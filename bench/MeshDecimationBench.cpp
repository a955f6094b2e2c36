// The quadric decimator on two large meshes, with OpenMesh's own decimater
// beside it in the same process on a copy of the same mesh:
// - the pocket: the top surface of the stock after the 1,000-move pocket of
//   EngineCutBench (1001 x 1001 nail heights, two triangles per nail cell,
//   2,000,000 triangles, open at the border);
// - a closed icosphere of radius 50 mm, 1,310,720 triangles;
// - the pocket's corners of 101 x 101, 201 x 201 and 401 x 401 nails
//   (20,000, 80,000 and 320,000 triangles: its ramp and ten, twenty or forty
//   scalloped passes), where OpenMesh's decimater finishes in minutes to an
//   hour; their times give its time on the whole pocket by a fit.
// Cases: the error entry at 0.01 and 0.05 mm in fast and size mode with 1
// and 4 threads; the count entry to 10 % of the faces; the conversions of
// the pocket mesh into OpenMesh and back on their own; on the meshes with a
// border, ours with the border rule alone changed (border vertices slide
// along the border, as OpenMesh's do), to tell what keeping every border
// vertex costs in faces. The yardstick:
// OpenMesh's DecimaterT with quadric priority, its Hausdorff module at the
// bound and its flip test at the 0.6 cosine (decimate()), the quadrics
// binary with the bound squared as their limit or without a limit, the
// border free or its vertices locked as ours keeps them; or quadrics and the
// flip test to the face count (decimate_to_faces).
// Counters: milliseconds, output faces, input faces per second, the fewest
// faces any result keeping every border vertex can have ("border_floor":
// B - 2 for an open disc of B border vertices, 0 for a closed mesh) and,
// measured after the timed region with the library's distance query, the largest and
// the 99.9th-percentile distance of 200,000 sampled input vertices and edge
// midpoints from the output, and the largest of the vertices among them.
#if defined(__GNUC__) && !defined(__clang__)
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset: g++ reports it once the copy is inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "PocketSurface.h"
#include "RefinementJobThreads.h"
#include "meshproc/DecimationTestMeshes.h"
#include "meshproc/OpenMeshDecimaterPeer.h"

#include <qnArdevalCore/meshproc/internal/qnvMeshDecimatorImpl.h>
#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>

#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnDistToolMeshPoint.h>
#include <mesh/qnTMesh.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
namespace dm = decimation_meshes;
using Ardeval::qnvOpenMesh;
using P = cadcam::qnTPoint3d<float>;

using pocketsurface::PocketSoup;

// The input and its samples: every input vertex and edge midpoint, 200,000 of them drawn at random.
struct Input
{
    dm::Soup soup;
    std::vector<P> samples;
    std::vector<char> isVertex;
    explicit Input(dm::Soup s) : soup(std::move(s))
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> face(0, soup.faces.size() - 1);
        std::uniform_int_distribution<int> which(0, 3);
        for (int k = 0; k < 200000; ++k)
        {
            const auto& f = soup.faces[face(random)];
            const int w = which(random);
            const auto& a = soup.points[std::size_t(f[std::size_t(w % 3)])];
            const auto& b = soup.points[std::size_t(f[std::size_t((w + 1) % 3)])];
            const OpenMesh::Vec3f p = w == 3 ? a : (a + b) * 0.5f;
            samples.emplace_back(p[0], p[1], p[2]);
            isVertex.push_back(w == 3);
        }
    }
};

Input& Pocket()
{
    static Input input(PocketSoup());
    return input;
}
Input& Sphere()
{
    static Input input(dm::Icosphere(8, 50.0f));
    return input;
}
Input& PocketCorner()
{
    static Input input(PocketSoup(200));
    return input;
}
Input& LargePocketCorner()
{
    static Input input(PocketSoup(400));
    return input;
}
Input& SmallPocketCorner()
{
    static Input input(PocketSoup(100));
    return input;
}

// The output as the library's mesh, measured by its distance query.
void Distances(benchmark::State& state, const qnvOpenMesh& mesh, const Input& input)
{
    cadcam::qnTMesh<float> out(measures::qnUnitsFactory::Millimeters);
    Ardeval::qnTriangleCollector::ToOpenMesh(mesh, out);
    distTool::qnDistToolMeshPoint::MeshMap meshes;
    meshes[0] = &out;
    const int maxHandles = std::max<int>(100, static_cast<int>(out.GetNumberOfTriangles() / 2048));
    distTool::qnDistToolMeshPoint calculator(meshes, maxHandles, 16, true);
    std::vector<float> d(input.samples.size());
#pragma omp parallel for schedule(dynamic, 1024)
    for (std::int64_t i = 0; i < std::int64_t(d.size()); ++i)
        d[std::size_t(i)] = calculator.GetDistance(input.samples[std::size_t(i)]);
    float vertexLargest = 0.0f;
    for (std::size_t i = 0; i < d.size(); ++i)
        if (input.isVertex[i])
            vertexLargest = std::max(vertexLargest, d[i]);
    state.counters["max_vertex_dist"] = vertexLargest;
    std::sort(d.begin(), d.end());
    state.counters["max_dist"] = d.back();
    state.counters["p999_dist"] = d[std::size_t(double(d.size() - 1) * 0.999)];
}

// A fingerprint of the output (point bits and face corners in order), so
// that a change meant to keep the result can be checked run against run.
double MeshHash(const qnvOpenMesh& mesh)
{
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t x) {
        h ^= x;
        h *= 1099511628211ull;
    };
    for (const auto& v : mesh.vertices())
    {
        const auto& p = mesh.point(v);
        for (int k = 0; k < 3; ++k)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &p[k], sizeof bits);
            mix(bits);
        }
    }
    for (const auto& f : mesh.faces())
        for (const auto& v : mesh.fv_range(f))
            mix(std::uint64_t(v.idx()));
    return double(h >> 16); // exact in a double
}

// OpenMesh's Hausdorff module keeps every removed point on its faces and
// tests them all at each candidate: on the whole pocket it runs for hours.
// Its runs stop after this long (the count entry's too, which ran for over
// half an hour on the pocket); the counters then give the collapses made
// ("peer_stopped" 1), a bound from below on its time. QN_PEER_CAP_SECONDS
// sets another limit, for the runs that finish in an hour or more.
double PeerCapSeconds()
{
    static const double cap = [] {
        const char* text = std::getenv("QN_PEER_CAP_SECONDS");
        const double seconds = text ? std::atof(text) : 0.0;
        return seconds > 0.0 ? seconds : 1800.0;
    }();
    return cap;
}

struct PeerClock : OpenMesh::Decimater::Observer
{
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::size_t collapses = 0; // counted in steps of 1000
    mutable bool stopped = false;
    PeerClock() : Observer(1000) {}
    void notify(std::size_t step) override { collapses = step; }
    bool abort() const override
    {
        stopped = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > PeerCapSeconds();
        return stopped;
    }
};

// A triangulated open disc keeps V - E + F = 1; with every one of its B
// border vertices kept and no inner vertex, F = B - 2 is the fewest faces.
// A closed mesh has no such floor.
double BorderFloor(const qnvOpenMesh& mesh)
{
    std::size_t border = 0;
    for (const auto& v : mesh.vertices())
        if (mesh.is_boundary(v))
            ++border;
    return border >= 3 ? double(border - 2) : 0.0;
}

enum Kind
{
    kOursFast,
    kOursSize,
    kOpenMesh,
    kOpenMeshUnlimited,
    kOursCountFast,
    kOursCountSize,
    kOpenMeshCount,
    kOursFreeBorderFast,
    kOursFreeBorderSize
};

// Ours with only the border rule changed: border vertices slide along the
// border as in OpenMesh's decimater; the entry's set-up otherwise.
void DecimateWithFreeBorder(qnvOpenMesh& mesh, float bound, bool fast)
{
    using FreeBorder = Ardeval::qnvMeshDecimator<qnvOpenMesh, Ardeval::qnvDecimationBorder::Free>;
    FreeBorder d = FreeBorder::ForError(mesh, bound, fast, false, 1.04f, 10.0f, 16, 100, 25000, 100, 500, 150, 5);
    d.DecimateToError(true);
}

void Run(benchmark::State& state, Input& input, Kind kind, float bound, int threads,
         decimation_peer::Border border = decimation_peer::Border::Free)
{
    refinebench::UseJobThreadCount(threads);
    qnvOpenMesh mesh;
    double ms = 0.0;
    double borderFloor = 0.0;
    PeerClock clock;
    for (auto _ : state)
    {
        state.PauseTiming();
        mesh.clear();
        mesh.garbage_collection();
        dm::Fill(mesh, input.soup);
        borderFloor = BorderFloor(mesh);
        const std::size_t target = input.soup.faces.size() / 10;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        clock = PeerClock();
        switch (kind)
        {
        case kOursFast:
        case kOursSize:
            Ardeval::DecimateOpenMesh(mesh, bound, kind == kOursFast, true, false, 1.04f, 10.0f, 16, 100, 25000, 100,
                                      500, 150, 5);
            break;
        case kOpenMesh:
            decimation_peer::DecimateToError(mesh, bound, decimation_peer::QuadricLimit::BoundSquared, border, &clock);
            break;
        case kOpenMeshUnlimited:
            decimation_peer::DecimateToError(mesh, bound, decimation_peer::QuadricLimit::None, border, &clock);
            break;
        case kOursCountFast:
        case kOursCountSize:
            Ardeval::DecimateOpenMeshToFaceCount(mesh, int(target), kind == kOursCountFast, false);
            break;
        case kOpenMeshCount:
            decimation_peer::DecimateToFaceCount(mesh, target, &clock);
            break;
        case kOursFreeBorderFast:
        case kOursFreeBorderSize:
            DecimateWithFreeBorder(mesh, bound, kind == kOursFreeBorderFast);
            break;
        }
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms"] = ms;
    if (kind == kOpenMesh || kind == kOpenMeshUnlimited || kind == kOpenMeshCount)
    {
        state.counters["peer_stopped"] = clock.stopped ? 1.0 : 0.0;
        state.counters["peer_collapses"] = double(clock.collapses);
    }
    state.counters["faces_out"] = double(mesh.n_faces());
    state.counters["border_floor"] = borderFloor;
    state.counters["faces_in_per_s"] =
        benchmark::Counter(double(input.soup.faces.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hash"] = MeshHash(mesh);
    Distances(state, mesh, input);
    refinebench::UseJobThreadCount(1);
}

Input& MeshOf(int which)
{
    switch (which)
    {
    case 0:
        return Pocket();
    case 1:
        return Sphere();
    case 2:
        return PocketCorner();
    case 3:
        return LargePocketCorner();
    default:
        return SmallPocketCorner();
    }
}

// Arguments: mesh (0 pocket, 1 icosphere, 4, 2 and 3 the pocket corners of 101, 201 and 401 nails square), bound in micrometres, threads.
void BM_DecimateFast(benchmark::State& state)
{
    Run(state, MeshOf(int(state.range(0))), kOursFast, float(state.range(1)) * 1e-3f, int(state.range(2)));
}
void BM_DecimateSize(benchmark::State& state)
{
    Run(state, MeshOf(int(state.range(0))), kOursSize, float(state.range(1)) * 1e-3f, int(state.range(2)));
}
// Fast mode bounds a removed vertex's distance from the new faces' planes
// only: a border vertex slid along a curved border can end far from the
// outline, so its distances, not its faces, are what this case shows.
void BM_DecimateFastFreeBorder(benchmark::State& state)
{
    Run(state, MeshOf(int(state.range(0))), kOursFreeBorderFast, float(state.range(1)) * 1e-3f, int(state.range(2)));
}
void BM_DecimateSizeFreeBorder(benchmark::State& state)
{
    Run(state, MeshOf(int(state.range(0))), kOursFreeBorderSize, float(state.range(1)) * 1e-3f, int(state.range(2)));
}
// quadric_limit: 1 the bound squared, 0 none; keep_border: 1 border vertices locked.
void BM_OpenMeshDecimater(benchmark::State& state)
{
    Run(state, MeshOf(int(state.range(0))), state.range(2) ? kOpenMesh : kOpenMeshUnlimited,
        float(state.range(1)) * 1e-3f, 1, state.range(3) ? decimation_peer::Border::Kept : decimation_peer::Border::Free);
}
void ErrorCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"mesh", "bound_um", "threads"});
    for (int mesh : {0, 1, 2, 3, 4})
        for (int bound : {10, 50})
            for (int threads : {1, 4})
                b->Args({mesh, bound, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
void PeerCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"mesh", "bound_um", "quadric_limit", "keep_border"});
    for (int mesh : {0, 1, 2, 3, 4})
        for (int bound : {10, 50})
            for (int limit : {1, 0})
                for (int border : {0, 1})
                    if (mesh != 1 || border == 0) // the icosphere has no border
                        b->Args({mesh, bound, limit, border});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
BENCHMARK(BM_DecimateFast)->Apply(ErrorCases);
BENCHMARK(BM_DecimateSize)->Apply(ErrorCases);
BENCHMARK(BM_OpenMeshDecimater)->Apply(PeerCases);
// The meshes with a border: the pocket and its corners.
void FreeBorderCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"mesh", "bound_um", "threads"});
    for (int mesh : {0, 2, 3, 4})
        for (int bound : {10, 50})
            for (int threads : {1, 4})
                b->Args({mesh, bound, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
BENCHMARK(BM_DecimateFastFreeBorder)->Apply(FreeBorderCases);
BENCHMARK(BM_DecimateSizeFreeBorder)->Apply(FreeBorderCases);

void BM_DecimateToFaceCount(benchmark::State& state)
{
    Run(state, MeshOf(int(state.range(0))), state.range(1) ? kOursCountFast : kOursCountSize, 0.0f, 1);
}
void BM_OpenMeshDecimaterToFaceCount(benchmark::State& state)
{
    Run(state, MeshOf(int(state.range(0))), kOpenMeshCount, 0.0f, 1);
}
BENCHMARK(BM_DecimateToFaceCount)
    ->ArgNames({"mesh", "fast"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_OpenMeshDecimaterToFaceCount)
    ->ArgName("mesh")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The pocket as the library's float mesh, for the conversions.
cadcam::qnContainerMeshF& PocketContainer()
{
    static cadcam::qnContainerMeshF mesh = [] {
        const dm::Soup& s = Pocket().soup;
        cadcam::qnContainerMeshF::PointVector points;
        for (const auto& p : s.points)
            points.emplace_back(p[0], p[1], p[2]);
        cadcam::qnContainerMeshF::TriangleVector triangles;
        for (const auto& f : s.faces)
            triangles.emplace_back(std::uint32_t(f[0]), std::uint32_t(f[1]), std::uint32_t(f[2]), P(0, 0, 1));
        return cadcam::qnContainerMeshF(points, triangles, measures::qnUnitsFactory::Millimeters, 1e-6f);
    }();
    return mesh;
}

void BM_ImportToOpenMesh(benchmark::State& state)
{
    const cadcam::qnContainerMeshF& source = PocketContainer();
    std::size_t faces = 0;
    for (auto _ : state)
    {
        qnvOpenMesh mesh;
        Ardeval::qnTriangleCollector::ImportToOpenMesh(mesh, source);
        faces = mesh.n_faces();
        state.PauseTiming();
        mesh.clear();
        state.ResumeTiming();
    }
    state.counters["faces_out"] = double(faces);
    state.counters["faces_in_per_s"] = benchmark::Counter(double(source.GetNumberOfTriangles()) * double(state.iterations()),
                                                          benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportToOpenMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToOpenMesh(benchmark::State& state)
{
    qnvOpenMesh mesh;
    dm::Fill(mesh, Pocket().soup);
    std::size_t faces = 0;
    for (auto _ : state)
    {
        cadcam::qnContainerMeshF target(measures::qnUnitsFactory::Millimeters, 1e-6f);
        Ardeval::qnTriangleCollector::ToOpenMesh(mesh, target);
        faces = target.GetNumberOfTriangles();
    }
    state.counters["faces_out"] = double(faces);
    state.counters["faces_in_per_s"] =
        benchmark::Counter(double(mesh.n_faces()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ToOpenMesh)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
