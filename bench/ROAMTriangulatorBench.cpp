// The 3-axis stock's adaptive surface on the nails the 1,000-move pocket of
// EngineCutBench leaves (100 x 100 x 20 mm box, 0.1 mm, 1001 x 1001 nails,
// 10 mm ball, 2 mm deep zig-zag; the heights of PocketJob.h, the exact lower
// envelope of the level moves, written into a real stock):
// - the first GetMesh of a new triangulator (terrain, full rebuild of both
//   surfaces, container mesh);
// - Invalidate and GetMesh after one more plunge of the ball (the refresh);
// - GetMesh with nothing changed (the container mesh's share);
// - InvalidateBoxes with the plunge's box, then GetSubMesh of its patch;
// - drawing into the light mesh (TriangulateSub without writer) and
//   streaming into the STL writer (a file in /dev/shm, memory);
// - beside them, on the same nails: the plain grid mesher (two triangles per
//   nail cell with the nails' vertex data, the triangulator's former form)
//   and OpenMesh's quadric decimater reducing that grid mesh to the adaptive
//   mesh's triangle count.
// Counters: milliseconds, triangles, and the largest and mean vertical
// distance of each mesh's top from the nail heights (every nail a top
// triangle covers, interpolated). BM_Summary prints the ratios and the goals:
// first GetMesh within 2 x the grid mesher with at most a quarter of its
// triangles, refresh at most a third of the first build, at least 10 x
// faster than the decimation, largest deviation at most the precision.
// Through the facade: the pocket cut by the engine into a data-model-1
// stock, its first GetMesh, then GetMesh after each further plunge.
// The surfaces run on one thread, so no thread figure is given. OpenMesh's
// decimation of the 2,000,000-triangle grid runs for the better part of an
// hour; leave it out with --benchmark_filter for the quick cases.
#if defined(__GNUC__) && !defined(__clang__)
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset: g++ reports it once the copy is inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "PocketEngine.h"
#include "PocketJob.h"
#include "meshproc/DecimationTestMeshes.h"
#include "meshproc/OpenMeshDecimaterPeer.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>

#include <meshtools/qnvOpenMeshTypes.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using P = cadcam::qnTPoint3d<float>;
using Mesh = qnvTriangulator::Mesh;
constexpr int kNails = pocketjob::kNails;
// The extra plunge: the ball 1 mm below the pocket's floor.
const P kPlunge(50.35f, 50.75f, pocketjob::kTop - pocketjob::kDepth - 1.0f);

struct Pocket
{
    std::unique_ptr<qnvFieldWorkpiece> stock;
    std::vector<float> heights;
};

Pocket& ThePocket()
{
    static Pocket pocket = []
    {
        Pocket p;
        p.heights = pocketjob::PocketHeights(8);
        p.stock = std::make_unique<qnvFieldWorkpiece>();
        p.stock->InitializeFromGeometry(
            qnvInitStockCube(P(0, 0, 0), P(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop)), 0.0f,
            qnvFieldWorkpiece::Box(), pocketjob::kSpacing, qnvFieldWorkpiece::Box());
        if (p.stock->GetNailCountX() != kNails || p.stock->GetNailCountY() != kNails)
            std::fprintf(stderr, "unexpected nail grid %d x %d\n", p.stock->GetNailCountX(), p.stock->GetNailCountY());
        p.stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer()));
        for (int j = 0; j < kNails; ++j)
            for (int i = 0; i < kNails; ++i)
                p.stock->GetNail(i, j).height = p.heights[std::size_t(j) * kNails + std::size_t(i)];
        return p;
    }();
    return pocket;
}

// The nails under the extra plunge, lowered or restored.
void Plunge(Pocket& p, bool cut)
{
    const float r = pocketjob::kRadius, s = pocketjob::kSpacing;
    for (int j = int((kPlunge.y - r) / s) - 1; j <= int((kPlunge.y + r) / s) + 1; ++j)
    {
        for (int i = int((kPlunge.x - r) / s) - 1; i <= int((kPlunge.x + r) / s) + 1; ++i)
        {
            float h = p.heights[std::size_t(j) * kNails + std::size_t(i)];
            const float dx = float(i) * s - kPlunge.x, dy = float(j) * s - kPlunge.y, d2 = dx * dx + dy * dy;
            if (cut && d2 < r * r)
                h = std::min(h, kPlunge.z + r - std::sqrt(r * r - d2));
            p.stock->GetNail(i, j).height = h;
        }
    }
}

