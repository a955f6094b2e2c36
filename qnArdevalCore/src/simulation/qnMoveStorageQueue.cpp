/*
 * Writes blocks of moves to cache files on one background thread shared by the caches of the
 * process. Enqueue archives the moves in the caller's thread and queues the bytes; Run takes them
 * in order through ProcessItem and SaveData, and ends after an idle time until EnsureWorker starts
 * it again. A failed save is stored in its cache and thrown at the next Enqueue or ReadMoves.
 * m_queueMutex guards the jobs and their counts, m_wakeMutex the life of the thread; where both
 * are held, m_wakeMutex is taken first.
 */
#include <qnArdevalCore/simulation/qnMoveStorageQueue.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>
#include <misc/qnmiscException.h>
#include <platform/Paths.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iomanip>
#include <sys/file.h>
#include <unistd.h>

namespace Ardeval
{
namespace
{
using Clock = std::chrono::steady_clock;
using Queue = MoveCache::CommonMoveStorageQueue;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::atomic<Queue*> s_instance{nullptr};

// Owns the process's queue; the queue goes with it at the end of the program.
struct InstanceOwner
{
    std::unique_ptr<Queue> queue;
    ~InstanceOwner()
    {
        // Cleared before the queue is destroyed, so FindInstance returns null from here on and not
        // a dangling pointer.
        s_instance.store(nullptr);
        queue.reset();
    }
};

void ShutdownAtExit()
{
    if (Queue* queue = s_instance.load())
        queue->Shutdown();
}

[[noreturn]] void RaiseSaveFailure(const char* what)
{
    throw misc::qnException(
        0, misc::MakeErrorMessage("Ardeval::MoveCache::CommonMoveStorageQueue::SaveData",
                                  misc::qnstring(L"Failure while saving caching data: ") +
                                      misc::qnstring(std::wstring(what, what + std::strlen(what)))));
}

// Turns whatever was thrown into a value that can be kept in the cache and thrown later in another
// thread.
misc::qnException ToQnException(std::exception_ptr failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const misc::qnException& e)
    {
        return e;
    }
    catch (const std::exception& e)
    {
        const char* what = e.what();
        return misc::qnException(0, misc::qnstring(std::wstring(what, what + std::strlen(what))));
    }
    catch (...)
    {
        return misc::qnException(0, misc::qnstring(L"Unknown error."));
    }
}

// Rounds to a step of 1/scale: 1.2346 with scale 1000 gives floor(1235.1) / 1000 = 1.235.
double Round(double x, double scale)
{
    return std::floor(x * scale + 0.5) / scale;
}
} // namespace

std::shared_ptr<const misc::qnException> MoveCache::GetWriterError() const
{
    // The error is set once under the queue mutex and never changed afterwards.
    return std::atomic_load(&m_writerError);
}

Queue::CommonMoveStorageQueue() = default;

Queue::~CommonMoveStorageQueue()
{
    Shutdown();
}

Queue& Queue::GetInstance()
{
    if (Queue* queue = s_instance.load())
        return *queue;
    const std::lock_guard<std::mutex> guard(InstanceMutex());
    // Looked up again under the mutex, since another thread may have made the queue between the
    // first look and the lock.
    if (Queue* queue = s_instance.load())
        return *queue;
    static InstanceOwner owner;
    owner.queue = std::make_unique<Queue>();
    s_instance.store(owner.queue.get());
    // Registered after the owner was made, so it runs before the owner goes.
    std::atexit(ShutdownAtExit);
    return *owner.queue;
}

Queue* Queue::FindInstance()
{
    return s_instance.load();
}

// Leaves room for three pages of moves less the block about to be added. With a page size of 1000
// and 1000 moves, the caller has to wait once more than 2000 * kBytesPerMove bytes are pending.
bool Queue::ExceedsBudget(std::int64_t pending, std::int32_t pageSize, std::uint64_t moveCount)
{
    const std::uint64_t budget = (3u * static_cast<std::uint64_t>(pageSize) - moveCount) * kBytesPerMove;
    return static_cast<std::uint64_t>(pending) > budget;
}

