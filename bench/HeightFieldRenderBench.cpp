// Rendering the 3-axis stock: the 100 x 100 x 20 box at 0.1 mm (1001 x 1001
// nails, 33 x 33 = 1,089 sub-volumes of 31 nails) after the 1,000-move pocket
// of the cutting benchmark, in one OSMesa context of 1024 x 768 with 24
// depth bits and a view of the whole stock.
//
// BM_FullUpdate: every sub-volume changed, Render into a GL target's vertex
// buffers (triangulation and upload, no draw), to glFinish; with
// "TriangulateOpenMPThreads" 1 and 4. BM_IncrementalUpdate: one further
// 10 mm move of the pocket's ball 0.5 mm deeper (cut outside the timed
// region), then Render of the changed sub-volumes only. BM_Draw: Draw of all
// groups from vertex buffers and from display lists, and the yardstick, the
// same triangles from client memory in a plain glDrawArrays loop. BM_Frame:
// full and incremental update each with the draw. Counters: triangles,
// changed sub-volumes, MB uploaded, frames per second.
//
// Goals: the incremental update at least 20 times faster than the full
// one; the vertex-buffer draw at least as fast as the yardstick; the full
// update on 4 threads at least 2.5 times faster than on 1 (on a loaded
// machine from the slowest thread's CPU time per update, counted apart).
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving
// for side-by-side passes in alternating order.
#include "ClientTriangleCopy.h"
#include "PocketJob.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using GL = ArdevalUtil::qnGLFunctions;
using pocketjob::kNails;
using pocketjob::kRadius;
using pocketjob::kSide;
using pocketjob::kSpacing;
using pocketjob::kTop;

using ClientCopy = benchyardstick::ClientTriangleCopy;

