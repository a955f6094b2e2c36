// The close-parallel-edge finder on the border of the pocket's height grid
// (1001 x 1001 nails, 4,000 border edges), each edge cut into 25 random
// pieces (100,000 edges) with 5 % of them planted again as collinear copies
// shifted along their own line. The look-up grid and the octree take all of
// them; the all-pairs reference takes the first 5,000, 10,000 and 20,000, and its
// rate per edge scaled to 100,000 edges is the yardstick (goal: grid and
// octree each at least 100 times that rate), printed at exit, also against
// an all-pairs loop that refuses far pairs by their boxes first.
// The stock mesh repair closes the pocket's top surface as a mesh of
// 2,000,000 triangles open at its border, timed as import, boundary and
// merge on one thread (goal: under 2 seconds).
// The mesh booleans: a closed geodesic sphere of radius 30 mm with 200,000
// triangles centred on the top face of a 100 x 100 x 20 mm stock, united
// with and subtracted from the three-direction stock at 0.2 mm and the 3-axis
// stock at 0.1 mm through the facade on fresh engines, beside the
// rasterisation alone into a fresh stock of the same grid (goals: the
// three-direction boolean within 1.5 times that, the 3-axis within 1.1).
// The in-turn cases time them alternately, with the calling thread's CPU
// time beside the wall time, and the three-direction union's floor.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "PocketJob.h"

#include "meshproc/MeshBooleanShapes.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/meshcut/qnvMeshImport.h>
#include <qnArdevalCore/meshproc/qnvMeshBoolean.h>
#include <qnArdevalCore/meshproc/qnvMeshRepair.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalUtil/qnvCloseParallelEdgeFinder.h>

