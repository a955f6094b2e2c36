// The mesh stock of a closed part mesh of about 200,000 triangles (a block
// 100 x 100 x 50 mm with a wavy top) in a three-direction stock at 0.1 mm
// (1001 x 1001 Z nails, 1001 x 501 X and Y nails), flat and smoothed, with
// 1, 4 and 8 threads, repair included; beside it the per-nail ray fill as
// the plain method, timed on a sample of nails and scaled to the field, and
// two stripped prototypes of the same crossings (row bands per thread; the
// import's own contiguous triangle blocks and merge); and
// the offset body of a 20,000-triangle mesh with offset 1 mm at 0.2 mm;
// and the revolved stock of a stepped shaft (100 mm across, 200 mm long, 12
// lines and 4 arcs) at 0.2 mm: the set-up with its write-back into the three
// nail directions, and the profile's crossings with the rotational field alone.
// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: g++ reports it once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "MeshImportBenchMeshes.h"

#include <qnArdevalCore/meshcut/qnvMeshImport.h>
#include <qnArdevalCore/meshcut/qnvNailLineFill.h>
#include <qnArdevalCore/meshcut/qnvRevolvedStockRasterizer.h>
#include <qnArdevalCore/meshcut/qnvSolidRasterizationOffsettedMesh.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <mesh/qnTMesh.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace meshimportbench
{
namespace
{
using namespace Ardeval;

struct Field
{
    Field()
    {
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        for (int d = 0; d < 3; ++d)
        {
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            s[d] = std::make_unique<qnvListSurface>(qnvCoordinateSelector(std::uint32_t(d)));
            ArdevalUtil::qnFieldCoordinateScaling su, sv;
            su.count = kNodes[u];
            su.spacing = kSpacing;
            su.origin = origin[u];
            su.length = kSpacing * float(kNodes[u] - 1);
            sv.count = kNodes[v];
            sv.spacing = kSpacing;
            sv.origin = origin[v];
            sv.length = kSpacing * float(kNodes[v] - 1);
            s[d]->Initialize(su, sv, origin[d], kSpacing * float(kNodes[d] - 1));
        }
    }
    std::unique_ptr<qnvListSurface> s[3];
};

// User and system time of the whole process, every thread.
double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void Import(benchmark::State& state, bool smoothed, bool repair = true)
{
    const Mesh& mesh = PartMesh();
    const int threads = int(state.range(0));
    double repairMs = 0.0, cpuMs = 0.0;
    std::size_t elements = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto field = std::make_unique<Field>();
        const double cpuBefore = ProcessCpuMs();
        state.ResumeTiming();
        if (smoothed)
            RasterizeMeshToListSurfacesSmoothed(mesh, *field->s[0], *field->s[1], *field->s[2], nullptr, threads);
        else
            RasterizeMeshToListSurfaces(mesh, *field->s[0], *field->s[1], *field->s[2], nullptr, threads);
        const auto rasterised = std::chrono::steady_clock::now();
        if (repair)
            for (auto& s : field->s)
                s->RepairNails(2, threads);
        repairMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - rasterised).count();
        state.PauseTiming();
        cpuMs += ProcessCpuMs() - cpuBefore;
        elements = 0;
        for (const auto& surface : field->s)
            for (int j = 0; j < surface->GetCountV(); ++j)
                for (int i = 0; i < surface->GetCountU(); ++i)
                    elements += surface->GetNail(i, j)->size();
        field.reset();
        state.ResumeTiming();
    }
    // All threads' CPU time against the wall time: how busy the team was.
    state.counters["cpuMs"] = cpuMs / double(state.iterations());
    state.counters["elements"] = double(elements);
    if (repair)
        state.counters["repairMs"] = repairMs / double(state.iterations());
    state.counters["triangles"] = double(mesh.GetNumberOfTriangles());
    state.counters["nails"] = double(kNodes[0]) * kNodes[1] + 2.0 * kNodes[0] * kNodes[2];
}