// The caller must hold m_queueMutex, under which the writer stores the error.
void Queue::RaiseWriterError(const MoveCache& cache) const
{
    if (cache.m_writerError)
        cache.m_writerError->Throw();
}

std::uint64_t Queue::Enqueue(MoveCache& cache, const misc::qnstring& fileName, const MoveRefs& moves)
{
    const std::uint64_t n = moves.size();
    if (ExceedsBudget(m_pendingBytes.load(), cache.GetPageSize(), n))
    {
        const Clock::time_point start = Clock::now();
        std::unique_lock<std::mutex> lock(m_queueMutex);
        // ProcessItem, RemoveItemsOf and Shutdown notify this condition after lowering
        // m_pendingBytes. Shutdown also ends the wait, and the check further down then throws.
        m_itemDone.wait(
            lock,
            [&] { return m_shutDown || !ExceedsBudget(m_pendingBytes.load(), cache.GetPageSize(), n); });
        m_waitTime += SecondsSince(start);
    }

    // Archived here and not in the writer, so the job holds plain bytes and the writer never
    // touches the moves.
    misc::qnMemoryIOStream stream;
    stream.SetPageSize(n * kBytesPerMove);
    MoveCache::WriteMoveBlock(stream, moves);
    auto item = std::make_shared<QueueItem>();
    item->cache = &cache;
    item->fileName = fileName;
    item->size = stream.GetSize();
    // malloc(0) may return null, which the next check would take for lack of memory, so at least
    // one byte is requested.
    item->data.reset(static_cast<std::uint8_t*>(std::malloc(item->size == 0 ? 1 : item->size)), std::free);
    if (!item->data)
        throw misc::qnMemoryException(item->size);
    stream.SetPosition(0);
    std::uint64_t length = item->size;
    stream.Read(item->data.get(), length);

    {
        const std::lock_guard<std::mutex> guard(m_queueMutex);
        // Checked under the same lock as the insertion, so a cache with a stored error gets no
        // further blocks queued.
        RaiseWriterError(cache);
        if (m_shutDown)
            throw misc::qnException(
                0, misc::MakeErrorMessage("Ardeval::MoveCache::CommonMoveStorageQueue::Enqueue",
                                          L"The move cache writer has been shut down."));
        m_items.push_back(item);
        m_pendingBytes += static_cast<std::int64_t>(item->size);
        // Raised together with the insertion; a zero count therefore means that no block of this
        // cache is queued or being written.
        ++cache.m_pendingItems;
    }
    // Called after m_queueMutex is released, because EnsureWorker takes m_wakeMutex and the
    // reverse order could deadlock with the writer.
    EnsureWorker();
    return item->size;
}

// Returns when the count is zero, even if a save failed; the error stays in the cache for a later
// call to raise.
void Queue::WaitForWrites(MoveCache& cache)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_itemDone.wait(lock, [&] { return cache.m_pendingItems.load() == 0; });
}

void Queue::ReadMoves(MoveCache& cache, const misc::qnstring& fileName, MoveRefs& moves)
{
    if (cache.m_pendingItems.load() != 0)
    {
        std::unique_lock<std::mutex> lock(m_queueMutex);
        m_itemDone.wait(lock, [&] { return cache.m_pendingItems.load() == 0; });
    }
    {
        const std::lock_guard<std::mutex> guard(m_queueMutex);
        // Must come after the wait and before the read: a failed save can leave a missing or
        // partial block in the file.
        RaiseWriterError(cache);
    }
    MoveCache::ReadMoveFile(fileName, moves);
}

// Needed before a cache goes away, since jobs hold a plain pointer to it. Waiting jobs are dropped
// here.
void Queue::RemoveItemsOf(MoveCache& cache)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    bool removed = false;
    for (auto it = m_items.begin(); it != m_items.end();)
    {
        if ((*it)->cache != &cache)
        {
            ++it;
            continue;
        }
        m_pendingBytes -= static_cast<std::int64_t>((*it)->size);
        --cache.m_pendingItems;
        it = m_items.erase(it);
        removed = true;
    }
    if (removed)
        m_itemDone.notify_all();
    // A job the writer has already taken is no longer in m_items but still counts, so this waits
    // until the writer is done with the cache.
    m_itemDone.wait(lock, [&] { return cache.m_pendingItems.load() == 0; });
}