#include <meshtools/qnTriangleCollector.h>

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <cstddef>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace
{
namespace cpef = CloseParallelEdgeFinder;
using Edge = cpef::Edge<double>;
using P3 = cadcam::qnTPoint3d<double>;

std::vector<Edge> BorderPieces()
{
    const std::vector<float> heights = pocketjob::PocketHeights(4);
    const auto point = [&heights](int i, int j)
    {
        return P3(double(i) * pocketjob::kSpacing, double(j) * pocketjob::kSpacing,
                  heights[std::size_t(j) * pocketjob::kNails + std::size_t(i)]);
    };
    std::vector<P3> loop;
    const int last = pocketjob::kNails - 1;
    for (int i = 0; i < last; ++i)
        loop.push_back(point(i, 0));
    for (int j = 0; j < last; ++j)
        loop.push_back(point(last, j));
    for (int i = last; i > 0; --i)
        loop.push_back(point(i, last));
    for (int j = last; j > 0; --j)
        loop.push_back(point(0, j));

    std::mt19937 rng(125);
    std::uniform_real_distribution<double> cut(0.0, 1.0);
    std::vector<Edge> edges;
    constexpr int kPieces = 25;
    for (std::size_t k = 0; k < loop.size(); ++k)
    {
        const P3 a = loop[k];
        const P3 d = loop[(k + 1) % loop.size()] - a;
        std::vector<double> t(kPieces - 1);
        for (double& v : t)
            v = cut(rng);
        std::sort(t.begin(), t.end());
        t.insert(t.begin(), 0.0);
        t.push_back(1.0);
        for (int p = 0; p < kPieces; ++p)
            if (t[std::size_t(p) + 1] > t[std::size_t(p)])
                edges.push_back(Edge{a + d * t[std::size_t(p)], a + d * t[std::size_t(p) + 1]});
    }
    std::uniform_int_distribution<std::size_t> pick(0, edges.size() - 1);
    std::uniform_real_distribution<double> shift(-0.5, 0.5);
    const std::size_t planted = edges.size() / 20;
    for (std::size_t k = 0; k < planted; ++k)
    {
        const Edge s = edges[pick(rng)];
        const P3 move = (s.end - s.start) * shift(rng);
        edges.push_back(Edge{s.start + move, s.end + move});
    }
    std::shuffle(edges.begin(), edges.end(), rng);
    edges.resize(std::min<std::size_t>(edges.size(), 100000));
    return edges;
}

const std::vector<Edge>& Edges()
{
    static const std::vector<Edge> edges = BorderPieces();
    return edges;
}

// Best seconds per edge of each finder case and of the booleans, for the
// ratios printed at exit. All pairs cost grows with the count (each edge
// meets count - 1 others), so its rate at 100,000 edges comes from the
// measured sizes scaled by the pairs per edge; the two sizes show the growth.
class CaseTimes
{
public:
    void Add(const std::string& name, double seconds)
    {
        const auto it = m_seconds.find(name);
        if (it == m_seconds.end() || seconds < it->second)
            m_seconds[name] = seconds;
    }
    ~CaseTimes()
    {
        for (const char* pairs : {"all pairs", "all pairs box first"})
        {
            std::string largest;
            double largestCount = 0;
            for (const int count : {5000, 10000, 20000})
            {
                const std::string name = std::string(pairs) + " " + std::to_string(count);
                if (!Has(name))
                    continue;
                std::printf("%s at %d edges: %.3g edges/s\n", pairs, count, 1.0 / m_seconds[name]);
                largest = name;
                largestCount = count;
            }
            if (largest.empty())
                continue;
            const double at100k = m_seconds[largest] * 99999.0 / (largestCount - 1.0);
            std::printf("%s at 100,000 edges, scaled from %.0f: %.3g edges/s\n", pairs, largestCount, 1.0 / at100k);
            for (const char* method : {"look-up grid", "octree"})
                if (Has(method))
                    std::printf("%s / %s, rate per edge at 100,000 edges: %.1f (goal >= 100 against all pairs)\n",
                                method, pairs, at100k / m_seconds[method]);
        }
        if (Has("repair"))
            std::printf("CloseOpenMesh of the pocket mesh, best: %.3f s, first run: %.3f s (goal < 2)\n",
                        m_seconds["repair"], m_seconds["repair first"]);
        Ratio("import / its floor (OpenMesh's importer on the points as they stand)", "import", "import floor");
        Ratio("import and release / the floor's", "import and release", "import floor and release");
        Ratio("three-direction unify / rasterisation (goal <= 1.5)", "unify 3", "raster 3");
        Ratio("three-direction subtract / rasterisation (goal <= 1.5)", "subtract 3", "raster 3");
        Ratio("3-axis unify / rasterisation (goal <= 1.1)", "unify 1", "raster 1");
        Ratio("3-axis subtract / rasterisation (goal <= 1.1)", "subtract 1", "raster 1");
        for (const char* m : {"", " median", " main cpu"})
        {
            const std::string of = m;
            Ratio("three-direction in turn" + of + ": unify / rasterisation (goal <= 1.5)", "turn 3 unify" + of,
                  "turn 3 raster" + of);
            Ratio("three-direction in turn" + of + ": subtract / rasterisation (goal <= 1.5)", "turn 3 subtract" + of,
                  "turn 3 raster" + of);
            Ratio("three-direction in turn" + of + ": union's floor / rasterisation", "turn 3 prototype" + of,
                  "turn 3 raster" + of);
            Ratio("3-axis in turn" + of + ": unify / rasterisation (goal <= 1.1)", "turn unify" + of, "turn raster" + of);
            Ratio("3-axis in turn" + of + ": subtract / rasterisation (goal <= 1.1)", "turn subtract" + of,
                  "turn raster" + of);
            Ratio("3-axis in turn" + of + ": rasteriser into the engine's stock / rasterisation",
                  "turn raster engine stock" + of, "turn raster" + of);
        }
    }

private:
    bool Has(const std::string& name) const { return m_seconds.count(name) != 0; }
    void Ratio(const std::string& text, const std::string& a, const std::string& b)
    {
        if (Has(a) && Has(b))
            std::printf("%s: %.3f\n", text.c_str(), m_seconds[a] / m_seconds[b]);
    }
    std::map<std::string, double> m_seconds;
};

CaseTimes& Times()
{
    static CaseTimes times;
    return times;
}

// All pairs with a box test before HasCommonSegment: pairs whose boxes are
// further apart than the tolerance allows never reach the full test. The
// yardstick with the same quick refusal the grid and the octree get.
std::vector<bool> AllPairsBoxFirst(const std::vector<Edge>& edges)
{
    struct Box
    {
        P3 lo, hi;
        double reach;
    };
    std::vector<Box> boxes;
    boxes.reserve(edges.size());
    for (const Edge& e : edges)
    {
        const P3 d = e.end - e.start;
        boxes.push_back(Box{P3(std::min(e.start.x, e.end.x), std::min(e.start.y, e.end.y), std::min(e.start.z, e.end.z)),
                            P3(std::max(e.start.x, e.end.x), std::max(e.start.y, e.end.y), std::max(e.start.z, e.end.z)),
                            std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / 100.0 * 1.001 + 1e-9});
    }
    std::vector<bool> flags(edges.size(), false);
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j)
        {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            const double r = std::max(a.reach, b.reach);
            if (a.lo.x - b.hi.x > r || b.lo.x - a.hi.x > r || a.lo.y - b.hi.y > r || b.lo.y - a.hi.y > r ||
                a.lo.z - b.hi.z > r || b.lo.z - a.hi.z > r)
                continue;
            if (cpef::HasCommonSegment(edges[i], edges[j]))
                flags[i] = flags[j] = true;
        }
    return flags;
}