// The stripped prototypes of the flat import with its repair: the same
// crossings by the least code, into plain records; doubles within 1e-4 of
// one kind dropped; no shared nails, no checks. Their count of elements is
// the import's.
struct Crossing
{
    std::uint32_t cell;
    float height;
    bool entry;
};

// The crossings of one triangle with the nails of direction d in rows j0 to j1.
void ScanTriangle(const Mesh& mesh, const Mesh::TriangleVector::value_type& triangle, int d, int j0, int j1,
                  std::vector<Crossing>& out)
{
    const auto& points = mesh.GetPoints();
    const int u = (d + 1) % 3, v = (d + 2) % 3, nu = kNodes[u];
    float a[3][3];
    for (int k = 0; k < 3; ++k)
    {
        const P& q = points[triangle.indices[k]];
        const float c[3] = {q.x, q.y, q.z};
        a[k][0] = c[u] / kSpacing;
        a[k][1] = c[v] / kSpacing;
        a[k][2] = c[d];
    }
    const int jLo = std::max(j0, int(std::ceil(std::min({a[0][1], a[1][1], a[2][1]}))));
    const int jHi = std::min(j1, int(std::floor(std::max({a[0][1], a[1][1], a[2][1]}))));
    if (jLo > jHi)
        return;
    const float area = (a[1][0] - a[0][0]) * (a[2][1] - a[0][1]) - (a[1][1] - a[0][1]) * (a[2][0] - a[0][0]);
    if (area == 0.0f)
        return;
    const int iLo = std::max(0, int(std::ceil(std::min({a[0][0], a[1][0], a[2][0]}))));
    const int iHi = std::min(nu - 1, int(std::floor(std::max({a[0][0], a[1][0], a[2][0]}))));
    const float c[3] = {triangle.normal.x, triangle.normal.y, triangle.normal.z};
    const bool entry = c[d] < 0.0f;
    const auto edge = [&a](int p, int q, float x, float y)
    { return (a[q][0] - a[p][0]) * (y - a[p][1]) - (a[q][1] - a[p][1]) * (x - a[p][0]); };
    for (int j = jLo; j <= jHi; ++j)
        for (int i = iLo; i <= iHi; ++i)
        {
            const float x = float(i), y = float(j);
            const float w0 = edge(1, 2, x, y) / area, w1 = edge(2, 0, x, y) / area, w2 = edge(0, 1, x, y) / area;
            if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f)
                continue;
            out.push_back({std::uint32_t(i + j * nu), w0 * a[0][2] + w1 * a[1][2] + w2 * a[2][2], entry});
        }
}

bool CrossingOrder(const Crossing& l, const Crossing& r)
{
    if (l.cell != r.cell)
        return l.cell < r.cell;
    if (l.height != r.height)
        return l.height < r.height;
    return l.entry && !r.entry;
}

// Sorted records, doubles dropped: the count kept.
std::size_t KeptAfterRepair(std::vector<Crossing>& out)
{
    std::sort(out.begin(), out.end(), [](const Crossing& l, const Crossing& r) { return CrossingOrder(l, r); });
    std::size_t kept = 0;
    for (std::size_t k = 0, before = 0; k < out.size(); ++k)
    {
        if (kept > 0 && out[k].cell == out[before].cell && out[k].entry == out[before].entry &&
            std::fabs(out[k].height - out[before].height) <= 1e-4f)
            continue;
        out[kept++] = out[k];
        before = kept - 1;
    }
    return kept;
}

// Each thread owns a band of rows of every direction and scans every
// triangle over its band: no copies and no merge.
std::size_t PrototypeImport(const Mesh& mesh, int threads)
{
    const auto& triangles = mesh.GetTriangles();
    std::size_t total = 0;
#pragma omp parallel num_threads(threads) reduction(+ : total)
    {
        const int t = omp_get_thread_num(), n = omp_get_num_threads();
        std::vector<Crossing> out;
        for (int d = 0; d < 3; ++d)
        {
            const int nv = kNodes[(d + 2) % 3];
            out.clear();
            for (const auto& triangle : triangles)
                ScanTriangle(mesh, triangle, d, nv * t / n, nv * (t + 1) / n - 1, out);
            total += KeptAfterRepair(out);
        }
    }
    return total;
}

