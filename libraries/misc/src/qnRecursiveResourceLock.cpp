/*
 * Gives threads a recursive exclusive lock combined with a shared one, built on a mutex, a
 * condition variable and a record per thread. m_mutex guards the bookkeeping, while m_exclusive
 * and m_sharedCount describe who holds the resource. A shared hold under an exclusive one is
 * merely remembered in the record and not counted in m_sharedCount.
 */
#include "misc/qnRecursiveResourceLock.h"

void qnRecursiveResourceLock::WaitExclusive(std::unique_lock<std::mutex>& lock)
{
    m_condition.wait(lock, [this] { return !m_exclusive && m_sharedCount == 0; });
    m_exclusive = true;
}

void qnRecursiveResourceLock::WaitShared(std::unique_lock<std::mutex>& lock)
{
    m_condition.wait(lock, [this] { return !m_exclusive; });
    ++m_sharedCount;
}

void qnRecursiveResourceLock::Lock()
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_records.find(me);
    if (it != m_records.end())
    {
        if (it->second.depth == 0)
        {
            // Held shared only: give that up, then wait for the exclusive hold.
            --m_sharedCount;
            m_condition.notify_all();
            WaitExclusive(lock);
        }
        // Looked up again because the wait releases m_mutex, and other threads may have changed
        // m_records meanwhile.
        ++m_records[me].depth;
        return;
    }
    WaitExclusive(lock);
    m_records[me] = Record{0, 1};
}

void qnRecursiveResourceLock::Unlock() { UnlockFor(std::this_thread::get_id()); }

void qnRecursiveResourceLock::UnlockFor(std::thread::id thread)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_records.find(thread);
    if (it == m_records.end() || it->second.depth == 0)
        return;
    if (--it->second.depth != 0)
        return;
    m_exclusive = false;
    m_condition.notify_all();
    // m_mutex has been held since m_exclusive was cleared, so this wait passes at once and no
    // writer gets in between the two holds.
    if (it->second.holdsShared != 0)
        WaitShared(lock);
    else
        m_records.erase(thread);
}

void qnRecursiveResourceLock::LockShared()
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_records.find(me);
    // Shared holds do not nest: a second call changes nothing, and one UnlockShared ends the hold.
    if (it != m_records.end())
    {
        // Held exclusively: the shared hold is taken when that ends.
        it->second.holdsShared = 1;
        return;
    }
    WaitShared(lock);
    m_records[me] = Record{1, 0};
}

void qnRecursiveResourceLock::UnlockShared()
{
    const std::thread::id me = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_records.find(me);
    if (it == m_records.end() || it->second.holdsShared == 0)
        return;
    it->second.holdsShared = 0;
    // Under an exclusive hold the shared one was not counted, so m_sharedCount must stay as it is.
    if (it->second.depth != 0)
        return;
    --m_sharedCount;
    m_records.erase(it);
    m_condition.notify_all();
}

std::uint32_t qnRecursiveResourceLock::GetExclusiveDepth() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_records.find(std::this_thread::get_id());
    return it == m_records.end() ? 0 : it->second.depth;
}

bool qnRecursiveResourceLock::HoldsShared() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_records.find(std::this_thread::get_id());
    return it != m_records.end() && it->second.holdsShared != 0;
}
