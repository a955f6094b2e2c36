// The facade's render scene: the pocket of bench/PocketEngine.h cut through
// the public interface into the 3-axis stock (data model 1, 1001 x 1001
// nails) and the three-direction stock (data model 3), each rendered with
// qnvEngine::Render into a qnGLBufferRenderer of a 1024 x 768 OSMesa context
// under a view of the whole stock.
//
// BM_FullRender: ForceRedraw, then Render (every group anew), to glFinish;
// without (0) and with (1) the draw of the target's groups.
// BM_IncrementalRender: one further 10 mm move of the ball 0.5 mm deeper
// (cut outside the timed region), then Render of what it changed; without
// and with the draw. BM_DrawGroups: the target's groups from their vertex
// buffers. BM_Yardstick: the same triangles from client memory in a plain
// glDrawArrays loop. Counters: triangles, groups sent, frames per second.
// BM_FullRenderInTurn: the facade's full render of the 3-axis stock straight
// into the buffer target and the manager-level full update of the same stock
// (every record changed, the stock's height-field render manager into the
// same target), taken in turn, the order swapped every pass; medians.
// BM_DrawInTurn: the groups' draw and the yardstick, taken in turn likewise.
//
// Goals: the incremental render at least 20 times faster than the full one
// (both without the draw); the full render of the 3-axis stock within 1.1
// times the manager-level full update of bench/HeightFieldRenderBench.cpp;
// the draw of the groups at least as fast as the yardstick.
#include "PocketEngine.h"

#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnvLogStream.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace
{
using GL = ArdevalUtil::qnGLFunctions;

// Counts what Render sends and keeps a client copy of every triangle group.
class CountingCopy final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    explicit CountingCopy(ArdevalUtil::qnGLBufferRenderer& target) : m_target(target) {}
    void SetGroupVisibility(std::int32_t id, bool visible) override { m_target.SetGroupVisibility(id, visible); }
    void DeleteGroup(std::int32_t id) override
    {
        m_target.DeleteGroup(id);
        groups.erase(id);
    }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex* v, std::size_t count, bool indexed,
                      const std::uint32_t* indices, std::size_t indexCount,
                      const ArdevalUtil::qnvTriangleAttributes* attributes) override
    {
        m_target.SetTriangles(id, v, count, indexed, indices, indexCount, attributes);
        ++sent;
        std::vector<ArdevalUtil::qnvTriangleVertex>& out = groups[id];
        out.resize(indexed ? indexCount : count);
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = v[indexed ? indices[k] : k];
    }
    void SetLines(std::int32_t id, const ArdevalUtil::qnvLineVertex* v, std::size_t count, bool indexed,
                  const std::uint32_t* indices, std::size_t indexCount) override
    {
        m_target.SetLines(id, v, count, indexed, indices, indexCount);
    }
    std::size_t Triangles() const
    {
        std::size_t n = 0;
        for (const auto& g : groups)
            n += g.second.size() / 3;
        return n;
    }
    void DrawClientCopy() const
    {
        GL::glEnableClientState(GL::GL_VERTEX_ARRAY);
        GL::glEnableClientState(GL::GL_NORMAL_ARRAY);
        GL::glEnableClientState(GL::GL_COLOR_ARRAY);
        for (const auto& g : groups)
        {
            const ArdevalUtil::qnvTriangleVertex* v = g.second.data();
            GL::glVertexPointer(3, GL::GL_FLOAT, 40, v->position);
            GL::glNormalPointer(GL::GL_FLOAT, 40, v->normal);
            GL::glColorPointer(4, GL::GL_FLOAT, 40, v->color);
            GL::glDrawArrays(GL::GL_TRIANGLES, 0, static_cast<GL::GLsizei>(g.second.size()));
        }
        GL::glDisableClientState(GL::GL_VERTEX_ARRAY);
        GL::glDisableClientState(GL::GL_NORMAL_ARRAY);
        GL::glDisableClientState(GL::GL_COLOR_ARRAY);
    }
    std::size_t sent = 0;
    std::map<std::int32_t, std::vector<ArdevalUtil::qnvTriangleVertex>> groups;

private:
    ArdevalUtil::qnGLBufferRenderer& m_target;
};

