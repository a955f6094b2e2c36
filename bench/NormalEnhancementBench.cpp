// What the simulation reports while it cuts, on the stock of the engine's
// cutting benchmark (100 x 100 x 20 mm at 0.1 mm, data model 3) and its
// 1,000-move pocket of a 10 mm ball end mill:
// - BM_EnhanceNormal: every cut surface point of the pocket cut with a
//   swinging tool axis (each move tilts it by up to 20 degrees about x, so
//   every move is stepped) through the engine's enhanced-normal callback in
//   an OpenMP loop on 1, 2, 4 and 8 threads; the yardstick in the same
//   process is a fresh query object per point (motion and tool rebuilt), on
//   a sample of the points.
// - BM_StockMeshEnhanced: GetMesh of the swinging pocket's stock with
//   "UseSweepDist" 0 and 1 (the elements' enhancement marks cleared before
//   each export).
// - BM_PocketTracking: the plain pocket's 1,000 Cut calls (and the end of the
//   simulation) with neither, with
//   colliding chunks (incremental detection on) and with engagement tracking
//   ("DebugEngagement", "ShowDebugMessages" off), and GetCollidingChunks of
//   the 1,000 moves; beside them the incremental detection alone, whose
//   chunk ids the collector reports (the colliding-chunks case runs with it
//   on), and the cutting results, a callback with the engagement handling's
//   two flags.
// The figures and the ratios against the goals are printed at exit.
#include "EngineToolTestSupport.h"
#include "PocketJob.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/comparison/SweepDistanceQuery.h>
#include <qnArdevalCore/comparison/qnvEngagementHandling.h>
#include <qnArdevalCore/simulation/NailCallbackSet.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;

MATH::Frame<float> Tilted(const Point& p, float angle)
{
    MATH::Frame<float> f;
    f.position = p;
    f.orientation.w = std::cos(angle / 2.0f);
    f.orientation.x = std::sin(angle / 2.0f);
    f.orientation.y = 0.0f;
    f.orientation.z = 0.0f;
    return f;
}

// With engagement, "DebugEngagement" is on when the stock is set up, which
// starts the tracking; it is set on the settings the engine reads, which the
// settings path above made anew.
std::unique_ptr<qnvEngine> PocketStock(bool engagement = false)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    qnvEngineDebug::SetDefaultSettingsFilePath(
        misc::qnstring(folder + "/NormalEnhancementBench-no-such-folder/ArdevalEngine.ini"));
    auto engine = std::make_unique<qnvEngine>();
    qnvEngineDebug::GetInstance()->m_DebugEngagement.value = engagement;
    qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = false;
    engine->ForceDataModel(3);
    engine->SetPrecision(pocketjob::kSpacing);
    const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop), none, noneMax);
    engine->SetTool(enginetooltest::ToolPointer(
                        roadtest::OneFluteTool(enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                    1);
    return engine;
}

// The pocket with the axis swinging about x: 8 degrees either way of a
// sine over the moves, at most 20 degrees between two corners.
float SwingAngle(std::size_t corner)
{
    return 0.14f * std::sin(1.3f * float(corner));
}

// Kept to the end of the process: destroyed at exit it would meet the
// engine registry already gone.
qnvEngine& SwingingPocket()
{
    static qnvEngine* engine = nullptr;
    if (engine == nullptr)
    {
        engine = PocketStock().release();
        const std::vector<pocketjob::Move> moves = pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth);
        for (std::size_t k = 0; k < moves.size(); ++k)
            engine->Cut(Tilted(moves[k].start, SwingAngle(k)), Tilted(moves[k].end, SwingAngle(k + 1)));
        engine->OnSimulationEnded();
    }
    return *engine;
}

struct SurfacePoint
{
    float position[3];
    float normal[3];
    std::int32_t move;
};

// Every cut surface point whose move is stepped, read with the enhancement off.
const std::vector<SurfacePoint>& CutPoints()
{
    static std::vector<SurfacePoint> points;
    if (!points.empty())
        return points;
    qnvEngine& engine = SwingingPocket();
    qnvExtFieldWorkpiece& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine.GetWorkpiece());
    const qnvMoveList& moves = engine.GetSimulationList()->moveList;
    const std::int32_t old = qnvEngineDebug::GetInstance()->m_UseSweepDist.value;
    qnvEngineDebug::GetInstance()->m_UseSweepDist.value = 0;
    std::vector<qnvNailPoint> nail;
    std::atomic<std::uint64_t> counter{0};
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int a = 0; a < surface.GetCountU(); ++a)
            for (int b = 0; b < surface.GetCountV(); ++b)
            {
                nail.clear();
                stock.CollectNailPoints(d, a, b, INT_MIN / 2, INT_MAX / 2, nail, counter);
                for (const qnvNailPoint& p : nail)
                {
                    const qnvVertexData& v = *p.vertexData;
                    if (!v.IsStampedByMove() || v.GetMoveIndex() >= moves.GetMoveCount() ||
                        (moves.GetMoveUnsafe(v.GetMoveIndex()).GetFlags() & 0x10000u) == 0)
                        continue;
                    points.push_back({{p.position[0], p.position[1], p.position[2]},
                                      {p.normal[0], p.normal[1], p.normal[2]},
                                      v.GetMoveIndex()});
                }
            }
    }
    qnvEngineDebug::GetInstance()->m_UseSweepDist.value = old;
    return points;
}

