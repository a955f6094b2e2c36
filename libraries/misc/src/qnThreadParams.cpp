/*
 * Keeps the process-wide thread counts, a priority mark for each thread and a distinct tag for
 * each thread. The counts are read once from a parameter storage under a mutex, written back with
 * defaults where absent, and then served from atomics. GetThreadCount runs that loading step
 * itself, so its callers need no set-up. The priority guard changes only a thread-local value and
 * puts it back when it goes.
 */
#include "misc/qnThreadParams.h"

#include "misc/qnOmpExceptionCollector.h"
#include "misc/qnRegistryParamStorage.h"

#include <omp.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace misc
{
namespace
{
constexpr std::int32_t kThreadPriorityBelowNormal = -1;

// The calling thread's priority as the guard sees it.
thread_local std::int32_t t_threadPriority = 0;

std::int32_t GetCurrentThreadPriority()
{
    return t_threadPriority;
}

void SetCurrentThreadPriority(std::int32_t priority)
{
    t_threadPriority = priority;
}

struct OpenMPState
{
    std::mutex lock;
    std::atomic<std::int32_t> threadCount{1};
    std::atomic<std::int32_t> debugThreadCount{1};
    std::unique_ptr<qnParamStorage> storage;
    bool initialised = false;
    const qnstring threadCountName{L"ThreadCount"};
    const qnstring debugThreadCountName{L"DebugThreadCount"};
};

OpenMPState& State()
{
    // Built on first use, which C++ does once even when several threads arrive together.
    static OpenMPState state;
    return state;
}

// Passed to the storage as the fallback, so a stored value equal to it also counts as absent.
constexpr std::uint32_t kMissing = 0xFFFFFFFFu;

// A stored 0 or a huge count would size per-thread arrays; keep it sensible.
std::int32_t BoundedThreadCount(std::uint32_t stored)
{
    // With 8 processors the limit is 32: a stored 100 becomes 32, 0 becomes 1 and 12 stays.
    // Clamping comes before the cast, so a huge unsigned value cannot turn negative.
    const std::uint64_t limit = 4ull * GetSystemProcessorCount();
    if (stored < 1)
        return 1;
    return static_cast<std::int32_t>(stored > limit ? limit : stored);
}
} // namespace

void qnOpenMPParams::initialize()
{
    OpenMPState& state = State();
    // Held for the whole load, so a second caller waits until the counts are set instead of seeing
    // the initial 1.
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.initialised)
        return;
    state.initialised = true;
    omp_set_max_active_levels(1);

    state.storage = std::make_unique<qnWinRegParamStorage>(qnstring(L"Kolvane"), qnstring(L"Tarvoss"),
                                                           qnstring(L"OpenmpParams"));
    const std::uint32_t threads = state.storage->GetULong(state.threadCountName, kMissing);
    if (threads == kMissing)
    {
        const std::uint32_t processors = GetSystemProcessorCount();
        state.threadCount = BoundedThreadCount(processors);
        state.storage->SetULong(state.threadCountName, processors);
    }
    else
        state.threadCount = BoundedThreadCount(threads);

    const std::uint32_t debugThreads = state.storage->GetULong(state.debugThreadCountName, kMissing);
    if (debugThreads == kMissing)
    {
        state.debugThreadCount = 1;
        state.storage->SetULong(state.debugThreadCountName, 1);
    }
    else
        state.debugThreadCount = static_cast<std::int32_t>(debugThreads);
}

std::int32_t qnOpenMPParams::GetThreadCount()
{
    initialize();
    return State().threadCount.load();
}

std::int32_t qnOpenMPParams::GetPerThreadSlotCount()
{
    // The larger of the two wins, so an array sized by it has a slot for either: 4 configured and
    // 16 from the runtime gives 16.
    const std::int32_t configured = GetThreadCount();
    const std::int32_t runtime = omp_get_max_threads();
    return configured > runtime ? configured : runtime;
}

void qnOpenMPParams::ResetForTesting()
{
    OpenMPState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.storage.reset();
    // The next GetThreadCount reads the storage again.
    state.initialised = false;
    state.threadCount = 1;
    state.debugThreadCount = 1;
}
} // namespace misc

qnThreadPriorityGuard::qnThreadPriorityGuard(bool enabled)
{
    if (!enabled)
        return;
    m_savedPriority = misc::GetCurrentThreadPriority();
    // A thread already below normal is left alone, so a nested guard changes nothing and the outer
    // one does the restoring.
    if (m_savedPriority >= 0)
    {
        misc::SetCurrentThreadPriority(misc::kThreadPriorityBelowNormal);
        m_changed = true;
    }
}

qnThreadPriorityGuard::~qnThreadPriorityGuard()
{
    if (m_changed)
        misc::SetCurrentThreadPriority(m_savedPriority);
}

std::uint64_t misc::CallingThreadTag()
{
    static std::atomic<std::uint64_t> last{0};
    thread_local std::uint64_t tag = 0;
    // Zero marks a thread without a tag, so tags start at 1. Relaxed order is enough, as only the
    // uniqueness of the number matters.
    if (tag == 0)
        tag = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return tag;
}
