// The pull-down mesh creator and its parts on two large meshes, and the
// revolved tool element meshes against the solid mesher:
// - the pocket: the top surface of the stock after the 1,000-move pocket of
//   EngineCutBench (1001 x 1001 nail heights, two triangles per nail cell,
//   2,000,000 triangles, open at the border);
// - a closed icosphere of radius 50 mm, 1,310,720 triangles (about half its
//   faces lie under the other half).
// Cases: CreatePullDownMesh on the pocket with the default parameters and
// with the elimination of close parallel curtains; on the icosphere with
// hidden faces removed on 1 and 4 threads; FindHiddenTriangles alone on the
// icosphere on 1, 2 and 4 threads; the region discrimination alone on the
// pocket. The yardstick: the orientation fixer (modes 1, 1, 0) followed by
// the import into OpenMesh, the work the creator does before it builds anything.
// Counters: milliseconds, input and output triangles, curtain triangles,
// hidden faces, faces per second.
// The revolved generator for the flute of a 10 mm ball end mill (30 mm flute)
// and of a 50 mm bull-nose mill with 5 mm corner radius at 0.01 and 0.5 mm,
// against the solid mesher of the same element at the same tolerance.
// Counters: microseconds, triangles. Beside them the generator's floor: its
// own output rebuilt from arrays (no profile work at all).
#if defined(__GNUC__) && !defined(__clang__)
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset: g++ reports it once the copy is inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "EngineToolTestSupport.h"
#include "PocketSurface.h"
#include "PullDownBenchMeshes.h"
#include "RefinementJobThreads.h"

#include <qnArdevalCore/engine/qnvPullDownMesh.h>
#include <qnArdevalCore/meshproc/qnvHiddenTriangles.h>
#include <qnArdevalCore/meshproc/qnvMeshRegionTools.h>
#include <qnArdevalCore/meshproc/qnvRevolvedMeshGenerator.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>

