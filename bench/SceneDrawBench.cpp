// The whole scene drawn by qnvEngine::Draw: the pocket of bench/PocketEngine.h
// cut into the 3-axis stock (data model 1, 1001 x 1001 nails), the ball end
// mill shown at its last position and the intended part as the target (its
// height field at about 0.32 mm, about 200,000 triangles), in one 1024 x 768
// OSMesa context under a lit view of the whole stock.
//
// BM_SceneDraw: Draw with nothing changed between frames, on the
// vertex-buffer path ("UseVBOs3Axis" on, 1), the display-list path (0), and
// the vertex-buffer path with 10 measurement points shown (2), and with the
// labels of 100 gouges beside them (3): the target's floor carries 100 bumps
// 0.4 mm above the pocket's floor, each a gouge of its own.
// BM_Yardstick: the stock's triangles (its groups as Render sends them) and
// the target's drawn from client memory in a plain glDrawArrays loop with
// the same matrices and lighting (the tool's few elements are left out). BM_SchemeChangeDraw: one entry of the tool scheme
// re-coloured (value kept), then Draw in the tool colours (draw mode 2): a
// full redraw of every sub-volume;
// its counters show that no move is simulated again and that the stock's
// render sub-volumes stay the same grid.
//
// BM_SchemeChangeDrawThreeDirections: the same change on the job's
// three-direction stock at 0.5 mm, whose redraw triangulates again.
// BM_RecolourYardstick: the stock's kept triangles re-coloured by the
// visualiser's lookup from their nails' vertex data and drawn by the plain
// loop with the target's.
//
// Goals: BM_SceneDraw on the vertex-buffer path at most 1.25 x the
// yardstick; BM_SchemeChangeDraw at most 2.5 x BM_RecolourYardstick.
#include "ClientTriangleCopy.h"
#include "PocketEngine.h"
#include "TargetMeshTestSupport.h"

#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvColorScheme.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnvLogStream.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using GL = ArdevalUtil::qnGLFunctions;

struct Scene
{
    Scene() : context(1024, 768)
    {
        context.MakeCurrent();
        GL::ScopedLock lock;
        engine = pocketengine::CutPocket("SceneDrawBench", 1);
        engine->OnSimulationEnded();
        engine->SetToolVisibility(true);
        // The intended part: the pocket's heights sampled on a coarser grid.
        const std::vector<float> heights = pocketjob::PocketHeights(4);
        const auto height = [&](double x, double y)
        {
            const int i = std::min(pocketjob::kNails - 1, int(std::lround(x / pocketjob::kSpacing)));
            const int j = std::min(pocketjob::kNails - 1, int(std::lround(y / pocketjob::kSpacing)));
            // A bump of radius 1 mm every 8 mm from 14 to 86 in both directions.
            const double bx = x - 14.0 - 8.0 * std::round((x - 14.0) / 8.0);
            const double by = y - 14.0 - 8.0 * std::round((y - 14.0) / 8.0);
            const bool bump = x > 13.0 && x < 87.0 && y > 13.0 && y < 87.0 && bx * bx + by * by < 1.0;
            return double(heights[std::size_t(j) * pocketjob::kNails + std::size_t(i)]) + (bump ? 0.4 : 0.0);
        };
        target = targetmeshtest::MakeHeightField(0.0, 0.0, pocketjob::kSide, pocketjob::kSide, 316, 316, 0.0,
                                                 height, true);
        engine->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(target)), false);
        engine->SetTargetVisibility(true, -1);
        engine->SetTargetColor(0.2f, 0.4f, 1.0f, 1.0f, -1);
    }
    ~Scene()
    {
        context.MakeCurrent();
        GL::ScopedLock lock;
        engine.reset();
    }
    static void View()
    {
        GL::glViewport(0, 0, 1024, 768);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::gluPerspective(40.0, 1024.0 / 768.0, 10.0, 800.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        GL::CallGluLookAt(170.0, -70.0, 160.0, 50.0, 50.0, 5.0, 0.0, 0.0, 1.0);
        GL::glEnable(GL::GL_DEPTH_TEST);
        GL::glEnable(GL::GL_LIGHTING);
        GL::glEnable(GL::GL_LIGHT0);
        GL::glEnable(GL::GL_COLOR_MATERIAL);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
    }
    void Draw()
    {
        View();
        engine->Draw();
        GL::glFinish();
    }

    // Ten measurement points on the pocket's floor, picked from the picture.
    void AddMeasurementPoints()
    {
        Draw();
        engine->SetSelectionMode(7);
        for (int k = 0; k < 10; ++k)
        {
            cadcam::qnTPoint3d<float> vertex;
            float deviation = 0, moveId = 0;
            engine->Select(400 + 20 * k, 380, vertex, deviation, moveId, nullptr);
        }
        engine->SetSelectionMode(1);
    }

    ArdevalUtil::qnOffscreenGLContext context;
    std::unique_ptr<Ardeval::qnvEngine> engine;
    targetmeshtest::MeshF target{measures::qnUnitsFactory::Millimeters};
};

