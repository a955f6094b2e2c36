#include "misc/qnSharedRecursiveMutex.h"

#include <platform/DebugSink.h>

#include <atomic>
#include <string>
#include <unordered_map>

namespace misc
{
namespace
{
using RefCounter = qnSharedRecursiveMutex::RefCounter;
using RecordMap = std::unordered_map<std::uint64_t, std::shared_ptr<RefCounter>>;

// Records are keyed by a serial, not by address: a new mutex may take the
// address of a destroyed one while a thread still keeps a stale record.
std::atomic<std::uint64_t> g_nextSerial{1};

// A trivially destructible pointer stays readable while the thread ends, so
// a mutex destroyed after the thread's storage (a static one at exit) finds
// an empty map instead of a destroyed one.
thread_local RecordMap* t_records = nullptr;

struct RecordCleanup
{
    ~RecordCleanup()
    {
        delete t_records;
        t_records = nullptr;
    }
};

RecordMap& ThreadRecords()
{
    if (t_records == nullptr)
    {
        static thread_local RecordCleanup cleanup;
        (void)cleanup;
        t_records = new RecordMap();
    }
    return *t_records;
}

bool IsEmpty(const RefCounter& counter)
{
    return counter.shared == 0 && counter.exclusive == 0;
}
} // namespace

qnSharedRecursiveMutex::qnSharedRecursiveMutex()
    : m_serial(g_nextSerial.fetch_add(1, std::memory_order_relaxed))
{
}

qnSharedRecursiveMutex::~qnSharedRecursiveMutex()
{
    bool inUse = false;
    try
    {
        Lock();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Any hold besides the one just taken, shared ones included.
        inUse = m_ownerRecord->exclusive != 1 || m_ownerRecord->shared != 0;
    }
    catch (...)
    {
        // Out of memory for the record: nothing left to check.
    }
    if (inUse)
        platform::DebugOutput(
            std::string("Mutex should only be deleted when it is not in use by locks in any thread "));
    ForgetThreadRecord();
}

qnSharedRecursiveMutex::Record& qnSharedRecursiveMutex::ThreadRecord() const
{
    Record& record = ThreadRecords()[m_serial];
    if (!record)
        record = std::make_shared<RefCounter>();
    return record;
}

void qnSharedRecursiveMutex::ForgetThreadRecord() const
{
    ThreadRecords().erase(m_serial);
}

void qnSharedRecursiveMutex::WaitExclusive(std::unique_lock<std::mutex>& lock)
{
    m_condition.wait(lock, [this] { return !m_exclusive && m_sharedCount == 0; });
    m_exclusive = true;
}

void qnSharedRecursiveMutex::WaitShared(std::unique_lock<std::mutex>& lock)
{
    m_condition.wait(lock, [this] { return !m_exclusive; });
    ++m_sharedCount;
}

void qnSharedRecursiveMutex::Lock()
{
    const Record record = ThreadRecord();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (record->exclusive > 0)
    {
        ++record->exclusive;
        return;
    }
    if (record->shared > 0)
    {
        // Held shared only: give that up, then wait like any other writer.
        --m_sharedCount;
        m_condition.notify_all();
    }
    WaitExclusive(lock);
    m_owner = std::this_thread::get_id();
    m_ownerRecord = record;
    record->exclusive = 1;
}

void qnSharedRecursiveMutex::ReleaseOne(std::unique_lock<std::mutex>& lock, RefCounter& counter)
{
    if (--counter.exclusive != 0)
        return;
    m_exclusive = false;
    m_owner = std::thread::id();
    m_ownerRecord.reset();
    m_condition.notify_all();
    if (counter.shared != 0)
        WaitShared(lock);
}

void qnSharedRecursiveMutex::Unlock()
{
    ReleaseThreadHold(true);
}

void qnSharedRecursiveMutex::UnlockShared()
{
    ReleaseThreadHold(false);
}

void qnSharedRecursiveMutex::ReleaseThreadHold(bool exclusive)
{
    RecordMap& records = ThreadRecords();
    const auto it = records.find(m_serial);
    if (it == records.end())
        return;
    const Record record = it->second;
    bool empty = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (exclusive && record->exclusive > 0)
        {
            ReleaseOne(lock, *record);
        }
        else if (!exclusive && record->shared != 0)
        {
            record->shared = 0;
            // While held exclusively the shared hold is only remembered.
            if (record->exclusive == 0)
            {
                --m_sharedCount;
                m_condition.notify_all();
            }
        }
        empty = IsEmpty(*record);
    }
    if (empty)
        records.erase(m_serial);
}

void qnSharedRecursiveMutex::UnlockFor(std::thread::id thread)
{
    if (thread == std::this_thread::get_id())
    {
        Unlock();
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_exclusive || m_owner != thread || !m_ownerRecord)
        return;
    // Kept alive here: the holder's thread may have ended with its map. The
    // holder finds the record emptied and counts it as none.
    const Record record = m_ownerRecord;
    ReleaseOne(lock, *record);
}

void qnSharedRecursiveMutex::LockShared()
{
    const Record record = ThreadRecord();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (record->exclusive > 0)
    {
        // Held exclusively: the shared hold is taken when that ends.
        record->shared = 1;
        return;
    }
    if (record->shared > 0)
        return;
    WaitShared(lock);
    record->shared = 1;
}

qnSharedRecursiveMutex::RefCounter qnSharedRecursiveMutex::ThreadCounts() const
{
    const RecordMap& records = ThreadRecords();
    const auto it = records.find(m_serial);
    if (it == records.end())
        return RefCounter();
    std::lock_guard<std::mutex> lock(m_mutex);
    return *it->second;
}

std::uint32_t qnSharedRecursiveMutex::GetExclusiveDepth() const
{
    return static_cast<std::uint32_t>(ThreadCounts().exclusive);
}

bool qnSharedRecursiveMutex::HoldsShared() const
{
    return ThreadCounts().shared != 0;
}

std::size_t qnSharedRecursiveMutex::CountHeldByThisThread()
{
    // Only the thread itself changes its records here; a foreign UnlockFor
    // running at the same time is a misuse of that mutex already.
    std::size_t count = 0;
    for (const auto& entry : ThreadRecords())
    {
        if (!IsEmpty(*entry.second))
            ++count;
    }
    return count;
}
} // namespace misc
