// The close-parallel-edge finder on the border of the pocket's height grid
// (1001 x 1001 nails, 4,000 border edges), each edge cut into 25 random
// pieces (100,000 edges) with 5 % of them planted again as collinear copies
// shifted along their own line. The look-up grid and the octree take all of
// them; the all-pairs reference takes the first 5,000, its rate per edge being
// the yardstick (goal: grid and octree each at least 100 times that rate).
// The stock mesh repair closes the pocket's top surface as a mesh of
// 2,000,000 triangles open at its border, timed as import, boundary and
// merge on one thread (goal: under 2 seconds).
// The mesh booleans: a closed geodesic sphere of radius 30 mm with 200,000
// triangles centred on the top face of a 100 x 100 x 20 mm stock, united
// with and subtracted from the three-direction stock at 0.2 mm and the 3-axis
// stock at 0.1 mm through the facade on fresh engines, beside the
// rasterisation alone into a fresh stock of the same grid (goals: the
// three-direction boolean within 1.5 times that, the 3-axis within 1.1).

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
#include <qnArdevalCore/meshproc/qnvMeshRepair.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalUtil/qnvCloseParallelEdgeFinder.h>

#include <meshtools/qnTriangleCollector.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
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

void RunFinder(benchmark::State& state, int method, std::size_t count)
{
    const std::vector<Edge> edges(Edges().begin(),
                                  Edges().begin() + std::ptrdiff_t(std::min(count, Edges().size())));
    std::size_t flagged = 0;
    for (auto _ : state)
    {
        const std::vector<bool> flags = cpef::GetInfoEdgeHasParallelNeighbor(edges, method);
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
    RunFinder(state, cpef::LOOKUPGRID, 100000);
}
void BM_EdgeFinderOctree(benchmark::State& state)
{
    RunFinder(state, cpef::OCTREE, 100000);
}
void BM_EdgeFinderAllPairs(benchmark::State& state)
{
    RunFinder(state, cpef::BRUTEFORCE, 5000);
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
        changed = unify ? engine->BooleanUnify(mesh) : engine->BooleanSubtract(mesh);
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(mesh->GetNumberOfTriangles());
    state.counters["changed"] = changed ? 1.0 : 0.0;
}

// The yardstick: the same mesh rasterised into a fresh stock of the engine's grid.
void RunRasterisation(benchmark::State& state, std::int32_t model, float precision)
{
    const MeshF& mesh = BooleanSphere();
    const std::unique_ptr<Ardeval::qnvEngine> engine = BooleanEngine(model, precision);
    Ardeval::qnvWorkpiece& model_stock = *engine->GetWorkpiece();
    const Ardeval::qnvWorkpiece::Scaling* s = model_stock.GetFieldScalings();
    const Ardeval::qnvWorkpiece::Scaling scalings[3] = {s[0], s[1], s[2]};
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Ardeval::qnvWorkpiece> fresh;
        if (model == 1)
        {
            auto field = std::make_unique<Ardeval::qnvFieldWorkpiece>();
            field->InitializeFromGeometry(*model_stock.GetInitialGeometry(), 0.0f, Ardeval::qnvWorkpiece::Box(),
                                          precision, Ardeval::qnvWorkpiece::Box());
            fresh = std::move(field);
        }
        else
        {
            auto ext = std::make_unique<Ardeval::qnvExtFieldWorkpiece>();
            ext->SetTemporary(true);
            ext->SetDirectionMode(true);
            Ardeval::qnvWorkpiece::Box world(model_stock.GetWorldBoxMin(), model_stock.GetWorldBoxMax());
            ext->InitializeWorldFromScaling(scalings[0], scalings[1], scalings[2], world,
                                            model_stock.GetRequestedPrecision());
            fresh = std::move(ext);
        }
        state.ResumeTiming();
        if (model == 1)
            benchmark::DoNotOptimize(Ardeval::qnvMeshImport::AddMeshToFieldWorkpiece(
                mesh, static_cast<Ardeval::qnvFieldWorkpiece&>(*fresh), true, nullptr));
        else
            Ardeval::qnvMeshImport::AddMeshToWorkpiece(mesh, static_cast<Ardeval::qnvExtFieldWorkpiece&>(*fresh),
                                                       false, nullptr);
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
} // namespace

BENCHMARK(BM_RasterisationThreeDirections)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BooleanUnifyThreeDirections)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BooleanSubtractThreeDirections)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RasterisationThreeAxis)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BooleanUnifyThreeAxis)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BooleanSubtractThreeAxis)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MeshRepairPocket)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EdgeFinderLookUpGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeFinderOctree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeFinderAllPairs)->Unit(benchmark::kMillisecond);