// The former form of the triangulator: two triangles per nail cell.
misc::qnAutoPointer<Mesh> GridMesh(const qnvFieldWorkpiece& stock)
{
    misc::qnAutoPointer<Mesh> mesh(new Mesh(measures::qnUnitsFactory::Units(1), 1e-6f));
    const int nx = stock.GetNailCountX(), ny = stock.GetNailCountY();
    auto& points = mesh->GetPoints();
    auto& triangles = mesh->GetTriangles();
    points.reserve(std::size_t(nx) * std::size_t(ny));
    triangles.reserve(2 * std::size_t(nx - 1) * std::size_t(ny - 1));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            const qnvSurfaceElement& e = stock.GetNail(i, j);
            points.emplace_back(e.vertexData, P(float(i), float(j), e.height));
        }
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        const P u = points[b].point - points[a].point, v = points[c].point - points[a].point;
        triangles.emplace_back(a, b, c, u.Cross(v));
    };
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i)
        {
            const std::uint32_t k = std::uint32_t(i + j * nx);
            add(k, k + 1, k + 1 + std::uint32_t(nx));
            add(k, k + 1 + std::uint32_t(nx), k + std::uint32_t(nx));
        }
    return mesh;
}

struct Deviation
{
    double largest = 0.0;
    double mean = 0.0;
};

// Every nail under a triangle facing up, against its height clamped at 0.
template <typename ForEach> Deviation Measure(const qnvFieldWorkpiece& stock, ForEach&& forEachTriangle)
{
    const int nx = stock.GetNailCountX(), ny = stock.GetNailCountY();
    std::vector<float> d(std::size_t(nx) * std::size_t(ny), -1.0f);
    forEachTriangle(
        [&](const P& a, const P& b, const P& c)
        {
            const double area = 0.5 * (double(b.x - a.x) * double(c.y - a.y) - double(b.y - a.y) * double(c.x - a.x));
            if (area <= 0.0)
                return;
            const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
            const int x1 = std::min(nx - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
            const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
            const int y1 = std::min(ny - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                {
                    const double l1 =
                        0.5 * (double(c.x - b.x) * double(y - b.y) - double(c.y - b.y) * double(x - b.x)) / area;
                    const double l2 =
                        0.5 * (double(a.x - c.x) * double(y - c.y) - double(a.y - c.y) * double(x - c.x)) / area;
                    const double l3 = 1.0 - l1 - l2;
                    if (l1 < -1e-9 || l2 < -1e-9 || l3 < -1e-9)
                        continue;
                    const double z = l1 * a.z + l2 * b.z + l3 * c.z;
                    float& slot = d[std::size_t(x) + std::size_t(y) * std::size_t(nx)];
                    slot = std::max(slot, float(std::fabs(z - std::max(0.0f, stock.GetNailHeight(x, y)))));
                }
        });
    Deviation out;
    std::size_t n = 0;
    for (const float v : d)
    {
        if (v < 0.0f)
            continue;
        out.largest = std::max(out.largest, double(v));
        out.mean += v;
        ++n;
    }
    out.mean /= double(std::max<std::size_t>(n, 1));
    return out;
}

Deviation MeshDeviation(const qnvFieldWorkpiece& stock, const Mesh& mesh)
{
    return Measure(stock,
                   [&](auto&& f)
                   {
                       const auto& p = mesh.GetPoints();
                       for (const auto& t : mesh.GetTriangles())
                           f(p[t.indices[0]].point, p[t.indices[1]].point, p[t.indices[2]].point);
                   });
}

// The figures BM_Summary compares.
std::map<std::string, double>& Figures()
{
    static std::map<std::string, double> figures;
    return figures;
}

// FNV-1a over every point (position, normal, stamp, deviation) and every
// triangle: equal hashes across a change show the mesh unchanged.
std::uint64_t MeshHash(const Mesh& mesh)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](const void* data, std::size_t bytes)
    {
        const auto* c = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
            h = (h ^ c[i]) * 1099511628211ull;
    };
    for (const auto& point : mesh.GetPoints())
    {
        mix(&point.point.x, sizeof(float));
        mix(&point.point.y, sizeof(float));
        mix(&point.point.z, sizeof(float));
        mix(point.data.normal, sizeof point.data.normal);
        mix(&point.data.stamp, sizeof point.data.stamp);
        mix(&point.data.deviation, sizeof point.data.deviation);
    }
    for (const auto& t : mesh.GetTriangles())
    {
        mix(t.indices, sizeof t.indices);
        mix(&t.normal.x, sizeof(float));
        mix(&t.normal.y, sizeof(float));
        mix(&t.normal.z, sizeof(float));
    }
    return h;
}