void RunFinder(benchmark::State& state, int method, std::size_t count, const std::string& name)
{
    const std::vector<Edge> edges(Edges().begin(),
                                  Edges().begin() + std::ptrdiff_t(std::min(count, Edges().size())));
    std::size_t flagged = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<bool> flags =
            method < 0 ? AllPairsBoxFirst(edges) : cpef::GetInfoEdgeHasParallelNeighbor(edges, method);
        Times().Add(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                              double(edges.size()));
        flagged = std::size_t(std::count(flags.begin(), flags.end(), true));
        benchmark::DoNotOptimize(flagged);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(edges.size()));
    state.counters["edges/s"] =
        benchmark::Counter(double(state.iterations()) * double(edges.size()), benchmark::Counter::kIsRate);
    state.counters["flagged"] = double(flagged);
}

void BM_EdgeFinderLookUpGrid(benchmark::State& state)
{
    RunFinder(state, cpef::LOOKUPGRID, 100000, "look-up grid");
}
void BM_EdgeFinderOctree(benchmark::State& state)
{
    RunFinder(state, cpef::OCTREE, 100000, "octree");
}
void BM_EdgeFinderAllPairs(benchmark::State& state)
{
    RunFinder(state, cpef::BRUTEFORCE, std::size_t(state.range(0)), "all pairs " + std::to_string(state.range(0)));
}
void BM_EdgeFinderAllPairsBoxFirst(benchmark::State& state)
{
    RunFinder(state, -1, std::size_t(state.range(0)), "all pairs box first " + std::to_string(state.range(0)));
}
using MeshF = cadcam::qnTMesh<float>;

