// The engine's save and load operations through their file overloads on the
// pocket stock of bench/PocketJob.h (the 1001 x 1001 3-axis stock and the
// three-direction stock), each beside the stream path of the same stock: the
// stock's auto pointer through the archive over a block file opened by the
// bench itself, without the facade's framing, lock, staging and hand-over.
// Goal: every facade operation within 1.2 times its stream path; the ratios
// of the fastest runs are printed at exit, the loads' also against the stream
// path that replaces a stock it holds (the swap every load ends in) and the
// one read beside a stock it holds (the staged read every load begins with).
// A load hands the stock it replaces to the background release; each facade
// run waits for that before its clock starts, as the stream path frees the
// stock it read before its own.
#include "PocketEngine.h"

#include <qnArdevalCore/persistence/qnEnginePersistence.h>
#include <qnArdevalCore/persistence/qnStockRecords.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/stock/qnvBackgroundRelease.h>

#include <moves/qnBoostArchives.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <type_traits>

namespace
{
using Ardeval::qnvEngine;

struct Scene
{
    std::unique_ptr<qnvEngine> engine;
    std::unique_ptr<qnvEngine> other;
};

Scene& SceneOf(std::int32_t model)
{
    // Kept to the end of the process: the engines outlive the report at exit.
    static auto* scenes = new std::map<std::int32_t, Scene>();
    Scene& scene = (*scenes)[model];
    if (!scene.engine)
    {
        scene.engine = pocketengine::CutPocket("EnginePersistenceBench", model);
        scene.engine->GetWorkpiece()->FlushPendingCuts();
        scene.other = std::make_unique<qnvEngine>();
        scene.other->ForceDataModel(model);
    }
    return scene;
}

// One file per case and stock model.
std::wstring File(const char* name, std::int32_t model)
{
    const std::string path = std::string("/tmp/qnv-engine-persistence-") + std::to_string(model) + "-" + name;
    return std::wstring(path.begin(), path.end());
}

// The fastest run of each case; it outlives the report at exit.
std::map<std::string, double>& Best()
{
    static auto* best = new std::map<std::string, double>();
    return *best;
}

struct Ratios
{
    ~Ratios()
    {
        for (const char* model : {"3-axis", "three-direction"})
            for (const char* op : {"SerializeCurrentStock", "DeserializeCurrentStock", "SaveSimulation",
                                   "LoadSimulation"})
            {
                const std::string facade = std::string(model) + " " + op;
                const bool save = op[0] == 'S';
                const std::string stream = std::string(model) + (save ? " stream save" : " stream load");
                if (Best().count(facade) != 0 && Best().count(stream) != 0)
                    std::printf("%-40s %8.3f s, stream path %8.3f s, ratio %.2f (goal 1.2)\n", facade.c_str(),
                                Best()[facade], Best()[stream], Best()[facade] / Best()[stream]);
                const std::string floor = std::string(model) + " stream load, replacing";
                if (!save && Best().count(facade) != 0 && Best().count(floor) != 0)
                    std::printf("%-40s %8.3f s, replacing a stock %8.3f s, ratio %.2f\n", facade.c_str(),
                                Best()[facade], Best()[floor], Best()[facade] / Best()[floor]);
                const std::string beside = std::string(model) + " stream load, beside a held stock";
                if (!save && Best().count(facade) != 0 && Best().count(beside) != 0)
                    std::printf("%-40s %8.3f s, beside a held stock %8.3f s, ratio %.2f\n", facade.c_str(),
                                Best()[facade], Best()[beside], Best()[facade] / Best()[beside]);
            }
    }
} g_ratios;

// The work's own time: what it returns, or the whole call when it returns nothing.
template <class F> void Timed(benchmark::State& state, const std::string& name, const F& work)
{
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        double seconds = 0;
        if constexpr (std::is_void_v<decltype(work())>)
        {
            work();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        else
            seconds = std::chrono::duration<double>(work()).count();
        state.SetIterationTime(seconds);
        auto found = Best().find(name);
        if (found == Best().end() || seconds < found->second)
            Best()[name] = seconds;
    }
}

const char* ModelName(std::int32_t model) { return model == 1 ? "3-axis" : "three-direction"; }

// The stream path's two halves, apart so that an instruction count can be
// taken of each (callgrind --toggle-collect).
[[gnu::noinline]] void WriteStockRecord(const std::wstring& file, const qnvEngine::WorkpieceHolder& stock)
{
    Ardeval::qnvCompressedOutputFileStream out(file);
    {
        misc::qnBOBoostArchive archive(&out);
        archive << stock;
    }
    out.Close();
}

[[gnu::noinline]] qnvEngine::WorkpieceHolder ReadStockRecord(const std::wstring& file)
{
    qnvEngine::WorkpieceHolder stock;
    Ardeval::qnvCompressedInputFileStream in(file);
    misc::qnBIBoostArchive archive(&in);
    archive >> stock;
    return stock;
}

void StreamSave(benchmark::State& state)
{
    const std::int32_t model = std::int32_t(state.range(0));
    const qnvEngine::WorkpieceHolder& stock = SceneOf(model).engine->GetStockHolder();
    Timed(state, std::string(ModelName(model)) + " stream save",
          [&] { WriteStockRecord(File("stream.wp", model), stock); });
}

// Into a new stock, as the facade's loads read; the stock read is freed after
// the clock stopped.
void StreamLoad(benchmark::State& state)
{
    const std::int32_t model = std::int32_t(state.range(0));
    qnvEngine::WorkpieceHolder kept;
    Timed(state, std::string(ModelName(model)) + " stream load",
          [&]
          {
              kept.Reset();
              const auto start = std::chrono::steady_clock::now();
              kept = ReadStockRecord(File("stream.wp", model));
              return std::chrono::steady_clock::now() - start;
          });
}

// The floor under the facade's loads, which hand a new stock over whole: the
// stream path in the place of a stock it replaces, freed on the clock.
void StreamLoadReplacing(benchmark::State& state)
{
    const std::int32_t model = std::int32_t(state.range(0));
    qnvEngine::WorkpieceHolder kept = ReadStockRecord(File("stream.wp", model));
    Timed(state, std::string(ModelName(model)) + " stream load, replacing",
          [&] { kept = ReadStockRecord(File("stream.wp", model)); });
}

// The floor under the facade's staged loads, which read the new stock whole
// before they give the old one up: the stream path read beside the stock it
// then replaces, so that the read cannot reuse the old stock's memory; the
// old stock is freed after the clock stopped.
void StreamLoadBesideHeld(benchmark::State& state)
{
    const std::int32_t model = std::int32_t(state.range(0));
    qnvEngine::WorkpieceHolder held = ReadStockRecord(File("stream.wp", model));
    Timed(state, std::string(ModelName(model)) + " stream load, beside a held stock",
          [&]
          {
              const auto start = std::chrono::steady_clock::now();
              qnvEngine::WorkpieceHolder read = ReadStockRecord(File("stream.wp", model));
              const auto took = std::chrono::steady_clock::now() - start;
              held = read;
              return took;
          });
}

void Facade(benchmark::State& state, const char* op)
{
    const std::int32_t model = std::int32_t(state.range(0));
    Scene& scene = SceneOf(model);
    const std::string name = std::string(ModelName(model)) + " " + op;
    const std::string which(op);
    Timed(state, name,
          [&]
          {
              // The stock the last load replaced is freed before the clock
              // starts, as the stream path frees its own.
              Ardeval::qnvBackgroundRelease::WaitUntilReleased();
              const auto start = std::chrono::steady_clock::now();
              if (which == "SerializeCurrentStock")
                  scene.engine->SerializeCurrentStock(File("facade.wp", model));
              else if (which == "DeserializeCurrentStock")
                  scene.other->DeserializeCurrentStock(File("facade.wp", model));
              else if (which == "SaveSimulation")
                  scene.engine->SaveSimulation(File("facade.bin", model));
              else
                  scene.other->LoadSimulation(File("facade.bin", model));
              return std::chrono::steady_clock::now() - start;
          });
}
} // namespace

BENCHMARK(StreamSave)->Arg(1)->Arg(3)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Facade, SerializeCurrentStock, "SerializeCurrentStock")
    ->Arg(1)->Arg(3)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StreamLoad)->Arg(1)->Arg(3)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StreamLoadReplacing)->Arg(1)->Arg(3)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StreamLoadBesideHeld)->Arg(1)->Arg(3)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Facade, DeserializeCurrentStock, "DeserializeCurrentStock")
    ->Arg(1)->Arg(3)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Facade, SaveSimulation, "SaveSimulation")
    ->Arg(1)->Arg(3)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Facade, LoadSimulation, "LoadSimulation")
    ->Arg(1)->Arg(3)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