void PrintHash(const std::string& name, const Mesh& mesh)
{
    std::printf("  mesh hash, %s: %016llx\n", name.c_str(), static_cast<unsigned long long>(MeshHash(mesh)));
}

void Report(benchmark::State& state, const std::string& name, double ms, double triangles, const Deviation* d)
{
    Figures()[name + " ms"] = ms;
    state.counters["ms"] = ms;
    if (triangles > 0.0)
    {
        Figures()[name + " triangles"] = triangles;
        state.counters["triangles"] = triangles;
    }
    if (d != nullptr)
    {
        Figures()[name + " max dev"] = d->largest;
        state.counters["max_dev_mm"] = d->largest;
        state.counters["mean_dev_mm"] = d->mean;
    }
}

template <typename F> double Milliseconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_GridMesher(benchmark::State& state)
{
    Pocket& p = ThePocket();
    std::vector<double> times;
    misc::qnAutoPointer<Mesh> mesh;
    for (auto _ : state)
    {
        mesh = misc::qnAutoPointer<Mesh>();
        times.push_back(Milliseconds([&] { mesh = GridMesh(*p.stock); }));
    }
    const Deviation d = MeshDeviation(*p.stock, *mesh);
    Report(state, "grid", Median(times), double(mesh->GetNumberOfTriangles()), &d);
}
BENCHMARK(BM_GridMesher)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Each iteration times one first build by a new triangulator; the
// triangulator's making and release are left out.
template <typename Build>
misc::qnAutoPointer<Mesh> TimeFirstBuilds(benchmark::State& state, std::vector<double>& times, Build&& build)
{
    misc::qnAutoPointer<Mesh> mesh;
    for (auto _ : state)
    {
        state.PauseTiming();
        mesh = misc::qnAutoPointer<Mesh>();
        auto triangulator = std::make_unique<qnvROAMTriangulator>();
        state.ResumeTiming();
        times.push_back(Milliseconds([&] { mesh = build(*triangulator); }));
        state.PauseTiming();
        triangulator.reset();
        state.ResumeTiming();
    }
    return mesh;
}