const MeshF& PocketMesh()
{
    static const MeshF mesh = []
    {
        const std::vector<float> heights = pocketjob::PocketHeights(4);
        MeshF::PointVector points;
        MeshF::TriangleVector triangles;
        const int n = pocketjob::kNails;
        points.reserve(std::size_t(n) * std::size_t(n));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                points.emplace_back(float(i) * pocketjob::kSpacing, float(j) * pocketjob::kSpacing,
                                    heights[std::size_t(j) * std::size_t(n) + std::size_t(i)]);
        const auto v = [](int a, int b) { return std::uint32_t(b * pocketjob::kNails + a); };
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i)
            {
                triangles.emplace_back(v(i, j), v(i + 1, j), v(i + 1, j + 1),
                                       cadcam::qnTPoint3d<float>(0, 0, 1));
                triangles.emplace_back(v(i, j), v(i + 1, j + 1), v(i, j + 1),
                                       cadcam::qnTPoint3d<float>(0, 0, 1));
            }
        return MeshF(points, triangles, measures::qnUnitsFactory::Millimeters);
    }();
    return mesh;
}

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The repair's steps one by one, so each gets its own time.
void BM_MeshRepairPocket(benchmark::State& state)
{
    double import = 0, boundary = 0, merge = 0;
    std::size_t added = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        misc::qnAutoPointer<MeshF> mesh(new MeshF(PocketMesh()));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const float deepest = Ardeval::qnvMeshRepair::GetDeepestZ(mesh);
        Ardeval::qnvOpenMesh working;
        Ardeval::qnTriangleCollector::ImportToOpenMesh(working, *mesh);
        const auto t1 = std::chrono::steady_clock::now();
        const auto borders = Ardeval::CoarseBoundary::GetCoarseBoundary(working, 0.5, 0.0, false);
        const auto t2 = std::chrono::steady_clock::now();
        Ardeval::qnvMeshRepair repair;
        repair.PullDownBorders(borders, deepest, mesh);
        const auto t3 = std::chrono::steady_clock::now();
        import += Seconds(t0, t1);
        boundary += Seconds(t1, t2);
        merge += Seconds(t2, t3);
        added = repair.GetCurtainTriangles()->size();
        state.PauseTiming();
        mesh.Reset();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["import_s"] = import / runs;
    state.counters["boundary_s"] = boundary / runs;
    state.counters["merge_s"] = merge / runs;
    state.counters["curtain_triangles"] = double(added);
}
// The import's floor: the pocket's points added as they stand (they are
// distinct, so no weld is needed) and its triangles through OpenMesh's
// importer, into a mesh reserved as the import reserves it.
void BM_MeshRepairImportFloor(benchmark::State& state)
{
    const MeshF& mesh = PocketMesh();
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        {
            Ardeval::qnvOpenMesh target;
            const std::size_t count = mesh.GetNumberOfTriangles();
            target.reserve(mesh.GetNumberOfPoints(), count + count / 2 + count / 64 + 16, count);
            for (const auto& p : mesh.GetPoints())
                target.add_vertex(OpenMesh::Vec3f(p.x, p.y, p.z));
            OpenMesh::IO::ImporterT<Ardeval::qnvOpenMesh> importer(target);
            importer.prepare();
            std::vector<OpenMesh::VertexHandle> corners(3);
            for (const auto& t : mesh.GetTriangles())
            {
                for (int j = 0; j < 3; ++j)
                    corners[std::size_t(j)] = OpenMesh::VertexHandle(int(t.indices[j]));
                importer.add_face(corners);
            }
            importer.finish();
            Times().Add("import floor", Seconds(t0, std::chrono::steady_clock::now()));
        }
        Times().Add("import floor and release", Seconds(t0, std::chrono::steady_clock::now()));
    }
}

// The import as the repair runs it, with the release of its mesh.
void BM_MeshRepairImport(benchmark::State& state)
{
    const MeshF& mesh = PocketMesh();
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        {
            Ardeval::qnvOpenMesh target;
            Ardeval::qnTriangleCollector::ImportToOpenMesh(target, mesh);
            Times().Add("import", Seconds(t0, std::chrono::steady_clock::now()));
        }
        Times().Add("import and release", Seconds(t0, std::chrono::steady_clock::now()));
    }
}

// The repair as SetMesh runs it, one call; the goal is on this figure.
void BM_MeshRepairCloseOpenMesh(benchmark::State& state)
{
    std::size_t triangles = 0;
    int run = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        misc::qnAutoPointer<MeshF> mesh(new MeshF(PocketMesh()));
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        Ardeval::qnvMeshRepair repair;
        repair.CloseOpenMesh(mesh);
        const double seconds = Seconds(t0, std::chrono::steady_clock::now());
        Times().Add("repair", seconds);
        // The case's first run also pays for fresh pages from the system.
        if (run++ == 0)
            Times().Add("repair first", seconds);
        triangles = mesh->GetNumberOfTriangles();
        state.PauseTiming();
        mesh.Reset();
        state.ResumeTiming();
    }
    state.counters["triangles_after"] = double(triangles);
}
using MeshPointer = misc::qnAutoPointer<MeshF>;
using P3f = cadcam::qnTPoint3d<float>;

const MeshF& BooleanSphere()
{
    static const MeshF mesh = meshbooleanshapes::GeodesicSphere(100, 30.0, {50.0, 50.0, 20.0});
    return mesh;
}

std::unique_ptr<Ardeval::qnvEngine> BooleanEngine(std::int32_t model, float precision)
{
    auto engine = std::make_unique<Ardeval::qnvEngine>();
    engine->ForceDataModel(model);
    engine->SetPrecision(precision);
    engine->SetStockCube(P3f(0, 0, 0), P3f(100, 100, 20), P3f(3e38f, 3e38f, 3e38f), P3f(-3e38f, -3e38f, -3e38f));
    return engine;
}