void Queue::EnsureWorker()
{
    std::unique_lock<std::mutex> wake(m_wakeMutex);
    // Notified under the mutex after the job is queued: a writer about to
    // wait has checked for jobs under this mutex, so it cannot miss this one.
    m_wakeCondition.notify_one();
    if (m_state.load() == kRunning || m_shutDown)
        return;
    // An ending or ended writer: it has left its last look at the queue.
    if (m_worker.joinable())
        m_worker.join();
    // Set after the join, so the old writer's final kStopped cannot overwrite it. Joining with
    // m_wakeMutex held is possible because a writer takes no mutex after setting kEnding.
    m_state.store(kRunning);
    m_stop.store(false);
    m_worker = std::thread([this] { Run(); });
}

// May be called more than once: a later call finds no thread to join and no jobs. The block being
// written is finished first.
void Queue::Shutdown()
{
    std::thread worker;
    {
        const std::lock_guard<std::mutex> wake(m_wakeMutex);
        {
            const std::lock_guard<std::mutex> guard(m_queueMutex);
            // Written under both mutexes, since EnsureWorker reads it under m_wakeMutex alone and
            // Enqueue under m_queueMutex alone.
            m_shutDown = true;
        }
        m_stop.store(true);
        m_wakeCondition.notify_one();
        // Moved out so that the join happens without m_wakeMutex, which the writer needs to get
        // out of its wait.
        worker = std::move(m_worker);
    }
    if (worker.joinable())
        worker.join();
    m_state.store(kStopped);
    // Jobs that were still waiting are dropped; their caches learn of it.
    const std::lock_guard<std::mutex> guard(m_queueMutex);
    for (const std::shared_ptr<QueueItem>& item : m_items)
    {
        MoveCache& cache = *item->cache;
        if (!cache.m_writerError)
            std::atomic_store(
                &cache.m_writerError,
                std::make_shared<misc::qnException>(
                    0, misc::MakeErrorMessage("Ardeval::MoveCache::CommonMoveStorageQueue::Shutdown",
                                              L"The move cache writer has been shut down.")));
        m_pendingBytes -= static_cast<std::int64_t>(item->size);
        --cache.m_pendingItems;
    }
    m_items.clear();
    // Wakes callers held back in Enqueue as well as those waiting for a cache's count to reach
    // zero.
    m_itemDone.notify_all();
}

// The total covers every job the writer has taken, including those whose save failed or was
// skipped.
std::uint64_t Queue::GetBytesProcessed() const
{
    const std::lock_guard<std::mutex> guard(m_queueMutex);
    return m_bytesProcessed;
}

void Queue::Run()
{
    while (!m_stop.load())
    {
        if (ProcessItem())
            continue;
        IdleStep();
        std::unique_lock<std::mutex> wake(m_wakeMutex);
        m_wakeCondition.wait_for(wake, m_idleTimeout,
                                 [this]
                                 {
                                     const std::lock_guard<std::mutex> guard(m_queueMutex);
                                     return m_stop.load() || !m_items.empty();
                                 });
        if (m_stop.load())
            break;
        // Looks once more after the timeout: Enqueue may have added a job while its EnsureWorker
        // still waits for m_wakeMutex. If so, the loop goes on.
        const std::lock_guard<std::mutex> guard(m_queueMutex);
        if (m_items.empty())
        {
            // Decided under both mutexes: the next EnsureWorker sees it and starts a new writer.
            m_state.store(kEnding);
            break;
        }
    }
    m_state.store(kStopped);
}