Scene& TheScene()
{
    // The engine logs while it goes: its log stream must outlive it.
    static const ArdevalUtil::LogStreamHandle stream = ArdevalUtil::GetDefaultOutputStream();
    static Scene scene;
    (void)stream;
    scene.context.MakeCurrent();
    return scene;
}

std::map<int, double> g_draw;
double g_yardstick = 0.0, g_schemeChange = 0.0, g_recolour = 0.0, g_schemeChange3 = 0.0;

double MeanMs(const benchmark::State& state, double seconds)
{
    return state.iterations() > 0 ? 1000.0 * seconds / static_cast<double>(state.iterations()) : 0.0;
}

void BM_SceneDraw(benchmark::State& state)
{
    Scene& scene = TheScene();
    GL::ScopedLock lock;
    Ardeval::qnvSetting<bool>& buffers = Ardeval::qnvEngineDebug::GetInstance()->m_UseVBOs3Axis;
    const bool saved = buffers.value;
    buffers.value = state.range(0) != 0;
    if (state.range(0) >= 2 && scene.engine->GetMeasurementPoints().empty())
        scene.AddMeasurementPoints();
    state.counters["points"] = double(scene.engine->GetMeasurementPoints().size());
    scene.engine->SetShowGougeLabels(state.range(0) == 3);
    if (state.range(0) == 3)
    {
        std::vector<ArdevalUtil::GougeReport> gouges;
        scene.engine->GetGougeList(gouges);
        const int most = Ardeval::qnvEngineDebug::GetInstance()->m_MaxNumberOfGougesToReport.value;
        state.counters["gouge labels"] = double(std::min<std::size_t>(gouges.size(), std::size_t(most)));
    }
    scene.engine->ForceRedraw();
    scene.Draw();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        scene.Draw();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    buffers.value = saved;
    scene.engine->SetShowGougeLabels(false);
    g_draw[int(state.range(0))] = MeanMs(state, seconds);
}
BENCHMARK(BM_SceneDraw)->Arg(1)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The target's triangles as a group of their own, in its colour.
std::vector<ArdevalUtil::qnvTriangleVertex> TargetVertices(const Scene& scene)
{
    std::vector<ArdevalUtil::qnvTriangleVertex> target;
    for (std::size_t t = 0; t < scene.target.GetNumberOfTriangles(); ++t)
    {
        const cadcam::qnTPoint3d<float> a = scene.target.GetTriangleVertex(t, 0);
        const cadcam::qnTPoint3d<float> b = scene.target.GetTriangleVertex(t, 1);
        const cadcam::qnTPoint3d<float> c = scene.target.GetTriangleVertex(t, 2);
        cadcam::qnTPoint3d<float> n = (b - a).Cross(c - a);
        n.Normalize();
        for (const cadcam::qnTPoint3d<float>* p : {&a, &b, &c})
        {
            ArdevalUtil::qnvTriangleVertex v{};
            v.position[0] = p->x;
            v.position[1] = p->y;
            v.position[2] = p->z;
            v.normal[0] = n.x;
            v.normal[1] = n.y;
            v.normal[2] = n.z;
            v.color[0] = 0.2f;
            v.color[1] = 0.4f;
            v.color[2] = 1.0f;
            v.color[3] = 1.0f;
            target.push_back(v);
        }
    }
    return target;
}

