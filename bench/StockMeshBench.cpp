// The stock surface through the facade on the pocket of EngineCutBench (the
// 100 x 100 x 20 mm box at 0.1 mm, 1001 x 1001 z nails, 1,000 level moves of
// a 10 mm ball): data model 2 by the marching-segments walk (GetMesh into
// memory, GetMesh into an STL file, the light-mesh Triangulate), data model
// 3 (1001 x 1001 x 201 nails) through the render manager's export at 1, 2,
// 4 and 8 threads, and beside them the yardstick of a plain mesher writing
// two triangles per cell of the same z nails' top heights. The peer binary
// (bench/peers/stockmesh.cmake) adds OpenVDB's volumeToMesh. Each case
// reports triangles, triangles per second and the peak resident memory; at
// exit the ratios to the yardsticks and the thread speed-ups are printed.
#include "ExtFieldSurfaceBenchStock.h"
#include "PlainHeightFieldMesher.h"
#include "ScopedSettingSupport.h"
#include "StockMeshBenchTimes.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvStockSurfaceMesh.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvLightMesh.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <mesh/qnTMesh.h>

#include "MeshBytesHash.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <omp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace stockmeshbench
{
namespace
{
using namespace Ardeval;

Ardeval::qnvEngine& ModelTwoEngine()
{
    static std::unique_ptr<Ardeval::qnvEngine> engine = extfieldsurfacebench::MakePocketEngine(2);
    return *engine;
}

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void Report(benchmark::State& state, const std::string& name, std::size_t triangles, double seconds)
{
    state.counters["triangles"] = double(triangles);
    state.counters["triangles/s"] =
        benchmark::Counter(double(triangles) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak RSS MB"] = PeakResidentMegabytes();
    if (state.iterations() > 0)
        Times().Add(name, seconds / double(state.iterations()));
}

std::uint64_t MeshHash(const cadcam::qnTMesh<float>& mesh)
{
    // The seed of the hashes this bench has always printed.
    return benchhash::MeshBytesHash(mesh, benchhash::Normals::Left, 1469598103934665603ull);
}

std::string HashLabel(std::uint64_t hash)
{
    char text[32];
    std::snprintf(text, sizeof text, "hash %016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The bench loop of an in-memory GetMesh: the last mesh's triangle count and
// the wall time of all iterations; the last mesh's hash as the label.
std::pair<std::size_t, double> RunGetMesh(benchmark::State& state, qnvEngine& engine)
{
    std::size_t triangles = 0;
    std::uint64_t hash = 0;
    const double start = omp_get_wtime();
    for (auto _ : state)
    {
        const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh = engine.GetMesh(misc::qnstring(), 0.0f);
        triangles = mesh->GetTriangles().size();
        benchmark::DoNotOptimize(mesh.Get());
        state.PauseTiming();
        hash = MeshHash(*mesh);
        state.ResumeTiming();
    }
    const double seconds = omp_get_wtime() - start;
    state.SetLabel(HashLabel(hash));
    return {triangles, seconds};
}

void BM_Model2GetMesh(benchmark::State& state)
{
    const auto [triangles, seconds] = RunGetMesh(state, ModelTwoEngine());
    Report(state, "model 2 GetMesh", triangles, seconds);
}
BENCHMARK(BM_Model2GetMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Model2GetMeshToFile(benchmark::State& state)
{
    qnvEngine& engine = ModelTwoEngine();
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string((tmp != nullptr && *tmp != '\0') ? tmp : "/tmp") + "/StockMeshBench.stl";
    const double start = omp_get_wtime();
    for (auto _ : state)
        engine.GetMesh(misc::qnstring(std::wstring(path.begin(), path.end())), 0.0f);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    long bytes = 84;
    if (file != nullptr)
    {
        std::fseek(file, 0, SEEK_END);
        bytes = std::ftell(file);
        std::fclose(file);
    }
    std::remove(path.c_str());
    const double seconds = omp_get_wtime() - start;
    Report(state, "model 2 GetMesh to file", std::size_t(bytes - 84) / 50u, seconds);
}
BENCHMARK(BM_Model2GetMeshToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Model2LightTriangulate(benchmark::State& state)
{
    qnvEngine& engine = ModelTwoEngine();
    qnvExtFieldWorkpiece& stock = *engine.GetExtFieldWorkpiece();
    const misc::qnAutoPointer<qnvTriangulator> triangulator = stock.GetTriangulator();
    const float offset[3] = {0.0f, 0.0f, 0.0f}, scale[3] = {0.1f, 0.1f, 1.0f};
    std::size_t triangles = 0;
    const double start = omp_get_wtime();
    for (auto _ : state)
    {
        const qnvLightMesh* light = triangulator->Triangulate(nullptr, stock, offset, scale);
        triangles = light->indices.size() / 3 + light->triangleVertices.size() / 3;
        benchmark::DoNotOptimize(light);
    }
    const double seconds = omp_get_wtime() - start;
    Report(state, "model 2 Triangulate", triangles, seconds);
}
BENCHMARK(BM_Model2LightTriangulate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pass takes its team size from "TriangulateOpenMPThreads" (else at
// most 4), not from omp_set_num_threads: both are set for the case.
class CaseThreads
{
public:
    explicit CaseThreads(int threads)
        : m_setting(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads), m_before(omp_get_max_threads())
    {
        omp_set_num_threads(threads);
    }
    ~CaseThreads() { omp_set_num_threads(m_before); }
    CaseThreads(const CaseThreads&) = delete;
    CaseThreads& operator=(const CaseThreads&) = delete;

private:
    settingstest::ScopedSetting<std::int32_t> m_setting;
    int m_before;
};

void BM_Model3GetMesh(benchmark::State& state)
{
    qnvEngine& engine = extfieldsurfacebench::PocketEngine();
    const int threads = int(state.range(0));
    const CaseThreads team(threads);
    const auto [triangles, seconds] = RunGetMesh(state, engine);
    Report(state, "model 3 GetMesh " + std::to_string(threads), triangles, seconds);
}
BENCHMARK(BM_Model3GetMesh)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The render-manager export's phases: the pass (parallel extraction,
// sequential repair and hand-over), the mesh handler's FillMesh (the join
// of the collected corners within 1e-6) and the closing of T-junctions.
void BM_Model3ExportPhases(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = extfieldsurfacebench::PocketStock();
    const int threads = int(state.range(0));
    const CaseThreads team(threads);
    // The export's own visualiser, configured for the stock as the engine
    // does before every pass, with the two values the export switches.
    // Without its simulation list the pass itself makes other triangles
    // (1,130,192 against GetMesh's 1,118,352 here).
    qnvEngine& engine = extfieldsurfacebench::PocketEngine();
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = engine.GetParameters()->GetVertexDataVisualizer();
    engine.ConfigureVertexDataVisualizer(*visualizer, stock);
    if (stock.GetEngineSharedData().IsNull())
        stock.SetEngineSharedData(visualizer);
    const bool edges = visualizer->GetShowColorEdges();
    const std::int32_t quality = visualizer->GetMeshQuality();
    visualizer->SetShowColorEdges(false);
    visualizer->SetMeshQuality(engine.GetMeshExportQuality());
    double pass = 0.0, fill = 0.0, close = 0.0, repair = 0.0, handOver = 0.0, triangulate = 0.0;
    std::size_t triangles = 0;
    std::uint64_t hash = 0;
    for (auto _ : state)
    {
        qnMeshPrimitivesHandler handler;
        qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
        const qnTriangulationFilter filters = CreateEdgeVertexDataFilter(stock);
        const double t0 = omp_get_wtime();
        const qnvExtFieldRenderManager::PassReport report =
            stock.GetRenderManager().PrepareRender(handler, selector, filters, false);
        const double t1 = omp_get_wtime();
        cadcam::qnTMesh<float> mesh(measures::qnUnitsFactory::Units(1));
        qnMeshPrimitivesHandler::FillMesh(handler, mesh);
        const double t2 = omp_get_wtime();
        CloseTJunctions(mesh);
        close += omp_get_wtime() - t2;
        fill += t2 - t1;
        pass += t1 - t0;
        triangulate += report.triangulateSeconds;
        repair += report.repairSeconds;
        handOver += report.handOverSeconds;
        triangles = mesh.GetTriangles().size();
        hash = MeshHash(mesh);
    }
    visualizer->SetShowColorEdges(edges);
    visualizer->SetMeshQuality(quality);
    const double n = double(state.iterations());
    if (threads == 1 && n > 0)
    {
        // Amdahl on one thread's phases: the repair and the hand-over run in
        // array order on the calling thread, batch by batch, whatever the
        // team; even with everything else spread over 8 threads without
        // loss the export cannot gain more than this.
        const double total = pass + fill + close, fixed = repair + handOver;
        Times().Note("model 3 export speed-up bound 1 -> 8 threads, repair and hand-over serial",
                     total / (fixed + (total - fixed) / 8.0));
        Times().Note("model 3 export speed-up bound 1 -> 8 threads, also FillMesh serial",
                     total / (fixed + fill + (total - fixed - fill) / 8.0));
    }
    state.counters["pass ms"] = 1e3 * pass / n;
    state.counters["triangulate ms"] = 1e3 * triangulate / n;
    state.counters["repair ms"] = 1e3 * repair / n;
    state.counters["hand-over ms"] = 1e3 * handOver / n;
    state.counters["FillMesh ms"] = 1e3 * fill / n;
    state.counters["CloseTJunctions ms"] = 1e3 * close / n;
    state.SetLabel(HashLabel(hash));
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_Model3ExportPhases)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainTwoTriangleMesher(benchmark::State& state)
{
    int nx = 0, ny = 0;
    const std::vector<float> heights =
        extfieldsurfacebench::TopHeights(*ModelTwoEngine().GetExtFieldWorkpiece(), nx, ny);
    const int threads = int(state.range(0));
    std::vector<plainmesher::MeshVertex> vertices(std::size_t(nx) * std::size_t(ny));
    std::vector<std::uint32_t> indices(std::size_t(nx - 1) * std::size_t(ny - 1) * 6u);
    const double start = omp_get_wtime();
    for (auto _ : state)
    {
        plainmesher::MeshTopHeights(heights, nx, ny, extfieldsurfacebench::kSpacing, threads, vertices, indices);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    const double seconds = omp_get_wtime() - start;
    Report(state, "plain mesher " + std::to_string(threads), indices.size() / 3, seconds);
}
BENCHMARK(BM_PlainTwoTriangleMesher)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor of the data-model-2 GetMesh's fixed result on one thread: a new
// mesh of the walk's triangle soup (two top and two bottom triangles per
// cell, three points of its own per triangle, the cross product as the
// normal), written straight from the nails' top and bottom heights into
// reserved arrays; no case table, no vertex data, no walls.
void BM_Model2SoupFloor(benchmark::State& state)
{
    int nx = 0, ny = 0;
    const qnvExtFieldWorkpiece& stock = *ModelTwoEngine().GetExtFieldWorkpiece();
    const std::vector<float> top = extfieldsurfacebench::TopHeights(stock, nx, ny);
    const qnvListSurface& z = stock.GetSurface(2);
    std::vector<float> bottom(top.size(), 0.0f);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            if (const qnvSurfaceElementList* nail = z.GetNail(i, j))
                if (!nail->empty())
                    bottom[std::size_t(j) * std::size_t(nx) + std::size_t(i)] = nail->front().height + z.GetBaseOffset();
    using Mesh = cadcam::qnTMesh<float>;
    using Point = cadcam::qnTPoint3d<float>;
    const float h = extfieldsurfacebench::kSpacing;
    std::size_t triangles = 0;
    const double start = omp_get_wtime();
    for (auto _ : state)
    {
        const std::size_t cells = std::size_t(nx - 1) * std::size_t(ny - 1);
        Mesh::PointVectorPtr points(new Mesh::PointVector);
        Mesh::TriangleVectorPtr faces(new Mesh::TriangleVector);
        points->reserve(cells * 12u);
        faces->reserve(cells * 4u);
        const auto emit = [&](const Point& a, const Point& b, const Point& c)
        {
            const std::uint32_t n = std::uint32_t(points->size());
            points->push_back(a);
            points->push_back(b);
            points->push_back(c);
            faces->emplace_back(n, n + 1, n + 2, (b - a).Cross(c - a));
        };
        for (int i = 0; i + 1 < nx; ++i)
            for (int j = 0; j + 1 < ny; ++j)
            {
                const std::size_t k = std::size_t(j) * std::size_t(nx) + std::size_t(i);
                const float x0 = float(i) * h, x1 = x0 + h, y0 = float(j) * h, y1 = y0 + h;
                const Point t0(x0, y0, top[k]), t1(x1, y0, top[k + 1]), t2(x1, y1, top[k + std::size_t(nx) + 1]),
                    t3(x0, y1, top[k + std::size_t(nx)]);
                const Point b0(x0, y0, bottom[k]), b1(x1, y0, bottom[k + 1]),
                    b2(x1, y1, bottom[k + std::size_t(nx) + 1]), b3(x0, y1, bottom[k + std::size_t(nx)]);
                emit(t0, t1, t2);
                emit(t0, t2, t3);
                emit(b0, b2, b1);
                emit(b0, b3, b2);
            }
        const misc::qnAutoPointer<Mesh> mesh(new Mesh(points, faces, measures::qnUnitsFactory::Units(1)));
        triangles = mesh->GetTriangles().size();
        benchmark::DoNotOptimize(mesh.Get());
    }
    const double seconds = omp_get_wtime() - start;
    Report(state, "model 2 soup floor", triangles, seconds);
}
BENCHMARK(BM_Model2SoupFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
} // namespace stockmeshbench