struct Scene
{
    explicit Scene(std::int32_t model) : context(1024, 768)
    {
        context.MakeCurrent();
        GL::ScopedLock lock;
        engine = pocketengine::CutPocket("EngineRenderBench", model);
        engine->OnSimulationEnded();
        target.SetResourceManager(&engine->GetGLResourceManager());
        copy = std::make_unique<CountingCopy>(target);
        engine->Render(copy.get());
    }
    // The GL objects go in their own context, selected.
    ~Scene()
    {
        context.MakeCurrent();
        GL::ScopedLock lock;
        copy.reset();
        target.Clear();
        engine.reset();
    }
    void View() const
    {
        GL::glViewport(0, 0, 1024, 768);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::glOrtho(-70.0, 70.0, -52.5, 52.5, -200.0, 200.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        GL::glRotatef(-30.0f, 1.0f, 0.0f, 0.0f);
        GL::glTranslated(-50.0, -50.0, -10.0);
        GL::glEnable(GL::GL_DEPTH_TEST);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
    }
    void DrawGroups()
    {
        View();
        target.EnableTriangleArrays();
        for (const auto& group : target.GetTriangleGroups())
            if (group.second.visible)
                group.second.DrawTriangles(40, 16, 0, 28);
        target.DisableTriangleArrays();
        GL::glFinish();
    }
    // The next move of the pocket's ball, 0.5 mm deeper each time.
    void CutOneMore()
    {
        const float z = pocketjob::kTop - pocketjob::kDepth - 0.5f * static_cast<float>(1 + moves % 4);
        const float y = 10.0f + 8.0f * static_cast<float>(moves % 10);
        engine->Cut(pocketengine::At({20.0f, y, z}), pocketengine::At({30.0f, y, z}));
        engine->OnSimulationEnded();
        ++moves;
    }

    ArdevalUtil::qnOffscreenGLContext context;
    std::unique_ptr<Ardeval::qnvEngine> engine;
    ArdevalUtil::qnGLBufferRenderer target;
    std::unique_ptr<CountingCopy> copy;
    int moves = 0;
};

std::map<std::int32_t, std::unique_ptr<Scene>>& Scenes()
{
    // The engines log while they go: their log stream must outlive them.
    static const ArdevalUtil::LogStreamHandle stream = ArdevalUtil::GetDefaultOutputStream();
    static std::map<std::int32_t, std::unique_ptr<Scene>> scenes;
    (void)stream;
    return scenes;
}

Scene& SceneOf(std::int32_t model)
{
    std::unique_ptr<Scene>& s = Scenes()[model];
    if (!s)
        s = std::make_unique<Scene>(model);
    s->context.MakeCurrent();
    return *s;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Times of two passes taken in turn, and the median of their pairwise ratios.
struct InTurn
{
    std::vector<double> ours, peer, ratios;
    // The process's CPU time of each pass (with OMP_WAIT_POLICY=passive free of idle spinning).
    std::vector<double> oursCpu, peerCpu;
    void Add(double a, double b)
    {
        ours.push_back(a);
        peer.push_back(b);
        ratios.push_back(b > 0.0 ? a / b : 0.0);
    }
};

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1000.0 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
}

struct Figures
{
    std::map<std::pair<int, int>, double> full, incremental;
    std::map<int, double> draw, yardstick;
    InTurn fullInTurn;
    std::map<int, InTurn> drawInTurn;
    void Print()
    {
        if (!fullInTurn.ours.empty())
            std::printf("data model 1 in turn (%zu pairs): facade full render %.1f ms, manager full update %.1f ms: "
                        "ratio of medians %.3f, median ratio %.3f (goal <= 1.1)\n",
                        fullInTurn.ours.size(), Median(fullInTurn.ours), Median(fullInTurn.peer),
                        Median(fullInTurn.ours) / Median(fullInTurn.peer), Median(fullInTurn.ratios));
        if (!fullInTurn.oursCpu.empty())
            std::printf("data model 1 in turn, process CPU time: facade %.1f ms, manager %.1f ms: ratio of medians %.3f\n",
                        Median(fullInTurn.oursCpu), Median(fullInTurn.peerCpu),
                        Median(fullInTurn.oursCpu) / Median(fullInTurn.peerCpu));
        if (std::getenv("QN_BENCH_PAIRS") != nullptr)
            for (std::size_t k = 0; k < fullInTurn.ours.size(); ++k)
                std::printf("  pair %zu (%s first): facade %.1f ms, manager %.1f ms\n", k, k % 2 == 0 ? "facade" : "manager",
                            fullInTurn.ours[k], fullInTurn.peer[k]);
        for (const auto& d : drawInTurn)
            std::printf("data model %d in turn (%zu pairs): draw %.2f ms, yardstick %.2f ms: ratio of medians %.3f, "
                        "median ratio %.3f (goal <= 1)\n",
                        d.first, d.second.ours.size(), Median(d.second.ours), Median(d.second.peer),
                        Median(d.second.ours) / Median(d.second.peer), Median(d.second.ratios));
        for (const int model : {1, 3})
        {
            if (full.count({model, 0}) == 0)
                continue;
            std::printf("data model %d: full %.1f ms, incremental %.2f ms (%.1fx, goal 20), with draw %.1f / %.2f ms\n",
                        model, full[{model, 0}], incremental[{model, 0}], full[{model, 0}] / incremental[{model, 0}],
                        full[{model, 1}], incremental[{model, 1}]);
            if (draw.count(model) != 0 && yardstick.count(model) != 0)
                std::printf("data model %d: draw %.2f ms (%.1f fps), yardstick %.2f ms: ratio %.2f (goal <= 1)\n", model,
                            draw[model], 1000.0 / draw[model], yardstick[model], draw[model] / yardstick[model]);
        }
    }
} g_figures;

double MeanMs(const benchmark::State& state, double seconds)
{
    return state.iterations() > 0 ? 1000.0 * seconds / static_cast<double>(state.iterations()) : 0.0;
}

void BM_FullRender(benchmark::State& state)
{
    const int model = static_cast<int>(state.range(0)), draw = static_cast<int>(state.range(1));
    Scene& s = SceneOf(model);
    GL::ScopedLock lock;
    double seconds = 0.0;
    std::size_t sentBefore = s.copy->sent;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        s.engine->ForceRedraw();
        s.engine->Render(s.copy.get());
        GL::glFinish();
        if (draw != 0)
            s.DrawGroups();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["triangles"] = double(s.copy->Triangles());
    state.counters["groups"] = double(s.copy->sent - sentBefore) / double(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    g_figures.full[{model, draw}] = MeanMs(state, seconds);
}
BENCHMARK(BM_FullRender)->ArgsProduct({{1, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IncrementalRender(benchmark::State& state)
{
    const int model = static_cast<int>(state.range(0)), draw = static_cast<int>(state.range(1));
    Scene& s = SceneOf(model);
    GL::ScopedLock lock;
    double seconds = 0.0;
    std::size_t groups = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.CutOneMore();
        const std::size_t before = s.copy->sent;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        s.engine->Render(s.copy.get());
        GL::glFinish();
        if (draw != 0)
            s.DrawGroups();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        groups += s.copy->sent - before;
    }
    state.counters["triangles"] = double(s.copy->Triangles());
    state.counters["groups"] = double(groups) / double(std::max<std::int64_t>(state.iterations(), 1));
    g_figures.incremental[{model, draw}] = MeanMs(state, seconds);
}
BENCHMARK(BM_IncrementalRender)->ArgsProduct({{1, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawGroups(benchmark::State& state)
{
    const int model = static_cast<int>(state.range(0));
    Scene& s = SceneOf(model);
    GL::ScopedLock lock;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        s.DrawGroups();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["triangles"] = double(s.copy->Triangles());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    g_figures.draw[model] = MeanMs(state, seconds);
}
BENCHMARK(BM_DrawGroups)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Yardstick(benchmark::State& state)
{
    const int model = static_cast<int>(state.range(0));
    Scene& s = SceneOf(model);
    GL::ScopedLock lock;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        s.View();
        s.copy->DrawClientCopy();
        GL::glFinish();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["triangles"] = double(s.copy->Triangles());
    g_figures.yardstick[model] = MeanMs(state, seconds);
}
BENCHMARK(BM_Yardstick)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FullRenderInTurn(benchmark::State& state)
{
    Scene& s = SceneOf(1);
    GL::ScopedLock lock;
    auto* stock = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(s.engine->GetWorkpiece());
    if (stock == nullptr)
    {
        state.SkipWithError("no 3-axis stock");
        return;
    }
    auto facade = [&] {
        const auto start = std::chrono::steady_clock::now();
        s.engine->ForceRedraw();
        s.engine->Render(&s.target);
        GL::glFinish();
        return Seconds(start);
    };
    // What the facade's render asks of the manager, called directly.
    auto manager = [&] {
        const auto start = std::chrono::steady_clock::now();
        const Ardeval::qnvWorkpiece::SubVolumes list = stock->GetSubVolumes();
        for (Ardeval::qnvStockSubVolume& record : *list)
            record.changed = true;
        Ardeval::qnvHeightFieldRenderManager& m = stock->GetRenderManager();
        m.BeginRender(list->size(), true);
        const auto& xy = stock->GetXYScalings();
        const float origin[3] = {xy[0].origin, xy[1].origin, stock->GetFieldBox().min.z};
        const float scale[3] = {xy[0].spacing, xy[1].spacing, 1.0f};
        Ardeval::qnvRenderProgressThrottle throttle;
        m.Render(list, *stock, origin, scale, throttle, &s.target);
        GL::glFinish();
        return Seconds(start);
    };
    // The first passes fill the target's buffers and the caches; not counted.
    for (int warm = 0; warm < 2; ++warm)
    {
        facade();
        manager();
    }
    bool swap = false;
    for (auto _ : state)
    {
        double a = 0.0, b = 0.0, cpuA = 0.0, cpuB = 0.0;
        auto timed = [](auto& pass, double& wall, double& cpu) {
            const double before = ProcessCpuMs();
            wall = pass();
            cpu = ProcessCpuMs() - before;
        };
        if (swap)
        {
            timed(manager, b, cpuB);
            timed(facade, a, cpuA);
        }
        else
        {
            timed(facade, a, cpuA);
            timed(manager, b, cpuB);
        }
        swap = !swap;
        g_figures.fullInTurn.Add(1000.0 * a, 1000.0 * b);
        g_figures.fullInTurn.oursCpu.push_back(cpuA);
        g_figures.fullInTurn.peerCpu.push_back(cpuB);
    }
    state.counters["ratio"] = Median(g_figures.fullInTurn.ratios);
    state.counters["facade_ms"] = Median(g_figures.fullInTurn.ours);
    state.counters["manager_ms"] = Median(g_figures.fullInTurn.peer);
    // The caller's copy is brought back to the engine's groups.
    s.engine->ForceRedraw();
    s.engine->Render(s.copy.get());
}
BENCHMARK(BM_FullRenderInTurn)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawInTurn(benchmark::State& state)
{
    const int model = static_cast<int>(state.range(0));
    Scene& s = SceneOf(model);
    GL::ScopedLock lock;
    auto draw = [&] {
        const auto start = std::chrono::steady_clock::now();
        s.DrawGroups();
        return Seconds(start);
    };
    auto yardstick = [&] {
        const auto start = std::chrono::steady_clock::now();
        s.View();
        s.copy->DrawClientCopy();
        GL::glFinish();
        return Seconds(start);
    };
    InTurn& turn = g_figures.drawInTurn[model];
    draw();
    yardstick();
    bool swap = false;
    for (auto _ : state)
    {
        double a = 0.0, b = 0.0;
        if (swap)
        {
            b = yardstick();
            a = draw();
        }
        else
        {
            a = draw();
            b = yardstick();
        }
        swap = !swap;
        turn.Add(1000.0 * a, 1000.0 * b);
    }
    state.counters["ratio"] = Median(turn.ratios);
}
BENCHMARK(BM_DrawInTurn)->Arg(1)->Arg(3)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
// Last: the scenes go before the exit, and the figures are printed.
void BM_Summary(benchmark::State& state)
{
    for (auto _ : state)
    {
    }
    Scenes().clear();
    g_figures.Print();
}
BENCHMARK(BM_Summary)->Iterations(1);
} // namespace