void BM_FirstGetMesh(benchmark::State& state)
{
    Pocket& p = ThePocket();
    std::vector<double> times;
    const misc::qnAutoPointer<Mesh> mesh =
        TimeFirstBuilds(state, times, [&](qnvROAMTriangulator& t) { return t.GetMesh(*p.stock); });
    std::size_t top = 0;
    for (const auto& t : mesh->GetTriangles())
        top += t.normal.z > 0.0f ? 1 : 0;
    state.counters["top_triangles"] = double(top);
    const Deviation d = MeshDeviation(*p.stock, *mesh);
    PrintHash("first", *mesh);
    Report(state, "first", Median(times), double(mesh->GetNumberOfTriangles()), &d);
}
BENCHMARK(BM_FirstGetMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One triangulator over the pocket, built once.
qnvROAMTriangulator& Shared()
{
    static qnvROAMTriangulator triangulator;
    static bool built = false;
    if (!built)
    {
        triangulator.GetMesh(*ThePocket().stock);
        built = true;
    }
    return triangulator;
}

// Per iteration: the extra plunge (untimed), the timed step, then the nails
// restored and the step run again so that the next iteration starts alike.
template <typename Step>
misc::qnAutoPointer<Mesh> AfterPlunge(benchmark::State& state, const std::string& name, Step&& step)
{
    Pocket& p = ThePocket();
    std::vector<double> times;
    misc::qnAutoPointer<Mesh> mesh;
    for (auto _ : state)
    {
        state.PauseTiming();
        mesh = misc::qnAutoPointer<Mesh>();
        Plunge(p, true);
        state.ResumeTiming();
        times.push_back(Milliseconds([&] { mesh = step(); }));
        state.PauseTiming();
        Plunge(p, false);
        step();
        state.ResumeTiming();
    }
    Report(state, name, Median(times), double(mesh->GetNumberOfTriangles()), nullptr);
    return mesh;
}

void BM_RefreshAfterPlunge(benchmark::State& state)
{
    Pocket& p = ThePocket();
    qnvROAMTriangulator& roam = Shared();
    const misc::qnAutoPointer<Mesh> mesh = AfterPlunge(state, "refresh",
                                                       [&]
                                                       {
                                                           roam.Invalidate();
                                                           return roam.GetMesh(*p.stock);
                                                       });
    Plunge(p, true);
    const Deviation d = MeshDeviation(*p.stock, *mesh);
    Plunge(p, false);
    PrintHash("refresh", *mesh);
    state.counters["max_dev_mm"] = d.largest;
    state.counters["mean_dev_mm"] = d.mean;
}
BENCHMARK(BM_RefreshAfterPlunge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The share of the container mesh: GetMesh with nothing changed.
void BM_MeshOfTheLastUpdate(benchmark::State& state)
{
    Pocket& p = ThePocket();
    qnvROAMTriangulator& roam = Shared();
    std::vector<double> times;
    misc::qnAutoPointer<Mesh> mesh;
    for (auto _ : state)
    {
        state.PauseTiming();
        mesh = misc::qnAutoPointer<Mesh>();
        state.ResumeTiming();
        times.push_back(Milliseconds([&] { mesh = roam.GetMesh(*p.stock); }));
    }
    Report(state, "mesh only", Median(times), double(mesh->GetNumberOfTriangles()), nullptr);
}
BENCHMARK(BM_MeshOfTheLastUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor of the refresh ratio. Invalidate refines the whole field: every
// top patch goes through the variance, tessellation and collection phases
// again, as in the first build. That work alone, over the first build
// without its whole mesh (a one-patch mesh instead), bounds refresh / first
// from below whatever the container mesh costs, since both carry the mesh.
void BM_InvalidateAlone(benchmark::State& state)
{
    Pocket& p = ThePocket();
    qnvROAMTriangulator& roam = Shared();
    std::vector<double> times;
    for (auto _ : state)
    {
        state.PauseTiming();
        Plunge(p, true);
        state.ResumeTiming();
        times.push_back(Milliseconds([&] { roam.Invalidate(); }));
        state.PauseTiming();
        Plunge(p, false);
        roam.Invalidate();
        state.ResumeTiming();
    }
    Report(state, "invalidate alone", Median(times), 0.0, nullptr);
}
BENCHMARK(BM_InvalidateAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FirstBuildWithOnePatchMesh(benchmark::State& state)
{
    Pocket& p = ThePocket();
    std::vector<double> times;
    const misc::qnAutoPointer<Mesh> mesh =
        TimeFirstBuilds(state, times, [&](qnvROAMTriangulator& t) { return t.GetSubMesh(*p.stock, 0, 0, 0, 0); });
    Report(state, "first, one patch", Median(times), double(mesh->GetNumberOfTriangles()), nullptr);
}
BENCHMARK(BM_FirstBuildWithOnePatchMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_InvalidateBoxesAndSubMesh(benchmark::State& state)
{
    Pocket& p = ThePocket();
    qnvROAMTriangulator& roam = Shared();
    const float r = pocketjob::kRadius / pocketjob::kSpacing;
    const float cx = kPlunge.x / pocketjob::kSpacing, cy = kPlunge.y / pocketjob::kSpacing;
    const qnvTriangulator::Boxes boxes = {
        cadcam::qn3dBoundingBox<float>(P(cx - r - 1, cy - r - 1, 0), P(cx + r + 1, cy + r + 1, pocketjob::kTop))};
    AfterPlunge(state, "boxes",
                [&]
                {
                    roam.InvalidateBoxes(*p.stock, boxes, misc::qnAutoPointer<RenderCellList>());
                    return roam.GetSubMesh(*p.stock, int(cx), 0, int(cy), 0);
                });
}
BENCHMARK(BM_InvalidateBoxesAndSubMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Draw(benchmark::State& state)
{
    Pocket& p = ThePocket();
    qnvROAMTriangulator& roam = Shared();
    const float offset[3] = {0, 0, 0}, scale[3] = {pocketjob::kSpacing, pocketjob::kSpacing, 1};
    std::vector<double> times;
    const qnvLightMesh* lists = nullptr;
    for (auto _ : state)
        times.push_back(Milliseconds([&] { lists = roam.TriangulateSub(nullptr, *p.stock, offset, scale, -1, 0, -1, 0); }));
    state.counters["shared_vertices"] = double(lists->sharedVertices.size());
    state.counters["steep_vertices"] = double(lists->triangleVertices.size());
    Report(state, "draw", Median(times), double(lists->indices.size() / 3 + lists->triangleVertices.size() / 3), nullptr);
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_StreamSTL(benchmark::State& state)
{
    Pocket& p = ThePocket();
    qnvROAMTriangulator& roam = Shared();
    const float offset[3] = {0, 0, 0}, scale[3] = {pocketjob::kSpacing, pocketjob::kSpacing, 1};
    const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string path = folder + "/roam-bench-" + std::to_string(getpid()) + ".stl";
    std::vector<double> times;
    std::uint32_t count = 0;
    for (auto _ : state)
    {
        qnSTLWriterPrimitivesHandler writer(std::wstring(path.begin(), path.end()));
        times.push_back(Milliseconds([&] { roam.TriangulateSub(&writer, *p.stock, offset, scale, -1, 0, -1, 0); }));
        count = writer.GetWriter().GetTriangleCount();
        writer.Close();
    }
    std::remove(path.c_str());
    Report(state, "stl", Median(times), double(count), nullptr);
}
BENCHMARK(BM_StreamSTL)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpenMeshDecimationToROAMCount(benchmark::State& state)
{
    Pocket& p = ThePocket();
    const std::size_t target = std::size_t(Figures().count("first triangles") ? Figures()["first triangles"]
                                                                             : Shared().GetMesh(*p.stock)->GetNumberOfTriangles());
    const decimation_meshes::Soup soup = decimation_meshes::HeightGrid(
        kNails - 1, kNails - 1, 1.0f,
        [&](float x, float y) { return std::max(0.0f, p.stock->GetNailHeight(int(std::lround(x)), int(std::lround(y)))); });
    qnvOpenMesh mesh;
    double ms = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        mesh.clear();
        mesh.garbage_collection();
        decimation_meshes::Fill(mesh, soup);
        state.ResumeTiming();
        ms = Milliseconds([&] { decimation_peer::DecimateToFaceCount(mesh, target); });
    }
    const Deviation d = Measure(*p.stock,
                                [&](auto&& f)
                                {
                                    for (const auto& face : mesh.faces())
                                    {
                                        std::array<P, 3> c;
                                        int k = 0;
                                        for (const auto& v : mesh.fv_range(face))
                                        {
                                            const auto& q = mesh.point(v);
                                            c[std::size_t(k++)] = P(q[0], q[1], q[2]);
                                        }
                                        f(c[0], c[1], c[2]);
                                    }
                                });
    Report(state, "openmesh", ms, double(mesh.n_faces()), &d);
}
BENCHMARK(BM_OpenMeshDecimationToROAMCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The pocket cut through the engine's Cut into a data-model-1 stock.
std::unique_ptr<qnvEngine> FacadePocket()
{
    return pocketengine::CutPocket("ROAMTriangulatorBench", 1);
}

using FacadeMeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

FacadeMeshPointer FacadeMesh(qnvEngine& engine)
{
    return engine.GetMesh(misc::qnstring(), 0.0f);
}

void BM_FacadeFirstGetMesh(benchmark::State& state)
{
    std::vector<double> times;
    FacadeMeshPointer mesh;
    for (auto _ : state)
    {
        state.PauseTiming();
        mesh = FacadeMeshPointer();
        std::unique_ptr<qnvEngine> engine = FacadePocket();
        state.ResumeTiming();
        times.push_back(Milliseconds([&] { mesh = FacadeMesh(*engine); }));
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    Report(state, "facade first", Median(times), mesh.IsNull() ? 0.0 : double(mesh->GetNumberOfTriangles()), nullptr);
}
BENCHMARK(BM_FacadeFirstGetMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Each iteration plunges the ball 1 mm below the floor at a new spot
// (untimed), then asks for the mesh.
void BM_FacadeRefreshAfterPlunge(benchmark::State& state)
{
    std::unique_ptr<qnvEngine> engine = FacadePocket();
    FacadeMesh(*engine);
    std::vector<double> times;
    FacadeMeshPointer mesh;
    int k = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        mesh = FacadeMeshPointer();
        const P at(kPlunge.x - 30.0f + 12.5f * float(k % 5), kPlunge.y - 20.0f + 10.0f * float(k / 5), kPlunge.z);
        ++k;
        engine->Cut(pocketengine::At(P(at.x, at.y, pocketjob::kTop + 5.0f)), pocketengine::At(at));
        state.ResumeTiming();
        times.push_back(Milliseconds([&] { mesh = FacadeMesh(*engine); }));
    }
    Report(state, "facade refresh", Median(times), mesh.IsNull() ? 0.0 : double(mesh->GetNumberOfTriangles()),
           nullptr);
}
BENCHMARK(BM_FacadeRefreshAfterPlunge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Summary(benchmark::State& state)
{
    for (auto _ : state)
    {
    }
    std::map<std::string, double>& f = Figures();
    const double precision = ThePocket().stock->GetPrecision();
    const auto ratio = [&](const char* a, const char* b) { return f[b] > 0.0 ? f[a] / f[b] : 0.0; };
    std::printf("\nadaptive surface of the pocket (%d x %d nails, precision %.3g mm)\n", kNails, kNails, precision);
    std::printf("  %-34s %10s %12s %14s\n", "case", "ms", "triangles", "max dev (mm)");
    const char* names[] = {"grid",   "first",        "refresh",        "mesh only",        "invalidate alone",
                           "first, one patch", "boxes", "draw", "stl", "openmesh",
                           "facade first", "facade refresh"};
    for (const char* n : names)
    {
        const std::string s(n);
        std::printf("  %-34s %10.1f %12.0f %14s\n", n, f[s + " ms"], f[s + " triangles"],
                    f.count(s + " max dev") ? std::to_string(f[s + " max dev"]).c_str() : "-");
    }
    const double firstToGrid = ratio("first ms", "grid ms"), countToGrid = ratio("first triangles", "grid triangles");
    const double refreshToFirst = ratio("refresh ms", "first ms"), openMeshToFirst = ratio("openmesh ms", "first ms");
    std::printf("  first / grid time %.2f (goal <= 2): %s\n", firstToGrid, firstToGrid <= 2.0 ? "met" : "not met");
    std::printf("  first / grid triangles %.3f (goal <= 0.25): %s\n", countToGrid, countToGrid <= 0.25 ? "met" : "not met");
    std::printf("  refresh / first time %.3f (goal <= 0.333): %s\n", refreshToFirst,
                refreshToFirst <= 1.0 / 3.0 ? "met" : "not met");
    const double floorRatio = ratio("invalidate alone ms", "first, one patch ms");
    std::printf("  floor of refresh / first: the whole-field refinement / the first build without its mesh %.3f\n",
                floorRatio);
    std::printf("  openmesh / first time %.1f (goal >= 10): %s\n", openMeshToFirst, openMeshToFirst >= 10.0 ? "met" : "not met");
    const double facadeRefresh = ratio("facade refresh ms", "facade first ms");
    std::printf("  facade refresh / facade first time %.3f (goal <= 0.333): %s\n", facadeRefresh,
                facadeRefresh <= 1.0 / 3.0 ? "met" : "not met");
    std::printf("  largest deviation %.4g mm against precision %.3g (goal <=): %s\n", f["first max dev"], precision,
                f["first max dev"] <= precision ? "met" : "not met");
    state.counters["first_to_grid"] = firstToGrid;
    state.counters["count_to_grid"] = countToGrid;
    state.counters["refresh_to_first"] = refreshToFirst;
    state.counters["openmesh_to_first"] = openMeshToFirst;
    state.counters["facade_refresh_to_first"] = facadeRefresh;
    state.counters["refresh_floor"] = floorRatio;
}
BENCHMARK(BM_Summary)->Iterations(1);
} // namespace