// Read by the printer at exit, after the function statics are gone.
std::map<std::string, double>& Figures()
{
    static auto* figures = new std::map<std::string, double>();
    return *figures;
}

void BM_EnhanceNormal(benchmark::State& state)
{
    qnvEngine& engine = SwingingPocket();
    const std::vector<SurfacePoint>& points = CutPoints();
    const int threads = int(state.range(0));
    qnvMoveListView view(*engine.GetSimulationList(), qnvLocalMoveList::Region());
    std::int64_t hits = 0;
    double total = 0.0;
    for (auto _ : state)
    {
        std::int64_t found = 0;
        const double start = omp_get_wtime();
#pragma omp parallel for schedule(dynamic, 4096) num_threads(threads) reduction(+ : found)
        for (std::int64_t i = 0; i < std::int64_t(points.size()); ++i)
        {
            const SurfacePoint& p = points[std::size_t(i)];
            float normal[3] = {p.normal[0], p.normal[1], p.normal[2]};
            found += engine.GetEnhancedNormal(view, p.move, p.position, normal) >= 0 ? 1 : 0;
        }
        state.SetIterationTime(omp_get_wtime() - start);
        total += omp_get_wtime() - start;
        hits = found;
    }
    state.counters["points/s"] =
        benchmark::Counter(double(points.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["points"] = double(points.size());
    state.counters["hits"] = double(hits);
    Figures()["enhance " + std::to_string(threads)] =
        total > 0.0 ? double(points.size()) * double(state.iterations()) / total : 0.0;
}
BENCHMARK(BM_EnhanceNormal)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// The cost the caches remove: a query object per point on every 500th point.
void BM_EnhanceNormalUncached(benchmark::State& state)
{
    qnvEngine& engine = SwingingPocket();
    const std::vector<SurfacePoint>& points = CutPoints();
    qnvMoveListView view(*engine.GetSimulationList(), qnvLocalMoveList::Region());
    std::size_t count = 0;
    double total = 0.0;
    for (auto _ : state)
    {
        const double start = omp_get_wtime();
        count = 0;
        for (std::size_t i = 0; i < points.size(); i += 500, ++count)
        {
            const SurfacePoint& p = points[i];
            float normal[3] = {p.normal[0], p.normal[1], p.normal[2]};
            SweepDistAdapter::SweepDistanceQuery fresh;
            benchmark::DoNotOptimize(fresh.EnhanceNormal(view, p.move, p.position, normal));
        }
        total += omp_get_wtime() - start;
    }
    state.counters["points/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
    Figures()["uncached"] = total > 0.0 ? double(count) * double(state.iterations()) / total : 0.0;
}
BENCHMARK(BM_EnhanceNormalUncached)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_StockMeshEnhanced(benchmark::State& state)
{
    qnvEngine& engine = SwingingPocket();
    qnvExtFieldWorkpiece& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine.GetWorkpiece());
    const std::int32_t use = std::int32_t(state.range(0));
    const std::int32_t old = qnvEngineDebug::GetInstance()->m_UseSweepDist.value;
    qnvEngineDebug::GetInstance()->m_UseSweepDist.value = use;
    std::size_t triangles = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Every element due again, so that each export enhances them all.
        for (int d = 0; d < 3; ++d)
        {
            qnvListSurface& surface = stock.GetSurface(d);
            for (int a = 0; a < surface.GetCountU(); ++a)
                for (int b = 0; b < surface.GetCountV(); ++b)
                    if (const qnvSurfaceElementList* nail = surface.GetNail(a, b))
                        for (const qnvSurfaceElement& e : *nail)
                            const_cast<qnvVertexData&>(e.vertexData).flag2 = 0;
        }
        engine.ForceRedraw();
        state.ResumeTiming();
        const double start = omp_get_wtime();
        qnvEngineInterface::MeshHolder mesh;
        engine.GetMesh(mesh, misc::qnstring(), 0.0f);
        seconds += omp_get_wtime() - start;
        triangles = mesh.IsNull() ? 0 : mesh->GetTriangles().size();
    }
    qnvEngineDebug::GetInstance()->m_UseSweepDist.value = old;
    state.counters["triangles"] = double(triangles);
    Figures()["mesh seconds " + std::to_string(use)] =
        state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_StockMeshEnhanced)->ArgName("UseSweepDist")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

class SilentChunks : public ArdevalUtil::qnvChunkDetectionHandler
{
    void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
};

// 0 neither, 1 colliding chunks, 2 engagement tracking, 3 the incremental
// chunk detection that colliding chunks need, without the collector, 4 the
// cutting results of the cutting part.
void BM_PocketTracking(benchmark::State& state)
{
    const int variant = int(state.range(0));
    double cutSeconds = 0.0, chunkSeconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<qnvEngine> engine = PocketStock(variant == 2);
        if (variant == 1 || variant == 3)
            engine->EnableIncrementalChunkDetection(
                misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new SilentChunks()));
        if (variant == 1)
            engine->SetCollidingChunksEnabled(true);
        // A peer of the engagement handling with its two flags (results at
        // once, no parallel moves) and little work per nail: the cutting results
        // of the cutting part.
        ArdevalUtil::qnFieldCoordinateScaling scalings[3];
        std::vector<qnvCuttingResult> zResults, yResults, xResults;
        if (variant == 4)
            engine->SetCuttingResultCallback_And_GetTransformationInfo(scalings, 0x00000001, &zResults, &yResults,
                                                                      &xResults);
        const std::vector<pocketjob::Move> moves = pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth);
        state.ResumeTiming();
        const double start = omp_get_wtime();
        for (const pocketjob::Move& m : moves)
            engine->Cut(Tilted(m.start, 0.0f), Tilted(m.end, 0.0f));
        if (variant == 2)
        {
            // The tracking ran: the last move has its engaged volume.
            float volume = 0.0f;
            std::vector<qnDravikArdeval::EngagementIntervals> heights, radii;
            engine->GetEngagmentAngles(volume, heights, radii);
            state.counters["tracking"] = engine->GetEngagementHandling().IsTracking() ? 1.0 : 0.0;
            state.counters["engaged volume"] = double(volume);
            state.counters["engaged levels"] = double(heights.size());
        }
        // The stock's pending cuts belong to the job.
        engine->OnSimulationEnded();
        cutSeconds = omp_get_wtime() - start;
        state.PauseTiming();
        if (variant == 1)
        {
            std::vector<MoveCollidingChunks> chunks;
            const double t0 = omp_get_wtime();
            engine->GetCollidingChunks(chunks);
            chunkSeconds = omp_get_wtime() - t0;
        }
        if (variant == 4)
            state.counters["results"] = double(zResults.size() + yResults.size() + xResults.size());
        engine.reset();
        qnvEngineDebug::GetInstance()->m_DebugEngagement.value = false;
        state.ResumeTiming();
    }
    const char* names[5] = {"neither", "colliding chunks", "engagement", "incremental detection only",
                            "cutting results"};
    Figures()[std::string("cut ") + names[variant]] = cutSeconds;
    if (variant == 1)
        Figures()["GetCollidingChunks"] = chunkSeconds;
    state.counters["cut s"] = cutSeconds;
}
BENCHMARK(BM_PocketTracking)->ArgName("variant")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

