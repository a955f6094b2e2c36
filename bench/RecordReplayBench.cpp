// The call log on the 1,000-move pocket (100 x 100 x 20 mm box at 0.1 mm,
// 1001 x 1001 nails, 10 mm ball, 3-axis stock): the cut loop unrecorded,
// recorded compressed and flushed (recording started outside the timing,
// StopRecord inside it), its replay, and the snapshot at the head of a log
// written and read against its yardsticks in the same process: the snapshot
// into memory plus bzip2 of its bytes, a raw fwrite of them, and loading it
// from memory plus bunzip2. The session from the empty engine likewise,
// its compressed recording against the unrecorded session plus bzip2 of
// the log's bytes, and all its forms in rotating rounds for their ratios.
//
// The records that carry big objects, each against the same bytes made and
// packed in memory: AddCollisionMesh of a 200,000-triangle mesh, whose
// record 130 holds the whole mesh in its archive every time, recorded
// (against the unrecorded call plus the archive into memory and bzip2 at
// block size 9) and replayed (against bunzip2, reading the archive and the
// call); a split-off and merge on the 1001 x 1001 pocket stock recorded in
// both engines, whose records 205, 233 and 235 carry engine snapshots
// (against the unrecorded split and merge plus SaveEngineState into memory
// and bzip2 for each). The ratios are printed at exit. The pocket's forms
// in rotating rounds beside stripped prototypes that write the same bytes.
#include "PocketEngine.h"

#include <qnArdevalCore/persistence/qnAutoPointerRecord.h>
#include <qnArdevalCore/persistence/qnGeometryRecords.h>
#include <qnArdevalCore/persistence/qnMoveRecords.h>

#include <mesh/qnTMesh.h>
#include <moves/qnBoostArchives.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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

// The same with StartRecord inside the timing, as a user waits for it: the
// snapshot's compression may run beside the cuts instead of in StartRecord.
void BM_PocketRecordedFromStart(benchmark::State& state)
{
    const std::string path = LogPath("from-start");
    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = FreshStock();
        state.ResumeTiming();
        engine->StartRecord(misc::qnstring(path));
        CutLoop(*engine);
        engine->StopRecord();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_PocketRecordedFromStart)->Unit(benchmark::kMillisecond)->Iterations(1);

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

constexpr std::uint64_t kSnapshotPage = std::uint64_t(1) << 26;

// StartRecord on the cut stock (arg 0), the snapshot into memory plus bzip2
// (arg 1), a raw fwrite of the snapshot bytes (arg 2), and StartRecord of
// the plain flushed form (arg 3, against arg 2).
void BM_StartRecordSnapshot(benchmark::State& state)
{
    auto engine = pocketengine::CutPocket("RecordReplayBench", 1);
    engine->OnSimulationEnded();
    const std::string path = LogPath("start");
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        if (state.range(0) == 0 || state.range(0) == 3)
        {
            engine->SetRecordFlush(state.range(0) == 3);
            engine->StartRecord(misc::qnstring(path));
            state.PauseTiming();
            engine->StopRecord();
            state.ResumeTiming();
            continue;
        }
        misc::qnMemoryIOStream memory;
        // One page for the whole snapshot: grown by the default page of one
        // byte, every write would copy all written before it.
        memory.SetPageSize(kSnapshotPage);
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
BENCHMARK(BM_StartRecordSnapshot)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("yardstick")->Unit(benchmark::kMillisecond)->Iterations(3);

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
    memory.SetPageSize(kSnapshotPage);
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
        in.SetPageSize(kSnapshotPage);
        in.Write(reinterpret_cast<const std::uint8_t*>(unpacked.data()), length);
        in.SetPosition(0);
        target.LoadEngineSnapshot(in);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_OpenRecordSnapshot)->Arg(0)->Arg(1)->ArgName("yardstick")->Unit(benchmark::kMillisecond)->Iterations(3);