// The import's own structure stripped: each thread scans its contiguous
// block of triangles (the static schedule) over every row into records of
// its own (its copy), sorted by cell in triangle order; then the cells are
// dealt out in runs of 1024, and each run gathers every thread's records of
// its cells (the merge) before the repair. With `lists`, every filled nail
// then gets a list of its own on the heap, as the surfaces hold them (freed
// untimed, as the import's field is).
using NailList = std::vector<Crossing>;

std::size_t PrototypeCopiesImport(const Mesh& mesh, int threads, bool lists,
                                  std::vector<std::unique_ptr<NailList>> (&nails)[3])
{
    const auto& triangles = mesh.GetTriangles();
    const std::int64_t count = std::int64_t(triangles.size());
    constexpr std::uint32_t kRun = 1024;
    std::vector<std::vector<Crossing>> copies(std::size_t(threads) * 3);
    std::size_t total = 0;
#pragma omp parallel num_threads(threads) reduction(+ : total)
    {
        const int t = omp_get_thread_num(), n = omp_get_num_threads();
        const std::int64_t k0 = count * t / n, k1 = count * (t + 1) / n;
        for (int d = 0; d < 3; ++d)
        {
            std::vector<Crossing>& out = copies[std::size_t(t) * 3 + std::size_t(d)];
            for (std::int64_t k = k0; k < k1; ++k)
                ScanTriangle(mesh, triangles[std::size_t(k)], d, 0, kNodes[(d + 2) % 3] - 1, out);
            std::stable_sort(out.begin(), out.end(),
                             [](const Crossing& l, const Crossing& r) { return l.cell < r.cell; });
        }
#pragma omp barrier
        std::vector<Crossing> run;
        for (int d = 0; d < 3; ++d)
        {
            const std::uint32_t cells = std::uint32_t(kNodes[(d + 1) % 3]) * std::uint32_t(kNodes[(d + 2) % 3]);
            const std::uint32_t runs = (cells + kRun - 1) / kRun;
#pragma omp single
            nails[d].resize(lists ? cells : 0);
#pragma omp for schedule(static, 1)
            for (std::uint32_t r = 0; r < runs; ++r)
            {
                run.clear();
                for (int q = 0; q < n; ++q)
                {
                    const std::vector<Crossing>& copy = copies[std::size_t(q) * 3 + std::size_t(d)];
                    auto it = std::lower_bound(copy.begin(), copy.end(), r * kRun,
                                               [](const Crossing& c, std::uint32_t cell) { return c.cell < cell; });
                    for (; it != copy.end() && it->cell < (r + 1) * kRun; ++it)
                        run.push_back(*it);
                }
                const std::size_t kept = KeptAfterRepair(run);
                total += kept;
                if (!lists)
                    continue;
                for (std::size_t k = 0; k < kept;)
                {
                    std::size_t e = k + 1;
                    while (e < kept && run[e].cell == run[k].cell)
                        ++e;
                    nails[d][run[k].cell] = std::make_unique<NailList>(run.begin() + std::ptrdiff_t(k),
                                                                       run.begin() + std::ptrdiff_t(e));
                    k = e;
                }
            }
        }
    }
    return total;
}

void BM_PrototypeImport(benchmark::State& state)
{
    const Mesh& mesh = PartMesh();
    const int threads = int(state.range(0));
    std::size_t elements = 0;
    double cpuMs = 0.0;
    for (auto _ : state)
    {
        const double cpuBefore = ProcessCpuMs();
        elements = PrototypeImport(mesh, threads);
        cpuMs += ProcessCpuMs() - cpuBefore;
    }
    state.counters["cpuMs"] = cpuMs / double(state.iterations());
    state.counters["elements"] = double(elements);
}

