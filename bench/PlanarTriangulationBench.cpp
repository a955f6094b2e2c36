// The planar services of the surface extraction.
//
// Punched sheet: a 100 x 100 x 1 mm sheet at 0.1 mm (a three-direction
// stock of 1001 x 1001 x 11 nails), 400 plunges of a 3 mm flat end mill on
// a 20 x 20 grid at 5 mm pitch and one 40 x 2 mm slot, cut through the
// facade before the timing. Timed: every render sub-volume (edge 32, its
// window widened by one nail at the far ends) through
// qnvNailTriangulation2d::Triangulate with d = 2 in an OpenMP loop (dynamic
// schedule, one sub-volume and one pair of lists per iteration) at 1, 4 and
// 8 threads, after a first pass that heals (reported apart with its
// exclusive links). Yardsticks in the same process: a plain mesher of the
// same layer (two triangles per cell whose four corner Z nails hold
// material at the layer's height) on one thread, and GLU alone on the exact
// hole circles and the sheet outline with as many vertices as the traced
// contours. Floors beside them: GLU on the walked contours alone, and a
// stripped read-only linking (plain arrays, with and without a chain
// trace) checked against ours' points and links, and ours' read-only
// linking alone beside it.
//
// Plane sections: the pocket stock of EngineCutBench (ExtFieldSurfaceBench's
// stock), meshed by the collect-triangle pool into an OpenMesh mesh outside
// the timing; SliceMeshByPlanes with 1 plane (z = 19), 100 planes (z = 0.1
// to 19.9) and 10 planes (x = 5 to 95). The peers binary
// (bench/peers/planesections.cmake) links this file and times CGAL's slicer
// beside it on the same triangles.
//
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset, which g++ reports once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "ExtFieldSurfaceBenchStock.h"
#include "StrippedNailLinking.h"

#include "triangulation/CollectTriangleHarness.h"

#include <Brenvik/CubeTrianglesBuilder.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>
#include <qnArdevalCore/triangulation/qnvNailTriangulation2d.h>
#include <qnArdevalCore/triangulation/qnvPlaneSections.h>
#include <qnArdevalUtil/qnGLFunctions.h>

#include <benchmark/benchmark.h>

#include <GL/glu.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <memory>
#include <vector>

namespace planartriangulationbench
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using strippedlinking::MakeProtoField;
using strippedlinking::ProtoCollectView;
using strippedlinking::ProtoField;
using strippedlinking::ProtoPoint;

constexpr float kSheetSpacing = 0.1f;
constexpr float kSheetSide = 100.0f;
constexpr float kSheetThickness = 1.0f;
constexpr float kHoleRadius = 1.5f;
constexpr float kSlotRadius = 1.0f;
constexpr std::int32_t kEdge = 32;
constexpr std::uint32_t kColour = 0x00C0C0C0u;
constexpr float kSmoothness = 0.95f;

// Holes at 2.5 + 5k; the slot runs along y = 50 from x = 31 to 69, 40 x 2 mm.
struct SheetJob
{
    std::unique_ptr<qnvEngine> engine;
    qnvExtFieldWorkpiece* stock = nullptr;
    std::vector<qnvNailTriangulation2d::Window> windows;
    double healSeconds = 0.0;
    std::uint64_t healExclusive = 0;
    std::uint64_t tracedVertices = 0;
    // Of every window's triangles and edges, on one thread after the heal.
    std::uint64_t resultHash = 0;
};

MATH::Frame<float> At(float x, float y, float z)
{
    MATH::Frame<float> f;
    f.position = Point(x, y, z);
    return f;
}

struct PassResult
{
    std::uint64_t triangles = 0;
    std::uint64_t vertices = 0;
};

PassResult RunSheetPass(SheetJob& job, int threads)
{
    PassResult result;
    std::uint64_t triangles = 0, vertices = 0;
#pragma omp parallel for schedule(dynamic) num_threads(threads) reduction(+ : triangles, vertices)
    for (std::int64_t k = 0; k < std::int64_t(job.windows.size()); ++k)
    {
        Brenvik::BuildCubeTrianglesEdgeList edges;
        Brenvik::BuildCubeTrianglesTriangleList list;
        qnvNailTriangulation2d::Triangulate(*job.stock, nullptr, 2, job.windows[std::size_t(k)], kColour, kSmoothness,
                                            edges, list);
        triangles += list.GetTriangleCount();
        if (list.GetTriangleCount() != 0)
            vertices += std::uint64_t(list.GetHighestLocalId()) + 1u;
    }
    result.triangles = triangles;
    result.vertices = vertices;
    return result;
}

// FNV-1a over the words of a window's triangles (corners, ids, colours,
// normals, tags) and edge segments: any change of the result shows.
struct Fnv
{
    std::uint64_t h = 1469598103934665603ull;
    template <typename T> void Add(const T& value)
    {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t k = 0; k < sizeof(T); ++k)
            h = (h ^ b[k]) * 1099511628211ull;
    }
};