struct Scene
{
    Scene() : context(1024, 768)
    {
        context.MakeCurrent();
        lock = std::make_unique<GL::ScopedLock>();
        stock = std::make_unique<qnvFieldWorkpiece>();
        using Point = qnvFieldWorkpiece::Point;
        stock->InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(kSide, kSide, kTop)), 0.0f,
                                      qnvFieldWorkpiece::Box(), kSpacing, qnvFieldWorkpiece::Box());
        stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer()));
        const std::vector<float> heights = pocketjob::PocketHeights(4);
        for (int j = 0; j < kNails; ++j)
            for (int i = 0; i < kNails; ++i)
                stock->GetNail(i, j).height = heights[std::size_t(j) * kNails + std::size_t(i)];
        stock->MarkAllSubVolumesChanged();
        buffers = std::make_unique<qnvGLRenderTarget>(&resources, true);
        lists = std::make_unique<qnvGLRenderTarget>(&resources, false);
        manager.BeginRender(stock->GetSubVolumes()->size(), true);
        // Both GL targets and the client copy hold the whole pocketed stock.
        for (ArdevalUtil::qnvAbstractRendererBase* target :
             {&lists->GetRenderer(), static_cast<ArdevalUtil::qnvAbstractRendererBase*>(&client)})
        {
            stock->MarkAllSubVolumesChanged();
            Render(target);
        }
        stock->MarkAllSubVolumesChanged();
        Render(&buffers->GetRenderer());
        View();
    }
    ~Scene()
    {
        manager.EndRender();
        buffers.reset();
        lists.reset();
        lock.reset();
        context.Release();
    }
    void Render(ArdevalUtil::qnvAbstractRendererBase* target)
    {
        qnvRenderProgressThrottle throttle;
        const float origin[3] = {0.0f, 0.0f, 0.0f}, scale[3] = {kSpacing, kSpacing, 1.0f};
        manager.Render(stock->GetSubVolumes(), *stock, origin, scale, throttle, target);
    }
    void View()
    {
        GL::glViewport(0, 0, 1024, 768);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::glOrtho(-80.0, 80.0, -60.0, 60.0, -200.0, 200.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        GL::glRotatef(-50.0f, 1.0f, 0.0f, 0.0f);
        GL::glRotatef(-30.0f, 0.0f, 0.0f, 1.0f);
        GL::glTranslated(-50.0, -50.0, -10.0);
        GL::glEnable(GL::GL_DEPTH_TEST);
        GL::glEnable(0x4000);
    }
    void Clear() { GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT); }
    // One further 10 mm move of the ball 0.5 mm deeper; the sub-volumes it meets are changed.
    std::size_t CutOneMove()
    {
        const float y = 50.5f, x0 = 45.0f, x1 = 55.0f, z = kTop - pocketjob::kDepth - 0.5f - 0.001f * float(++cuts % 2);
        for (int j = int((y - kRadius) / kSpacing); j <= int((y + kRadius) / kSpacing); ++j)
            for (int i = int((x0 - kRadius) / kSpacing); i <= int((x1 + kRadius) / kSpacing); ++i)
            {
                const float px = float(i) * kSpacing, py = float(j) * kSpacing - y;
                const float dx = px < x0 ? x0 - px : px > x1 ? px - x1 : 0.0f;
                const float d2 = dx * dx + py * py;
                if (d2 < kRadius * kRadius)
                {
                    float& h = stock->GetNail(i, j).height;
                    h = std::min(h, z + kRadius - std::sqrt(kRadius * kRadius - d2));
                }
            }
        using Point = qnvFieldWorkpiece::Point;
        stock->InvalidateSubVolumes(qnvFieldWorkpiece::Box(Point(x0 - kRadius, y - kRadius, 0.0f),
                                                          Point(x1 + kRadius, y + kRadius, kTop)));
        std::size_t changed = 0;
        for (const auto& record : *stock->GetSubVolumes())
            changed += record.changed ? 1 : 0;
        return changed;
    }
    double UploadedMegabytes(bool changedOnly, const std::vector<bool>& changed) const
    {
        double bytes = 0.0;
        const std::int32_t base = manager.GetGroupBase();
        for (const auto& group : buffers->GetBufferRenderer().GetTriangleGroups())
        {
            const std::size_t m = std::size_t(group.first - base);
            if (changedOnly && (m >= changed.size() || !changed[m]))
                continue;
            bytes += 40.0 * group.second.vertexCount + 4.0 * group.second.count;
        }
        return bytes / 1e6;
    }
    std::vector<bool> ChangedRecords() const
    {
        std::vector<bool> changed;
        for (const auto& record : *stock->GetSubVolumes())
            changed.push_back(record.changed);
        return changed;
    }

    ArdevalUtil::qnOffscreenGLContext context;
    std::unique_ptr<GL::ScopedLock> lock;
    ArdevalUtil::qnGLResourceManager resources;
    std::unique_ptr<qnvFieldWorkpiece> stock;
    qnvHeightFieldRenderManager manager;
    std::unique_ptr<qnvGLRenderTarget> buffers;
    std::unique_ptr<qnvGLRenderTarget> lists;
    ClientCopy client;
    int cuts = 0;
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

struct ThreadScope
{
    explicit ThreadScope(int threads)
        : old(qnvEngineDebug::GetInstance()->m_TriangulateOpenMPThreads.value)
    {
        qnvEngineDebug::GetInstance()->m_TriangulateOpenMPThreads.value = threads;
    }
    ~ThreadScope() { qnvEngineDebug::GetInstance()->m_TriangulateOpenMPThreads.value = old; }
    int old;
};

void FullUpdate(Scene& s)
{
    s.stock->MarkAllSubVolumesChanged();
    s.Render(&s.buffers->GetRenderer());
    GL::glFinish();
}

// The scheduler's run time of every thread of the process, in ns by thread
// id: on a loaded machine the slowest thread's share, not the wall clock,
// tells what the threads saved.
std::map<long, double> ThreadRunTimes()
{
    std::map<long, double> times;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* e = readdir(tasks))
        {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream stat(std::string("/proc/self/task/") + e->d_name + "/schedstat");
            double ns = 0.0;
            if (stat >> ns)
                times[std::stol(e->d_name)] = ns;
        }
        closedir(tasks);
    }
    return times;
}

