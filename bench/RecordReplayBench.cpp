// The call log on the 1,000-move pocket (100 x 100 x 20 mm box at 0.1 mm,
// 1001 x 1001 nails, 10 mm ball, 3-axis stock): the cut loop unrecorded,
// recorded compressed and flushed (recording started outside the timing,
// StopRecord inside it), its replay, and the snapshot at the head of a log
// written and read against its yardsticks in the same process: the snapshot
// into memory plus bzip2 of its bytes, a raw fwrite of them, and loading it
// from memory plus bunzip2.
#include "PocketEngine.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <misc/qnMemoryIOStream.h>

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using pocketengine::At;

std::string LogPath(const char* tag)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    return folder + "/RecordReplayBench-" + tag + "-" + std::to_string(::getpid()) + ".vlb";
}

std::unique_ptr<Ardeval::qnvEngine> FreshStock()
{
    return pocketengine::PocketStock("RecordReplayBench", 1);
}

void CutLoop(Ardeval::qnvEngine& engine)
{
    for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
        engine.Cut(At(m.start), At(m.end));
}

void BM_PocketUnrecorded(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = FreshStock();
        state.ResumeTiming();
        CutLoop(*engine);
    }
}
BENCHMARK(BM_PocketUnrecorded)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PocketRecorded(benchmark::State& state)
{
    const bool flush = state.range(0) != 0;
    const std::string path = LogPath(flush ? "flush" : "compressed");
    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = FreshStock();
        engine->SetRecordFlush(flush);
        engine->StartRecord(misc::qnstring(path));
        state.ResumeTiming();
        CutLoop(*engine);
        engine->StopRecord();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_PocketRecorded)->Arg(0)->Arg(1)->ArgName("flush")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PocketReplay(benchmark::State& state)
{
    const std::string path = LogPath("replay");
    {
        auto engine = FreshStock();
        engine->StartRecord(misc::qnstring(path));
        CutLoop(*engine);
        engine->StopRecord();
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = std::make_unique<Ardeval::qnvEngine>();
        engine->OpenRecord(misc::qnstring(path));
        state.ResumeTiming();
        while (!engine->NextStep().empty())
        {
        }
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_PocketReplay)->Unit(benchmark::kMillisecond)->Iterations(3);

// The session as a user records it from the empty engine (a small snapshot):
// precision, ball, box, the pocket's 1,000 moves cut at once (arg 0) or
// buffered and simulated on 4 threads (arg 1), the end of the run; recorded
// compressed or flushed, StopRecord inside the timing; the log's bytes are
// a counter. The replay rebuilds the stock and cuts it again.
void Session(Ardeval::qnvEngine& engine, bool buffered, const std::string* log, bool flush)
{
    if (log != nullptr)
    {
        engine.SetRecordFlush(flush);
        engine.StartRecord(misc::qnstring(*log));
    }
    engine.ForceDataModel(1);
    engine.SetPrecision(pocketjob::kSpacing);
    const cadcam::qnTPoint3d<float> none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine.SetTool(enginetooltest::ToolPointer(
                       roadtest::OneFluteTool(enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                   1);
    engine.SetStockCube(cadcam::qnTPoint3d<float>(0, 0, 0),
                        cadcam::qnTPoint3d<float>(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop), none, noneMax);
    if (buffered)
    {
        for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
            engine.BufferedCut(At(m.start), At(m.end));
        std::vector<Ardeval::qnvMoveReport> reports;
        engine.SimulateBufferedCuts(reports);
    }
    else
        CutLoop(engine);
    engine.OnSimulationEnded();
    if (log != nullptr)
        engine.StopRecord();
}

struct SessionThreads
{
    explicit SessionThreads(bool buffered)
    {
        Ardeval::qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = buffered ? 4 : 0;
    }
    ~SessionThreads() { Ardeval::qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0; }
};

void BM_SessionUnrecorded(benchmark::State& state)
{
    const bool buffered = state.range(0) != 0;
    FreshStock();
    const SessionThreads threads(buffered);
    for (auto _ : state)
    {
        Ardeval::qnvEngine engine;
        Session(engine, buffered, nullptr, false);
    }
}
BENCHMARK(BM_SessionUnrecorded)->Arg(0)->Arg(1)->ArgName("buffered")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SessionRecorded(benchmark::State& state)
{
    const bool flush = state.range(0) != 0;
    const bool buffered = state.range(1) != 0;
    const std::string path = LogPath(flush ? "session-flush" : "session-compressed");
    FreshStock();
    const SessionThreads threads(buffered);
    for (auto _ : state)
    {
        Ardeval::qnvEngine engine;
        Session(engine, buffered, &path, flush);
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr)
    {
        std::fseek(file, 0, SEEK_END);
        state.counters["log_bytes"] = double(std::ftell(file));
        std::fclose(file);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SessionRecorded)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->ArgNames({"flush", "buffered"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_SessionReplay(benchmark::State& state)
{
    const bool buffered = state.range(0) != 0;
    const std::string path = LogPath("session-replay");
    FreshStock();
    const SessionThreads threads(buffered);
    {
        Ardeval::qnvEngine engine;
        Session(engine, buffered, &path, false);
    }
    for (auto _ : state)
    {
        Ardeval::qnvEngine engine;
        engine.OpenRecord(misc::qnstring(path));
        while (!engine.NextStep().empty())
        {
        }
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SessionReplay)->Arg(0)->Arg(1)->ArgName("buffered")->Unit(benchmark::kMillisecond)->Iterations(3);

// StartRecord on the cut stock (arg 0), the snapshot into memory plus bzip2
// (arg 1), and a raw fwrite of the snapshot bytes (arg 2).
void BM_StartRecordSnapshot(benchmark::State& state)
{
    auto engine = pocketengine::CutPocket("RecordReplayBench", 1);
    engine->OnSimulationEnded();
    const std::string path = LogPath("start");
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        if (state.range(0) == 0)
        {
            engine->StartRecord(misc::qnstring(path));
            state.PauseTiming();
            engine->StopRecord();
            state.ResumeTiming();
            continue;
        }
        misc::qnMemoryIOStream memory;
        Ardeval::SaveEngineState(*engine, memory);
        bytes = memory.GetSize();
        if (state.range(0) == 1)
        {
            std::vector<char> packed(static_cast<std::size_t>(bytes + bytes / 100 + 600));
            unsigned int length = static_cast<unsigned int>(packed.size());
            BZ2_bzBuffToBuffCompress(packed.data(), &length, reinterpret_cast<char*>(memory.GetBuffer()),
                                     static_cast<unsigned int>(bytes), 9, 0, 0);
            benchmark::DoNotOptimize(length);
        }
        else
        {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            std::fwrite(memory.GetBuffer(), 1, static_cast<std::size_t>(bytes), file);
            std::fclose(file);
        }
    }
    state.counters["snapshot_bytes"] = double(bytes);
    std::remove(path.c_str());
}
BENCHMARK(BM_StartRecordSnapshot)->Arg(0)->Arg(1)->Arg(2)->ArgName("yardstick")->Unit(benchmark::kMillisecond)->Iterations(3);

// OpenRecord of a compressed log (arg 0) against loading the snapshot from
// memory plus bunzip2 of its packed bytes (arg 1).
void BM_OpenRecordSnapshot(benchmark::State& state)
{
    auto engine = pocketengine::CutPocket("RecordReplayBench", 1);
    engine->OnSimulationEnded();
    const std::string path = LogPath("open");
    engine->StartRecord(misc::qnstring(path));
    engine->StopRecord();
    misc::qnMemoryIOStream memory;
    Ardeval::SaveEngineState(*engine, memory);
    const unsigned int size = static_cast<unsigned int>(memory.GetSize());
    std::vector<char> packed(size + size / 100 + 600);
    unsigned int packedLength = static_cast<unsigned int>(packed.size());
    BZ2_bzBuffToBuffCompress(packed.data(), &packedLength, reinterpret_cast<char*>(memory.GetBuffer()), size, 9, 0,
                             0);
    Ardeval::qnvEngine target;
    for (auto _ : state)
    {
        if (state.range(0) == 0)
        {
            target.OpenRecord(misc::qnstring(path));
            state.PauseTiming();
            target.CloseRecord();
            state.ResumeTiming();
            continue;
        }
        std::vector<char> unpacked(size);
        unsigned int length = size;
        BZ2_bzBuffToBuffDecompress(unpacked.data(), &length, packed.data(), packedLength, 0, 0);
        misc::qnMemoryIOStream in;
        in.Write(reinterpret_cast<const std::uint8_t*>(unpacked.data()), length);
        in.SetPosition(0);
        target.LoadEngineSnapshot(in);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_OpenRecordSnapshot)->Arg(0)->Arg(1)->ArgName("yardstick")->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
