// The stock-to-stock comparison on the cutting benchmark's pocket stock
// (100 x 100 x 20 mm at 0.1 mm, the 1,000-move pocket) of the three-direction
// model and the 3-axis model, against a raw scan of the same nails that
// compares the six element fields as plain memory; the drawing comparison
// with 1,000 seeded differences; the engagement map picture of a pocket move;
// and the engine's cut steps. Every time and ratio is printed.
#include "PocketJob.h"
#include "simulation/ThreeAxisCutJob.h"

#include <qnArdevalCore/comparison/qnvEngagementMapWindow.h>
#include <qnArdevalCore/comparison/qnvWorkpieceTestCompare.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>

namespace
{
using namespace Ardeval;
using pocketjob::Point;
namespace wtc = Ardeval::qnvWorkpieceTestCompare;

// The stocks are cut once per model, saved, and loaded into two engines that the comparison
// benchmarks share; the engagement and cut-step benchmarks build engines of their own. Most cases
// sum the wall time of single calls through Milliseconds and report the mean beside the library's
// own timing. BM_CompareIdentical leaves its mean in g_identical, where BM_CompareDraw looks for
// it, so the drawing ratio appears only if the model 3 comparison ran earlier in the process.
// BM_CompareDraw also changes one of the shared stocks and has to put it back before it returns.
std::string Folder()
{
    // An empty TMPDIR counts as unset. The folder may exist from an earlier call or run; mkdir
    // then fails and changes nothing.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string((tmp != nullptr && *tmp != '\0') ? tmp : "/tmp") + "/StockCompareBench";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// Built-in settings but the log folder, the bench's own.
void UseBenchSettings()
{
    // Several benchmarks call this, but the file is written and the path set only on the first
    // call in the process.
    static bool done = false;
    if (done)
        return;
    done = true;
    const std::string ini = Folder() + "/ArdevalEngine.ini";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its path is handed on.
    std::ofstream(ini) << "[DebugEngine]\nLogFilesLocation=" << Folder() << "/\n";
    qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring(ini));
}

MATH::Frame<float> At(const Point& p)
{
    MATH::Frame<float> f;
    f.position = p;
    return f;
}

// Model, precision, tool and stock box are set in this order before the first cut, and the end of
// the simulation is signalled after the last one.
std::unique_ptr<qnvEngine> PocketEngine(std::int32_t model, const std::vector<pocketjob::Move>& moves)
{
    UseBenchSettings();
    auto engine = std::make_unique<qnvEngine>();
    engine->ForceDataModel(model);
    engine->SetPrecision(pocketjob::kSpacing);
    engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(pocketjob::kRadius, 30.0))),
                    1);
    // The minimum lies above the maximum on each axis, so this second box is inverted and encloses
    // nothing.
    const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop), none, noneMax);
    for (const pocketjob::Move& m : moves)
        engine->Cut(At(m.start), At(m.end));
    engine->OnSimulationEnded();
    return engine;
}

// The pocket stock of the model saved once and loaded twice.
struct Pair
{
    std::unique_ptr<qnvEngine> a, b;
};

// Builds the pair on the first request for a model, with a null first engine as the sign that it
// is missing. Later calls return the same engines, and the reference stays valid when another
// model is added, since map nodes do not move.
Pair& Stocks(std::int32_t model)
{
    // Kept to the process end: engines must not outlive the library's statics.
    static std::map<std::int32_t, Pair>& pairs = *new std::map<std::int32_t, Pair>();
    Pair& pair = pairs[model];
    if (!pair.a)
    {
        const std::string file = Folder() + "/pocket" + std::to_string(model) + ".wp";
        {
            // The inner block destroys the cutting engine before the copies are loaded, so three
            // engines of one model are never held at once.
            std::unique_ptr<qnvEngine> cut = PocketEngine(model, pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth));
            cut->SerializeCurrentStock(misc::qnstring(file));
        }
        for (std::unique_ptr<qnvEngine>* e : {&pair.a, &pair.b})
        {
            *e = std::make_unique<qnvEngine>();
            (*e)->DeserializeCurrentStock(misc::qnstring(file));
        }
    }
    return pair;
}

