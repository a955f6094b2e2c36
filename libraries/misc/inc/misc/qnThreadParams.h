#pragma once
// Thread counts of the library's OpenMP regions, read once per process from
// the parameter store (Software\Kolvane\Tarvoss\OpenmpParams), and the guard
// that runs work at below-normal thread priority.
#include <cstdint>

namespace misc
{
class qnOpenMPParams
{
public:
    qnOpenMPParams() = delete;

    // Reads "ThreadCount" and "DebugThreadCount" on the first call (writing
    // the defaults back when missing); later calls return at once. A failure
    // of the first call is thrown and not retried. Also turns nested
    // parallelism off.
    static void initialize();

    // The stored count, bounded to [1, 4 x logical processors]; 1 before the
    // first successful read.
    static std::int32_t GetThreadCount();

    // The size for arrays indexed by OpenMP thread number:
    // max(GetThreadCount(), omp_get_max_threads()).
    static std::int32_t GetPerThreadSlotCount();

    // Forgets what was read, so that the next call reads the store again.
    static void ResetForTesting();
};

// The calling thread's number, from 1 in the order threads first ask: a key
// for memory kept for the thread that first touched its pages.
std::uint64_t CallingThreadTag();
} // namespace misc

// Runs its scope at below-normal priority when enabled and the thread was at
// normal priority or above. Priorities are kept per thread for the guard's
// logic only: an unprivileged process could not raise a lowered thread back,
// so the system priority is never changed.
class qnThreadPriorityGuard
{
public:
    explicit qnThreadPriorityGuard(bool enabled);
    ~qnThreadPriorityGuard();
    qnThreadPriorityGuard(const qnThreadPriorityGuard&) = delete;
    qnThreadPriorityGuard& operator=(const qnThreadPriorityGuard&) = delete;

    bool HasChanged() const { return m_changed; }
    std::int32_t GetSavedPriority() const { return m_savedPriority; }

private:
    std::int32_t m_savedPriority = 0;
    bool m_changed = false;
};