void BM_PrototypeCopiesImport(benchmark::State& state)
{
    const Mesh& mesh = PartMesh();
    const int threads = int(state.range(0));
    std::size_t elements = 0;
    double cpuMs = 0.0;
    const bool lists = state.range(1) != 0;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<NailList>> nails[3];
        const double cpuBefore = ProcessCpuMs();
        elements = PrototypeCopiesImport(mesh, threads, lists, nails);
        cpuMs += ProcessCpuMs() - cpuBefore;
        state.PauseTiming();
        for (auto& direction : nails)
            direction.clear();
        state.ResumeTiming();
    }
    state.counters["cpuMs"] = cpuMs / double(state.iterations());
    state.counters["elements"] = double(elements);
}

void BM_MeshImportFlat(benchmark::State& state)
{
    Import(state, false);
}
// The rasterisation and merge alone: what the repair costs on top.
void BM_MeshImportFlatWithoutRepair(benchmark::State& state)
{
    Import(state, false, false);
}
void BM_MeshImportSmoothed(benchmark::State& state)
{
    Import(state, true);
}

// The plain method: every nail's line cast through the mesh, timed on a
// diagonal sample of each direction and scaled to the whole field.
void BM_PerNailRayFillScaled(benchmark::State& state)
{
    const Mesh& mesh = PartMesh();
    constexpr int kSample = 200;
    double seconds = 0.0;
    for (auto _ : state)
    {
        seconds = 0.0;
        for (int d = 0; d < 3; ++d)
        {
            const qnvMeshLineFill fill(mesh, d, false);
            std::vector<qnvLineInterval> intervals;
            const int nu = kNodes[(d + 1) % 3], nv = kNodes[(d + 2) % 3];
            const auto start = std::chrono::steady_clock::now();
            for (int k = 0; k < kSample; ++k)
            {
                fill.Intersect(kSpacing * float(k * nu / kSample), kSpacing * float(k * nv / kSample), intervals);
                benchmark::DoNotOptimize(intervals.data());
            }
            const double sample = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            seconds += sample / kSample * double(nu) * nv;
        }
    }
    state.counters["field_seconds"] = seconds;
}
// The offset body of a 20,000-triangle mesh (a wavy sheet 60 x 60 mm) with
// offset 1 mm, queried on every Z nail of its box at 0.2 mm on 1 to 8
// threads: the offset-mesh stock's per-direction work.
void BM_OffsetBodyZNails(benchmark::State& state)
{
    static const cadcam::qnTFractedMesh<float> fracted = []
    {
        cadcam::qnTFractedMesh<float> f;
        f.SetPrecision(0.2f);
        f.AddMesh(misc::qnAutoPointer<Mesh>(new Mesh(OffsetSheet())), 1.0f, 0);
        return f;
    }();
    const int threads = int(state.range(0));
    std::size_t intervals = 0;
    for (auto _ : state)
    {
        const qnvSolidRasterizationOffsettedMesh<float> body(fracted, 0);
        const auto& box = body.GetBox();
        const int nu = int((box.maxU - box.minU) / 0.2f), nv = int((box.maxV - box.minV) / 0.2f);
        std::size_t count = 0;
#pragma omp parallel for num_threads(threads) reduction(+ : count) schedule(dynamic, 8)
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i)
                count += body.GetNailIntervals(box.minU + 0.2f * float(i) + 0.01f, box.minV + 0.2f * float(j) + 0.01f)
                             ->nails.size();
        intervals = count;
    }
    state.counters["intervals"] = double(intervals);
}
// ---------------------------------------------------------------- revolved stock