// Seconds per iteration of each named run, for the ratios at exit.
std::map<std::string, double>& Times()
{
    // Never destroyed: the report at exit reads it after every other static is gone.
    static auto* times = new std::map<std::string, double>();
    return *times;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void PrintRatio(const char* what, const char* run, const char* yardstick)
{
    const auto& t = Times();
    if (t.count(run) != 0 && t.count(yardstick) != 0 && t.at(yardstick) > 0.0)
        std::printf("%s: %.3f s against %.3f s, ratio %.3f (goal <= 1.10)\n", what, t.at(run), t.at(yardstick),
                    t.at(run) / t.at(yardstick));
}

struct RatioReport
{
    ~RatioReport()
    {
        PrintRatio("AddCollisionMesh recorded", "mesh-recorded", "mesh-recorded-yardstick");
        PrintRatio("AddCollisionMesh replayed", "mesh-replay", "mesh-replay-yardstick");
        PrintRatio("AddCollisionMesh replay floor", "mesh-replay-floor", "mesh-replay-yardstick");
        PrintRatio("AddCollisionMesh replayed against its floor", "mesh-replay", "mesh-replay-floor");
        PrintRatio("split-off and merge recorded", "split-recorded", "split-recorded-yardstick");
    }
} g_ratioReport;

using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
constexpr int kMeshRecords = 4;

// Bytes into a vector that grows geometrically (the memory stream grows by
// pages, which copies a snapshot of hundreds of megabytes quadratically).
class VectorOutput final : public misc::qnBinOutputStream
{
public:
    void Write(const std::uint8_t* buffer, const std::uint64_t& length) override
    {
        bytes.insert(bytes.end(), buffer, buffer + length);
    }
    std::vector<std::uint8_t> bytes;
};

// Reads bytes held in a buffer.
class BufferInput final : public misc::qnBinInputStream
{
public:
    BufferInput(const char* data, std::uint64_t size) : m_data(reinterpret_cast<const std::uint8_t*>(data)), m_size(size) {}
    void Read(std::uint8_t* buffer, std::uint64_t& length) override
    {
        length = std::min(length, m_size - m_position);
        std::memcpy(buffer, m_data + m_position, static_cast<std::size_t>(length));
        m_position += length;
    }
    std::uint64_t GetRemainingBytes() override { return m_size - m_position; }

private:
    const std::uint8_t* m_data;
    std::uint64_t m_size;
    std::uint64_t m_position = 0;
};

unsigned int Pack(const std::vector<std::uint8_t>& bytes, std::vector<char>& packed)
{
    const unsigned int size = static_cast<unsigned int>(bytes.size());
    packed.resize(size + size / 100 + 600);
    unsigned int length = static_cast<unsigned int>(packed.size());
    BZ2_bzBuffToBuffCompress(packed.data(), &length, const_cast<char*>(reinterpret_cast<const char*>(bytes.data())),
                             size, 9, 0, 0);
    return length;
}

// The bytes of the session's flushed log, recorded at `path`.
std::vector<std::uint8_t> FlushedSessionBytes(bool buffered, const std::string& path)
{
    {
        Ardeval::qnvEngine engine;
        Session(engine, buffered, &path, true);
    }
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The floor of the compressed session log: the unrecorded session plus
// bzip2 (block size 9, as the recorder packs) of the bytes its flushed log
// holds, the least any recorder of this compressed format does on top.
void BM_SessionRecordedFloor(benchmark::State& state)
{
    const bool buffered = state.range(0) != 0;
    const std::string path = LogPath("session-floor");
    FreshStock();
    const SessionThreads threads(buffered);
    const std::vector<std::uint8_t> raw = FlushedSessionBytes(buffered, path);
    std::remove(path.c_str());
    std::vector<char> packed;
    for (auto _ : state)
    {
        Ardeval::qnvEngine engine;
        Session(engine, buffered, nullptr, false);
        benchmark::DoNotOptimize(Pack(raw, packed));
    }
    state.counters["log_bytes"] = double(raw.size());
}
BENCHMARK(BM_SessionRecordedFloor)->Arg(0)->Arg(1)->ArgName("buffered")->Unit(benchmark::kMillisecond)->Iterations(3);

// The session's forms timed in rounds, one of each per round in an order
// that rotates from round to round, so load changes hit them alike: the
// unrecorded session, recorded compressed and flushed, the floor (the
// unrecorded session plus bzip2 of the log's bytes) and the replay of the
// compressed log. Counters: the medians over the rounds of each form's
// wall time over the same round's unrecorded one, and of the process CPU
// time for the compressed recording (its compressor thread included).
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_SessionRounds(benchmark::State& state)
{
    const bool buffered = state.range(0) != 0;
    const std::string compressed = LogPath("rounds-compressed"), flushed = LogPath("rounds-flush");
    FreshStock();
    const SessionThreads threads(buffered);
    const std::vector<std::uint8_t> raw = FlushedSessionBytes(buffered, flushed);
    std::vector<char> packed;
    const std::string replayed = LogPath("rounds-replayed");
    {
        Ardeval::qnvEngine engine;
        Session(engine, buffered, &replayed, false);
    }
    constexpr int kForms = 5;
    const std::function<void()> forms[kForms] = {
        [&] {
            Ardeval::qnvEngine engine;
            Session(engine, buffered, nullptr, false);
        },
        [&] {
            Ardeval::qnvEngine engine;
            Session(engine, buffered, &compressed, false);
        },
        [&] {
            Ardeval::qnvEngine engine;
            Session(engine, buffered, &flushed, true);
        },
        [&] {
            Ardeval::qnvEngine engine;
            Session(engine, buffered, nullptr, false);
            benchmark::DoNotOptimize(Pack(raw, packed));
        },
        [&] {
            Ardeval::qnvEngine engine;
            engine.OpenRecord(misc::qnstring(replayed));
            while (!engine.NextStep().empty())
            {
            }
        }};
    std::vector<double> ratios[kForms], cpuRatio;
    int round = 0;
    for (auto _ : state)
    {
        double wall[kForms] = {}, cpu[kForms] = {};
        for (int k = 0; k < kForms; ++k)
        {
            const int form = (k + round) % kForms;
            const double cpu0 = ProcessSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            forms[form]();
            wall[form] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            cpu[form] = ProcessSeconds() - cpu0;
        }
        ++round;
        for (int form = 1; form < kForms; ++form)
            ratios[form].push_back(wall[form] / wall[0]);
        cpuRatio.push_back(cpu[1] / cpu[0]);
    }
    state.counters["compressed"] = Median(ratios[1]);
    state.counters["flush"] = Median(ratios[2]);
    state.counters["floor"] = Median(ratios[3]);
    state.counters["replay"] = Median(ratios[4]);
    state.counters["compressed_cpu"] = Median(cpuRatio);
    for (const std::string& path : {compressed, flushed, replayed})
        std::remove(path.c_str());
}
BENCHMARK(BM_SessionRounds)->Arg(0)->Arg(1)->ArgName("buffered")->Unit(benchmark::kMillisecond)->Iterations(15);

// A closed torus of 500 x 200 quads: 200,000 triangles.
MeshPointer BigMesh()
{
    MeshPointer mesh(new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Millimeters));
    auto& points = mesh->GetPoints();
    auto& triangles = mesh->GetTriangles();
    const int around = 500, tube = 200;
    for (int a = 0; a < around; ++a)
        for (int b = 0; b < tube; ++b)
        {
            const double u = 2.0 * M_PI * a / around, v = 2.0 * M_PI * b / tube;
            const double r = 30.0 + 8.0 * std::cos(v);
            points.emplace_back(float(r * std::cos(u)), float(r * std::sin(u)), float(8.0 * std::sin(v)));
        }
    const auto at = [&](int a, int b) { return std::uint32_t((a % around) * tube + (b % tube)); };
    const cadcam::qnTPoint3d<float> none(0, 0, 0);
    for (int a = 0; a < around; ++a)
        for (int b = 0; b < tube; ++b)
        {
            triangles.emplace_back(at(a, b), at(a + 1, b), at(a + 1, b + 1), none);
            triangles.emplace_back(at(a, b), at(a + 1, b + 1), at(a, b + 1), none);
        }
    return mesh;
}

MATH::Frame<float> Placement(int k)
{
    return At(cadcam::qnTPoint3d<float>(50.0f + float(k), 50.0f, 60.0f));
}

// Record 130's archive (the mesh, the distance, the placement) into memory, bzip2 at block size 9.
unsigned int PackedMeshArchive(const MeshPointer& mesh, int k, std::vector<char>& packed, VectorOutput& memory)
{
    {
        MeshPointer copy = mesh;
        float distance = 0.5f;
        MATH::Frame<float> where = Placement(k);
        misc::qnBOBoostArchive archive(&memory);
        archive << copy;
        archive << distance;
        archive << where;
    }
    return Pack(memory.bytes, packed);
}

// Arg 0: kMeshRecords calls recorded into a compressed log (StopRecord in
// the timing); arg 1: the same calls unrecorded plus each record's archive
// into memory and bzip2.
void BM_CollisionMeshRecorded(benchmark::State& state)
{
    const bool yardstick = state.range(0) != 0;
    const MeshPointer mesh = BigMesh();
    const std::string path = LogPath("mesh-recorded");
    double total = 0.0;
    std::int64_t runs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        Ardeval::qnvEngine engine;
        if (!yardstick)
            engine.StartRecord(misc::qnstring(path));
        state.ResumeTiming();
        const double start = Now();
        for (int k = 0; k < kMeshRecords; ++k)
        {
            engine.AddCollisionMesh(mesh, 0.5f, Placement(k));
            if (yardstick)
            {
                VectorOutput memory;
                std::vector<char> packed;
                benchmark::DoNotOptimize(PackedMeshArchive(mesh, k, packed, memory));
            }
        }
        if (!yardstick)
            engine.StopRecord();
        total += Now() - start;
        ++runs;
    }
    Times()[yardstick ? "mesh-recorded-yardstick" : "mesh-recorded"] = total / double(runs);
    state.counters["triangles"] = double(mesh->GetTriangles().size());
    std::remove(path.c_str());
}
BENCHMARK(BM_CollisionMeshRecorded)->Arg(0)->Arg(1)->ArgName("yardstick")->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole log's single bzip2 stream read as a reader of the file must:
// in pieces of the player's read-ahead (64 KB) into one buffer.
std::uint64_t StreamedLogBytes(const std::string& path, std::vector<char>& content)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    // After the file's "BZIP2" marker and the 8-byte total; a plain log read as it stands.
    char marker[13];
    if (std::fread(marker, 1, 13, file) != 13 || std::memcmp(marker, "BZIP2", 5) != 0)
    {
        std::fseek(file, 0, SEEK_END);
        content.resize(std::size_t(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        const std::size_t got = std::fread(content.data(), 1, content.size(), file);
        std::fclose(file);
        return got;
    }
    int error = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    std::uint64_t size = 0;
    while (error == BZ_OK)
    {
        if (content.size() < size + (1 << 16))
            content.resize(std::max<std::size_t>(content.size() * 2, size + (1 << 16)));
        const int got = BZ2_bzRead(&error, bz, content.data() + size, 1 << 16);
        if (got > 0)
            size += std::uint64_t(got);
    }
    BZ2_bzReadClose(&error, bz);
    std::fclose(file);
    return size;
}

// Arg 0: the log of kMeshRecords calls replayed on a fresh engine; arg 1:
// bunzip2 of each record's packed archive, reading it and the same call;
// arg 2, the floor the log's format leaves: the log's one bzip2 stream
// decompressed in the player's pieces, then each record's archive read
// from plain bytes equal to the log's and the same call (no player, no
// stream layers, no trace).
void BM_CollisionMeshReplay(benchmark::State& state)
{
    const std::int64_t mode = state.range(0);
    const MeshPointer mesh = BigMesh();
    const std::string path = LogPath("mesh-replay");
    {
        Ardeval::qnvEngine engine;
        engine.StartRecord(misc::qnstring(path));
        for (int k = 0; k < kMeshRecords; ++k)
            engine.AddCollisionMesh(mesh, 0.5f, Placement(k));
        engine.StopRecord();
    }
    std::vector<std::vector<char>> packs(kMeshRecords);
    std::vector<unsigned int> sizes(kMeshRecords), lengths(kMeshRecords);
    std::vector<std::vector<char>> plain(kMeshRecords);
    for (int k = 0; k < kMeshRecords; ++k)
    {
        VectorOutput memory;
        lengths[k] = PackedMeshArchive(mesh, k, packs[k], memory);
        sizes[k] = static_cast<unsigned int>(memory.bytes.size());
        plain[k].assign(memory.bytes.begin(), memory.bytes.end());
    }
    double total = 0.0;
    std::int64_t runs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        Ardeval::qnvEngine engine;
        state.ResumeTiming();
        const double start = Now();
        if (mode == 0)
        {
            engine.OpenRecord(misc::qnstring(path));
            while (!engine.NextStep().empty())
            {
            }
        }
        else if (mode == 2)
        {
            std::vector<char> content;
            const std::uint64_t logBytes = StreamedLogBytes(path, content);
            state.counters["log_bytes"] = double(logBytes);
            state.counters["archive_bytes"] = double(plain[0].size()) * kMeshRecords;
            for (int k = 0; k < kMeshRecords; ++k)
            {
                BufferInput in(plain[k].data(), plain[k].size());
                MeshPointer read;
                float distance = 0;
                MATH::Frame<float> where;
                {
                    misc::qnBIBoostArchive archive(&in);
                    archive >> read;
                    archive >> distance;
                    archive >> where;
                }
                engine.AddCollisionMesh(read, distance, where);
            }
        }
        else
            for (int k = 0; k < kMeshRecords; ++k)
            {
                std::vector<char> unpacked(sizes[k]);
                unsigned int length = sizes[k];
                BZ2_bzBuffToBuffDecompress(unpacked.data(), &length, packs[k].data(), lengths[k], 0, 0);
                BufferInput in(unpacked.data(), length);
                MeshPointer read;
                float distance = 0;
                MATH::Frame<float> where;
                {
                    misc::qnBIBoostArchive archive(&in);
                    archive >> read;
                    archive >> distance;
                    archive >> where;
                }
                engine.AddCollisionMesh(read, distance, where);
            }
        total += Now() - start;
        ++runs;
    }
    Times()[mode == 1 ? "mesh-replay-yardstick" : mode == 2 ? "mesh-replay-floor" : "mesh-replay"] =
        total / double(runs);
    std::remove(path.c_str());
}
BENCHMARK(BM_CollisionMeshReplay)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMillisecond)->Iterations(3);

