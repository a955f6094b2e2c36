// The turned stock's drawing by the rotational field renderer in one
// 1024 x 768 OSMesa context: a bar of 100 mm diameter and 200 mm length at
// 0.2 mm, turned to 60 mm over half its length (its profile written into the
// two 1-D fields), 48 angle steps, blocks of max(axial / 10, radial / 10)
// nails. BM_FullRebuild: InvalidateAll and Render on display lists and on
// vertex buffers. BM_Incremental: the block box of a facing move at the end
// face invalidated, then Render. BM_Replay: Render with nothing changed
// (the target's draw alone). The yardstick walks the same cells once with
// GetPairedCellPoints, revolves every segment over the same table into one
// array of positions and normals and draws it with one glDrawArrays
// (BM_YardstickBuildAndDraw, BM_YardstickDraw). Goals: rebuild <= 2 x the
// yardstick's build and draw, replay <= 1.25 x its draw, incremental
// <= 0.25 x the rebuild. Triangles per second are reported. Times are wall
// times: the rasteriser's threads do part of the work after the calls return.
#include "rendering/RotationalRenderTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvRotationalFieldRenderer.h>
#include <qnArdevalCore/turning/qnvCellPointPairing.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace Ardeval;
using GL = ArdevalUtil::qnGLFunctions;

rotationalrendertest::SteppedBar Bar()
{
    rotationalrendertest::SteppedBar bar;
    bar.length = 200.0f;
    bar.r1 = 50.0f;
    bar.r2 = 30.0f;
    bar.step = 100.0f;
    bar.spacing = 0.2f;
    return bar;
}

struct Scene
{
    Scene() : context(1024, 768)
    {
        context.MakeCurrent();
        lock = std::make_unique<GL::ScopedLock>();
        field = Bar().Make();
        const std::int32_t axial = field->radialNails->GetCount(), radial = field->axialNails->GetCount();
        edge = std::max(std::max(axial / 10, 1), radial / 10);
        GL::glViewport(0, 0, 1024, 768);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::glOrtho(-10.0, 210.0, -80.0, 80.0, -200.0, 200.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        GL::glEnable(GL::GL_DEPTH_TEST);
    }
    std::unique_ptr<qnvRotationalFieldRenderer> Make(bool buffers)
    {
        // The renderer picks the kind from the setting and the context.
        qnvEngineDebug::GetInstance()->m_UseVBOs5Axis.value = buffers;
        auto r = std::make_unique<qnvRotationalFieldRenderer>(*field, edge, 0, 0.9f, &resources, 48);
        r->GetRenderTarget();
        return r;
    }
    void Clear() { GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT); }

