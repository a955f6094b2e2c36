#pragma once
// A reader/writer lock that a thread may take exclusively again while it
// holds it; a thread that holds it shared gives that up for the exclusive
// hold and takes it back when the exclusive hold ends.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

class qnRecursiveResourceLock
{
public:
    qnRecursiveResourceLock() = default;
    qnRecursiveResourceLock(const qnRecursiveResourceLock&) = delete;
    qnRecursiveResourceLock& operator=(const qnRecursiveResourceLock&) = delete;

    // Exclusive, recursive within a thread; waits without time limit.
    void Lock();
    // One level less; at 0 the exclusive hold ends (and a shared hold that
    // was given up for it is taken again). Without a hold, nothing happens.
    void Unlock();
    // Unlock on behalf of another thread's hold (the shared-resource pointer
    // destroyed on a foreign thread).
    void UnlockFor(std::thread::id thread);

    // Shared hold, not recursive: a second LockShared of a thread is a no-op.
    void LockShared();
    void UnlockShared();

    // The calling thread's exclusive depth (0 when it holds none).
    std::uint32_t GetExclusiveDepth() const;
    bool HoldsShared() const;

private:
    struct Record
    {
        std::uint32_t holdsShared = 0;
        std::uint32_t depth = 0;
    };

    void WaitExclusive(std::unique_lock<std::mutex>& lock);
    void WaitShared(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_exclusive = false;
    std::uint32_t m_sharedCount = 0;
    std::map<std::thread::id, Record> m_records;
};
