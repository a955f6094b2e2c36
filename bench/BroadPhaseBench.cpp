// The broad phase and the collision scenes: box updates of 10^4 proxies
// under small motions (1 % of a box) and under jumps across the scene,
// insertion and removal, and DT_Test per frame over 10^3 moving spheres and
// boxes.
#include <collision/api/ObjectApi.h>
#include <collision/api/ResponseApi.h>
#include <collision/api/ShapeApi.h>
#include <collision/broadphase/BroadPhase.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kProxies = 10000;
// Unit boxes in a cube where each overlaps a few others.
constexpr double kSide = 40.0;

struct Counts
{
    long begins = 0;
    long ends = 0;
};

void Begin(void* counts, void*, void*)
{
    ++static_cast<Counts*>(counts)->begins;
}
void End(void* counts, void*, void*)
{
    ++static_cast<Counts*>(counts)->ends;
}

struct Proxy
{
    std::array<double, 3> min;
    BP_ProxyHandle handle;
};

class Scene
{
public:
    explicit Scene(int proxies) : m_random(61), m_scene(BP_CreateScene(&counts, &Begin, &End))
    {
        for (int i = 0; i < proxies; ++i)
            Insert();
    }
    ~Scene()
    {
        for (Proxy& p : m_proxies)
            BP_DestroyProxy(m_scene, p.handle);
        BP_DestroyScene(m_scene);
    }

    void Insert()
    {
        Proxy p;
        for (double& c : p.min)
            c = Coordinate();
        p.handle = Create(p.min);
        m_proxies.push_back(p);
    }
    void Move(std::size_t i, double step)
    {
        Proxy& p = m_proxies[i];
        for (double& c : p.min)
            c = step < 0 ? Coordinate() : std::fmin(kSide, std::fmax(0.0, c + step * Uniform()));
        const double max[3] = {p.min[0] + 1, p.min[1] + 1, p.min[2] + 1};
        BP_SetBBox(p.handle, p.min.data(), max);
    }
    // Takes one proxy out and puts a new one in its place.
    void Replace(std::size_t i)
    {
        Proxy& p = m_proxies[i];
        BP_DestroyProxy(m_scene, p.handle);
        for (double& c : p.min)
            c = Coordinate();
        p.handle = Create(p.min);
    }
    std::size_t Size() const { return m_proxies.size(); }

    Counts counts;

private:
    BP_ProxyHandle Create(const std::array<double, 3>& min)
    {
        const double max[3] = {min[0] + 1, min[1] + 1, min[2] + 1};
        return BP_CreateProxy(m_scene, &m_proxies, min.data(), max);
    }
    double Coordinate() { return std::uniform_real_distribution<double>(0, kSide)(m_random); }
    double Uniform() { return std::uniform_real_distribution<double>(-1, 1)(m_random); }

    std::mt19937_64 m_random;
    BP_SceneHandle m_scene;
    std::vector<Proxy> m_proxies;
};

// step: the largest shift per axis (a box is 1 wide), or a jump anywhere when negative.
void BM_SetBBox(benchmark::State& state, double step)
{
    Scene scene(kProxies);
    std::size_t i = 0;
    for (auto _ : state)
    {
        scene.Move(i, step);
        i = (i + 1) % scene.Size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["begins"] =
        benchmark::Counter(double(scene.counts.begins), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_SetBBox, SmallMotion, 0.01);
BENCHMARK_CAPTURE(BM_SetBBox, LargeJump, -1.0);

// One removal and one insertion per iteration, with 10^4 proxies in the scene.
void BM_InsertAndRemove(benchmark::State& state)
{
    Scene scene(kProxies);
    std::size_t i = 0;
    for (auto _ : state)
    {
        scene.Replace(i);
        i = (i + 1) % scene.Size();
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_InsertAndRemove);

// Filling an empty scene with 10^4 proxies.
void BM_FillScene(benchmark::State& state)
{
    for (auto _ : state)
    {
        Scene scene(kProxies);
        benchmark::DoNotOptimize(scene.counts.begins);
    }
    state.SetItemsProcessed(kProxies * state.iterations());
}
BENCHMARK(BM_FillScene)->Unit(benchmark::kMillisecond);

int CountContact(void* contacts, void*, void*, const DT_ContactData*)
{
    ++*static_cast<long*>(contacts);
    return 0;
}

// 10^3 spheres and boxes drifting in a cube; every frame moves them all and
// tests the scene.
void BM_TestFrame(benchmark::State& state)
{
    constexpr int kObjects = 1000;
    constexpr double kCube = 30.0;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> position(0, kCube);
    std::uniform_real_distribution<double> drift(-0.05, 0.05);
    DT_ShapeHandle sphere = DT_NewSphere(0.6);
    DT_ShapeHandle box = DT_NewBox(1, 1.2, 0.8);
    DT_SceneHandle scene = DT_CreateScene();
    DT_RespTableHandle table = DT_CreateRespTable();
    const DT_ResponseClass all = DT_GenResponseClass(table);
    long contacts = 0;
    DT_AddDefaultResponse(table, &CountContact, Intersect, &contacts);
    std::vector<DT_ObjectHandle> objects;
    std::vector<std::array<double, 3>> at;
    for (int i = 0; i < kObjects; ++i)
    {
        objects.push_back(DT_CreateObject(nullptr, i % 2 == 0 ? sphere : box));
        at.push_back({position(random), position(random), position(random)});
        DT_SetPosition(objects.back(), at.back().data());
        const double q[4] = {drift(random), drift(random), drift(random), 1};
        DT_SetOrientation(objects.back(), q);
        DT_SetResponseClass(table, objects.back(), all);
        DT_AddObject(scene, objects.back());
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kObjects; ++i)
        {
            for (double& c : at[i])
                c = std::fmin(kCube, std::fmax(0.0, c + drift(random)));
            DT_SetPosition(objects[i], at[i].data());
        }
        benchmark::DoNotOptimize(DT_Test(scene, table));
    }
    state.counters["contacts"] = benchmark::Counter(double(contacts), benchmark::Counter::kAvgIterations);
    for (DT_ObjectHandle o : objects)
    {
        DT_RemoveObject(scene, o);
        DT_DestroyObject(o);
    }
    DT_DestroyScene(scene);
    DT_DestroyRespTable(table);
    DT_DeleteShape(sphere);
    DT_DeleteShape(box);
}
BENCHMARK(BM_TestFrame)->Unit(benchmark::kMillisecond);
} // namespace
