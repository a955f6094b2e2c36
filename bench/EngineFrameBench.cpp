// The public call frame: a getter that only makes the engine's context
// current (G), and a setter with context, engine lock and recorder guard
// (GLR), each with and without an attached recorder; and handing the engine
// 100 tools at once.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <testsupport/ToolSamples.h>

#include <benchmark/benchmark.h>

#include <misc/qnException.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
// Engines read a settings file that does not exist: the built-in values.
void UseBuiltInSettings()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(
        misc::qnstring(folder + "/EngineFrameBench-no-such-folder/ArdevalEngine.ini"));
}

std::string RecordingPath()
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    return folder + "/EngineFrameBench-" + std::to_string(::getpid()) + ".vlb";
}

// A recording engine writes a compressed log into the temp folder, removed
// with the engine.
struct BenchEngine
{
    explicit BenchEngine(bool record) : engine(std::make_unique<Ardeval::qnvEngine>()), recording(record)
    {
        if (recording)
            engine->StartRecord(misc::qnstring(RecordingPath()));
    }
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;
    std::unique_ptr<Ardeval::qnvEngine> engine;
    bool recording = false;
    ~BenchEngine()
    {
        engine.reset();
        if (recording)
            std::remove(RecordingPath().c_str());
    }
};

std::unique_ptr<BenchEngine> MakeEngine(bool recording)
{
    UseBuiltInSettings();
    return std::make_unique<BenchEngine>(recording);
}

void BM_GetterFrame(benchmark::State& state)
{
    auto bench = MakeEngine(state.range(0) != 0);
    qnDravikArdeval& api = *bench->engine;
    for (auto _ : state)
        benchmark::DoNotOptimize(api.GetDrawMode());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetterFrame)->Arg(0)->Arg(1)->ArgName("recorder")->Iterations(1000000);

void BM_SetterFrame(benchmark::State& state)
{
    auto bench = MakeEngine(state.range(0) != 0);
    qnDravikArdeval& api = *bench->engine;
    ArdevalUtil::qnvToolBehavior behavior;
    for (auto _ : state)
    {
        api.SetToolbehavior(behavior, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetterFrame)->Arg(0)->Arg(1)->ArgName("recorder")->Iterations(1000000);

void BM_SetTools100(benchmark::State& state)
{
    auto bench = MakeEngine(false);
    Ardeval::qnvEngine* engine = bench->engine.get();
    qnDravikArdeval::ToolList tools;
    const auto samples =
        testsupport::AllToolSamples(measures::qnUnitsFactory::Millimeters, testsupport::PartSolid::Revolved);
    for (int i = 0; i < 100; ++i)
        tools.emplace_back(qnDravikArdeval::ToolPointer(samples[i % 23].make().release()), i);
    for (auto _ : state)
    {
        state.PauseTiming();
        engine->Reset(); // keeps the tool list from growing across iterations
        state.ResumeTiming();
        engine->SetTools(tools);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_SetTools100)->Unit(benchmark::kMillisecond);
} // namespace
