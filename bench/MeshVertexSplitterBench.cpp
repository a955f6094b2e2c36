// The vertex splitter with the splitting check's settings (0.01 mm, 0.34 rad,
// at least 100 vertices, a sixteenth of the mesh raised to 25,000) on two
// large meshes:
// - a closed icosphere of radius 50 mm, 327,680 faces;
// - the pocket: the top surface of the stock after the 1,000-move pocket of
//   EngineCutBench (1001 x 1001 nail heights, two triangles per nail cell,
//   2,000,000 triangles, open at the border).
// The mesh is built once and copied per iteration outside the timed region.
// The yardstick, on the same mesh: OpenMesh's update_vertex_normals and a
// plain breadth-first flood fill over VertexVertexIter with the same normal
// cosine test and no distance budget.
// Counters: vertices per second, submeshes (components for the yardstick),
// vertices in submeshes. The ratio to the yardstick (goal: at most 3) is
// printed at exit.
#if defined(__GNUC__) && !defined(__clang__)
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset: g++ reports it once the copy is inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "PocketSurface.h"
#include "meshproc/DecimationTestMeshes.h"

#include <qnArdevalCore/meshproc/qnvMeshVertexSplitter.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace dm = decimation_meshes;
using Ardeval::qnvMeshVertexSplitter;
using Ardeval::qnvOpenMesh;

const float kMinNormalCosine = std::cos(0.34f);

const qnvOpenMesh& Built(const dm::Soup& soup, qnvOpenMesh& mesh)
{
    dm::Fill(mesh, soup);
    mesh.update_face_normals();
    return mesh;
}

const qnvOpenMesh& Sphere()
{
    static qnvOpenMesh mesh;
    static const qnvOpenMesh& built = Built(dm::Icosphere(7, 50.0f), mesh);
    return built;
}

const qnvOpenMesh& Pocket()
{
    static qnvOpenMesh mesh;
    static const qnvOpenMesh& built = Built(pocketsurface::PocketSoup(), mesh);
    return built;
}

// Fastest iteration in seconds, by mesh and method, for the ratio at exit.
std::map<std::string, std::map<std::string, double>>& Best()
{
    static std::map<std::string, std::map<std::string, double>> best;
    return best;
}

void Record(const std::string& mesh, const std::string& method, double seconds)
{
    double& best = Best()[mesh][method];
    if (best == 0 || seconds < best)
        best = seconds;
}

struct Report
{
    // The table is made first, so that it outlives the report.
    Report() { Best(); }
    ~Report()
    {
        for (const auto& mesh : Best())
        {
            const auto split = mesh.second.find("split"), yard = mesh.second.find("yardstick");
            if (split == mesh.second.end() || yard == mesh.second.end() || yard->second <= 0)
                continue;
            std::printf("%s: Split %.1f ms, yardstick %.1f ms, ratio %.2f (goal <= 3)\n", mesh.first.c_str(),
                        split->second * 1e3, yard->second * 1e3, split->second / yard->second);
        }
    }
} report;

void SetCounters(benchmark::State& state, const qnvOpenMesh& mesh, std::size_t submeshes,
                 std::size_t vertices)
{
    state.counters["vertices_per_s"] = benchmark::Counter(
        double(mesh.n_vertices()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["submeshes"] = double(submeshes);
    state.counters["submesh_vertices"] = double(vertices);
}

void Split(benchmark::State& state, const qnvOpenMesh& (*source)(), const char* name)
{
    const qnvOpenMesh& base = source();
    std::size_t count = 0, vertices = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        qnvOpenMesh mesh = base;
        qnvMeshVertexSplitter::SubmeshList submeshes;
        qnvMeshVertexSplitter splitter;
        splitter.distanceTolerance = 0.01f;
        splitter.minNormalCosine = kMinNormalCosine;
        splitter.minSubmeshVertices = 100;
        splitter.submeshCountDivisor = 16;
        splitter.maxSubmeshVerticesLowerBound = 25000;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        splitter.Split(mesh, submeshes);
        Record(name, "split",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(submeshes.data());
        count = submeshes.size();
        vertices = 0;
        for (const auto& s : submeshes)
            vertices += s.size();
        state.PauseTiming();
        mesh = qnvOpenMesh();
        state.ResumeTiming();
    }
    SetCounters(state, base, count, vertices);
}

void Yardstick(benchmark::State& state, const qnvOpenMesh& (*source)(), const char* name)
{
    const qnvOpenMesh& base = source();
    std::size_t count = 0, vertices = 0;
    std::vector<int> label;
    std::deque<OpenMesh::VertexHandle> queue;
    for (auto _ : state)
    {
        state.PauseTiming();
        qnvOpenMesh mesh = base;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        mesh.update_vertex_normals();
        label.assign(mesh.n_vertices(), -1);
        count = 0;
        vertices = 0;
        for (const auto seed : mesh.vertices())
        {
            if (label[std::size_t(seed.idx())] >= 0)
                continue;
            const int id = int(count++);
            label[std::size_t(seed.idx())] = id;
            queue.push_back(seed);
            while (!queue.empty())
            {
                const OpenMesh::VertexHandle f = queue.front();
                queue.pop_front();
                ++vertices;
                const OpenMesh::Vec3f nf = mesh.normal(f);
                for (auto u = mesh.vv_iter(f); u.is_valid(); ++u)
                    if (label[std::size_t(u->idx())] < 0 &&
                        OpenMesh::dot(nf, mesh.normal(*u)) >= kMinNormalCosine)
                    {
                        label[std::size_t(u->idx())] = id;
                        queue.push_back(*u);
                    }
            }
        }
        Record(name, "yardstick",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(label.data());
        state.PauseTiming();
        mesh = qnvOpenMesh();
        state.ResumeTiming();
    }
    SetCounters(state, base, count, vertices);
}

void BM_SplitSphere(benchmark::State& state)
{
    Split(state, Sphere, "sphere 327680 faces");
}
void BM_YardstickSphere(benchmark::State& state)
{
    Yardstick(state, Sphere, "sphere 327680 faces");
}
void BM_SplitPocket(benchmark::State& state)
{
    Split(state, Pocket, "pocket 2000000 faces");
}
void BM_YardstickPocket(benchmark::State& state)
{
    Yardstick(state, Pocket, "pocket 2000000 faces");
}
BENCHMARK(BM_SplitSphere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YardstickSphere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SplitPocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YardstickPocket)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