unsigned int PackedState(Ardeval::qnvEngine& engine)
{
    VectorOutput memory;
    Ardeval::SaveEngineState(engine, memory);
    std::vector<char> packed;
    return Pack(memory.bytes, packed);
}

// The pocket's only chunk split off into a second engine and merged back.
// Arg 0: both engines record (the logs started outside the timing,
// StopRecord inside it); arg 1: unrecorded, plus SaveEngineState and bzip2
// of the second engine at each of its three snapshot records; arg 2:
// unrecorded alone.
void SplitMergeRun(benchmark::State& state)
{
    const int mode = int(state.range(0));
    // Chunks move between three-direction stocks only.
    auto engine = pocketengine::CutPocket("RecordReplayBench", 3);
    engine->OnSimulationEnded();
    std::vector<std::int32_t> ids;
    engine->GetChunks(ids);
    const std::string first = LogPath("split-first"), second = LogPath("split-second");
    double total = 0.0;
    std::int64_t runs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        Ardeval::qnvEngine other;
        if (mode == 0)
        {
            engine->StartRecord(misc::qnstring(first));
            other.StartRecord(misc::qnstring(second));
        }
        state.ResumeTiming();
        const double start = Now();
        engine->SplitOffChunksWithIds(other, ids);
        if (mode == 1)
            benchmark::DoNotOptimize(PackedState(other));
        if (mode == 1)
            benchmark::DoNotOptimize(PackedState(other));
        engine->MergeChunksAfterSplit(other);
        if (mode == 1)
            benchmark::DoNotOptimize(PackedState(other));
        if (mode == 0)
        {
            engine->StopRecord();
            other.StopRecord();
        }
        total += Now() - start;
        ++runs;
    }
    const char* names[3] = {"split-recorded", "split-recorded-yardstick", "split-unrecorded"};
    Times()[names[mode]] = total / double(runs);
    state.counters["chunks"] = double(ids.size());
    std::remove(first.c_str());
    std::remove(second.c_str());
}
void BM_SplitMergeRecorded(benchmark::State& state)
{
    try
    {
        SplitMergeRun(state);
    }
    catch (const misc::qnException& error)
    {
        state.SkipWithError(misc::qnstring(error.GetFullMessage()).ToStdString().c_str());
    }
}
BENCHMARK(BM_SplitMergeRecorded)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode")->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