// Radii 30, 35, 40, 50 and 40 with two coves, two round-overs and a chamfer.
cadcam::qn2dContour<float> SteppedShaft()
{
    using P2 = cadcam::qnTPoint2d<float>;
    cadcam::qn2dContour<float> c;
    const auto line = [&c](float x0, float y0, float x1, float y1)
    {
        c.AddGeometry(cadcam::qn2dContour<float>::GeometryPointer(
            new cadcam::qn2dLine<float>(P2(x0, y0), P2(x1, y1))));
    };
    const auto arc = [&c](float cx, float cy, float r, float a0, float sweep)
    { c.AddGeometry(cadcam::qn2dContour<float>::GeometryPointer(new cadcam::qn2dArc<float>(P2(cx, cy), r, a0, sweep))); };
    line(0, 0, 200, 0);
    line(200, 0, 200, 30);
    line(200, 30, 165, 30);
    arc(165, 35, 5, 270, -90);
    line(160, 35, 160, 40);
    line(160, 40, 125, 40);
    arc(125, 45, 5, 270, -90);
    line(120, 45, 120, 50);
    line(120, 50, 60, 50);
    arc(60, 45, 5, 90, 90);
    line(55, 45, 55, 40);
    line(55, 40, 30, 40);
    arc(30, 35, 5, 90, 90);
    line(25, 35, 3, 35);
    line(3, 35, 0, 32);
    line(0, 32, 0, 0);
    return c;
}

std::unique_ptr<qnvExtFieldWorkpiece> MakeRevolvedStock(const qnvInitStockRevolved& geometry)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(geometry, 0.0f, qnvWorkpiece::Box(), 0.2f, qnvWorkpiece::Box());
    return stock;
}

// The stock's set-up from the profile and the flush that writes the profile
// back into the three nail directions.
void BM_RevolvedStockWithWriteBack(benchmark::State& state)
{
    const qnvInitStockRevolved geometry(SteppedShaft(), 0.01, 0);
    std::size_t nails = 0;
    double setUp = 0.0, writeBack = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<qnvExtFieldWorkpiece> stock = MakeRevolvedStock(geometry);
        const auto filled = std::chrono::steady_clock::now();
        stock->FlushPendingCuts();
        const auto flushed = std::chrono::steady_clock::now();
        setUp += std::chrono::duration<double, std::milli>(filled - start).count();
        writeBack += std::chrono::duration<double, std::milli>(flushed - filled).count();
        state.PauseTiming();
        nails = 0;
        for (int d = 0; d < 3; ++d)
            nails += std::size_t(stock->GetSurface(d).GetCountU()) * std::size_t(stock->GetSurface(d).GetCountV());
        stock.reset();
        state.ResumeTiming();
    }
    state.counters["nails"] = double(nails);
    state.counters["setUpMs"] = setUp / double(state.iterations());
    state.counters["writeBackMs"] = writeBack / double(state.iterations());
}

// The profile's checks and crossings alone, on the rotational field of the stock.
void BM_RevolvedProfileIntoRotationalField(benchmark::State& state)
{
    const qnvInitStockRevolved geometry(SteppedShaft(), 0.01, 0);
    const std::unique_ptr<qnvExtFieldWorkpiece> stock = MakeRevolvedStock(geometry);
    qnvUpdatedRenderable_RotationalFieldInstance& instance = stock->GetRotationalFieldInstance();
    qnvRotationalField& field = instance.GetOrCreateField();
    const qnvIntervalContext context(stock->GetNailPointMergeTolerance(), 0.0f);
    for (auto _ : state)
        RasterizeRevolvedStock(geometry.GetContour(), field, instance.GetChangedOrthoNails(),
                               instance.GetChangedParallelNails(), context);
    state.counters["nails"] = double(field.radialNails->GetCount() + field.axialNails->GetCount());
}
} // namespace

BENCHMARK(BM_RevolvedStockWithWriteBack)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RevolvedProfileIntoRotationalField)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_OffsetBodyZNails)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PrototypeImport)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PrototypeCopiesImport)
    ->ArgsProduct({{1, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_MeshImportFlat)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_MeshImportFlatWithoutRepair)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_MeshImportSmoothed)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PerNailRayFillScaled)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace meshimportbench
