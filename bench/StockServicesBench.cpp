// Services the stock models give the cutting code.
//
// Copy buffer: 1 GiB written into a copy stream of 10 MiB blocks in pieces
// of 64 bytes, 4 KiB and 1 MiB (with and without reserving the total first),
// then read back in the same pieces. Yardstick in the same process: memcpy
// into and out of one preallocated contiguous buffer of the same size, and
// memcpy into a buffer allocated fresh each round (the first write of every
// page faults it in, as it does in the stream's new blocks). Counter: GB/s.
//
// Render tracking: a zig-zag of 50 moves of a 10 mm ball end mill on a
// 50 x 50 x 20 mm three-direction stock at 0.1 mm, buffered and simulated
// (then flushed) with tracking off and on, at 1 and 8 threads. Counters:
// moves per second, and the manager's calls per second; apart from it the
// manager's two invalidations alone from 1 and 8 threads (its lock).
//
// Render group ids: GetNewOffset from 8 threads, calls per second.
#include "EngineToolTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <Brenvik/qnvAbstractRendererGroupAllocator.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;

constexpr std::uint64_t kTotal = std::uint64_t(1) << 30;
constexpr std::uint64_t kBlock = qnSimulationCopyStream::kEngineBlockSize;

const std::vector<std::uint8_t>& Source()
{
    static const std::vector<std::uint8_t> source = [] {
        std::vector<std::uint8_t> bytes(std::size_t(1) << 20);
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<std::uint8_t>(k * 31u + 7u);
        return bytes;
    }();
    return source;
}

// The yardstick writes into memory it touched before; so that the stream's
// blocks of the growth size are measured on warm memory too, the allocator
// keeps what the last round freed instead of handing it back to the kernel.
// A reserve as large as the whole stream is still fresh memory each round.
void KeepFreedMemory()
{
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
        return true;
    }();
    (void)kept;
}

void SetBandwidth(benchmark::State& state, double seconds)
{
    state.counters["GB/s"] =
        benchmark::Counter(double(kTotal) * double(state.iterations()) / 1e9 / seconds);
}

// range(0): piece size; range(1): 1 reserves the total first.
void BM_CopyStreamWrite(benchmark::State& state)
{
    KeepFreedMemory();
    const std::uint64_t piece = std::uint64_t(state.range(0));
    const std::uint8_t* data = Source().data();
    double seconds = 0.0;
    for (auto _ : state)
    {
        qnSimulationCopyStream stream(1, kBlock, kBlock);
        const auto start = std::chrono::steady_clock::now();
        if (state.range(1) != 0)
            stream.GetBuffer().Reserve(kTotal);
        for (std::uint64_t at = 0; at < kTotal; at += piece)
            stream.Write(data + (at & ((std::uint64_t(1) << 20) - 1)), piece);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(stream.GetBuffer().GetBlockCount());
        state.PauseTiming();
        stream.GetBuffer().Clear();
        state.ResumeTiming();
    }
    SetBandwidth(state, seconds);
}

void BM_CopyStreamRead(benchmark::State& state)
{
    KeepFreedMemory();
    const std::uint64_t piece = std::uint64_t(state.range(0));
    qnSimulationCopyStream stream(1, kBlock, kBlock);
    const std::uint8_t* data = Source().data();
    for (std::uint64_t at = 0; at < kTotal; at += std::uint64_t(1) << 20)
        stream.Write(data, std::uint64_t(1) << 20);
    std::vector<std::uint8_t> target(static_cast<std::size_t>(piece));
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t read = 0;
        for (;;)
        {
            std::uint64_t n = piece;
            stream.Read(target.data(), n);
            read += n;
            if (n < piece)
                break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(target.data());
        if (read != kTotal)
            state.SkipWithError("short read");
        // The next round reads a freshly written stream (reading frees nothing).
        state.PauseTiming();
        stream.GetBuffer().Clear();
        for (std::uint64_t at = 0; at < kTotal; at += std::uint64_t(1) << 20)
            stream.Write(data, std::uint64_t(1) << 20);
        state.ResumeTiming();
    }
    SetBandwidth(state, seconds);
}

// The yardstick: the same pieces into and out of one contiguous buffer.
void BM_MemcpyWrite(benchmark::State& state)
{
    const std::uint64_t piece = std::uint64_t(state.range(0));
    std::vector<std::uint8_t> contiguous(static_cast<std::size_t>(kTotal));
    std::memset(contiguous.data(), 1, contiguous.size());
    const std::uint8_t* data = Source().data();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t at = 0; at < kTotal; at += piece)
            std::memcpy(contiguous.data() + at, data + (at & ((std::uint64_t(1) << 20) - 1)),
                        static_cast<std::size_t>(piece));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(contiguous.data());
    }
    SetBandwidth(state, seconds);
}

