#pragma once
// The one writer of move-cache data for the process. Producers serialise
// their moves into a block themselves and queue the bytes; one background
// thread appends the blocks to the files, whole, one open-write-close each.
// The queue bounds the bytes waiting in memory (three pages of moves at 176
// bytes a move), lets readers wait until a cache's writes are on disk, hands
// the writer's errors back to the cache, starts its thread on demand and
// lets it end when idle.
//
// Stopping is cooperative: Shutdown (also run at exit before the static
// owner goes) sets the stop flag, wakes the writer and joins it after the
// block it is writing; jobs still waiting are dropped and their caches get
// an error, so no reader waits for them. No thread is ever killed.
//
// Lock order: wakeMutex before queueMutex. The writer never holds queueMutex
// while writing a file and never takes a cache lock.
#include <qnArdevalCore/simulation/qnMoveCache.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace Ardeval
{
class MoveCache::CommonMoveStorageQueue
{
public:
    struct QueueItem
    {
        MoveCache* cache = nullptr;
        misc::qnstring fileName;
        std::uint64_t size = 0;
        std::shared_ptr<std::uint8_t> data;
    };

    static constexpr std::uint64_t kBytesPerMove = 176;
    enum State : std::int32_t
    {
        kRunning = 0,
        kEnding = 1,
        kStopped = 2
    };

    // A queue of its own (tests); the process uses GetInstance.
    CommonMoveStorageQueue();
    CommonMoveStorageQueue(const CommonMoveStorageQueue&) = delete;
    CommonMoveStorageQueue& operator=(const CommonMoveStorageQueue&) = delete;
    ~CommonMoveStorageQueue();

    // The process's queue, made on first use; its shutdown runs at exit.
    static CommonMoveStorageQueue& GetInstance();
    // The process's queue if it was made and is not gone yet, else null.
    static CommonMoveStorageQueue* FindInstance();

    // Serialises the moves and queues the block for appending to the file;
    // may wait for the byte budget; raises the cache's writer error. The
    // block's size.
    std::uint64_t Enqueue(MoveCache& cache, const misc::qnstring& fileName, const MoveRefs& moves);
    // Waits until the cache's jobs are on disk, then reads the whole file.
    void ReadMoves(MoveCache& cache, const misc::qnstring& fileName, MoveRefs& moves);
    // Waits until the cache's jobs are done (written, failed or dropped).
    void WaitForWrites(MoveCache& cache);
    // Drops the cache's waiting jobs and waits for the one in progress.
    void RemoveItemsOf(MoveCache& cache);
    // Wakes the writer, or starts one.
    void EnsureWorker();
    // Stops the writer after its current block; idempotent. Later jobs raise.
    void Shutdown();

    // One append of the bytes at the end of an existing file, the file locked
    // against other openers meanwhile; raises "Failure while saving caching data: ...".
    static void SaveData(const misc::qnstring& fileName, const std::uint8_t* data, std::uint64_t size);
    // Whether a producer of n moves must wait with `pending` bytes queued:
    // the budget (3 x pageSize - n) x 176 compared unsigned, so a job of more
    // than three pages never waits.
    static bool ExceedsBudget(std::int64_t pending, std::int32_t pageSize, std::uint64_t moveCount);

    State GetState() const { return static_cast<State>(m_state.load()); }
    std::int64_t GetPendingBytes() const { return m_pendingBytes.load(); }
    std::uint64_t GetBytesProcessed() const;
    // How long an idle writer waits for work before it ends (5 s).
    void SetIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }

private:
    void Run();
    bool ProcessItem();
    void IdleStep();
    void RaiseWriterError(const MoveCache& cache) const;

    std::atomic<std::int32_t> m_state{kStopped};
    std::thread m_worker;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    std::list<std::shared_ptr<QueueItem>> m_items;
    double m_waitTime = 0.0;
    double m_saveTime = 0.0;
    std::atomic<std::int64_t> m_pendingBytes{0};
    double m_totalWaitTime = 0.0;
    double m_totalSaveTime = 0.0;
    std::uint64_t m_bytesProcessed = 0;
    mutable std::mutex m_queueMutex;
    std::condition_variable m_itemDone;
    std::atomic<bool> m_stop{false};
    bool m_shutDown = false;
    std::chrono::milliseconds m_idleTimeout{5000};
};
} // namespace Ardeval
