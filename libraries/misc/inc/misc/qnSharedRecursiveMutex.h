#pragma once
// A reader/writer lock whose exclusive hold is recursive per thread: a thread
// may Lock any number of times and needs as many Unlocks. A thread that holds
// it shared gives that hold up for the exclusive one (and waits like any
// other writer), and takes it back when its last exclusive hold ends. Each
// thread keeps its counts for a mutex in a record of its own thread-local
// storage, from its first hold to its last release. Destroying the mutex
// while the destroying thread still holds it reports to the debugger output
// and goes on; no other thread may hold or wait for it then.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace misc
{
class qnSharedRecursiveMutex
{
public:
    qnSharedRecursiveMutex();
    ~qnSharedRecursiveMutex();
    qnSharedRecursiveMutex(const qnSharedRecursiveMutex&) = delete;
    qnSharedRecursiveMutex& operator=(const qnSharedRecursiveMutex&) = delete;

    // Exclusive, recursive within a thread; waits without time limit.
    void Lock();
    // One level less; at 0 the exclusive hold ends (and a shared hold that
    // was given up for it is taken again). Without a hold, nothing happens.
    void Unlock();
    // Unlock on behalf of the thread that holds it exclusively (a shared
    // resource pointer destroyed on a foreign thread); nothing when that
    // thread does not hold it.
    void UnlockFor(std::thread::id thread);

    // Shared hold, not recursive: a second LockShared of a thread is a no-op.
    void LockShared();
    void UnlockShared();

    // The calling thread's exclusive depth (0 when it holds none).
    std::uint32_t GetExclusiveDepth() const;
    bool HoldsShared() const;
    // How many mutexes the calling thread holds in any way.
    static std::size_t CountHeldByThisThread();

    // The counts of one thread on one mutex. A foreign UnlockFor changes the
    // record of the exclusive holder, so records are shared with the mutex
    // and read and written only under its internal lock.
    struct RefCounter
    {
        std::int32_t shared = 0;
        std::int32_t exclusive = 0;
    };

private:
    using Record = std::shared_ptr<RefCounter>;

    // The calling thread's record for this mutex, created when missing.
    Record& ThreadRecord() const;
    void ForgetThreadRecord() const;
    // A copy of the calling thread's counts (zero when it has no record).
    RefCounter ThreadCounts() const;
    // One exclusive level, or the shared hold, of the calling thread.
    void ReleaseThreadHold(bool exclusive);

    void WaitExclusive(std::unique_lock<std::mutex>& lock);
    void WaitShared(std::unique_lock<std::mutex>& lock);
    // Releases one exclusive level of the holder's record.
    void ReleaseOne(std::unique_lock<std::mutex>& lock, RefCounter& counter);

    const std::uint64_t m_serial;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_exclusive = false;
    std::uint32_t m_sharedCount = 0;
    // The exclusive holder and its record.
    std::thread::id m_owner;
    Record m_ownerRecord;
};
} // namespace misc