// One window's triangles (corners with their indices, positions, normals,
// colours and levels) and edge segments, as the sheet hash takes them.
std::uint64_t HashWindow(const Brenvik::BuildCubeTrianglesTriangleList& list,
                         const Brenvik::BuildCubeTrianglesEdgeList& edges)
{
    Fnv one;
    for (const Brenvik::CubeTriangle& t : list.GetTriangles())
        for (int c = 0; c < 3; ++c)
        {
            const Brenvik::CubeTriangleVertex& v = t.vertices[c];
            one.Add(v.index);
            one.Add(v.position);
            one.Add(v.normal);
            one.Add(v.colour);
            one.Add(t.levels[c]);
        }
    for (const Brenvik::CubeEdgeSegment& e : edges)
    {
        one.Add(e.start);
        one.Add(e.end);
    }
    return one.h;
}

std::uint64_t HashSheet(SheetJob& job)
{
    Fnv all;
    for (const qnvNailTriangulation2d::Window& window : job.windows)
    {
        Brenvik::BuildCubeTrianglesEdgeList edges;
        Brenvik::BuildCubeTrianglesTriangleList list;
        qnvNailTriangulation2d::Triangulate(*job.stock, nullptr, 2, window, kColour, kSmoothness, edges, list);
        all.Add(HashWindow(list, edges));
    }
    return all.h;
}

SheetJob& Sheet()
{
    static std::unique_ptr<SheetJob> job = []
    {
        auto j = std::make_unique<SheetJob>();
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        qnvEngineDebug::SetDefaultSettingsFilePath(
            misc::qnstring(folder + "/PlanarTriangulationBench-no-such-folder/ArdevalEngine.ini"));
        j->engine = std::make_unique<qnvEngine>();
        j->engine->ForceDataModel(3);
        j->engine->SetPrecision(kSheetSpacing);
        const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        j->engine->SetStockCube(Point(0, 0, 0), Point(kSheetSide, kSheetSide, kSheetThickness), none, noneMax);
        j->engine->SetTool(
            enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(kHoleRadius, 0.0, 20.0))), 1);
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 20; ++b)
            {
                const float x = 2.5f + 5.0f * float(a), y = 2.5f + 5.0f * float(b);
                j->engine->Cut(At(x, y, kSheetThickness + 2.0f), At(x, y, -1.0f));
            }
        j->engine->SetTool(
            enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(kSlotRadius, 0.0, 20.0))), 2);
        j->engine->Cut(At(31.0f, 50.0f, kSheetThickness + 2.0f), At(31.0f, 50.0f, -1.0f));
        j->engine->Cut(At(31.0f, 50.0f, -1.0f), At(69.0f, 50.0f, -1.0f));
        j->engine->OnSimulationEnded();
        j->stock = j->engine->GetExtFieldWorkpiece();
        ArdevalUtil::qnFieldCoordinateScaling s[3];
        j->stock->GetFieldScaling(s[0], s[1], s[2]);
        for (std::int32_t x = 0; x < s[0].count; x += kEdge)
            for (std::int32_t y = 0; y < s[1].count; y += kEdge)
                j->windows.push_back({x, x + kEdge + 1, y, y + kEdge + 1});
        // The healing pass, on eight threads as the render manager's first draw.
        const std::uint64_t before = qnvNailTriangulation2d::GetExclusiveLinkCount();
        const double start = omp_get_wtime();
        const PassResult first = RunSheetPass(*j, 8);
        j->healSeconds = omp_get_wtime() - start;
        j->healExclusive = qnvNailTriangulation2d::GetExclusiveLinkCount() - before;
        j->tracedVertices = first.vertices;
        j->resultHash = HashSheet(*j);
        return j;
    }();
    return *job;
}

// Milliseconds per run, for the summary: the sheet by thread count, the
// yardsticks, the plane sections by configuration.
std::map<int, double> g_sheetMs;
double g_plainMs = 0.0;
double g_gluMs = 0.0;
std::map<std::pair<int, int>, double> g_planeMs;

double MeanMs(const benchmark::State& state, double seconds)
{
    return state.iterations() == 0 ? 0.0 : 1e3 * seconds / double(state.iterations());
}