void RunBoolean(benchmark::State& state, std::int32_t model, float precision, bool unify)
{
    const MeshPointer mesh(new MeshF(BooleanSphere()));
    bool changed = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Ardeval::qnvEngine> engine = BooleanEngine(model, precision);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        changed = unify ? engine->BooleanUnify(mesh) : engine->BooleanSubtract(mesh);
        Times().Add(std::string(unify ? "unify " : "subtract ") + std::to_string(model),
                    Seconds(t0, std::chrono::steady_clock::now()));
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(mesh->GetNumberOfTriangles());
    state.counters["changed"] = changed ? 1.0 : 0.0;
}

// A fresh stock of the engine stock's grid, as the boolean's temporary one.
std::unique_ptr<Ardeval::qnvWorkpiece> FreshStock(Ardeval::qnvWorkpiece& model_stock, std::int32_t model,
                                                  float precision)
{
    if (model == 1)
    {
        auto field = std::make_unique<Ardeval::qnvFieldWorkpiece>();
        field->InitializeFromGeometry(*model_stock.GetInitialGeometry(), 0.0f, Ardeval::qnvWorkpiece::Box(),
                                      precision, Ardeval::qnvWorkpiece::Box());
        return field;
    }
    const Ardeval::qnvWorkpiece::Scaling* s = model_stock.GetFieldScalings();
    auto ext = std::make_unique<Ardeval::qnvExtFieldWorkpiece>();
    ext->SetTemporary(true);
    ext->SetDirectionMode(true);
    Ardeval::qnvWorkpiece::Box world(model_stock.GetWorldBoxMin(), model_stock.GetWorldBoxMax());
    ext->InitializeWorldFromScaling(s[0], s[1], s[2], world, model_stock.GetRequestedPrecision());
    return ext;
}

void Rasterise(const MeshF& mesh, Ardeval::qnvWorkpiece& stock, std::int32_t model)
{
    if (model == 1)
        benchmark::DoNotOptimize(Ardeval::qnvMeshImport::AddMeshToFieldWorkpiece(
            mesh, static_cast<Ardeval::qnvFieldWorkpiece&>(stock), true, nullptr));
    else
        Ardeval::qnvMeshImport::AddMeshToWorkpiece(mesh, static_cast<Ardeval::qnvExtFieldWorkpiece&>(stock), false,
                                                   nullptr);
}

// The yardstick: the same mesh rasterised into a fresh stock of the engine's grid.
void RunRasterisation(benchmark::State& state, std::int32_t model, float precision)
{
    const MeshF& mesh = BooleanSphere();
    const std::unique_ptr<Ardeval::qnvEngine> engine = BooleanEngine(model, precision);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Ardeval::qnvWorkpiece> fresh = FreshStock(*engine->GetWorkpiece(), model, precision);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        Rasterise(mesh, *fresh, model);
        Times().Add("raster " + std::to_string(model), Seconds(t0, std::chrono::steady_clock::now()));
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}

void BM_BooleanUnifyThreeDirections(benchmark::State& state)
{
    RunBoolean(state, 3, 0.2f, true);
}
void BM_BooleanSubtractThreeDirections(benchmark::State& state)
{
    RunBoolean(state, 3, 0.2f, false);
}
void BM_RasterisationThreeDirections(benchmark::State& state)
{
    RunRasterisation(state, 3, 0.2f);
}
void BM_BooleanUnifyThreeAxis(benchmark::State& state)
{
    RunBoolean(state, 1, 0.1f, true);
}
void BM_BooleanSubtractThreeAxis(benchmark::State& state)
{
    RunBoolean(state, 1, 0.1f, false);
}
void BM_RasterisationThreeAxis(benchmark::State& state)
{
    RunRasterisation(state, 1, 0.1f);
}