void BM_Yardstick(benchmark::State& state)
{
    Scene& scene = TheScene();
    GL::ScopedLock lock;
    benchyardstick::ClientTriangleCopy copy;
    scene.engine->ForceRedraw();
    scene.engine->Render(&copy);
    const std::vector<ArdevalUtil::qnvTriangleVertex> target = TargetVertices(scene);
    copy.SetTriangles(-1, target.data(), target.size(), false, nullptr, 0, nullptr);
    const std::size_t triangles = copy.Triangles();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Scene::View();
        copy.Draw();
        GL::glFinish();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["triangles"] = double(triangles);
    g_yardstick = MeanMs(state, seconds);
    // Render left the next drawing a full redraw.
    scene.Draw();
}
BENCHMARK(BM_Yardstick)->Unit(benchmark::kMillisecond)->UseRealTime();

// Per iteration: the first entry of the scheme re-coloured, its value
// kept, then the draw; the mean in milliseconds.
template <typename DrawCall>
double TimeSchemeChanges(benchmark::State& state, qnDravikArdevalColorScheme& scheme, const DrawCall& draw)
{
    double seconds = 0.0;
    int flip = 0;
    for (auto _ : state)
    {
        float value = 0, r = 0, g = 0, b = 0;
        scheme.GetItemData(0, value, r, g, b);
        const auto start = std::chrono::steady_clock::now();
        scheme.SetItemData(0, value, (flip++ % 2) != 0 ? 0.2f : 0.8f, g, b);
        draw();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return MeanMs(state, seconds);
}

void BM_SchemeChangeDraw(benchmark::State& state)
{
    Scene& scene = TheScene();
    GL::ScopedLock lock;
    qnDravikArdevalColorScheme* scheme = scene.engine->GetColorScheme(2);
    // In the tool colours, where the scheme shows.
    scene.engine->SetDrawMode(2);
    scene.Draw();
    const std::uint64_t simulated = scene.engine->GetSimulationPlayer()->nextMoveToSimulate;
    const std::int32_t moves = scene.engine->GetSimulationList()->moveList.GetMoveCount();
    auto* field = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(scene.engine->GetWorkpiece());
    const std::size_t subVolumes = field != nullptr ? field->GetRenderManager().GetSubVolumeCount() : 0;
    g_schemeChange = TimeSchemeChanges(state, *scheme, [&] { scene.Draw(); });
    state.counters["moves simulated again"] =
        double(scene.engine->GetSimulationPlayer()->nextMoveToSimulate - simulated) +
        double(scene.engine->GetSimulationList()->moveList.GetMoveCount() - moves);
    state.counters["sub-volumes"] = double(subVolumes);
    state.counters["sub-volume grid changed"] =
        field != nullptr && field->GetRenderManager().GetSubVolumeCount() != subVolumes ? 1.0 : 0.0;
    scene.engine->SetDrawMode(0);
}

// The yardstick of the scheme change: the kept triangles of the stock (as
// Render sends them in the tool colours), each vertex re-coloured by the
// visualiser's cached step lookup from the vertex data of its nail into the
// colour array, then the plain loop draws them with the target's.
void BM_RecolourYardstick(benchmark::State& state)
{
    Scene& scene = TheScene();
    GL::ScopedLock lock;
    scene.engine->SetDrawMode(2);
    benchyardstick::ClientTriangleCopy copy;
    scene.engine->ForceRedraw();
    scene.engine->Render(&copy);
    auto& field = dynamic_cast<Ardeval::qnvFieldWorkpiece&>(*scene.engine->GetWorkpiece());
    std::vector<std::pair<ArdevalUtil::qnvTriangleVertex*, Ardeval::qnvVertexData>> kept;
    for (auto& group : copy.groups)
        for (ArdevalUtil::qnvTriangleVertex& v : group.second)
        {
            const int i = std::clamp(int(std::lround(v.position[0] / pocketjob::kSpacing)), 0, pocketjob::kNails - 1);
            const int j = std::clamp(int(std::lround(v.position[1] / pocketjob::kSpacing)), 0, pocketjob::kNails - 1);
            kept.emplace_back(&v, field.GetNail(i, j).vertexData);
        }
    const std::vector<ArdevalUtil::qnvTriangleVertex> target = TargetVertices(scene);
    copy.SetTriangles(-1, target.data(), target.size(), false, nullptr, 0, nullptr);
    const Ardeval::qnvVertexDataVisualizer& visualizer = *scene.engine->GetParameters()->GetVertexDataVisualizer();
    Ardeval::qnvSimulationList& list = *scene.engine->GetSimulationList();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Ardeval::qnvMoveListView context(list, Ardeval::qnvLocalMoveList::Region());
        for (auto& k : kept)
        {
            Ardeval::qnvColorData c;
            visualizer.GetVertexColorCached(k.second, context, c);
            k.first->color[0] = c.red / 255.0f;
            k.first->color[1] = c.green / 255.0f;
            k.first->color[2] = c.blue / 255.0f;
            k.first->color[3] = c.alpha / 255.0f;
        }
        Scene::View();
        copy.Draw();
        GL::glFinish();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["vertices"] = double(kept.size());
    g_recolour = MeanMs(state, seconds);
    scene.engine->SetDrawMode(0);
    scene.Draw();
}
BENCHMARK(BM_RecolourYardstick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SchemeChangeDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same job in a three-direction stock at 0.5 mm: its full redraw after
// the scheme change runs the cube triangulation again; reported on its own.
void BM_SchemeChangeDrawThreeDirections(benchmark::State& state)
{
    Scene& scene = TheScene();
    GL::ScopedLock lock;
    std::unique_ptr<Ardeval::qnvEngine> engine = pocketengine::CutPocket("SceneDrawBench3", 3, 0.5f);
    engine->OnSimulationEnded();
    engine->SetToolVisibility(true);
    engine->SetDrawMode(2);
    const auto draw = [&]
    {
        Scene::View();
        engine->Draw();
        GL::glFinish();
    };
    draw();
    qnDravikArdevalColorScheme* scheme = engine->GetColorScheme(2);
    g_schemeChange3 = TimeSchemeChanges(state, *scheme, draw);
    engine.reset();
    (void)scene;
}
BENCHMARK(BM_SchemeChangeDrawThreeDirections)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Summary(benchmark::State& state)
{
    for (auto _ : state)
    {
    }
    if (g_yardstick > 0.0)
        std::printf(
            "scene draw: buffers %.2f ms, lists %.2f ms, buffers with 10 points %.2f ms, with 100 gouge labels "
            "too %.2f ms, yardstick %.2f ms: ratio %.2f (goal <= 1.25); scheme change and draw %.1f ms, "
            "re-colour yardstick %.1f ms: ratio %.2f (goal <= 2.5); three-direction stock at 0.5 mm: scheme "
            "change and draw %.1f ms\n",
            g_draw[1], g_draw[0], g_draw[2], g_draw[3], g_yardstick, g_draw[1] / g_yardstick, g_schemeChange,
            g_recolour, g_recolour > 0.0 ? g_schemeChange / g_recolour : 0.0, g_schemeChange3);
}
BENCHMARK(BM_Summary)->Iterations(1);
} // namespace