// Returns false only when there was no job. A job counts as pending until its save has ended, so
// waiters do not read the file too early.
bool Queue::ProcessItem()
{
    std::shared_ptr<QueueItem> item;
    bool failed;
    {
        const std::lock_guard<std::mutex> guard(m_queueMutex);
        if (m_items.empty())
            return false;
        item = m_items.front();
        m_items.pop_front();
        // After one failure the cache's remaining jobs are not written, but they are still counted
        // off below so that nobody waits forever.
        failed = static_cast<bool>(item->cache->m_writerError);
    }
    if (!failed)
    {
        const Clock::time_point start = Clock::now();
        try
        {
            SaveData(item->fileName, item->data.get(), item->size);
        }
        catch (...)
        {
            // Caught here because an exception leaving the thread function would end the program.
            // Only the first error of a cache is kept.
            auto error = std::make_shared<misc::qnException>(ToQnException(std::current_exception()));
            const std::lock_guard<std::mutex> guard(m_queueMutex);
            if (!item->cache->m_writerError)
                std::atomic_store(&item->cache->m_writerError, error);
        }
        m_saveTime += SecondsSince(start);
    }
    const std::lock_guard<std::mutex> guard(m_queueMutex);
    m_bytesProcessed += item->size;
    m_pendingBytes -= static_cast<std::int64_t>(item->size);
    // The last use of the cache pointer: once the count is zero and the lock is free,
    // RemoveItemsOf may return and the cache may be destroyed.
    --item->cache->m_pendingItems;
    m_itemDone.notify_all();
    return true;
}

void Queue::IdleStep()
{
    double wait, save;
    std::uint64_t bytes;
    {
        const std::lock_guard<std::mutex> guard(m_queueMutex);
        // Times since the last idle step move into the totals and start again from zero, while
        // m_bytesProcessed keeps growing to match m_totalSaveTime.
        m_totalWaitTime += m_waitTime;
        m_totalSaveTime += m_saveTime;
        wait = m_waitTime;
        save = m_saveTime;
        bytes = m_bytesProcessed;
        m_waitTime = 0.0;
        m_saveTime = 0.0;
    }
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (!(settings->m_LogDurations.value && save > 0.0 && settings->m_ShowDebugMessages.value))
        return;
    // Whole mebibytes over total seconds: 10485760 bytes in 4 s give 10 / 4 = 2.5.
    const double speed =
        m_totalSaveTime > 0.0 ? std::floor(double(bytes) / 1048576.0) / m_totalSaveTime : 0.0;
    std::wostringstream text;
    text << L"MoveCaching: saving time: " << std::setprecision(3) << Round(save, 1000.0) << L" s (total: "
         << std::fixed << std::setprecision(1) << Round(m_totalSaveTime, 10.0) << L" s, write speed: "
         << Round(speed, 10.0) << L" MB/s)";
    // std::defaultfloat undoes the std::fixed set above, so precision 3 means significant digits
    // again and not decimals.
    if (m_totalWaitTime != 0.0)
        text << L" + waiting time: " << std::defaultfloat << std::setprecision(3) << Round(wait, 1000.0)
             << L" s (total: " << std::fixed << std::setprecision(1) << Round(m_totalWaitTime, 10.0)
             << L" s)";
    QNV_LOG_LINE(text.str());
}

void Queue::SaveData(const misc::qnstring& fileName, const std::uint8_t* data, std::uint64_t size)
{
    const std::string path = platform::NativePath(fileName);
    // Without O_CREAT the file must already exist, or the save fails. O_APPEND puts each write at
    // the current end, behind earlier blocks.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        RaiseSaveFailure(std::strerror(errno));
    // Other openers that ask are kept out while the block goes in.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR)
    {
    }
    // write may take only part of the data: if 60 of 100 bytes go in, the next round writes 40
    // from offset 60.
    std::uint64_t written = 0;
    while (written < size)
    {
        const ssize_t n = ::write(fd, data + written, static_cast<std::size_t>(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // errno is saved before close, which may change it. A result of 0 sets no errno and is
            // reported as EIO, so the loop cannot spin without progress.
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            RaiseSaveFailure(std::strerror(error));
        }
        written += static_cast<std::uint64_t>(n);
    }
    // close can report a write error that came late, so its result counts as part of the save. It
    // also releases the lock.
    if (::close(fd) != 0)
        RaiseSaveFailure(std::strerror(errno));
}
} // namespace Ardeval
