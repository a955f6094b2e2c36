// The move cache: a caching pass over 10^5 moves (time, bytes written, moves
// left in memory against no caching), the writer's append throughput, the
// lock-in latency of one page and of one sub-volume, and the single-move
// lookup on 8 threads.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnMoveStorageQueue.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Ardeval;

namespace
{
using Box = MoveCache::Box;
using Frame = MATH::Frame<float>;
using P = cadcam::qnTPoint3d<float>;

// A 256-nail field per axis, cells of 16 nails: 16 x 16 x 16.
SubVolumeLayout Layout()
{
    const ArdevalUtil::qnFieldCoordinateScaling axis(256, 1.0f, 255.0f, 0.0f);
    return qnvFieldSubVolumes<int>(axis, axis, axis, 16, 16, 16).axes;
}

// Moves zig-zag through the field, each sweeping a 3 mm box.
struct Boxes : MoveCache::SweptBoxSource
{
    // The box follows from the index alone, and the list is ignored. Move 300 gives x = 2100 % 250
    // = 100, y = 1, z = 0. As 7 and 250 share no factor, each run of 250 moves visits every x once
    // before y steps. The largest corner is 249 + 3 = 252, inside the field's 255.
    Box GetSweptBox(const qnvMoveList&, std::int32_t i) override
    {
        const float x = float((i * 7) % 250), y = float((i / 250) % 250), z = float((i / 62500) % 250);
        Box box;
        box.min = P(x, y, z);
        box.max = P(x + 3, y + 3, z + 3);
        return box;
    }
};

// Sequence numbers equal the list indices. The traces only give each move distinct content to
// store, as Boxes takes its boxes from the index.
void Fill(qnvMoveList& list, int count)
{
    for (int i = 0; i < count; ++i)
    {
        qnvAdditionalMoveParameters p;
        p.sequenceNumber = i;
        list.AppendMove(qnvGeneralLinearToolTrace(Frame(P(float(i), 0, 0), {}), Frame(P(float(i), 1, 0), {})),
                        p);
    }
}

std::string Folder()
{
    // The static makes one folder per process, however many caches are built. mkdtemp fills in the
    // local array and returns a pointer into it, so the name is copied to a string before the
    // array goes; on failure /tmp itself serves.
    static const std::string folder = []
    {
        char pattern[] = "/tmp/qnMoveCacheBenchXXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    qnvEngineDebug::GetInstance()->m_MoveCacheTempFolder.value =
        misc::qnstring(std::wstring(folder.begin(), folder.end()));
    return folder;
}

std::uint64_t FileBytes(const misc::qnstring& name)
{
    struct stat st
    {
    };
    const std::string path(name.begin(), name.end());
    // A file that can't be examined counts as 0 bytes, so the sum goes on without it.
    return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

// Folder() is called for its side effect on the debug settings. These are shared by the whole
// process, so the folder and the page size are both set before the cache is constructed.
std::shared_ptr<MoveCache> NewCache(int pageSize)
{
    Folder();
    qnvEngineDebug::GetInstance()->m_MoveCachePageSize.value = pageSize;
    return std::make_shared<MoveCache>(Layout(), 1e-4f);
}

void BM_CachingPass(benchmark::State& state)
{
    const int count = int(state.range(0));
    Boxes boxes;
    std::uint64_t bytes = 0;
    std::int64_t loaded = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        qnvMoveList list;
        Fill(list, count);
        auto cache = NewCache(4096);
        list.SetMoveCache(cache);
        list.SetCachingMode(true);
        state.ResumeTiming();
        cache->CacheAllMoves(list, boxes, false);
        // The wait stays inside the timed part, so the result covers writes still outstanding when
        // the caching pass returns.
        MoveCache::CommonMoveStorageQueue::GetInstance().WaitForWrites(*cache);
        state.PauseTiming();
        // Both tallies restart in each iteration, so the counters report one pass and not a sum
        // over passes.
        bytes = 0;
        for (const MoveCache::CachedPage& page : cache->GetPages())
            bytes += FileBytes(page.fileName);
        for (const MoveCache::CachedSubVolume& cell : cache->GetSubVolumes().elements)
            if (!cell.fileName.empty())
                bytes += FileBytes(cell.fileName);
        loaded = 0;
        // A null entry is a move that is no longer held in memory; the others are counted.
        for (qnvToolMove* move : list.GetMoves())
            loaded += move != nullptr;
        list.SetMoveCache(nullptr);
        cache.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_written"] = double(bytes);
    state.counters["moves_in_memory"] = double(loaded);
    state.counters["moves_in_memory_without_cache"] = double(count);
    state.SetItemsProcessed(state.iterations() * count);
}
// Wall time is used because the CPU time of the calling thread would leave out work done while it
// waits for the writes.
BENCHMARK(BM_CachingPass)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriterThroughput(benchmark::State& state)
{
    const int moves = int(state.range(0));
    qnvMoveList list;
    Fill(list, moves);
    MoveCache::MoveRefs refs;
    for (qnvToolMove* move : list.GetMoves())
        refs.emplace_back(move);
    auto cache = NewCache(moves);
    const misc::qnstring file = MoveCache::NewTempFileName();
    MoveCache::CommonMoveStorageQueue& queue = MoveCache::CommonMoveStorageQueue::GetInstance();
    std::uint64_t bytes = 0;
    for (auto _ : state)
    {
        // Sixteen blocks go to the same file before each wait, so with 1000 moves a block one
        // iteration covers 16,000 moves. The byte total comes from what Enqueue returns.
        for (int block = 0; block < 16; ++block)
            bytes += queue.Enqueue(*cache, file, refs);
        queue.WaitForWrites(*cache);
    }
    state.SetBytesProcessed(std::int64_t(bytes));
    std::remove(std::string(file.begin(), file.end()).c_str());
}
BENCHMARK(BM_WriterThroughput)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One cached list shared by the lock benchmarks.
struct Cached
{
    qnvMoveList list;
    std::shared_ptr<MoveCache> cache;
    Cached()
    {
        Fill(list, 100000);
        cache = NewCache(4096);
        list.SetMoveCache(cache);
        list.SetCachingMode(true);
        Boxes boxes;
        cache->CacheAllMoves(list, boxes, false);
    }
};

// The local static is built by the first caller, and the language makes concurrent callers wait
// for it. The eight threads of BM_PageLookup can therefore all call this at their start.
Cached& TheCached()
{
    static Cached cached;
    return cached;
}

void BM_LockOnePage(benchmark::State& state)
{
    Cached& c = TheCached();
    for (auto _ : state)
    {
        // With 4096 moves a page, move 8192 = 2 x 4096 opens the third page, so the range touches
        // one page. The entry is destroyed at the end of each iteration, so its release is timed
        // too.
        MoveCache::Entry entry = c.list.LockPagesForMoves(8192, 8193);
        benchmark::DoNotOptimize(c.list.GetMoves()[8192]);
    }
}
BENCHMARK(BM_LockOnePage)->Unit(benchmark::kMicrosecond);

void BM_LockOneSubVolume(benchmark::State& state)
{
    Cached& c = TheCached();
    Box box;
    // In cells of 16, x and y from 40.5 to 41.5 lie between 32 and 48 and z lies below 16, so the
    // box stays within one cell.
    box.min = P(40.5f, 40.5f, 0.5f);
    box.max = P(41.5f, 41.5f, 1.5f);
    for (auto _ : state)
    {
        MoveCache::Entry entry = c.list.LockSubVolumesInBox(box);
        benchmark::DoNotOptimize(entry);
    }
}
BENCHMARK(BM_LockOneSubVolume)->Unit(benchmark::kMicrosecond);

void BM_PageLookup(benchmark::State& state)
{
    Cached& c = TheCached();
    // Static because the threads share it: thread 0 locks the page for all. The library holds
    // every thread at the loop's start and end until the others arrive, so the lock is there
    // before the first lookup and is deleted after the last.
    static MoveCache::Entry* entry = nullptr;
    if (state.thread_index() == 0)
        entry = new MoveCache::Entry(c.list.LockPagesForMoves(0, 4096));
    int i = int(state.thread_index());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(c.cache->GetMoveFromPage(c.list, i));
        // The step of 8 keeps eight threads on separate moves, and the mask keeps them in the
        // locked page. Thread 3 reads 3, 11 and so on to 4091, then 4099 & 4095 = 3 again.
        i = (i + 8) & 4095;
    }
    if (state.thread_index() == 0)
    {
        delete entry;
        entry = nullptr;
    }
}
BENCHMARK(BM_PageLookup)->Threads(1)->Threads(8);
} // namespace