void BM_FullUpdate(benchmark::State& state)
{
    Scene& s = TheScene();
    ThreadScope threads(int(state.range(0)));
    const std::map<long, double> before = ThreadRunTimes();
    for (auto _ : state)
        FullUpdate(s);
    double slowest = 0.0, all = 0.0;
    for (const auto& t : ThreadRunTimes())
    {
        const auto b = before.find(t.first);
        const double spent = t.second - (b == before.end() ? 0.0 : b->second);
        slowest = std::max(slowest, spent);
        all += spent;
    }
    const double passes = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["slowest_thread_cpu_ms"] = slowest / passes / 1e6;
    state.counters["all_threads_cpu_ms"] = all / passes / 1e6;
    state.counters["triangles"] = double(s.stock->GetRenderedTriangleCount());
    state.counters["changed"] = double(s.stock->GetSubVolumes()->size());
    state.counters["MB"] = s.UploadedMegabytes(false, {});
}
BENCHMARK(BM_FullUpdate)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IncrementalUpdate(benchmark::State& state)
{
    Scene& s = TheScene();
    ThreadScope threads(4);
    std::size_t changed = 0;
    std::vector<bool> records;
    for (auto _ : state)
    {
        state.PauseTiming();
        changed = s.CutOneMove();
        records = s.ChangedRecords();
        state.ResumeTiming();
        s.Render(&s.buffers->GetRenderer());
        GL::glFinish();
    }
    state.counters["changed"] = double(changed);
    state.counters["MB"] = s.UploadedMegabytes(true, records);
}
BENCHMARK(BM_IncrementalUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// 0 vertex buffers, 1 display lists, 2 the client-memory yardstick.
void BM_Draw(benchmark::State& state)
{
    Scene& s = TheScene();
    const int kind = int(state.range(0));
    for (auto _ : state)
    {
        s.Clear();
        if (kind == 0)
            s.buffers->Draw(true, false, false, true, 1.0f, 1.0f, {});
        else if (kind == 1)
            s.lists->Draw(true, false, false, true, 1.0f, 1.0f, {});
        else
            s.client.Draw();
        GL::glFinish();
    }
    state.SetLabel(kind == 0 ? "vertex buffers" : kind == 1 ? "display lists" : "yardstick");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = double(s.client.Triangles());
}
BENCHMARK(BM_Draw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// 0 full re-render and draw, 1 incremental frame.
void BM_Frame(benchmark::State& state)
{
    Scene& s = TheScene();
    ThreadScope threads(4);
    const bool incremental = state.range(0) == 1;
    for (auto _ : state)
    {
        if (incremental)
        {
            state.PauseTiming();
            s.CutOneMove();
            state.ResumeTiming();
            s.Render(&s.buffers->GetRenderer());
        }
        else
        {
            s.stock->MarkAllSubVolumesChanged();
            s.Render(&s.buffers->GetRenderer());
        }
        s.Clear();
        s.buffers->Draw(true, false, false, true, 1.0f, 1.0f, {});
        GL::glFinish();
    }
    state.SetLabel(incremental ? "incremental" : "full");
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
// The full update without the hand-over ("OpenGLCalls" off): the renderers' share.
void BM_TriangulateOnly(benchmark::State& state)
{
    Scene& s = TheScene();
    ThreadScope threads(int(state.range(0)));
    bool& fill = qnvEngineDebug::GetInstance()->m_OpenGLCalls.value;
    const bool old = fill;
    fill = false;
    for (auto _ : state)
    {
        s.stock->MarkAllSubVolumesChanged();
        s.Render(&s.buffers->GetRenderer());
    }
    fill = old;
}
BENCHMARK(BM_TriangulateOnly)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

#include <qnArdevalCore/diagnostics/qnvRuntime.h>

namespace
{
// What the renderers' memory checks cost: two a sub-volume.
void BM_MemoryCheck(benchmark::State& state)
{
    const misc::qnstring text(L"qnvHeightFieldRendererOptimized::RenderSub(...)");
    for (auto _ : state)
        CheckMemoryLoad(text);
}
BENCHMARK(BM_MemoryCheck)->Threads(1)->Threads(4)->UseRealTime();
} // namespace
