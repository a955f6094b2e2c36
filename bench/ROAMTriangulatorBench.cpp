// The 3-axis stock's adaptive surface on the nails the 1,000-move pocket of
// EngineCutBench leaves (100 x 100 x 20 mm box, 0.1 mm, 1001 x 1001 nails,
// 10 mm ball, 2 mm deep zig-zag; the heights of PocketJob.h, the exact lower
// envelope of the level moves, written into a real stock):
// - the first GetMesh of a new triangulator (terrain, full rebuild of both
//   surfaces, container mesh);
// - Invalidate and GetMesh after one more plunge of the ball (the refresh),
//   beside a triangulator whose updates do every patch again;
// - GetMesh with nothing changed (the container mesh's share), and
//   Invalidate alone after the plunge and with nothing changed;
// - InvalidateBoxes with the plunge's box, then GetSubMesh of its patch;
// - drawing into the light mesh (TriangulateSub without writer) and
//   streaming into the STL writer (a file in /dev/shm, memory);
// - beside them, on the same nails: the plain grid mesher (two triangles per
//   nail cell with the nails' vertex data, the triangulator's former form)
//   and OpenMesh's quadric decimater reducing that grid mesh to the adaptive
//   mesh's triangle count.
// Counters: milliseconds (the thread's processor time), triangles, and the
// largest and mean vertical distance of each mesh's top from the nail
// heights (every nail a top triangle covers, interpolated). BM_Summary prints the ratios and the goals:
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
#include <qnArdevalCore/triangulation/qnvROAMLandscape.h>
#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>

#include <meshtools/qnvOpenMeshTypes.h>

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
template <typename Points, typename Triangles> std::uint64_t MeshHash(const Points& points, const Triangles& triangles)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](const void* data, std::size_t bytes)
    {
        const auto* c = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
            h = (h ^ c[i]) * 1099511628211ull;
    };
    for (const auto& point : points)
    {
        mix(&point.point.x, sizeof(float));
        mix(&point.point.y, sizeof(float));
        mix(&point.point.z, sizeof(float));
        mix(point.data.normal, sizeof point.data.normal);
        mix(&point.data.stamp, sizeof point.data.stamp);
        mix(&point.data.deviation, sizeof point.data.deviation);
    }
    for (const auto& t : triangles)
    {
        mix(t.indices, sizeof t.indices);
        mix(&t.normal.x, sizeof(float));
        mix(&t.normal.y, sizeof(float));
        mix(&t.normal.z, sizeof(float));
    }
    return h;
}

std::uint64_t MeshHash(const Mesh& mesh) { return MeshHash(mesh.GetPoints(), mesh.GetTriangles()); }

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