// Floats are compared by their bits: 0.0 and -0.0 count as different, and two NaNs with equal bits
// as the same. The lengths are 4 bytes for a single float and 12 for the normal.
bool SameFields(const qnvSurfaceElement& x, const qnvSurfaceElement& y)
{
    const qnvVertexData& a = x.vertexData;
    const qnvVertexData& b = y.vertexData;
    return std::memcmp(&x.height, &y.height, 4) == 0 && std::memcmp(&a.deviation, &b.deviation, 4) == 0 &&
           std::memcmp(a.normal, b.normal, 12) == 0 && a.stamp == b.stamp && a.chunkId == b.chunkId &&
           a.flag0 == b.flag0;
}

// The yardstick: the same nails, the six fields as plain memory.
std::uint64_t RawScan(const qnvWorkpiece& a, const qnvWorkpiece& b)
{
    // Both stocks must be of the same kind and size. The pointer cast picks the branch from the
    // first stock, the reference casts throw std::bad_cast if a stock does not fit it, and the
    // loop bounds come from the first stock alone.
    std::uint64_t same = 0;
    if (auto* ha = dynamic_cast<const qnvFieldWorkpiece*>(&a))
    {
        const auto& ea = ha->GetHeightField().GetElements();
        const auto& eb = dynamic_cast<const qnvFieldWorkpiece&>(b).GetHeightField().GetElements();
        for (std::size_t k = 0; k < ea.size(); ++k)
            same += SameFields(ea[k], eb[k]);
        return same;
    }
    const auto& ta = dynamic_cast<const qnvExtFieldWorkpiece&>(a);
    const auto& tb = dynamic_cast<const qnvExtFieldWorkpiece&>(b);
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& sa = ta.GetSurface(d);
        const qnvListSurface& sb = tb.GetSurface(d);
        for (int i = 0; i < sa.GetCountU(); ++i)
            for (int j = 0; j < sa.GetCountV(); ++j)
            {
                const qnvSurfaceElementList& na = *sa.GetNail(i, j);
                const qnvSurfaceElementList& nb = *sb.GetNail(i, j);
                // Nails of unequal length add nothing to the count, even where their first
                // elements agree: 2 elements against 4 count as 0.
                if (na.size() != nb.size())
                    continue;
                for (std::size_t k = 0; k < na.size(); ++k)
                    same += SameFields(na[k], nb[k]);
            }
    }
    return same;
}

// Uses the steady clock, so a change of the system time during a run cannot distort the result.
template <typename F> double Milliseconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Mean Compare time in milliseconds by data model.
std::map<std::int32_t, double> g_identical;

