#pragma once
// The heal lock of a three-direction stock: a reader-writer lock that every
// heal of the stock's nails holds exclusively for a whole pass, so that two
// heals of one stock never edit at the same time, whatever threads call
// them. A thread that holds it exclusively passes both guards without
// locking again (a heal entry point that calls another, a caller that holds
// it around its linking); readers that must not see a heal half done take
// it shared.
#include <atomic>
#include <shared_mutex>
#include <thread>

namespace Ardeval
{
class qnvHealLock
{
public:
    qnvHealLock() = default;
    qnvHealLock(const qnvHealLock&) = delete;
    qnvHealLock& operator=(const qnvHealLock&) = delete;

    bool IsHeldExclusivelyByThisThread() const
    {
        return m_owner.load(std::memory_order_acquire) == std::this_thread::get_id();
    }

    class Exclusive
    {
    public:
        explicit Exclusive(qnvHealLock& lock) : m_lock(lock), m_locked(!lock.IsHeldExclusivelyByThisThread())
        {
            if (!m_locked)
                return;
            m_lock.m_mutex.lock();
            m_lock.m_owner.store(std::this_thread::get_id(), std::memory_order_release);
        }
        ~Exclusive()
        {
            if (!m_locked)
                return;
            m_lock.m_owner.store(std::thread::id(), std::memory_order_release);
            m_lock.m_mutex.unlock();
        }
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

    private:
        qnvHealLock& m_lock;
        bool m_locked;
    };

    class Shared
    {
    public:
        explicit Shared(qnvHealLock& lock) : m_lock(lock), m_locked(!lock.IsHeldExclusivelyByThisThread())
        {
            if (m_locked)
                m_lock.m_mutex.lock_shared();
        }
        ~Shared()
        {
            if (m_locked)
                m_lock.m_mutex.unlock_shared();
        }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;

    private:
        qnvHealLock& m_lock;
        bool m_locked;
    };

private:
    std::shared_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
};
} // namespace Ardeval