// CPU time of the calling thread. With OMP_WAIT_POLICY=passive it is the
// serial part plus the caller's share of each parallel loop, which the load
// of other processes does not stretch: on a quiet machine with balanced
// loops that is about the wall time.
double MainThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The three-direction union's floor: the rasterisation into a temporary
// stock of the engine's grid, every non-empty nail united into the stock's
// on all threads, and the temporary freed; no clip to the world box, no
// render, cache or engine bookkeeping.
void PrototypeUnion(const MeshF& mesh, Ardeval::qnvWorkpiece& stock)
{
    auto& target = static_cast<Ardeval::qnvExtFieldWorkpiece&>(stock);
    std::unique_ptr<Ardeval::qnvWorkpiece> imported = FreshStock(stock, 3, 0.0f);
    auto& source = static_cast<Ardeval::qnvExtFieldWorkpiece&>(*imported);
    Ardeval::qnvMeshImport::AddMeshToWorkpiece(mesh, source, false, nullptr);
    Ardeval::qnvIntervalContext context(target.GetNailPointMergeTolerance(), 0.0f);
    Ardeval::qnvExtFieldRenderUpdateProxy::CreateEmpty(context.renderProxy);
    for (int d = 0; d < 3; ++d)
        benchmark::DoNotOptimize(Ardeval::qnvMeshBoolean::ApplyCombine(
            source.GetSurface(d), target.GetSurface(d), context, Ardeval::qnvMeshBoolean::Mode::Union));
}

// A boolean and its yardstick taken in turn in one loop, so that the
// machine's load drifts over both alike. The fourth case is on the 3-axis
// stock the rasteriser alone into the engine's own stock, which tells the
// facade's share from the stock's, and on the three-direction stock the
// union's floor above.
void RunBooleanInTurn(benchmark::State& state, std::int32_t model, float precision, const std::string& prefix)
{
    constexpr int cases = 4;
    const MeshF& mesh = BooleanSphere();
    const MeshPointer shared(new MeshF(mesh));
    const std::string names[4] = {prefix + "raster", prefix + "unify", prefix + "subtract",
                                  prefix + (model == 1 ? "raster engine stock" : "prototype")};
    std::vector<double> seconds[4], cpu[4];
    int run = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < cases; ++k)
        {
            const int which = (k + run) % cases;
            state.PauseTiming();
            std::unique_ptr<Ardeval::qnvEngine> engine = BooleanEngine(model, precision);
            Ardeval::qnvWorkpiece& engineStock = *engine->GetWorkpiece();
            std::unique_ptr<Ardeval::qnvWorkpiece> fresh;
            if (which == 0)
                fresh = FreshStock(engineStock, model, precision);
            state.ResumeTiming();
            const double c0 = MainThreadSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            if (which == 0)
                Rasterise(mesh, *fresh, model);
            else if (which == 1)
                benchmark::DoNotOptimize(engine->BooleanUnify(shared));
            else if (which == 2)
                benchmark::DoNotOptimize(engine->BooleanSubtract(shared));
            else if (model == 1)
                Rasterise(mesh, engineStock, model);
            else
                PrototypeUnion(mesh, engineStock);
            const double t = Seconds(t0, std::chrono::steady_clock::now());
            const double c = MainThreadSeconds() - c0;
            seconds[which].push_back(t);
            cpu[which].push_back(c);
            Times().Add(names[which], t);
            state.PauseTiming();
            engine.reset();
            fresh.reset();
            state.ResumeTiming();
        }
        ++run;
    }
    for (int k = 0; k < cases; ++k)
    {
        std::sort(seconds[k].begin(), seconds[k].end());
        Times().Add(names[k] + " median", seconds[k][(seconds[k].size() - 1) / 2]);
        std::sort(cpu[k].begin(), cpu[k].end());
        Times().Add(names[k] + " main cpu", cpu[k][(cpu[k].size() - 1) / 2]);
    }
}

void BM_BooleanThreeAxisInTurn(benchmark::State& state)
{
    RunBooleanInTurn(state, 1, 0.1f, "turn ");
}
void BM_BooleanThreeDirectionsInTurn(benchmark::State& state)
{
    RunBooleanInTurn(state, 3, 0.2f, "turn 3 ");
}
} // namespace

BENCHMARK(BM_RasterisationThreeDirections)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BooleanUnifyThreeDirections)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BooleanSubtractThreeDirections)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RasterisationThreeAxis)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BooleanUnifyThreeAxis)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BooleanSubtractThreeAxis)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BooleanThreeAxisInTurn)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_BooleanThreeDirectionsInTurn)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_MeshRepairCloseOpenMesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeshRepairPocket)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MeshRepairImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeshRepairImportFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EdgeFinderLookUpGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeFinderOctree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeFinderAllPairs)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeFinderAllPairsBoxFirst)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