void BM_PunchedSheet(benchmark::State& state)
{
    SheetJob& job = Sheet();
    const int threads = int(state.range(0));
    PassResult result;
    std::uint64_t exclusive = 0;
    double glu = 0.0, link = 0.0, total = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const double start = omp_get_wtime();
        const ProfileEntry gluBefore = GetProfileEntry("gl.gluTesselate+adding Triangles");
        const ProfileEntry allBefore = GetProfileEntry("Triangulate");
        const ProfileEntry linkBefore = GetProfileEntry("nailPointLinking");
        const std::uint64_t before = qnvNailTriangulation2d::GetExclusiveLinkCount();
        result = RunSheetPass(job, threads);
        exclusive += qnvNailTriangulation2d::GetExclusiveLinkCount() - before;
        glu += GetProfileEntry("gl.gluTesselate+adding Triangles").Seconds - gluBefore.Seconds;
        total += GetProfileEntry("Triangulate").Seconds - allBefore.Seconds;
        link += GetProfileEntry("nailPointLinking").Seconds - linkBefore.Seconds;
        wall += omp_get_wtime() - start;
    }
    g_sheetMs[threads] = MeanMs(state, wall);
    state.counters["ms_per_sheet"] =
        benchmark::Counter(1e-3 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["triangles"] = double(result.triangles);
    state.counters["windows"] = double(job.windows.size());
    state.counters["glu_share"] = total > 0.0 ? glu / total : 0.0;
    state.counters["link_share"] = total > 0.0 ? link / total : 0.0;
    state.counters["exclusive_links_per_pass"] = double(exclusive) / double(state.iterations());
    state.counters["heal_pass_ms"] = 1e3 * job.healSeconds;
    state.counters["heal_pass_exclusive_links"] = double(job.healExclusive);
}
BENCHMARK(BM_PunchedSheet)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two triangles per cell of the layer whose four corner Z nails hold
// material at its height.
void BM_PunchedSheetPlainMesher(benchmark::State& state)
{
    SheetJob& job = Sheet();
    const qnvListSurface& z = job.stock->GetSurface(2);
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    job.stock->GetFieldScaling(s[0], s[1], s[2]);
    const float height = s[2].GetCoordinate(1) + 0.5f * s[2].spacing;
    const int nx = z.GetCountU(), ny = z.GetCountV();
    std::vector<float> out;
    out.reserve(std::size_t(nx) * std::size_t(ny) * 18u);
    std::vector<std::uint8_t> material(std::size_t(nx) * std::size_t(ny));
    std::uint64_t triangles = 0;
    double wall = 0.0;
    for (auto _ : state)
    {
        const double start = omp_get_wtime();
        out.clear();
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
            {
                const qnvSurfaceElementList* nail = z.GetNail(i, j);
                std::size_t below = 0;
                if (nail != nullptr)
                    for (const qnvSurfaceElement& e : *nail)
                        below += e.height + z.GetBaseOffset() < height ? 1u : 0u;
                material[std::size_t(j) * std::size_t(nx) + std::size_t(i)] = std::uint8_t(below % 2u);
            }
        for (int j = 0; j + 1 < ny; ++j)
            for (int i = 0; i + 1 < nx; ++i)
            {
                const std::size_t c = std::size_t(j) * std::size_t(nx) + std::size_t(i);
                if (!(material[c] && material[c + 1] && material[c + std::size_t(nx)] &&
                      material[c + std::size_t(nx) + 1]))
                    continue;
                const float x0 = s[0].GetCoordinate(i), x1 = s[0].GetCoordinate(i + 1);
                const float y0 = s[1].GetCoordinate(j), y1 = s[1].GetCoordinate(j + 1);
                const float tri[18] = {x0, y0, kSheetThickness, x1, y0, kSheetThickness, x1, y1, kSheetThickness,
                                       x0, y0, kSheetThickness, x1, y1, kSheetThickness, x0, y1, kSheetThickness};
                out.insert(out.end(), tri, tri + 18);
            }
        triangles = out.size() / 9u;
        benchmark::DoNotOptimize(out.data());
        wall += omp_get_wtime() - start;
    }
    g_plainMs = MeanMs(state, wall);
    state.counters["ms_per_sheet"] =
        benchmark::Counter(1e-3 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_PunchedSheetPlainMesher)->Unit(benchmark::kMillisecond);

// The floor of the tessellation step: every window's contours as the walk
// leaves them (linked and walked once, outside the timing), fed to GLU by
// the library's own Tessellate with its callbacks, edge flags and winding
// rule, one pair of lists per window as in the run. Its first pass gives
// the run's triangles (the hash); what ours spends beyond it is linking
// and walking.
struct FloorWindow
{
    qnvNailTriangulation2d::SectionContext2d context;
    qnvNailTriangulation2d::Contours contours;
};

std::vector<std::unique_ptr<FloorWindow>>& FloorWindows(std::uint64_t& hash)
{
    static std::uint64_t firstHash = 0;
    static std::vector<std::unique_ptr<FloorWindow>> windows = []
    {
        SheetJob& job = Sheet();
        qnvExtFieldWorkpiece& stock = *job.stock;
        qnvAxisScalings S;
        stock.GetFieldScaling(S.Get(0), S.Get(1), S.Get(2));
        const qnvWorkpiece::Point origin = stock.GetFieldOrigin();
        const float top = stock.GetInitialGeometry()->GetBoundingBox().max[2];
        const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece> adapter(stock);
        std::vector<std::unique_ptr<FloorWindow>> all;
        Fnv hashAll;
        for (const qnvNailTriangulation2d::Window& w : job.windows)
        {
            auto f = std::make_unique<FloorWindow>();
            qnvNailTriangulation2d::SectionContext2d& c = f->context;
            c.d = 2;
            c.p = 0;
            c.q = 1;
            c.scalings = S;
            c.box[0] = RangeI(std::max(w[0], 0), std::min(w[1], S.Get(0).count));
            c.box[1] = RangeI(std::max(w[2], 0), std::min(w[3], S.Get(1).count));
            c.box[2] = RangeI(1, std::min(2, S.Get(2).count));
            for (int a = 0; a < 3; ++a)
                c.offsets.Get(a) = origin[std::size_t(a)];
            c.planeCoordinate = top;
            c.cornerLimit = std::sqrt(S.Get(0).spacing * S.Get(0).spacing + S.Get(1).spacing * S.Get(1).spacing);
            c.smoothness = kSmoothness;
            c.colour = kColour;
            qnvNailNeighbours::NailPointLinker linker;
            linker.walkFlags[2] = true;
            qnvNailNeighbours::LinkNailsInSubVolumeWithoutHealing(linker, stock, c.box, nullptr);
            c.cornerNail = adapter.GetConstNailFastButUnsafe(0, c.box[1].begin, c.box[2].begin);
            Brenvik::BuildCubeTrianglesEdgeList edges;
            qnvNailTriangulation2d::WalkContours(linker, c, edges, f->contours);
            Brenvik::BuildCubeTrianglesTriangleList list;
            qnvNailTriangulation2d::Tessellate(c, f->contours, list);
            hashAll.Add(HashWindow(list, edges));
            all.push_back(std::move(f));
        }
        firstHash = hashAll.h;
        return all;
    }();
    hash = firstHash;
    return windows;
}

double g_floorMs = 0.0;

void BM_PunchedSheetTessellationFloor(benchmark::State& state)
{
    std::uint64_t hash = 0;
    std::vector<std::unique_ptr<FloorWindow>>& windows = FloorWindows(hash);
    std::uint64_t triangles = 0;
    double wall = 0.0;
    for (auto _ : state)
    {
        const double start = omp_get_wtime();
        triangles = 0;
        for (const std::unique_ptr<FloorWindow>& f : windows)
        {
            Brenvik::BuildCubeTrianglesEdgeList edges;
            Brenvik::BuildCubeTrianglesTriangleList list;
            qnvNailTriangulation2d::Tessellate(f->context, f->contours, list);
            triangles += list.GetTriangleCount();
        }
        wall += omp_get_wtime() - start;
    }
    g_floorMs = MeanMs(state, wall);
    state.counters["ms_per_sheet"] =
        benchmark::Counter(1e-3 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["triangles"] = double(triangles);
    state.counters["same_result_as_run"] = hash == Sheet().resultHash ? 1.0 : 0.0;
}
BENCHMARK(BM_PunchedSheetTessellationFloor)->Unit(benchmark::kMillisecond);

// The floor of the read-only linking: one window's nail points collected
// from the Z, Y and X views in plain loops (same ranges, same order), and
// the sections of the layer (normal Z, the only ones a one-layer window
// links) filled by a counting sort, checked for an even count as the
// read-only mode must, and paired: two points link to each other, more are
// paired nearest first. No set, no section grid, no border walk. Its first
// pass is checked against ours: the same points, and every link it makes
// is one of ours.
struct LinkingFloorScratch
{
    std::vector<ProtoPoint> points;
    std::vector<std::uint32_t> sectionStart;
    std::vector<std::uint32_t> sectionPoints;
    std::vector<std::int32_t> partner;
    std::vector<std::uint8_t> visited;
    std::vector<float> traced;
    std::uint64_t links = 0;
    std::uint64_t crowded = 0;
    bool refused = false;
};

void ProtoLinkWindow(const ProtoField& f, const qnvNailNeighbours::CellRange& r, LinkingFloorScratch& w)
{
    w.points.clear();
    w.refused = false;
    ProtoCollectView(f, 2, r[0], r[1], r[2], w.points);
    ProtoCollectView(f, 1, r[2], r[0], r[1], w.points);
    ProtoCollectView(f, 0, r[1], r[2], r[0], w.points);
    // Sections of normal Z in the layer: x in [x0, x1 - 1), y in [y0, y1 - 1).
    const std::int32_t x0 = r[0].begin, y0 = r[1].begin, layer = r[2].begin;
    const std::int32_t nx = r[0].end - 1 - x0, ny = r[1].end - 1 - y0;
    if (nx <= 0 || ny <= 0)
        return;
    const std::size_t sections = std::size_t(nx) * std::size_t(ny);
    w.sectionStart.assign(sections + 1u, 0u);
    // A point on an X nail lies on the sections below and above it in y, on
    // a Y nail on those left and right of it in x.
    const auto forEachSection = [&](const ProtoPoint& p, auto&& visit)
    {
        if (p.direction == 2 || p.cell[2] != layer)
            return;
        const int along = p.direction, across = 1 - p.direction;
        const std::int32_t a = p.cell[along] - (along == 0 ? x0 : y0);
        const std::int32_t na = along == 0 ? nx : ny, nb = across == 0 ? nx : ny;
        if (a < 0 || a >= na)
            return;
        for (std::int32_t b = p.cell[across] - (across == 0 ? x0 : y0) - 1, e = b + 2; b < e; ++b)
            if (b >= 0 && b < nb)
                visit(along == 0 ? std::size_t(b) * std::size_t(nx) + std::size_t(a)
                                 : std::size_t(a) * std::size_t(nx) + std::size_t(b));
    };
    for (const ProtoPoint& p : w.points)
        forEachSection(p, [&](std::size_t s) { ++w.sectionStart[s + 1u]; });
    for (std::size_t s = 0; s < sections; ++s)
        w.sectionStart[s + 1u] += w.sectionStart[s];
    w.sectionPoints.resize(w.sectionStart[sections]);
    w.partner.assign(w.points.size() * 2u, -1);
    for (std::size_t k = 0; k < w.points.size(); ++k)
        forEachSection(w.points[k], [&](std::size_t s) { w.sectionPoints[w.sectionStart[s]++] = std::uint32_t(k); });
    std::uint32_t begin = 0;
    for (std::size_t s = 0; s < sections; ++s)
    {
        const std::uint32_t end = w.sectionStart[s];
        const std::uint32_t n = end - begin;
        if (n % 2u != 0u)
        {
            w.refused = true;
            return;
        }
        if (n > 2u)
            ++w.crowded;
        // Nearest first among the unpaired points of the section.
        for (std::uint32_t a = begin; a < end; ++a)
        {
            const std::uint32_t pa = w.sectionPoints[a];
            if (pa == ~0u)
                continue;
            std::uint32_t best = end;
            float bestD = 3e38f;
            for (std::uint32_t b = a + 1; b < end; ++b)
            {
                const std::uint32_t pb = w.sectionPoints[b];
                if (pb == ~0u)
                    continue;
                const float du = w.points[pa].u - w.points[pb].u, dv = w.points[pa].v - w.points[pb].v;
                const float d = du * du + dv * dv;
                if (d < bestD)
                {
                    bestD = d;
                    best = b;
                }
            }
            const std::uint32_t pb = w.sectionPoints[best];
            w.partner[2u * pa + (w.partner[2u * pa] < 0 ? 0u : 1u)] = std::int32_t(pb);
            w.partner[2u * pb + (w.partner[2u * pb] < 0 ? 0u : 1u)] = std::int32_t(pa);
            w.sectionPoints[best] = ~0u;
            ++w.links;
        }
        begin = end;
    }
}

struct LinkingFloorCheck
{
    bool samePoints = true;
    std::uint64_t protoLinks = 0;
    std::uint64_t oursLinks = 0;
    std::uint64_t protoLinksNotOurs = 0;
    std::uint64_t refusedWindows = 0;
    std::uint64_t crowdedSections = 0;
};

qnvNailNeighbours::CellRange WindowRanges(const ProtoField& f, const qnvNailTriangulation2d::Window& w)
{
    qnvNailNeighbours::CellRange r;
    r[0] = RangeI(std::max(w[0], 0), std::min(w[1], f.s[0].count));
    r[1] = RangeI(std::max(w[2], 0), std::min(w[3], f.s[1].count));
    r[2] = RangeI(1, std::min(2, f.s[2].count));
    return r;
}

// Ours (read-only, as the timed run) against the prototype, window by window.
LinkingFloorCheck CheckLinkingFloor(SheetJob& job, const ProtoField& f)
{
    LinkingFloorCheck check;
    LinkingFloorScratch w;
    for (const qnvNailTriangulation2d::Window& window : job.windows)
    {
        const qnvNailNeighbours::CellRange r = WindowRanges(f, window);
        qnvNailNeighbours::NailPointLinker linker;
        linker.walkFlags[2] = true;
        if (!qnvNailNeighbours::LinkNailsInSubVolumeWithoutHealing(linker, *job.stock, r, nullptr))
            ++check.refusedWindows;
        const std::uint64_t before = w.links;
        ProtoLinkWindow(f, r, w);
        if (w.refused)
            ++check.refusedWindows;
        check.protoLinks += w.links - before;
        const std::vector<qnvNailNeighbours::NailPointReference>& refs = linker.references;
        if (refs.size() != w.points.size())
        {
            check.samePoints = false;
            continue;
        }
        std::map<const qnvSurfaceElement*, std::int32_t> byElement;
        for (std::size_t k = 0; k < refs.size(); ++k)
        {
            const ProtoPoint& p = w.points[k];
            if (refs[k].element != p.element || refs[k].direction != p.direction || !refs[k].HasKey(p.cell, p.direction))
                check.samePoints = false;
            for (const qnvNailNeighbours::NailPointReference* l : refs[k].links)
                check.oursLinks += l != nullptr ? 1u : 0u;
        }
        for (std::size_t k = 0; k < w.points.size(); ++k)
            for (int slot = 0; slot < 2; ++slot)
            {
                const std::int32_t other = w.partner[2u * k + std::size_t(slot)];
                if (other < 0)
                    continue;
                bool found = false;
                for (const qnvNailNeighbours::NailPointReference* l : refs[k].links)
                    found = found || (l != nullptr && l->vectorIndex == other);
                check.protoLinksNotOurs += found ? 0u : 1u;
            }
    }
    check.crowdedSections = w.crowded;
    // Ours counts a link at both ends.
    check.oursLinks /= 2u;
    return check;
}

double g_linkFloorMs = 0.0;

void BM_PunchedSheetLinkingFloor(benchmark::State& state)
{
    SheetJob& job = Sheet();
    const ProtoField f = MakeProtoField(*job.stock);
    static const LinkingFloorCheck check = CheckLinkingFloor(job, f);
    std::vector<qnvNailNeighbours::CellRange> ranges;
    for (const qnvNailTriangulation2d::Window& window : job.windows)
        ranges.push_back(WindowRanges(f, window));
    LinkingFloorScratch w;
    std::uint64_t points = 0;
    double wall = 0.0;
    for (auto _ : state)
    {
        const double start = omp_get_wtime();
        points = 0;
        for (const qnvNailNeighbours::CellRange& r : ranges)
        {
            ProtoLinkWindow(f, r, w);
            points += w.points.size();
        }
        benchmark::DoNotOptimize(w.partner.data());
        wall += omp_get_wtime() - start;
    }
    g_linkFloorMs = MeanMs(state, wall);
    state.counters["ms_per_sheet"] =
        benchmark::Counter(1e-3 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["points"] = double(points);
    state.counters["same_points_as_ours"] = check.samePoints ? 1.0 : 0.0;
    state.counters["links"] = double(check.protoLinks);
    state.counters["links_ours"] = double(check.oursLinks);
    state.counters["links_not_ours"] = double(check.protoLinksNotOurs);
    state.counters["refused_windows"] = double(check.refusedWindows);
    state.counters["sections_over_two_points"] = double(check.crowdedSections);
}
BENCHMARK(BM_PunchedSheetLinkingFloor)->Unit(benchmark::kMillisecond);

// Ours' read-only linking of the same windows alone, beside the floor: both
// read the same nails, so their ratio shows the linker's own work.
double g_linkOursMs = 0.0;

void BM_PunchedSheetLinkingOurs(benchmark::State& state)
{
    SheetJob& job = Sheet();
    const ProtoField f = MakeProtoField(*job.stock);
    std::vector<qnvNailNeighbours::CellRange> ranges;
    for (const qnvNailTriangulation2d::Window& window : job.windows)
        ranges.push_back(WindowRanges(f, window));
    qnvNailNeighbours::NailPointLinker linker;
    linker.walkFlags[2] = true;
    std::uint64_t points = 0, refused = 0;
    double wall = 0.0;
    for (auto _ : state)
    {
        const double start = omp_get_wtime();
        points = 0;
        refused = 0;
        for (const qnvNailNeighbours::CellRange& r : ranges)
        {
            refused += qnvNailNeighbours::LinkNailsInSubVolumeWithoutHealing(linker, *job.stock, r, nullptr) ? 0u : 1u;
            points += linker.references.size();
        }
        wall += omp_get_wtime() - start;
    }
    g_linkOursMs = MeanMs(state, wall);
    state.counters["ms_per_sheet"] =
        benchmark::Counter(1e-3 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["points"] = double(points);
    state.counters["refused_windows"] = double(refused);
}
BENCHMARK(BM_PunchedSheetLinkingOurs)->Unit(benchmark::kMillisecond);

// The least of a walk: every chain of linked points followed once from an
// unvisited point, its plane positions lifted to the sheet's top into one
// array. Ours also inserts the window's corners, walks the border links and
// keeps the edge segments, which this leaves out: a lower bound.
void ProtoTraceWindow(LinkingFloorScratch& w, float top)
{
    w.traced.clear();
    w.visited.assign(w.points.size(), 0u);
    for (std::size_t first = 0; first < w.points.size(); ++first)
    {
        if (w.visited[first] != 0u || w.partner[2u * first] < 0)
            continue;
        std::int32_t previous = -1, at = std::int32_t(first);
        while (at >= 0 && w.visited[std::size_t(at)] == 0u)
        {
            w.visited[std::size_t(at)] = 1u;
            const ProtoPoint& p = w.points[std::size_t(at)];
            w.traced.insert(w.traced.end(), {p.u, p.v, top});
            const std::int32_t* link = &w.partner[2u * std::size_t(at)];
            const std::int32_t next = link[0] != previous ? link[0] : link[1];
            previous = at;
            at = next;
        }
    }
}

double g_traceFloorMs = 0.0;

void BM_PunchedSheetLinkingAndTraceFloor(benchmark::State& state)
{
    SheetJob& job = Sheet();
    const ProtoField f = MakeProtoField(*job.stock);
    const float top = job.stock->GetInitialGeometry()->GetBoundingBox().max[2];
    std::vector<qnvNailNeighbours::CellRange> ranges;
    for (const qnvNailTriangulation2d::Window& window : job.windows)
        ranges.push_back(WindowRanges(f, window));
    LinkingFloorScratch w;
    std::uint64_t traced = 0;
    double wall = 0.0;
    for (auto _ : state)
    {
        const double start = omp_get_wtime();
        traced = 0;
        for (const qnvNailNeighbours::CellRange& r : ranges)
        {
            ProtoLinkWindow(f, r, w);
            ProtoTraceWindow(w, top);
            traced += w.traced.size() / 3u;
        }
        benchmark::DoNotOptimize(w.traced.data());
        wall += omp_get_wtime() - start;
    }
    g_traceFloorMs = MeanMs(state, wall);
    std::uint64_t hash = 0, oursVertices = 0;
    for (const std::unique_ptr<FloorWindow>& fw : FloorWindows(hash))
        oursVertices += fw->contours.vertices.size();
    state.counters["ms_per_sheet"] =
        benchmark::Counter(1e-3 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["traced_vertices"] = double(traced);
    state.counters["contour_vertices_ours"] = double(oursVertices);
}
BENCHMARK(BM_PunchedSheetLinkingAndTraceFloor)->Unit(benchmark::kMillisecond);

struct GluCount
{
    std::uint64_t vertices = 0;
};

void GLAPIENTRY CountVertex(void*, void* data)
{
    ++static_cast<GluCount*>(data)->vertices;
}

void GLAPIENTRY IgnoreEdgeFlag(GLboolean)
{
}

// GLU on the exact outlines: the sheet and every hole as polygons whose
// vertex total matches the traced contours'.
void BM_PunchedSheetGluAlone(benchmark::State& state)
{
    SheetJob& job = Sheet();
    using GL = ArdevalUtil::qnGLFunctions;
    struct Circle
    {
        double x, y, r;
        int n;
    };
    std::vector<Circle> holes;
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 20; ++b)
            holes.push_back({2.5 + 5.0 * a, 2.5 + 5.0 * b, kHoleRadius, 0});
    holes.push_back({50.0, 50.0, kSlotRadius, 0});
    const int perHole = std::max(8, int((job.tracedVertices - 4u) / holes.size()));
    std::vector<std::vector<double>> rings;
    for (Circle& c : holes)
    {
        c.n = perHole;
        std::vector<double> ring;
        const bool slot = c.r == double(kSlotRadius);
        for (int k = 0; k < c.n; ++k)
        {
            // Clockwise: a hole.
            const double a = -2.0 * M_PI * k / c.n;
            const double stretch = slot ? (std::cos(a) > 0.0 ? 19.0 : -19.0) : 0.0;
            ring.insert(ring.end(), {c.x + stretch + c.r * std::cos(a), c.y + c.r * std::sin(a), double(kSheetThickness)});
        }
        rings.push_back(ring);
    }
    std::vector<double> outline = {0, 0, 1, kSheetSide, 0, 1, kSheetSide, kSheetSide, 1, 0, kSheetSide, 1};
    GluCount count;
    double wall = 0.0;
    for (auto _ : state)
    {
        const double start = omp_get_wtime();
        count.vertices = 0;
        GLUtesselator* tess = GL::gluNewTess();
        GL::gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<GL::TessCallback>(&CountVertex));
        GL::gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<GL::TessCallback>(&IgnoreEdgeFlag));
        GL::gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_POSITIVE);
        GL::gluTessBeginPolygon(tess, &count);
        GL::gluTessBeginContour(tess);
        for (std::size_t k = 0; k < outline.size(); k += 3)
            GL::gluTessVertex(tess, &outline[k], &outline[k]);
        GL::gluTessEndContour(tess);
        for (std::vector<double>& ring : rings)
        {
            GL::gluTessBeginContour(tess);
            for (std::size_t k = 0; k < ring.size(); k += 3)
                GL::gluTessVertex(tess, &ring[k], &ring[k]);
            GL::gluTessEndContour(tess);
        }
        GL::gluTessEndPolygon(tess);
        GL::gluDeleteTess(tess);
        wall += omp_get_wtime() - start;
    }
    g_gluMs = MeanMs(state, wall);
    state.counters["ms_per_sheet"] =
        benchmark::Counter(1e-3 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["triangles"] = double(count.vertices / 3u);
    state.counters["vertices_per_hole"] = double(perHole);
}
BENCHMARK(BM_PunchedSheetGluAlone)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- plane sections

qnvOpenMesh& PocketMesh()
{
    static std::unique_ptr<qnvOpenMesh> mesh = []
    {
        auto m = std::make_unique<qnvOpenMesh>();
        qnvExtFieldWorkpiece& stock = extfieldsurfacebench::PocketStock();
        stock.GetRenderManager().SetSubVolumeSize(kEdge);
        qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh> converter(*m);
        collecttriangletest::Prepare(stock, converter);
        return m;
    }();
    return *mesh;
}

// 0: one plane at z = 19; 1: 100 planes z = 0.1 to 19.9; 2: 10 planes x = 5 to 95.
void Planes(int which, Point& normal, std::vector<float>& offsets)
{
    offsets.clear();
    normal = which == 2 ? Point(1, 0, 0) : Point(0, 0, 1);
    if (which == 0)
        offsets.push_back(19.0f);
    else if (which == 1)
        for (int k = 0; k < 100; ++k)
            offsets.push_back(0.1f + 0.19797979f * float(k));
    else
        for (int k = 0; k < 10; ++k)
            offsets.push_back(5.0f + 10.0f * float(k));
}

void BM_PlaneSections(benchmark::State& state)
{
    const qnvOpenMesh& mesh = PocketMesh();
    Point normal;
    std::vector<float> offsets;
    Planes(int(state.range(0)), normal, offsets);
    const int threads = int(state.range(1));
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    std::uint64_t contours = 0, points = 0;
    double wall = 0.0;
    for (auto _ : state)
    {
        const double start = omp_get_wtime();
        const auto result = SliceMeshByPlanes(mesh, normal, offsets, 0.05f * extfieldsurfacebench::kSpacing);
        contours = points = 0;
        std::vector<const std::vector<SectionContour>*> levels;
        for (const auto& plane : *result)
            levels.push_back(&plane);
        while (!levels.empty())
        {
            const std::vector<SectionContour>* level = levels.back();
            levels.pop_back();
            for (const SectionContour& c : *level)
            {
                ++contours;
                points += c.contour.size();
                levels.push_back(&c.children);
            }
        }
        wall += omp_get_wtime() - start;
    }
    omp_set_num_threads(saved);
    g_planeMs[{int(state.range(0)), threads}] = MeanMs(state, wall);
    const double planes = double(offsets.size());
    state.counters["ms_per_plane"] = benchmark::Counter(1e-3 * double(state.iterations()) * planes,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["contours_per_plane"] = double(contours) / planes;
    state.counters["points_per_plane"] = double(points) / planes;
    state.counters["mesh_faces"] = double(mesh.n_faces());
}
BENCHMARK(BM_PlaneSections)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({2, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Registered last: the ratios against the goals.
void BM_PlanarTriangulationSummary(benchmark::State& state)
{
    for (auto _ : state)
    {
    }
    const double one = g_sheetMs[1], eight = g_sheetMs[8];
    const double ratio = g_plainMs > 0.0 ? one / g_plainMs : 0.0;
    const double speedup = eight > 0.0 ? one / eight : 0.0;
    std::printf("punched sheet: %.1f ms on 1 thread, %.1f on 4, %.1f on 8; plain mesher %.1f ms, GLU alone %.1f ms\n",
                one, g_sheetMs[4], eight, g_plainMs, g_gluMs);
    std::printf("  1 thread / plain mesher = %.2f (goal <= 3: %s); 8 threads speed-up %.2f (goal >= 5: %s)\n", ratio,
                ratio <= 3.0 ? "met" : "not met", speedup, speedup >= 5.0 ? "met" : "not met");
    if (g_floorMs > 0.0 && g_plainMs > 0.0)
        std::printf("  tessellation floor (walked contours through GLU) %.1f ms = %.2f x the plain mesher\n", g_floorMs,
                    g_floorMs / g_plainMs);
    if (g_linkFloorMs > 0.0 && g_floorMs > 0.0 && g_plainMs > 0.0)
        std::printf("  linking floor (plain collection and pairing) %.1f ms = %.2f x; with the tessellation floor "
                    "%.1f ms = %.2f x the plain mesher (the walk not included)\n",
                    g_linkFloorMs, g_linkFloorMs / g_plainMs, g_linkFloorMs + g_floorMs,
                    (g_linkFloorMs + g_floorMs) / g_plainMs);
    if (g_linkOursMs > 0.0 && g_linkFloorMs > 0.0)
        std::printf("  ours' read-only linking alone %.1f ms = %.2f x the linking floor\n", g_linkOursMs,
                    g_linkOursMs / g_linkFloorMs);
    if (g_traceFloorMs > 0.0 && g_floorMs > 0.0 && g_plainMs > 0.0)
        std::printf("  linking and chain-trace floor %.1f ms; with the tessellation floor %.1f ms = %.2f x the plain "
                    "mesher\n",
                    g_traceFloorMs, g_traceFloorMs + g_floorMs, (g_traceFloorMs + g_floorMs) / g_plainMs);
    std::printf("  healing pass %.1f ms, %llu exclusive links; result hash %016llx\n", 1e3 * Sheet().healSeconds,
                static_cast<unsigned long long>(Sheet().healExclusive),
                static_cast<unsigned long long>(Sheet().resultHash));
    std::printf("plane sections: 1 plane %.2f ms; 100 planes %.1f ms on 1 thread, %.1f ms on 8; 10 x planes %.1f ms "
                "on 8 (CGAL's slicer: the peers binary)\n",
                g_planeMs[{0, 1}], g_planeMs[{1, 1}], g_planeMs[{1, 8}], g_planeMs[{2, 8}]);
    state.counters["one_thread_over_plain"] = ratio;
    state.counters["speedup_8_threads"] = speedup;
}
BENCHMARK(BM_PlanarTriangulationSummary)->Iterations(1);
} // namespace planartriangulationbench
