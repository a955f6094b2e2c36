// Reading an engine setting in a tight loop, against a plain global: the
// settings are read inside per-nail loops, so the two should cost the same.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineParamsHandler.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
// Each benchmark adds up 1024 reads per iteration and reports them as items processed, so the
// three results compare directly as reads per second. The plain loop reads this variable; the
// other two call GetInstance again for every read, one without creating an instance here and one
// inside a SingletonScope.
int g_plainGroupSize = 10;

struct NoHandler : Ardeval::qnvEngineParamsHandler
{
    void ParamsChanged() override {}
};

// A singleton read from a file that does not exist: the built-in values.
class SingletonScope
{
public:
    // The path is set before CreateInstance, so it is already in place when the instance is made.
    SingletonScope()
    {
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        Ardeval::qnvEngineDebug::SetDefaultSettingsFilePath(
            misc::qnstring(folder + "/SettingsBench-no-such-folder/ArdevalEngine.ini"));
        Ardeval::qnvEngineDebug::CreateInstance(&m_handler);
    }
    // Release gets the same handler pointer as creation; the member is still alive while the
    // destructor body runs.
    ~SingletonScope() { Ardeval::qnvEngineDebug::ReleaseInstance(&m_handler); }

private:
    NoHandler m_handler;
};

void BM_PlainGlobal(benchmark::State& state)
{
    long sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
        {
            // Without this the compiler could fold the inner loop into one multiplication by 1024.
            benchmark::DoNotOptimize(g_plainGroupSize);
            sum += g_plainGroupSize;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_PlainGlobal);

void BM_SettingDefaults(benchmark::State& state)
{
    long sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
        {
            const Ardeval::qnvEngineDebug* settings = Ardeval::qnvEngineDebug::GetInstance();
            benchmark::DoNotOptimize(settings);
            sum += settings->m_GroupSize.value;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_SettingDefaults);

void BM_SettingSingleton(benchmark::State& state)
{
    // Built before the timed loop, so creating the instance does not count towards the reads.
    SingletonScope singleton;
    long sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1024; ++i)
        {
            const Ardeval::qnvEngineDebug* settings = Ardeval::qnvEngineDebug::GetInstance();
            benchmark::DoNotOptimize(settings);
            sum += settings->m_GroupSize.value;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_SettingSingleton);
} // namespace