// The calling thread's processor time (user and system, so page faults
// count), which other processes sharing the core do not inflate; every case
// runs on the calling thread.
template <typename F> double Milliseconds(F&& f)
{
    const auto now = []
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    };
    const double start = now();
    f();
    return now() - start;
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
BENCHMARK(BM_GridMesher)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
BENCHMARK(BM_FirstGetMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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

// Beside it, one whose updates do every patch of their job again, as the
// updates did before they left unchanged patches alone.
qnvROAMTriangulator& SharedRedoing()
{
    static qnvROAMTriangulator triangulator;
    static bool built = false;
    if (!built)
    {
        triangulator.SetKeepUnchangedPatches(false);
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

void BM_RefreshRedoingEveryPatch(benchmark::State& state)
{
    Pocket& p = ThePocket();
    qnvROAMTriangulator& roam = SharedRedoing();
    const misc::qnAutoPointer<Mesh> mesh = AfterPlunge(state, "refresh, every patch redone",
                                                       [&]
                                                       {
                                                           roam.Invalidate();
                                                           return roam.GetMesh(*p.stock);
                                                       });
    PrintHash("refresh, every patch redone", *mesh);
}
BENCHMARK(BM_RefreshRedoingEveryPatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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

// The least code that gives GetMesh's mesh from the collected lists, for
// the floor of the mesh's share: the collector's intake without dispatch,
// into buffers kept from call to call (the mesh's own two arrays new), and
// a weld that orders the points by their whole-number grid column and row
// in two counting passes, then by height within each column and row (the
// order of the tolerant sort where heights lie apart), grouping as the
// container mesh does.
class MeshPrototype
{
public:
    struct Triangle
    {
        std::uint32_t indices[3];
        P normal;
    };

    // False when the points leave the grid or heights lie within the
    // tolerance. Not inlined, so that callgrind counts it alone.
    __attribute__((noinline)) bool Build(const qnvROAMTerrain& terrain)
    {
        m_points.clear();
        m_triangles.clear();
        for (const qnvROAMLandscape* l : {&terrain.GetTop(), &terrain.GetBottom()})
        {
            for (std::int32_t k = 0; k < l->GetPatchCount(); ++k)
            {
                const Roam::qnvROAMPatchSmooth& patch = l->GetPatch(k);
                AddSurface(terrain, patch, l->IsTop());
                for (int w = 0; w < Roam::qnvROAMPatchBase::kWallCount; ++w)
                    if (const Roam::qnvROAMBorderWall* wall = patch.GetWall(Roam::qnvROAMPatchBase::Wall(w)))
                        AddWall(*wall);
            }
        }
        return Weld(terrain.GetParameters().fieldSizeX, terrain.GetParameters().fieldSizeY);
    }
    const std::vector<qnvVertexPoint>& Points() const { return m_welded; }
    const std::vector<Triangle>& Triangles() const { return m_out; }

private:
    void Add(const qnvVertexPoint& a, const qnvVertexPoint& b, const qnvVertexPoint& c, const P& n)
    {
        const auto same = [](const qnvVertexPoint& p, const qnvVertexPoint& q)
        {
            return std::fabs(p.point.x - q.point.x) <= 1e-6f && std::fabs(p.point.y - q.point.y) <= 1e-6f &&
                   std::fabs(p.point.z - q.point.z) <= 1e-6f && p.data.IsIdenticalTo(q.data);
        };
        if (same(a, b) || same(b, c) || same(c, a))
            return;
        const P k = (c.point - b.point).Cross(a.point - b.point);
        const float tiny = 1.0842022e-19f;
        if (std::fabs(k.x) < tiny && std::fabs(k.y) < tiny && std::fabs(k.z) < tiny)
            return;
        const std::uint32_t first = std::uint32_t(m_points.size());
        m_points.push_back(a);
        m_points.push_back(b);
        m_points.push_back(c);
        m_triangles.push_back({{first, first + 1, first + 2}, n});
    }

    void AddSurface(const qnvROAMTerrain& terrain, const Roam::qnvROAMPatchSmooth& patch, bool top)
    {
        const auto& vertices = patch.GetVertices();
        const auto& indices = patch.GetIndices();
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            qnvVertexPoint q[3];
            for (int c = 0; c < 3; ++c)
            {
                const auto& v = vertices[indices[t + std::size_t(c)]];
                const std::int32_t gx = v.x + patch.GetXOffset(), gy = v.y + patch.GetYOffset();
                q[c] = qnvVertexPoint(terrain.GetVertexData(gx, gy), P(float(gx), float(gy), top ? terrain.GetHeight(gx, gy) : 0.0f));
            }
            P n(0.0f, 0.0f, -1.0f);
            if (top)
            {
                n = (q[2].point - q[1].point).Cross(q[0].point - q[1].point);
                n.Normalize();
            }
            for (qnvVertexPoint& p : q)
            {
                p.data.normal[0] = n.x;
                p.data.normal[1] = n.y;
                p.data.normal[2] = n.z;
                if (!top)
                    p.data.stamp &= 3;
            }
            if (q[0].point.z < 0.0f && q[1].point.z < 0.0f && q[2].point.z < 0.0f)
                continue;
            for (qnvVertexPoint& p : q)
                p.point.z = std::max(p.point.z, 0.0f);
            Add(q[0], q[1], q[2], n);
        }
    }

    void AddWall(const Roam::qnvROAMBorderWall& wall)
    {
        const std::vector<float>& w = wall.GetWallPoints();
        const float* normal = wall.GetWallNormal();
        qnvVertexData data;
        data.normal[0] = normal[0];
        data.normal[1] = normal[1];
        data.normal[2] = normal[2];
        const P n(normal[0], normal[1], normal[2]);
        const std::size_t count = w.size() / 3;
        for (std::size_t i = 0; i + 2 < count; ++i)
        {
            const float* a = &w[3 * i];
            const float* b = &w[3 * (i % 2 == 0 ? i + 1 : i + 2)];
            const float* c = &w[3 * (i % 2 == 0 ? i + 2 : i + 1)];
            if (a[2] <= 0.0f && b[2] <= 0.0f && c[2] <= 0.0f)
                continue;
            Add(qnvVertexPoint(data, P(a[0], a[1], std::max(a[2], 0.0f))),
                qnvVertexPoint(data, P(b[0], b[1], std::max(b[2], 0.0f))),
                qnvVertexPoint(data, P(c[0], c[1], std::max(c[2], 0.0f))), n);
        }
    }

    bool Weld(std::int32_t columns, std::int32_t rows)
    {
        const std::size_t n = m_points.size();
        m_key.resize(n);
        m_column.resize(n);
        m_row.resize(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            const P& p = m_points[i].point;
            const std::int32_t x = std::int32_t(p.x), y = std::int32_t(p.y);
            if (float(x) != p.x || float(y) != p.y || x < 0 || y < 0 || x >= columns || y >= rows)
                return false;
            m_column[i] = std::uint32_t(x);
            m_row[i] = std::uint32_t(y);
            m_key[i] = std::uint32_t(x) * std::uint32_t(rows) + std::uint32_t(y);
        }
        // Two stable counting passes, by row and then by column.
        m_order.resize(n);
        m_fill.resize(n);
        const auto pass = [&](const std::vector<std::uint32_t>& digit, std::uint32_t buckets, const std::uint32_t* in,
                              std::uint32_t* out)
        {
            m_start.assign(std::size_t(buckets) + 1, 0);
            for (std::size_t k = 0; k < n; ++k)
                ++m_start[digit[in ? in[k] : k] + 1];
            for (std::size_t k = 1; k <= buckets; ++k)
                m_start[k] += m_start[k - 1];
            for (std::size_t k = 0; k < n; ++k)
            {
                const std::uint32_t item = in ? in[k] : std::uint32_t(k);
                out[m_start[digit[item]]++] = item;
            }
        };
        pass(m_row, std::uint32_t(rows), nullptr, m_fill.data());
        pass(m_column, std::uint32_t(columns), m_fill.data(), m_order.data());
        // Heights within a column and row (runs of one key along the
        // order): a stable insertion sort; then groups, which never span two
        // columns or rows (whole numbers lie apart).
        const double limit = double(1e-6f);
        m_group.resize(n);
        m_representatives.clear();
        std::uint32_t current = 0;
        for (std::size_t first = 0; first < n;)
        {
            const std::uint32_t key = m_key[m_order[first]];
            std::size_t last = first + 1;
            while (last < n && m_key[m_order[last]] == key)
                ++last;
            for (std::size_t k = first + 1; k < last; ++k)
            {
                const std::uint32_t item = m_order[k];
                const float z = m_points[item].point.z;
                std::size_t j = k;
                for (; j > first && z < m_points[m_order[j - 1]].point.z; --j)
                    m_order[j] = m_order[j - 1];
                m_order[j] = item;
            }
            std::uint32_t representative = m_order[first];
            if (first > 0)
                ++current;
            m_representatives.push_back(representative);
            m_group[representative] = current;
            for (std::size_t k = first + 1; k < last; ++k)
            {
                const qnvVertexPoint& p = m_points[m_order[k]];
                const qnvVertexPoint& r = m_points[representative];
                const float d = p.point.z - m_points[m_order[k - 1]].point.z;
                if (d != 0.0f && !(d > 1e-6f))
                    return false;
                if (!(std::fabs(double(p.point.z) - double(r.point.z)) <= limit && p.data.IsIdenticalTo(r.data)))
                {
                    ++current;
                    representative = m_order[k];
                    m_representatives.push_back(representative);
                }
                m_group[m_order[k]] = current;
            }
            first = last;
        }
        // The mesh's own arrays are new, as a caller keeps them.
        m_welded = std::vector<qnvVertexPoint>();
        m_welded.reserve(m_representatives.size());
        for (const std::uint32_t r : m_representatives)
            m_welded.push_back(m_points[r]);
        m_out = std::vector<Triangle>(m_triangles.size());
        for (std::size_t t = 0; t < m_triangles.size(); ++t)
        {
            m_out[t] = m_triangles[t];
            for (std::uint32_t& i : m_out[t].indices)
                i = m_group[i];
        }
        return true;
    }

    std::vector<qnvVertexPoint> m_points;
    std::vector<Triangle> m_triangles;
    std::vector<std::uint32_t> m_start, m_fill, m_key, m_column, m_row, m_order, m_group, m_representatives;
    std::vector<qnvVertexPoint> m_welded;
    std::vector<Triangle> m_out;
};

// The prototype beside GetMesh with nothing changed, in turn, on the
// refreshed pocket; its hash must be GetMesh's.
void BM_MeshPrototype(benchmark::State& state)
{
    Pocket& p = ThePocket();
    qnvROAMTriangulator& roam = Shared();
    Plunge(p, true);
    roam.Invalidate();
    const std::uint64_t expected = MeshHash(*roam.GetMesh(*p.stock));
    MeshPrototype prototype;
    std::vector<double> times, fresh, ours;
    bool built = true;
    for (auto _ : state)
    {
        times.push_back(Milliseconds([&] { built = prototype.Build(*roam.GetTerrain()); }));
        ours.push_back(Milliseconds([&] { roam.GetMesh(*p.stock); }));
        // As a first build makes it: into buffers of its own.
        fresh.push_back(Milliseconds([&] { built = MeshPrototype().Build(*roam.GetTerrain()) && built; }));
    }
    Figures()["mesh prototype, fresh buffers ms"] = Median(fresh);
    state.counters["fresh_ms"] = Median(fresh);
    const std::uint64_t got = built ? MeshHash(prototype.Points(), prototype.Triangles()) : 0;
    std::printf("  mesh hash, prototype: %016llx (%s)\n", static_cast<unsigned long long>(got),
                got == expected ? "GetMesh's" : "differs from GetMesh's");
    Plunge(p, false);
    roam.Invalidate();
    state.counters["ours_ms"] = Median(ours);
    Figures()["mesh only, beside the prototype ms"] = Median(ours);
    Report(state, "mesh prototype", got == expected ? Median(times) : 0.0, double(prototype.Triangles().size()),
           nullptr);
}
BENCHMARK(BM_MeshPrototype)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The parts of the refresh: Invalidate after the plunge (the heights of
// every patch compared with those stored, the changed patches refined), the
// comparison alone (Invalidate with nothing changed), and the whole mesh
// (GetMesh with nothing changed, above), against the first build without
// its whole mesh (a one-patch mesh instead).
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

void BM_InvalidateNothingChanged(benchmark::State& state)
{
    qnvROAMTriangulator& roam = Shared();
    std::vector<double> times;
    for (auto _ : state)
        times.push_back(Milliseconds([&] { roam.Invalidate(); }));
    state.counters["kept_patches"] = double(roam.GetTerrain()->GetTop().GetLastKeptCount());
    Report(state, "invalidate, nothing changed", Median(times), 0.0, nullptr);
}
BENCHMARK(BM_InvalidateNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FirstBuildWithOnePatchMesh(benchmark::State& state)
{
    Pocket& p = ThePocket();
    std::vector<double> times;
    const misc::qnAutoPointer<Mesh> mesh =
        TimeFirstBuilds(state, times, [&](qnvROAMTriangulator& t) { return t.GetSubMesh(*p.stock, 0, 0, 0, 0); });
    Report(state, "first, one patch", Median(times), double(mesh->GetNumberOfTriangles()), nullptr);
}
BENCHMARK(BM_FirstBuildWithOnePatchMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
    const char* names[] = {"grid",
                           "first",
                           "refresh",
                           "refresh, every patch redone",
                           "mesh only",
                           "mesh only, beside the prototype",
                           "mesh prototype",
                           "mesh prototype, fresh buffers",
                           "invalidate alone",
                           "invalidate, nothing changed",
                           "first, one patch",
                           "boxes",
                           "draw",
                           "stl",
                           "openmesh",
                           "facade first",
                           "facade refresh"};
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
    std::printf("  refresh, every patch redone / first time %.3f\n", ratio("refresh, every patch redone ms", "first ms"));
    // A refresh that gives these meshes costs at least the comparison of the
    // heights and the changed patches' refinement (Invalidate alone) and the
    // whole mesh (the prototype's, its buffers kept); a first build costs at
    // most ours. So their ratio bounds refresh / first from below.
    const double prototypeFloor =
        (f["invalidate alone ms"] + f["mesh prototype ms"]) / std::max(1e-9, f["first ms"]);
    std::printf("  floor of refresh / first: (invalidate alone + mesh prototype) / first %.3f (goal <= 0.333): %s; "
                "ours / floor %.2f\n",
                prototypeFloor, prototypeFloor <= 1.0 / 3.0 ? "reachable" : "out of reach",
                refreshToFirst / std::max(1e-9, prototypeFloor));
    state.counters["prototype_floor"] = prototypeFloor;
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
}
BENCHMARK(BM_Summary)->Iterations(1);
} // namespace
