// The interval operations every cut ends in, per call: SubtractInterval,
// AddInterval and ProbeInterval on nails of 1, 4 and 16 intervals, with cuts
// at random heights and cuts at the bottom of the nail; and the list
// surface's GetNailForWrite on a 2000 x 2000 grid, the first write of a cell
// (a private copy of the default nail) against repeated writes.
//
// Changing operations work through a pool of prepared nails; refilling the
// pool is not timed.
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
using Ardeval::qnvSurfaceElementList;
using Ardeval::qnvVertexData;

constexpr int kPool = 4096;

qnvVertexData Data(float normalZ)
{
    qnvVertexData d;
    d.normal[2] = normalZ;
    return d;
}

// Intervals [2k, 2k + 1] for k < count.
qnvSurfaceElementList MakeNail(int count)
{
    qnvSurfaceElementList nail;
    nail.reserve(static_cast<std::size_t>(2 * count + 2));
    for (int k = 0; k < count; ++k)
    {
        nail.emplace_back(2.0f * k, Data(-1.0f));
        nail.emplace_back(2.0f * k + 1.0f, Data(1.0f));
    }
    return nail;
}

struct Cut
{
    float from;
    float to;
};

// Random cuts fall anywhere over the nail; bottom cuts start below it and end
// inside its first interval.
std::vector<Cut> MakeCuts(int intervals, bool bottom)
{
    std::mt19937 random(42u);
    std::uniform_real_distribution<float> height(-0.5f, 2.0f * intervals);
    std::uniform_real_distribution<float> inside(0.1f, 0.9f);
    std::vector<Cut> cuts(kPool);
    for (Cut& c : cuts)
    {
        if (bottom)
        {
            c = {-1.0f, inside(random)};
            continue;
        }
        float a = height(random), b = height(random);
        if (a > b)
            std::swap(a, b);
        c = {a, b + 0.05f};
    }
    return cuts;
}

enum class Operation
{
    Subtract,
    Add,
    Probe
};

template <Operation op> void Interval(benchmark::State& state)
{
    const int intervals = static_cast<int>(state.range(0));
    const bool bottom = state.range(1) != 0;
    const qnvSurfaceElementList prepared = MakeNail(intervals);
    const std::vector<Cut> cuts = MakeCuts(intervals, bottom);
    std::vector<qnvSurfaceElementList> pool(kPool, prepared);
    const Ardeval::qnvIntervalContext context(0.001f, 0.0f);
    const qnvVertexData up = Data(1.0f), down = Data(-1.0f);
    std::size_t next = 0;
    std::int64_t changed = 0;
    for (auto _ : state)
    {
        if (next == kPool)
        {
            state.PauseTiming();
            for (qnvSurfaceElementList& nail : pool)
                nail = prepared;
            next = 0;
            state.ResumeTiming();
        }
        const Cut& c = cuts[next];
        qnvSurfaceElementList& nail = pool[next];
        bool result;
        if (op == Operation::Subtract)
            result = nail.SubtractInterval(c.from, c.to, up, down, context);
        else if (op == Operation::Add)
            result = nail.AddInterval(c.from + 1.2f, c.to + 1.2f, down, up, context);
        else
            result = nail.ProbeInterval(c.from, c.to, up.normal, down.normal, context);
        changed += result ? 1 : 0;
        ++next;
    }
    benchmark::DoNotOptimize(changed);
    state.SetItemsProcessed(state.iterations());
}

void Arguments(benchmark::internal::Benchmark* b)
{
    for (int intervals : {1, 4, 16})
        for (int bottom : {0, 1})
            b->Args({intervals, bottom});
    b->ArgNames({"intervals", "bottom"});
}

BENCHMARK_TEMPLATE(Interval, Operation::Subtract)->Apply(Arguments)->Name("SubtractInterval");
BENCHMARK_TEMPLATE(Interval, Operation::Add)->Apply(Arguments)->Name("AddInterval");
BENCHMARK_TEMPLATE(Interval, Operation::Probe)->Apply(Arguments)->Name("ProbeInterval");

constexpr int kGrid = 2000;

Ardeval::qnvListSurface& Surface()
{
    static Ardeval::qnvListSurface surface{Ardeval::qnvCoordinateSelector(2u)};
    static bool ready = false;
    if (!ready)
    {
        const ArdevalUtil::qnFieldCoordinateScaling axis(kGrid, 0.1f, (kGrid - 1) * 0.1f, 0.0f);
        surface.Initialize(axis, axis, 0.0f, 50.0f);
        surface.SetAllToDefault(0.0f, 50.0f);
        ready = true;
    }
    return surface;
}

// Walks the cells in storage order; the first write of each copies the default nail.
void GetNailForWriteFirst(benchmark::State& state)
{
    Ardeval::qnvListSurface& surface = Surface();
    int cell = kGrid * kGrid;
    for (auto _ : state)
    {
        if (cell == kGrid * kGrid)
        {
            state.PauseTiming();
            surface.ClearSentinelsAndReset();
            surface.SetAllToDefault(0.0f, 50.0f);
            cell = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(surface.GetNailForWrite(cell % kGrid, cell / kGrid));
        ++cell;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GetNailForWriteFirst);

void GetNailForWriteRepeated(benchmark::State& state)
{
    Ardeval::qnvListSurface& surface = Surface();
    surface.ClearSentinelsAndReset();
    surface.SetAllToDefault(0.0f, 50.0f);
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            surface.GetNailForWrite(i, j);
    int cell = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(surface.GetNailForWrite(cell % kGrid, cell / kGrid));
        if (++cell == kGrid * kGrid)
            cell = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GetNailForWriteRepeated);
} // namespace
