// Drawing the pocketed stock through the scene output, whole and cut open by
// section planes with caps: the 1,000-move pocket of the cutting benchmark
// in a 3-axis stock of 1001 x 1001 nails and in a three-direction stock of
// the same job at 0.5 mm, one OSMesa context of 1024 x 768 with lighting.
//
// BM_Section/<model>/<mode>: slot 3 with mode 0 the whole stock, 1 the
// primary plane x = 50 with caps, 2 both planes in union with caps; the
// render data is built before the timed loop, so a frame replays the lists
// or buffers the render managers keep. BM_Yardstick/<model>/<passes>: the
// same triangles (read back from the render managers' groups) drawn from
// client memory in a plain glDrawArrays loop, once per full pass of the
// mode. BM_DepthImage and BM_Pick time the depth image of the whole stock
// and one picked pixel (reported only).
//
// Goals, printed at exit: the whole draw at least as fast as one yardstick
// pass; a sectioned draw within 1.2 times the yardstick of the same passes.
#include "ClientTriangleCopy.h"
#include "PocketEngine.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnRefineHelpers.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace
{
using namespace Ardeval;
using GL = ArdevalUtil::qnGLFunctions;
using Point = cadcam::qnTPoint3d<float>;

// Full passes of slot 3 per frame on the buffer path: the whole stock one;
// one plane with caps the visible pass and two stencil passes; both planes
// in union two visible passes and two stencil passes per plane.
constexpr int kPasses[3] = {1, 3, 6};

using ClientCopy = benchyardstick::ClientTriangleCopy;

std::unique_ptr<qnvEngine> Pocket(std::int32_t model)
{
    std::unique_ptr<qnvEngine> engine = pocketengine::PocketStock("SectionDrawBench", model);
    if (model == 3)
    {
        engine->SetPrecision(0.5f);
        engine->SetStockCube(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop),
                             Point(3e38f, 3e38f, 3e38f), Point(-3e38f, -3e38f, -3e38f));
    }
    for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
        engine->Cut(pocketengine::At(m.start), pocketengine::At(m.end));
    engine->OnSimulationEnded();
    qnvWorkpiece& stock = *engine->GetWorkpiece();
    if (stock.GetEngineSharedData().IsNull())
        stock.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer()));
    return engine;
}

struct Scene
{
    explicit Scene(std::int32_t model) : context(1024, 768), engine(Pocket(model))
    {
        context.MakeCurrent();
        const GL::ScopedLock lock;
        output = std::make_unique<qnvOpenGLOutput>(
            nullptr, misc::qnAutoPointer<qnvDeferredRenderOperations>(new qnvDeferredRenderOperations()));
        output->SetResourceManager(&engine->GetGLResourceManager());
        View();
        Draw(0);
        ReadBackTriangles();
    }
    void View()
    {
        GL::glViewport(0, 0, 1024, 768);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::gluPerspective(40.0, 1024.0 / 768.0, 20.0, 800.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        GL::CallGluLookAt(190.0, -80.0, 150.0, 50.0, 50.0, 5.0, 0.0, 0.0, 1.0);
        const float light[4] = {0.3f, -0.5f, 1.0f, 0.0f};
        GL::glLightfv(GL::GL_LIGHT0, GL::GL_POSITION, light);
        GL::glEnable(GL::GL_LIGHTING);
        GL::glEnable(GL::GL_LIGHT0);
        GL::glEnable(GL::GL_DEPTH_TEST);
    }
    void Clear() { GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT | GL::GL_STENCIL_BUFFER_BIT); }
    void Planes(int mode)
    {
        qnvSectionPlanePair& pair = *output->GetSectionPlane();
        pair.primary.Set(Point(-1, 0, 0), 50.0f, mode >= 1);
        pair.secondary.Set(Point(0, -1, 0), 40.0f, mode >= 2);
        pair.unite = true;
        pair.caps = true;
    }
    void Draw(int mode)
    {
        Planes(mode);
        Clear();
        output->DrawWorkpiece(engine->GetStockHolder(), qnvOpenGLOutput::RenderCells(), nullptr,
                              qnvStockDrawOptions());
        GL::glFinish();
    }
    void ReadBackTriangles()
    {
        qnvWorkpiece& stock = *engine->GetWorkpiece();
        if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock))
        {
            for (qnvStockSubVolume& record : *field->GetSubVolumes())
                record.changed = true;
            qnvHeightFieldRenderManager& manager = field->GetRenderManager();
            manager.BeginRender(field->GetSubVolumes()->size(), true);
            qnvRenderProgressThrottle throttle;
            const auto& s = field->GetXYScalings();
            const float origin[3] = {s[0].origin, s[1].origin, field->GetFieldBox().min.z};
            const float scale[3] = {s[0].spacing, s[1].spacing, 1.0f};
            manager.Render(field->GetSubVolumes(), *field, origin, scale, throttle, &client);
            // The output's own drawing takes its own render cycle again.
            manager.EndRender();
            for (qnvStockSubVolume& record : *field->GetSubVolumes())
                record.changed = true;
            Draw(0);
        }
        else if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
        {
            qnRendererPrimitivesHandler handler(*three, &client, RenderOptions::RenderOptions(), nullptr);
            qnRendererSubvolumeSelector selector(*three, nullptr, true, false,
                                                 qnRendererSubvolumeSelector::Everything());
            three->GetRenderManager().PrepareRender(
                handler, selector, CreateStandardTriangulationFilter(*three, qnRendererSubvolumeSelector::Everything()),
                false);
        }
    }

    ArdevalUtil::qnOffscreenGLContext context;
    std::unique_ptr<qnvEngine> engine;
    std::unique_ptr<qnvOpenGLOutput> output;
    ClientCopy client;
};