void BM_CompareIdentical(benchmark::State& state)
{
    const std::int32_t model = std::int32_t(state.range(0));
    Pair& pair = Stocks(model);
    const qnvWorkpiece& a = *pair.a->GetWorkpiece();
    const qnvWorkpiece& b = *pair.b->GetWorkpiece();
    double compare = 0.0, raw = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        bool identical = false;
        compare += Milliseconds([&] { identical = wtc::Compare(a, b, ArdevalUtil::DebugCompareStockSettings()).identical; });
        std::uint64_t same = 0;
        raw += Milliseconds([&] { same = RawScan(a, b); });
        // Keeps the count in use; otherwise the compiler could drop the scan that is being timed.
        benchmark::DoNotOptimize(same);
        if (!identical)
            state.SkipWithError("the loaded copies differ");
        ++runs;
    }
    compare /= runs;
    raw /= runs;
    g_identical[model] = compare;
    state.counters["compare_ms"] = compare;
    state.counters["raw_scan_ms"] = raw;
    state.counters["ratio"] = compare / raw;
    std::printf("model %d: Compare %.1f ms, raw scan %.1f ms, ratio %.2f (goal within 3)\n", model, compare, raw,
                compare / raw);
}
// Model 3 takes the three-surface branch of RawScan and model 1 the single-field branch.
BENCHMARK(BM_CompareIdentical)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompareDraw(benchmark::State& state)
{
    Pair& pair = Stocks(3);
    auto& b = dynamic_cast<qnvExtFieldWorkpiece&>(*pair.b->GetWorkpiece());
    // The fixed seed makes each process raise the same sequence of nails.
    std::mt19937 rng(7u);
    std::vector<std::pair<qnvSurfaceElementList*, float>> seeded;
    qnvListSurface& z = b.GetSurface(2);
    while (seeded.size() < 1000)
    {
        qnvSurfaceElementList* nail = z.GetNailForWrite(int(rng() % unsigned(z.GetCountU())),
                                                        int(rng() % unsigned(z.GetCountV())));
        // An empty nail has no last element to raise, so another is drawn until 1,000 entries
        // exist. The same nail may be drawn twice.
        if (nail->empty())
            continue;
        seeded.emplace_back(nail, nail->back().height);
        nail->back().height += 0.05f;
    }
    double draw = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        draw += Milliseconds(
            [&] { benchmark::DoNotOptimize(wtc::CompareDraw(*pair.a->GetWorkpiece(), b, ArdevalUtil::DebugCompareStockSettings())); });
        ++runs;
    }
    draw /= runs;
    // Undone in reverse because of nails drawn twice. One at 18.0 is recorded as 18.0 and then as
    // 18.05; going backwards writes 18.05 first and 18.0 last, while going forwards would leave it
    // at 18.05.
    for (auto it = seeded.rbegin(); it != seeded.rend(); ++it)
        it->first->back().height = it->second;
    ClearDebugDrawGroup(L"StockCompare", 0);
    state.counters["draw_ms"] = draw;
    // Checked with count, since indexing a missing model would insert 0 and the ratio would divide
    // by it.
    if (g_identical.count(3) != 0)
    {
        state.counters["ratio"] = draw / g_identical[3];
        std::printf("CompareDraw %.1f ms, %.2f times Compare (goal within 1.5)\n", draw, draw / g_identical[3]);
    }
}
BENCHMARK(BM_CompareDraw)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EngagementMapPng(benchmark::State& state)
{
    UseBenchSettings();
    auto engine = std::make_unique<qnvEngine>();
    engine->ForceDataModel(3);
    engine->SetPrecision(pocketjob::kSpacing);
    engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(pocketjob::kRadius, 30.0))),
                    1);
    const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(Point(0, 0, 0), Point(30, 30, pocketjob::kTop), none, noneMax);
    // Tracking starts before the two cuts, so both fall within it.
    engine->StartEngagementTracking(0.1f, 0.0f, 0.0f);
    // The first move enters from outside the 30 mm box at x = -6; the second continues from the
    // same point to x = 20, still inside the material.
    engine->Cut(At(Point(-6, 15, 18)), At(Point(10, 15, 18)));
    engine->Cut(At(Point(10, 15, 18)), At(Point(20, 15, 18)));
    float volume = 0.0f;
    std::vector<qnvEngagementHandling::IntervalList> heights, radii;
    // The angles are fetched once ahead of the loop, so only the window update is timed.
    engine->GetEngagmentAngles(volume, heights, radii);
    qnvEngagementMapWindow window;
    window.Create(nullptr);
    double ms = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        ms += Milliseconds([&] { window.Update(volume, heights, radii, engine->GetEngagementHandling()); });
        ++runs;
    }
    ms /= runs;
    state.counters["update_ms"] = ms;
    std::printf("engagement map: %zu levels, %zu rings, %.2f ms per picture (goal under 20)\n", heights.size(),
                radii.size(), ms);
}
BENCHMARK(BM_EngagementMapPng)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CutSteps(benchmark::State& state)
{
    UseBenchSettings();
    qnvEngine engine;
    std::uint64_t steps = 0;
    MATH::Frame<float> a, b;
    for (auto _ : state)
    {
        // Each iteration starts the interpolation again, because the inner loop runs it to its
        // end. A 100 mm line at a step of 0.01 gives about 10,000 steps.
        engine.InitLinearCutStepInterpolation(0.01f, At(Point(0, 0, 0)), At(Point(100, 0, 0)));
        while (engine.GetNextCutStep(a, b))
            ++steps;
    }
    benchmark::DoNotOptimize(b);
    // The count covers all iterations, and the rate flag divides it by the measured time.
    state.counters["steps_per_second"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CutSteps)->Unit(benchmark::kMillisecond);
} // namespace