    ArdevalUtil::qnOffscreenGLContext context;
    std::unique_ptr<GL::ScopedLock> lock;
    ArdevalUtil::qnGLResourceManager resources;
    std::unique_ptr<qnvRotationalField> field;
    std::int32_t edge = 1;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// The yardstick's own revolution of every profile segment (oriented, no
// corner split) into one array.
struct Yardstick
{
    void Build(const qnvRotationalField& field)
    {
        data.clear();
        const auto table = qnvRotationalAxisBuilder::BuildAngleTable(48);
        qnvCellPointQueue queue;
        const qnvTDexelField1d& a = *field.radialNails;
        const qnvTDexelField1d& r = *field.axialNails;
        const std::int32_t jAxis = static_cast<std::int32_t>(std::floor(-r.scaling.origin / r.scaling.spacing));
        for (std::int32_t i = -1; i < a.GetCount(); ++i)
            for (std::int32_t j = std::max(-1, jAxis); j < r.GetCount(); ++j)
            {
                GetPairedCellPoints(a, r, i, j, queue);
                for (std::size_t k = 0; k + 1 < queue.size(); k += 2)
                {
                    CellEdgePoint p = queue[k], q = queue[k + 1];
                    if (p.edge > 3 ? q.walkEntry == 1 : p.walkEntry == 0)
                        std::swap(p, q);
                    if (p.y < 0.0f || q.y < 0.0f || (p.y == 0.0f && q.y == 0.0f))
                        continue;
                    for (std::size_t s = 1; s < table.size(); ++s)
                    {
                        const auto put = [&](const CellEdgePoint& v, std::size_t t)
                        {
                            const float c = table[t].first, sn = table[t].second;
                            const float out[6] = {v.x, v.y * c, v.y * sn, v.normal2d[0], v.normal2d[1] * c,
                                                  v.normal2d[1] * sn};
                            data.insert(data.end(), out, out + 6);
                        };
                        put(p, s - 1);
                        put(q, s - 1);
                        put(p, s);
                        put(q, s - 1);
                        put(q, s);
                        put(p, s);
                    }
                }
            }
    }
    void Draw() const
    {
        GL::glEnableClientState(GL::GL_VERTEX_ARRAY);
        GL::glEnableClientState(GL::GL_NORMAL_ARRAY);
        GL::glVertexPointer(3, GL::GL_FLOAT, 24, data.data());
        GL::glNormalPointer(GL::GL_FLOAT, 24, data.data() + 3);
        GL::glDrawArrays(GL::GL_TRIANGLES, 0, static_cast<GL::GLsizei>(data.size() / 6));
        GL::glDisableClientState(GL::GL_VERTEX_ARRAY);
        GL::glDisableClientState(GL::GL_NORMAL_ARRAY);
    }
    std::size_t Triangles() const { return data.size() / 18; }
    std::vector<float> data;
};

void BM_FullRebuild(benchmark::State& state)
{
    Scene& scene = GetScene();
    auto renderer = scene.Make(state.range(0) != 0);
    for (auto _ : state)
    {
        scene.Clear();
        renderer->InvalidateAll();
        renderer->Render(nullptr, RenderOptions::RenderOptions());
        GL::glFinish();
    }
    Yardstick y;
    y.Build(*scene.field);
    state.counters["triangles/s"] =
        benchmark::Counter(double(y.Triangles()), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(state.range(0) != 0 ? "vertex buffers" : "display lists");
}
BENCHMARK(BM_FullRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The profile box of a facing move at the end face: the last millimetre over
// the whole radius.
cadcam::qn2dBoundingBox<float> FacingMoveBox()
{
    cadcam::qn2dBoundingBox<float> box;
    box.min.Set(199.0f, 0.0f);
    box.max.Set(200.0f, 30.0f);
    return box;
}

void BM_Incremental(benchmark::State& state)
{
    Scene& scene = GetScene();
    auto renderer = scene.Make(state.range(0) != 0);
    renderer->Render(nullptr, RenderOptions::RenderOptions());
    const cadcam::qn2dBoundingBox<float> box = FacingMoveBox();
    for (auto _ : state)
    {
        scene.Clear();
        renderer->InvalidateBox(box);
        renderer->Render(nullptr, RenderOptions::RenderOptions());
        GL::glFinish();
    }
    state.counters["blocks"] = double(renderer->GetRebuiltCount());
    state.SetLabel(state.range(0) != 0 ? "vertex buffers" : "display lists");
}
BENCHMARK(BM_Incremental)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Replay(benchmark::State& state)
{
    Scene& scene = GetScene();
    auto renderer = scene.Make(state.range(0) != 0);
    renderer->Render(nullptr, RenderOptions::RenderOptions());
    for (auto _ : state)
    {
        scene.Clear();
        renderer->Render(nullptr, RenderOptions::RenderOptions());
        GL::glFinish();
    }
    Yardstick y;
    y.Build(*scene.field);
    state.counters["triangles/s"] =
        benchmark::Counter(double(y.Triangles()), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(state.range(0) != 0 ? "vertex buffers" : "display lists");
}
BENCHMARK(BM_Replay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YardstickBuildAndDraw(benchmark::State& state)
{
    Scene& scene = GetScene();
    Yardstick y;
    for (auto _ : state)
    {
        scene.Clear();
        y.Build(*scene.field);
        y.Draw();
        GL::glFinish();
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(y.Triangles()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_YardstickBuildAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YardstickDraw(benchmark::State& state)
{
    Scene& scene = GetScene();
    Yardstick y;
    y.Build(*scene.field);
    for (auto _ : state)
    {
        scene.Clear();
        y.Draw();
        GL::glFinish();
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(y.Triangles()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_YardstickDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load of a shared machine changes between cases: the yardstick, the
// full rebuild, the incremental update and the replay pass by pass on one
// path, with the ratios of their best passes. Every Render draws the whole
// stock, so the incremental update costs at least the replay: the ratio
// without the draw takes the replay off both sides.
void BM_Alternating(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Scene& scene = GetScene();
    auto renderer = scene.Make(state.range(0) != 0);
    renderer->Render(nullptr, RenderOptions::RenderOptions());
    const cadcam::qn2dBoundingBox<float> box = FacingMoveBox();
    Yardstick y;
    enum { kYardstickBuild, kYardstickDraw, kRebuild, kIncremental, kReplay, kSlots };
    double best[kSlots];
    std::fill(best, best + kSlots, 1e30);
    const auto timed = [&](int slot, auto&& pass) {
        scene.Clear();
        const Clock::time_point start = Clock::now();
        pass();
        GL::glFinish();
        best[slot] = std::min(best[slot], std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    for (auto _ : state)
    {
        timed(kYardstickBuild, [&] {
            y.Build(*scene.field);
            y.Draw();
        });
        timed(kYardstickDraw, [&] { y.Draw(); });
        timed(kRebuild, [&] {
            renderer->InvalidateAll();
            renderer->Render(nullptr, RenderOptions::RenderOptions());
        });
        timed(kIncremental, [&] {
            renderer->InvalidateBox(box);
            renderer->Render(nullptr, RenderOptions::RenderOptions());
        });
        timed(kReplay, [&] { renderer->Render(nullptr, RenderOptions::RenderOptions()); });
    }
    state.counters["rebuild_ms"] = best[kRebuild];
    state.counters["incremental_ms"] = best[kIncremental];
    state.counters["replay_ms"] = best[kReplay];
    state.counters["rebuild/yardstick"] = best[kRebuild] / best[kYardstickBuild];
    state.counters["replay/yardstick_draw"] = best[kReplay] / best[kYardstickDraw];
    state.counters["incremental/rebuild"] = best[kIncremental] / best[kRebuild];
    state.counters["incremental/rebuild_without_draw"] =
        (best[kIncremental] - best[kReplay]) / (best[kRebuild] - best[kReplay]);
    state.SetLabel(state.range(0) != 0 ? "vertex buffers" : "display lists");
}
BENCHMARK(BM_Alternating)->Arg(0)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