struct Printer
{
    ~Printer()
    {
        std::map<std::string, double>& f = Figures();
        std::printf("\nNormal enhancement figures\n");
        for (const auto& entry : f)
            std::printf("  %-28s %.6g\n", entry.first.c_str(), entry.second);
        const double one = f["enhance 1"], eight = f["enhance 8"], uncached = f["uncached"];
        if (one > 0.0 && eight > 0.0)
            std::printf("  8 threads / 1 thread: %.2f (goal >= 6)\n", eight / one);
        if (one > 0.0 && uncached > 0.0)
            std::printf("  cached / uncached (1 thread): %.1f (goal >= 20)\n", one / uncached);
        const double plain = f["mesh seconds 0"], enhanced = f["mesh seconds 1"];
        if (plain > 0.0 && enhanced > 0.0)
            std::printf("  enhanced / plain export: %.2f (goal <= 1.5)\n", enhanced / plain);
        const double neither = f["cut neither"];
        if (neither > 0.0)
        {
            std::printf("  colliding chunks / neither: %.3f (goal <= 1.10)\n", f["cut colliding chunks"] / neither);
            std::printf("  engagement / neither: %.3f (goal <= 1.15)\n", f["cut engagement"] / neither);
            const double results = f["cut cutting results"];
            if (results > 0.0)
                std::printf("  cutting results / neither: %.3f; engagement / cutting results: %.3f\n",
                            results / neither, f["cut engagement"] / results);
            const double detection = f["cut incremental detection only"];
            if (detection > 0.0)
                std::printf("  incremental detection only / neither: %.3f; colliding chunks / it: %.3f\n",
                            detection / neither, f["cut colliding chunks"] / detection);
        }
        std::printf("  GetCollidingChunks of 1,000 moves: %.3f ms (goal < 1)\n", 1e3 * f["GetCollidingChunks"]);
    }
} printer;
} // namespace