#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnOrientedMeshBuilder.h>
#include <mesh/qnTMesh.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <map>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace
{
using Ardeval::qnvOpenMesh;
using Mesh = cadcam::qnTMesh<float>;
using Params = Ardeval::qnvPullDownMeshCreator<Mesh>::Parameters;
using P = cadcam::qnTPoint3d<float>;

using pulldownbench::FromSoup;
using pulldownbench::Sphere;

const Mesh& Pocket()
{
    static const Mesh mesh = FromSoup(pocketsurface::PocketSoup());
    return mesh;
}

const qnvOpenMesh& ImportedPocket()
{
    static const std::unique_ptr<qnvOpenMesh> mesh = pulldownbench::ImportWithNormals(Pocket());
    return *mesh;
}

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void PullDown(benchmark::State& state, const Mesh& input, const Params& params, int threads)
{
    refinebench::UseJobThreadCount(threads);
    std::size_t out = 0;
    double ms = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto result = Ardeval::CreatePullDownMesh(input, params);
        ms = Milliseconds(start);
        out = result->GetNumberOfTriangles();
        benchmark::DoNotOptimize(out);
    }
    state.counters["ms"] = ms;
    state.counters["in_triangles"] = double(input.GetNumberOfTriangles());
    state.counters["out_triangles"] = double(out);
    state.counters["faces_per_s"] =
        benchmark::Counter(double(input.GetNumberOfTriangles()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PullDownPocket(benchmark::State& state)
{
    Params params;
    params.eliminateMatchingCloseParallelCurtains = state.range(0) != 0;
    PullDown(state, Pocket(), params, 1);
    // Curtains: everything beyond the surface's triangles.
    state.counters["curtain_triangles"] = state.counters["out_triangles"] - state.counters["in_triangles"];
}
BENCHMARK(BM_PullDownPocket)->ArgName("eliminate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PullDownSphereHidden(benchmark::State& state)
{
    Params params;
    params.removeHiddenTriangles = true;
    PullDown(state, Sphere(), params, int(state.range(0)));
}
BENCHMARK(BM_PullDownSphereHidden)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FindHiddenTriangles(benchmark::State& state)
{
    const qnvOpenMesh& mesh = pulldownbench::ImportedSphere();
    std::size_t hidden = 0;
    double ms = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // The result is freed after the clock stops: the caller's cost, not the search's.
        const std::set<std::uint32_t> found = Ardeval::OpenMeshTools::FindHiddenTriangles(mesh, std::int32_t(state.range(0)));
        ms = Milliseconds(start);
        hidden = found.size();
    }
    state.counters["ms"] = ms;
    state.counters["in_triangles"] = double(mesh.n_faces());
    state.counters["hidden_faces"] = double(hidden);
    state.counters["faces_per_s"] =
        benchmark::Counter(double(mesh.n_faces()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FindHiddenTriangles)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_DiscriminatePocket(benchmark::State& state)
{
    const qnvOpenMesh& mesh = ImportedPocket();
    std::size_t regions = 0;
    for (auto _ : state)
    {
        Ardeval::OpenMeshTools::RegionTool<float>::RegionDiscriminator d;
        d.Discriminate(mesh, true, 0.015f);
        regions = d.GetNumRegions();
    }
    state.counters["in_triangles"] = double(mesh.n_faces());
    state.counters["regions"] = double(regions);
    state.counters["faces_per_s"] =
        benchmark::Counter(double(mesh.n_faces()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DiscriminatePocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The yardstick: the work before the creator builds anything.
void BM_YardstickFixAndImport(benchmark::State& state)
{
    const Mesh& input = state.range(0) == 0 ? Pocket() : Sphere();
    double ms = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto fixed = cadcam::FixMeshConsistency(input, 1, 1, 0);
        qnvOpenMesh mesh;
        Ardeval::qnTriangleCollector::ImportToOpenMesh(mesh, *fixed);
        ms = Milliseconds(start);
        benchmark::DoNotOptimize(mesh.n_faces());
    }
    state.counters["ms"] = ms;
    state.counters["in_triangles"] = double(input.GetNumberOfTriangles());
}
BENCHMARK(BM_YardstickFixAndImport)->ArgName("sphere")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The flute elements of the two mills, as the engine holds them.
struct Flute
{
    Ardeval::qnvFieldWorkpiece stock;
    std::unique_ptr<Ardeval::qnvTool> tool;
    Ardeval::qnvAdditionalToolData data;
    explicit Flute(const enginetooltest::ToolPointer& typed)
    {
        stock.Initialize(Ardeval::qnvFieldWorkpiece::Box(P(-60, -60, -10), P(60, 60, 50)), 1.0f, false);
        const auto generic = Ardeval::qnGenericToolHelper::ConvertToGenericTool(*typed, 0.0f);
        tool.reset(new Ardeval::qnvTool(enginetooltest::ToolPointer(new cadcam::qnGenericTool(*generic)), 1, 20));
        data.PrecomputeNewTool(*tool);
    }
    const Ardeval::qnvToolElement& Element() const { return tool->GetElements()[0]; }
};

Flute& FluteOf(int which)
{
    using namespace enginetooltest;
    static Flute ball(ToolPointer(new cadcam::qnSpherMill(10, Holder(), 40, 30, Arbor(), kMm)));
    static Flute bull(ToolPointer(new cadcam::qnBullMill(
        50, Holder(80, 40), 40, 30, Arbor(50, 50), 5,
        cadcam::qnTypedRevolvedTool::qnShoulderDefinitionExtender(50, 40, kMm), kMm)));
    return which == 0 ? ball : bull;
}

float ToleranceOf(benchmark::State& state)
{
    return state.range(1) == 0 ? 0.01f : 0.5f;
}

// FNV-1a over the mesh's points, each face's corners and halfedge normals in
// halfedge order: the same figure before and after a change means the same mesh.
std::uint32_t MeshHash(const cadcam::qnvRevolvedOpenMesh& mesh)
{
    std::uint32_t hash = 2166136261u;
    const auto add = [&hash](std::uint32_t word) {
        for (int k = 0; k < 4; ++k)
            hash = (hash ^ ((word >> (8 * k)) & 0xFFu)) * 16777619u;
    };
    const auto addFloats = [&add](const float* f) {
        for (int k = 0; k < 3; ++k)
        {
            std::uint32_t bits = 0;
            std::memcpy(&bits, f + k, sizeof bits);
            add(bits);
        }
    };
    for (const auto v : mesh.vertices())
        addFloats(mesh.point(v).data());
    for (const auto f : mesh.faces())
        for (const auto h : mesh.fh_range(f))
        {
            add(std::uint32_t(mesh.to_vertex_handle(h).idx()));
            addFloats(mesh.normal(h).data());
        }
    return hash;
}

// Out of line, so instruction counts can be taken of it alone.
__attribute__((noinline)) std::size_t GenerateRevolved(const Flute& f, float tolerance)
{
    cadcam::qnvRevolvedOpenMesh mesh;
    Ardeval::CreateRevolvedToolElementMesh(f.stock, f.data, f.Element().GetElementId(), f.Element().GetElementType(),
                                           0.0f, tolerance, mesh);
    return mesh.n_faces();
}

std::uint32_t GeneratedMeshHash(const Flute& f, float tolerance)
{
    cadcam::qnvRevolvedOpenMesh mesh;
    Ardeval::CreateRevolvedToolElementMesh(f.stock, f.data, f.Element().GetElementId(), f.Element().GetElementType(),
                                           0.0f, tolerance, mesh);
    return MeshHash(mesh);
}

void BM_RevolvedGenerator(benchmark::State& state)
{
    Flute& f = FluteOf(int(state.range(0)));
    const float tolerance = ToleranceOf(state);
    const std::uint32_t hash = GeneratedMeshHash(f, tolerance);
    std::size_t faces = 0;
    for (auto _ : state)
        faces = GenerateRevolved(f, tolerance);
    state.counters["triangles"] = double(faces);
    state.counters["mesh_hash"] = double(hash);
}

void BM_SolidMesher(benchmark::State& state)
{
    Flute& f = FluteOf(int(state.range(0)));
    const double tolerance = ToleranceOf(state);
    std::size_t faces = 0;
    for (auto _ : state)
    {
        bool fromGeometry = true;
        const auto mesh = Ardeval::qnvToolMeshUtility::CreateMeshForToolElement(f.Element(), tolerance, 0.0, fromGeometry);
        faces = mesh->GetNumberOfTriangles();
    }
    state.counters["triangles"] = double(faces);
}

// The floor of the generator: its own mesh rebuilt from arrays taken out of
// it beforehand, its vertices, faces and face halfedge normals added to a new
// OpenMesh mesh in its order, the least work that gives the same mesh.
struct RevolvedArrays
{
    std::vector<cadcam::qnvRevolvedOpenMesh::Point> points;
    std::vector<std::array<int, 3>> faces;
    std::vector<cadcam::qnvRevolvedOpenMesh::Normal> normals;
};

const RevolvedArrays& ArraysOf(benchmark::State& state)
{
    static std::map<std::pair<std::int64_t, std::int64_t>, RevolvedArrays> cache;
    RevolvedArrays& a = cache[{state.range(0), state.range(1)}];
    if (a.points.empty())
    {
        Flute& f = FluteOf(int(state.range(0)));
        cadcam::qnvRevolvedOpenMesh mesh;
        Ardeval::CreateRevolvedToolElementMesh(f.stock, f.data, f.Element().GetElementId(), f.Element().GetElementType(),
                                               0.0f, ToleranceOf(state), mesh);
        for (const auto v : mesh.vertices())
            a.points.push_back(mesh.point(v));
        for (const auto face : mesh.faces())
        {
            std::array<int, 3> corners{};
            int k = 0;
            for (const auto h : mesh.fh_range(face))
            {
                if (k < 3)
                    corners[std::size_t(k++)] = mesh.to_vertex_handle(h).idx();
                a.normals.push_back(mesh.normal(h));
            }
            a.faces.push_back(corners);
        }
    }
    return a;
}

void RebuildInto(const RevolvedArrays& a, std::vector<OpenMesh::VertexHandle>& handles, cadcam::qnvRevolvedOpenMesh& mesh)
{
    mesh.request_halfedge_normals();
    mesh.reserve(a.points.size(), a.points.size() + a.faces.size(), a.faces.size());
    for (std::size_t i = 0; i < a.points.size(); ++i)
        handles[i] = mesh.add_vertex(a.points[i]);
    for (const auto& c : a.faces)
        mesh.add_face(handles[std::size_t(c[0])], handles[std::size_t(c[1])], handles[std::size_t(c[2])]);
    // The normals through the raw array and direct halfedge steps: OpenMesh's
    // per-halfedge property access compares type names as strings.
    auto* normals = mesh.property(mesh.halfedge_normals_pph()).data_vector().data();
    for (const auto face : mesh.faces())
    {
        const std::size_t f = std::size_t(face.idx());
        auto h = mesh.halfedge_handle(face);
        for (int k = 0; k < 3; ++k, h = mesh.next_halfedge_handle(h))
        {
            const int target = mesh.to_vertex_handle(h).idx();
            const std::size_t j = target == a.faces[f][0] ? 0 : (target == a.faces[f][1] ? 1 : 2);
            normals[h.idx()] = a.normals[3 * f + j];
        }
    }
}

// Out of line, so instruction counts can be taken of it alone.
__attribute__((noinline)) std::size_t RebuildRevolved(const RevolvedArrays& a, std::vector<OpenMesh::VertexHandle>& handles)
{
    cadcam::qnvRevolvedOpenMesh mesh;
    RebuildInto(a, handles, mesh);
    return mesh.n_faces();
}

void BM_RevolvedFloor(benchmark::State& state)
{
    const RevolvedArrays& a = ArraysOf(state);
    std::size_t faces = 0;
    std::vector<OpenMesh::VertexHandle> handles(a.points.size());
    cadcam::qnvRevolvedOpenMesh rebuilt;
    RebuildInto(a, handles, rebuilt);
    const std::uint32_t hash = MeshHash(rebuilt);
    for (auto _ : state)
    {
        faces = RebuildRevolved(a, handles);
        benchmark::DoNotOptimize(faces);
    }
    state.counters["triangles"] = double(faces);
    state.counters["mesh_hash"] = double(hash);
}

void ToolCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"bull", "coarse"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_RevolvedGenerator)->Apply(ToolCases);
BENCHMARK(BM_SolidMesher)->Apply(ToolCases);
BENCHMARK(BM_RevolvedFloor)->Apply(ToolCases);
} // namespace