namespace
{
// The pocket's forms timed in rounds, one of each per round in an order that
// rotates from round to round: the cut loop unrecorded, recorded compressed
// and flushed, and the floor of each form: the least any recorder writing
// the same bytes does, a stripped prototype that writes the log's head (the
// bytes of a flushed StartRecord) before the timing, straight through libbz2
// on the calling thread or into a plain file, then in the timing each cut
// followed by its 84-byte record (fflush after each in the flushed form),
// the stop record and the close. Counters: the medians over the rounds of
// each form's wall time and of the calling thread's CPU time over the same
// round's unrecorded ones, ours over the floor, and whether the prototype's
// records equal ours byte for byte.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

template <typename T> void PutBytes(std::vector<std::uint8_t>& bytes, T value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

void PutPosition(std::vector<std::uint8_t>& bytes, const MATH::Frame<float>& frame)
{
    PutBytes(bytes, double(frame.position.x));
    PutBytes(bytes, double(frame.position.y));
    PutBytes(bytes, double(frame.position.z));
    PutBytes(bytes, frame.orientation.w);
    PutBytes(bytes, frame.orientation.x);
    PutBytes(bytes, frame.orientation.y);
    PutBytes(bytes, frame.orientation.z);
}

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stripped recorder: a plain file or a bzip2 stream behind the same header.
class FloorLog
{
public:
    FloorLog(const std::string& path, bool flush, const std::vector<std::uint8_t>& head) : m_flush(flush)
    {
        m_file = std::fopen(path.c_str(), "wb");
        if (!flush)
        {
            const std::uint8_t marker[13] = {'B', 'Z', 'I', 'P', '2'};
            std::fwrite(marker, 1, sizeof marker, m_file);
            int error = BZ_OK;
            // The work factor changes the time, not the bytes.
            m_bz = BZ2_bzWriteOpen(&error, m_file, 9, 0, 5);
        }
        Write(head.data(), head.size());
    }
    void Write(const std::uint8_t* bytes, std::size_t length)
    {
        m_total += length;
        if (m_flush)
        {
            std::fwrite(bytes, 1, length, m_file);
            std::fflush(m_file);
            return;
        }
        int error = BZ_OK;
        BZ2_bzWrite(&error, m_bz, const_cast<std::uint8_t*>(bytes), int(length));
    }
    void Close()
    {
        if (!m_flush)
        {
            int error = BZ_OK;
            BZ2_bzWriteClose64(&error, m_bz, 0, nullptr, nullptr, nullptr, nullptr);
            std::uint8_t count[8];
            for (int k = 0; k < 8; ++k)
                count[k] = std::uint8_t(m_total >> (8 * k));
            std::fseek(m_file, 5, SEEK_SET);
            std::fwrite(count, 1, sizeof count, m_file);
        }
        std::fclose(m_file);
    }

private:
    bool m_flush;
    std::FILE* m_file = nullptr;
    BZFILE* m_bz = nullptr;
    std::uint64_t m_total = 0;
};

void FloorCutLoop(Ardeval::qnvEngine& engine, FloorLog& log, std::int32_t cutCode)
{
    std::vector<std::uint8_t> record;
    record.reserve(84);
    for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
    {
        const MATH::Frame<float> start = At(m.start), end = At(m.end);
        engine.Cut(start, end);
        record.clear();
        PutBytes(record, cutCode);
        PutPosition(record, start);
        PutPosition(record, end);
        log.Write(record.data(), record.size());
    }
    const std::int32_t stop = 12;
    log.Write(reinterpret_cast<const std::uint8_t*>(&stop), 4);
}

void BM_PocketRounds(benchmark::State& state)
{
    const std::string ours = LogPath("rounds-ours"), floor = LogPath("rounds-floor");
    // The head a flushed StartRecord writes on the fresh stock, and our records after it.
    std::vector<std::uint8_t> head, ourRecords;
    std::int32_t cutCode = 0;
    {
        auto engine = FreshStock();
        engine->SetRecordFlush(true);
        engine->StartRecord(misc::qnstring(ours));
        head = ReadAll(ours);
        CutLoop(*engine);
        engine->StopRecord();
        const std::vector<std::uint8_t> all = ReadAll(ours);
        ourRecords.assign(all.begin() + std::ptrdiff_t(head.size()), all.end());
        std::memcpy(&cutCode, ourRecords.data(), 4);
    }
    constexpr int kForms = 5;
    const char* names[kForms] = {"unrecorded", "compressed", "flush", "floor_compressed", "floor_flush"};
    std::vector<double> wall[kForms], cpu[kForms], oursOverFloor[2];
    int round = 0;
    for (auto _ : state)
    {
        double w[kForms] = {}, c[kForms] = {};
        for (int k = 0; k < kForms; ++k)
        {
            const int form = (k + round) % kForms;
            auto engine = FreshStock();
            std::unique_ptr<FloorLog> log;
            if (form == 1 || form == 2)
            {
                engine->SetRecordFlush(form == 2);
                engine->StartRecord(misc::qnstring(ours));
            }
            else if (form >= 3)
                log = std::make_unique<FloorLog>(floor, form == 4, head);
            const double c0 = ThreadSeconds(), t0 = Now();
            if (form >= 3)
            {
                FloorCutLoop(*engine, *log, cutCode);
                log->Close();
            }
            else
            {
                CutLoop(*engine);
                if (form != 0)
                    engine->StopRecord();
            }
            w[form] = Now() - t0;
            c[form] = ThreadSeconds() - c0;
        }
        ++round;
        for (int form = 0; form < kForms; ++form)
        {
            wall[form].push_back(w[form] / w[0]);
            cpu[form].push_back(c[form] / c[0]);
        }
        wall[0].back() = w[0];
        oursOverFloor[0].push_back(w[1] / w[3]);
        oursOverFloor[1].push_back(w[2] / w[4]);
    }
    state.counters["unrecorded_ms"] = 1000.0 * Median(wall[0]);
    for (int form = 1; form < kForms; ++form)
    {
        state.counters[names[form]] = Median(wall[form]);
        state.counters[std::string(names[form]) + "_cpu"] = Median(cpu[form]);
    }
    state.counters["compressed_over_floor"] = Median(oursOverFloor[0]);
    state.counters["flush_over_floor"] = Median(oursOverFloor[1]);
    // The prototype's flushed log after the head holds exactly our records.
    {
        auto engine = FreshStock();
        FloorLog log(floor, true, head);
        FloorCutLoop(*engine, log, cutCode);
        log.Close();
    }
    const std::vector<std::uint8_t> floorBytes = ReadAll(floor);
    state.counters["same_records"] =
        floorBytes.size() == head.size() + ourRecords.size() &&
                std::equal(ourRecords.begin(), ourRecords.end(), floorBytes.begin() + std::ptrdiff_t(head.size()))
            ? 1.0
            : 0.0;
    std::remove(ours.c_str());
    std::remove(floor.c_str());
}
BENCHMARK(BM_PocketRounds)->Unit(benchmark::kMillisecond)->Iterations(7);
} // namespace

namespace
{
// The compressed log of the cut 1001 x 1001 stock and its snapshot packed
// by bzip2 in memory, made once. With QN_OPEN_LOG_DIR set they are kept in
// that folder and read from there by later runs (a run under callgrind then
// does not cut the pocket first).
struct OpenRecordInput
{
    std::string log;
    std::vector<char> packed;
    unsigned int size = 0;
    bool kept = false;
};

std::vector<char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const OpenRecordInput& OpenInput()
{
    static const OpenRecordInput input = []
    {
        OpenRecordInput made;
        const char* dir = std::getenv("QN_OPEN_LOG_DIR");
        made.kept = dir != nullptr && *dir != '\0';
        made.log = made.kept ? std::string(dir) + "/open.vlb" : LogPath("open-input");
        const std::string packedPath = made.kept ? std::string(dir) + "/open.snapshot.bz2" : std::string();
        if (made.kept)
        {
            made.packed = FileBytes(packedPath);
            std::FILE* log = std::fopen(made.log.c_str(), "rb");
            if (log != nullptr && made.packed.size() > 4)
            {
                std::fclose(log);
                std::memcpy(&made.size, made.packed.data(), 4);
                made.packed.erase(made.packed.begin(), made.packed.begin() + 4);
                return made;
            }
        }
        auto engine = pocketengine::CutPocket("RecordReplayBench", 1);
        engine->OnSimulationEnded();
        engine->StartRecord(misc::qnstring(made.log));
        engine->StopRecord();
        misc::qnMemoryIOStream memory;
        memory.SetPageSize(kSnapshotPage);
        Ardeval::SaveEngineState(*engine, memory);
        made.size = static_cast<unsigned int>(memory.GetSize());
        made.packed.resize(made.size + made.size / 100 + 600);
        unsigned int length = static_cast<unsigned int>(made.packed.size());
        BZ2_bzBuffToBuffCompress(made.packed.data(), &length, reinterpret_cast<char*>(memory.GetBuffer()), made.size,
                                 9, 0, 0);
        made.packed.resize(length);
        if (made.kept)
        {
            std::FILE* out = std::fopen(packedPath.c_str(), "wb");
            std::fwrite(&made.size, 1, 4, out);
            std::fwrite(made.packed.data(), 1, made.packed.size(), out);
            std::fclose(out);
        }
        return made;
    }();
    return input;
}

struct OpenInputCleanUp
{
    ~OpenInputCleanUp()
    {
        // Only a made input's log is removed, and only when one was made.
        if (made && !OpenInput().kept)
            std::remove(OpenInput().log.c_str());
    }
    bool made = false;
} g_openInputCleanUp;

const OpenRecordInput& UseOpenInput()
{
    g_openInputCleanUp.made = true;
    return OpenInput();
}

// The yardstick: bunzip2 of the packed snapshot in memory, then
// LoadEngineSnapshot from a memory stream of its bytes.
void YardstickLoad(Ardeval::qnvEngine& target, const OpenRecordInput& input)
{
    std::vector<char> unpacked(input.size);
    unsigned int length = input.size;
    BZ2_bzBuffToBuffDecompress(unpacked.data(), &length, const_cast<char*>(input.packed.data()),
                               static_cast<unsigned int>(input.packed.size()), 0, 0);
    misc::qnMemoryIOStream in;
    in.SetPageSize(kSnapshotPage);
    in.Write(reinterpret_cast<const std::uint8_t*>(unpacked.data()), length);
    in.SetPosition(0);
    target.LoadEngineSnapshot(in);
}

// The closed log's content by the count at its head, in one bzip2 read.
void UnpackLogInto(const std::string& path, misc::qnMemoryIOStream& memory)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::uint8_t head[13] = {};
    if (file == nullptr || std::fread(head, 1, 13, file) != 13)
        throw misc::qnException(0, L"no log");
    std::uint64_t total = 0;
    for (int k = 0; k < 8; ++k)
        total |= std::uint64_t(head[5 + k]) << (8 * k);
    auto* bytes = new std::uint8_t[total];
    memory.ResetBuffer(bytes, total);
    int error = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    const int got = BZ2_bzRead(&error, bz, bytes, int(total));
    BZ2_bzReadClose(&error, bz);
    std::fclose(file);
    if (std::uint64_t(got) != total)
        throw misc::qnException(0, L"short log");
}

// The stripped single-thread reader of the same file into the same state:
// the log's one bzip2 stream read whole, its 10 header bytes ("QNVL", the
// version, the two flags) passed, the snapshot loaded from memory.
void FloorLoad(Ardeval::qnvEngine& target, const OpenRecordInput& input)
{
    misc::qnMemoryIOStream in;
    UnpackLogInto(input.log, in);
    in.SetPosition(10);
    target.LoadEngineSnapshot(in);
}

// A memory stream seen through the plain stream interface, of unknown length.
class PlainInput final : public misc::qnBinInputStream
{
public:
    explicit PlainInput(misc::qnMemoryIOStream& memory) : m_memory(memory) {}
    void Read(std::uint8_t* buffer, std::uint64_t& length) override { m_memory.Read(buffer, length); }

private:
    misc::qnMemoryIOStream& m_memory;
};

// Where OpenRecord's time goes, each part alone on the same input. Mode 0:
// OpenRecord; 1: the yardstick; 2: the stripped floor; 3: bunzip2 in memory
// alone; 4: LoadEngineSnapshot from memory alone; 5: the same through the
// plain stream interface; 6: the log's content through the log reader alone.
void BM_OpenRecordParts(benchmark::State& state)
{
    const OpenRecordInput& input = UseOpenInput();
    misc::qnMemoryIOStream memory;
    if (state.range(0) >= 4)
    {
        std::vector<char> unpacked(input.size);
        unsigned int length = input.size;
        BZ2_bzBuffToBuffDecompress(unpacked.data(), &length, const_cast<char*>(input.packed.data()),
                                   static_cast<unsigned int>(input.packed.size()), 0, 0);
        memory.SetPageSize(kSnapshotPage);
        memory.Write(reinterpret_cast<const std::uint8_t*>(unpacked.data()), length);
    }
    Ardeval::qnvEngine target;
    const int mode = int(state.range(0));
    for (auto _ : state)
    {
        switch (mode)
        {
        case 0:
            target.OpenRecord(misc::qnstring(input.log));
            state.PauseTiming();
            target.CloseRecord();
            state.ResumeTiming();
            break;
        case 1:
            YardstickLoad(target, input);
            break;
        case 2:
            FloorLoad(target, input);
            break;
        case 3:
        {
            std::vector<char> unpacked(input.size);
            unsigned int length = input.size;
            BZ2_bzBuffToBuffDecompress(unpacked.data(), &length, const_cast<char*>(input.packed.data()),
                                       static_cast<unsigned int>(input.packed.size()), 0, 0);
            benchmark::DoNotOptimize(length);
            break;
        }
        case 4:
            memory.SetPosition(0);
            target.LoadEngineSnapshot(memory);
            break;
        case 5:
        {
            memory.SetPosition(0);
            PlainInput in(memory);
            target.LoadEngineSnapshot(in);
            break;
        }
        default:
        {
            ArdevalUtil::qnvBinInputStream in{misc::qnstring(input.log)};
            std::vector<std::uint8_t> bytes(1 << 16);
            std::uint64_t total = 0;
            for (;;)
            {
                std::uint64_t length = bytes.size();
                in.Raw().Read(bytes.data(), length);
                if (length == 0)
                    break;
                total += length;
            }
            benchmark::DoNotOptimize(total);
            break;
        }
        }
    }
}
BENCHMARK(BM_OpenRecordParts)->DenseRange(0, 6)->ArgName("mode")->Unit(benchmark::kMillisecond)->Iterations(3);

// OpenRecord of the compressed log in rounds beside its yardstick and the
// stripped single-thread floor, in an order that rotates each round.
// Counters: the medians of each form's wall time, of ours over each, and of
// ours over the yardstick by the calling thread's CPU and the process's.
void BM_OpenRecordRounds(benchmark::State& state)
{
    const OpenRecordInput& input = UseOpenInput();
    Ardeval::qnvEngine target;
    constexpr int kForms = 3;
    std::vector<double> overYardstick, overFloor, cpu, processCpu, times[kForms];
    int round = 0;
    for (auto _ : state)
    {
        double w[kForms] = {}, c[kForms] = {}, p[kForms] = {};
        for (int k = 0; k < kForms; ++k)
        {
            const int form = (k + round) % kForms;
            const double c0 = ThreadSeconds(), p0 = ProcessSeconds(), t0 = Now();
            if (form == 0)
                target.OpenRecord(misc::qnstring(input.log));
            else if (form == 1)
                YardstickLoad(target, input);
            else
                FloorLoad(target, input);
            w[form] = Now() - t0;
            c[form] = ThreadSeconds() - c0;
            p[form] = ProcessSeconds() - p0;
            if (form == 0)
                target.CloseRecord();
        }
        ++round;
        overYardstick.push_back(w[0] / w[1]);
        overFloor.push_back(w[0] / w[2]);
        cpu.push_back(c[0] / c[1]);
        processCpu.push_back(p[0] / p[1]);
        for (int form = 0; form < kForms; ++form)
            times[form].push_back(1000.0 * w[form]);
    }
    state.counters["ours_ms"] = Median(times[0]);
    state.counters["yardstick_ms"] = Median(times[1]);
    state.counters["floor_ms"] = Median(times[2]);
    state.counters["ours_over_yardstick"] = Median(overYardstick);
    state.counters["ours_over_floor"] = Median(overFloor);
    state.counters["thread_cpu_over_yardstick"] = Median(cpu);
    state.counters["process_cpu_over_yardstick"] = Median(processCpu);
    state.counters["snapshot_bytes"] = double(input.size);
}
BENCHMARK(BM_OpenRecordRounds)->Unit(benchmark::kMillisecond)->Iterations(7);
} // namespace
