// Cutting move by move through the engine's public interface with and
// without the move cache: a 100 mm cube of the three-direction stock at
// 1 mm nail spacing, a 20 mm end mill, 1,000 level moves along X stepping
// over 1 mm in Y (the layers step down 1 mm every 100 moves). With the
// cache (100 moves per page) every appended move runs a caching pass, which
// writes a page and the sub-volumes its moves swept every 100 moves; the
// difference of the two runs is the cache's share of the cut road.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <tools/qnTypedRevolvedTools.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
constexpr measures::qnUnitsFactory::Units kMillimeters = measures::qnUnitsFactory::Millimeters;
constexpr int kMoves = 1000;

void BM_EngineCutWithMoveCache(benchmark::State& state)
{
    const bool caching = state.range(0) != 0;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    qnvEngineDebug::SetDefaultSettingsFilePath(
        misc::qnstring(folder + "/EngineMoveCacheBench-no-such-folder/ArdevalEngine.ini"));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = std::make_unique<qnvEngine>();
        engine->SetPrecision(1.0f);
        engine->ForceDataModel(3);
        engine->SetStockCube(Point(-50, -50, -50), Point(50, 50, 50), Point(0, 0, 0), Point(0, 0, 0));
        engine->SetTool(misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnEndMill(
                            20.0, cadcam::qnHolderDefinition<double>(kMillimeters), 50.0, 50.0,
                            cadcam::qnArborDefinition<double>(kMillimeters), kMillimeters)),
                        0);
        qnvEngineDebug::GetInstance()->m_MoveCache.value = caching;
        qnvEngineDebug::GetInstance()->m_MoveCachePageSize.value = 100;
        state.ResumeTiming();
        for (int i = 0; i < kMoves; ++i)
        {
            const float y = -50.0f + float(i % 100);
            const float z = 45.0f - float(i / 100);
            MATH::Frame<float> a, b;
            a.position = Point(-60, y, z);
            b.position = Point(60, y, z);
            engine->Cut(a, b);
        }
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["moves/s"] =
        benchmark::Counter(double(kMoves) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineCutWithMoveCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