// The same into a buffer allocated fresh each round, as the stream's blocks
// are: the first write of every page faults it in.
void BM_MemcpyWriteFresh(benchmark::State& state)
{
    const std::uint64_t piece = std::uint64_t(state.range(0));
    const std::uint8_t* data = Source().data();
    double seconds = 0.0;
    for (auto _ : state)
    {
        auto* fresh = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(kTotal)));
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t at = 0; at < kTotal; at += piece)
            std::memcpy(fresh + at, data + (at & ((std::uint64_t(1) << 20) - 1)), static_cast<std::size_t>(piece));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(fresh);
        std::free(fresh);
    }
    SetBandwidth(state, seconds);
}

void BM_MemcpyRead(benchmark::State& state)
{
    const std::uint64_t piece = std::uint64_t(state.range(0));
    std::vector<std::uint8_t> contiguous(static_cast<std::size_t>(kTotal), 3);
    std::vector<std::uint8_t> target(static_cast<std::size_t>(piece));
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t at = 0; at < kTotal; at += piece)
        {
            std::memcpy(target.data(), contiguous.data() + at, static_cast<std::size_t>(piece));
            benchmark::ClobberMemory();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(target.data());
    }
    SetBandwidth(state, seconds);
}

BENCHMARK(BM_CopyStreamWrite)
    ->ArgsProduct({{64, 4096, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_MemcpyWrite)->Arg(64)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MemcpyWriteFresh)->Arg(64)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyStreamRead)->Arg(64)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MemcpyRead)->Arg(64)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---------------------------------------------------------------- render tracking

constexpr float kSide = 50.0f;
constexpr float kTop = 20.0f;

MATH::Frame<float> At(float x, float y, float z)
{
    MATH::Frame<float> f;
    f.position = Point(x, y, z);
    return f;
}

// 25 passes along X 2 mm apart, each followed by its step-over: 50 moves.
std::vector<std::pair<MATH::Frame<float>, MATH::Frame<float>>> ZigZag()
{
    std::vector<std::pair<MATH::Frame<float>, MATH::Frame<float>>> moves;
    const float z = kTop - 2.0f;
    for (int pass = 0; pass < 25; ++pass)
    {
        const float y = 1.0f + 2.0f * float(pass);
        const float from = pass % 2 == 0 ? -3.0f : kSide + 3.0f, to = kSide - from;
        moves.push_back({At(from, y, z), At(to, y, z)});
        moves.push_back({At(to, y, z), At(to, y + 2.0f, z)});
    }
    return moves;
}

// range(0): threads; range(1): 1 tracks render changes.
void BM_RenderTracking(benchmark::State& state)
{
    const auto moves = ZigZag();
    std::uint64_t calls = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        qnvEngine engine;
        engine.ForceDataModel(3);
        engine.SetPrecision(0.1f);
        engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(5.0, 30.0))), 1);
        const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine.SetStockCube(Point(0, 0, 0), Point(kSide, kSide, kTop), none, noneMax);
        const MATH::Frame<float> above = At(0.0f, 0.0f, 2.0f * kTop);
        engine.Cut(above, above);
        // After the engine, which sets its settings up anew.
        qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
        settings.m_ParallelSolidThreadCount.value = int(state.range(0));
        settings.m_SmoothAnimation.value = int(state.range(1));
        state.ResumeTiming();
        for (const auto& m : moves)
            engine.BufferedCut(m.first, m.second);
        std::vector<qnvMoveReport> reports;
        engine.SimulateBufferedCuts(reports);
        engine.GetWorkpiece()->FlushPendingCuts();
        state.PauseTiming();
        calls += dynamic_cast<qnvExtFieldWorkpiece&>(*engine.GetWorkpiece()).GetRenderManager().GetInvalidationCount();
        engine.OnSimulationEnded();
        state.ResumeTiming();
    }
    state.counters["moves/s"] = benchmark::Counter(double(moves.size()) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["manager calls/s"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
    qnvEngineDebug::GetInstance()->m_SmoothAnimation.value = -1;
}

BENCHMARK(BM_RenderTracking)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The manager's two invalidations as a proxy makes them, from 1 and 8
// threads at once: the cost of its lock per changed interval.
void BM_ManagerInvalidation(benchmark::State& state)
{
    static qnvExtFieldRenderManager manager;
    qnvExtFieldRenderManager::Box box(Point(1, 2, 3), Point(1.1f, 2.1f, 4.0f));
    for (auto _ : state)
    {
        manager.InvalidateSubVolumesInBox(box, false);
        manager.InvalidateRegion(box);
        box.max.z += 1e-7f;
    }
    state.counters["calls/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ManagerInvalidation)->Threads(1)->Threads(8)->UseRealTime();

// ---------------------------------------------------------------- group ids

void BM_GetNewOffset(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qnvAbstractRendererGroupAllocator::GetNewOffset(1));
    state.counters["calls/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_GetNewOffset)->Threads(1)->Threads(8)->UseRealTime();
} // namespace