// One scene per model, each in its own context, kept to the end of the
// process (made current again when asked for).
Scene& TheScene(std::int32_t model)
{
    static std::map<std::int32_t, Scene*> scenes;
    static std::unique_ptr<GL::ScopedLock> selection;
    selection.reset();
    Scene*& scene = scenes[model];
    if (scene == nullptr)
        scene = new Scene(model);
    scene->context.MakeCurrent();
    selection = std::make_unique<GL::ScopedLock>();
    return *scene;
}

// Milliseconds per frame: [model][mode] for the output, [model][passes] for the yardstick.
std::map<std::int32_t, std::map<int, double>> g_section, g_yardstick;

double Milliseconds(std::chrono::steady_clock::time_point start, const benchmark::State& state)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? ms / double(state.iterations()) : 0.0;
}

// The goals against the yardstick of the same passes.
struct Goals
{
    ~Goals()
    {
        for (const auto& model : g_section)
            for (const auto& mode : model.second)
            {
                const int passes = kPasses[mode.first];
                const auto y = g_yardstick[model.first].find(passes);
                if (y == g_yardstick[model.first].end() || y->second <= 0.0)
                    continue;
                const double ratio = mode.second / y->second;
                const double goal = mode.first == 0 ? 1.0 : 1.2;
                std::printf("%s mode %d: %.2f ms (%.1f fps, %d passes), yardstick %.2f ms, ratio %.2f, goal <= %.1f: "
                            "%s\n",
                            model.first == 1 ? "3-axis" : "three-direction", mode.first, mode.second,
                            1000.0 / mode.second, passes, y->second, ratio, goal, ratio <= goal ? "met" : "MISSED");
            }
    }
} g_goals;

void BM_Section(benchmark::State& state)
{
    const std::int32_t model = std::int32_t(state.range(0));
    const int mode = int(state.range(1));
    Scene& scene = TheScene(model);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        scene.Draw(mode);
    g_section[model][mode] = Milliseconds(start, state);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["passes"] = kPasses[mode];
    state.counters["triangles"] = double(scene.client.Triangles());
    state.SetLabel(model == 1 ? "3-axis" : "three-direction");
}
BENCHMARK(BM_Section)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Args({3, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Yardstick(benchmark::State& state)
{
    const std::int32_t model = std::int32_t(state.range(0));
    const int passes = int(state.range(1));
    Scene& scene = TheScene(model);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        scene.Clear();
        for (int k = 0; k < passes; ++k)
            scene.client.Draw();
        GL::glFinish();
    }
    g_yardstick[model][passes] = Milliseconds(start, state);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(scene.client.Triangles());
}
BENCHMARK(BM_Yardstick)
    ->Args({1, 1})
    ->Args({1, 3})
    ->Args({1, 6})
    ->Args({3, 1})
    ->Args({3, 3})
    ->Args({3, 6})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DepthImage(benchmark::State& state)
{
    Scene& scene = TheScene(std::int32_t(state.range(0)));
    scene.Draw(0);
    qnvDepthImage image;
    for (auto _ : state)
        scene.output->GetDepthImage(image, *scene.engine->GetWorkpiece(), false);
    state.counters["samples"] = double(image.depthBuffer.size());
}
BENCHMARK(BM_DepthImage)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pick(benchmark::State& state)
{
    Scene& scene = TheScene(std::int32_t(state.range(0)));
    scene.Draw(1);
    Point point;
    float pixel = 0.0f;
    int hits = 0;
    for (auto _ : state)
        hits += scene.output->GetPointAtPixel(512, 384, point, pixel) ? 1 : 0;
    state.counters["hit"] = hits > 0 ? 1 : 0;
}
BENCHMARK(BM_Pick)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
