#pragma once
// The engine lock and the background refinement of the stock's display.
//
// Every engine call that works on the stock holds the engine lock through
// LockForEngineCall; a call made while a refinement pass runs asks the pass
// to stop and waits until it has let go. The pass takes the lock per step
// through LockForRefinement(Shared) and, on a refinement thread, turns a
// stop request into AbortingException; the worker runs it again once the
// engine has been idle for max(50, delay) milliseconds. While no worker
// exists no lock form takes a mutex.
//
// The lock is recursive per thread; the threads of one pass may hold it
// together as a group (Shared), the first taking it and the last releasing
// it. Nobody waits for the engine lock while holding the state mutex.
#include <qnArdevalUtil/StockRefinedBox.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnException.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace ArdevalUtil
{
class RefineNotifier;
}

namespace Ardeval
{
class qnvEngineInterface;
class qnvExtFieldWorkpiece;
class qnPrimitivesHandler;
class StockRefineResimulator;

// Equal when all eight members are equal; a NaN member equals no box.
bool operator==(const StockRefinedBox& a, const StockRefinedBox& b);
inline bool operator!=(const StockRefinedBox& a, const StockRefinedBox& b)
{
    return !(a == b);
}
// The layout a refinement request hands on: the regions as given, or for an
// empty list the single region with all six corners at 1e30, which has no
// extent and refines nothing.
std::vector<StockRefinedBox> ConvertRefineLayout(const std::vector<StockRefinedBox>& regions);

struct StockRefinedBoxHash
{
    std::size_t operator()(const StockRefinedBox& box) const;
};

class StockRefine
{
public:
    enum class RefineState : std::int32_t
    {
        Stopped = 0,
        Waiting = 1,
        Refining = 2,
        AbortRequested = 3,
        RestartRequested = 4,
    };

    // The signal of a pass that gives way to an engine call ("aborted").
    class AbortingException : public misc::qnException
    {
    public:
        AbortingException();
        QN_EXCEPTION_COPY_OPERATIONS(AbortingException)
    };

    // The result of every lock form; move-only, released by its destructor.
    class ScopedLock
    {
    public:
        enum Flag : std::uint32_t
        {
            Owns = 1u,
            Shared = 0x10000u,
            EngineCall = 0x20000u, // the release stamps the last engine call time
        };

        ScopedLock() = default;
        ScopedLock(StockRefine* owner, std::uint32_t flags) : m_owner(owner), m_flags(flags & ~Owns) {}
        ScopedLock(ScopedLock&& other) noexcept;
        ScopedLock& operator=(ScopedLock&& other) noexcept;
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;
        // In line: most locks of engine calls hold nothing (no refinement runs).
        ~ScopedLock()
        {
            if (OwnsLock())
                Unlock();
        }

        void Lock();
        // 0 ms: one attempt without waiting.
        bool TryLockFor(std::uint32_t milliseconds);
        void Unlock();
        bool OwnsLock() const { return (m_flags & Owns) != 0; }
        std::uint32_t GetFlags() const { return m_flags; }

    private:
        StockRefine* m_owner = nullptr;
        std::uint32_t m_flags = 0;
    };

    // What the engine's saved state holds of the refinement, in file order.
    struct SavedState
    {
        bool requestedActive = false;
        std::int32_t requestedDelay = 0;
        std::vector<StockRefinedBox> requestedBoxes;
        bool autoActive = false;
        std::int32_t autoDelay = 0;
        std::vector<StockRefinedBox> autoLayout;
    };

    static constexpr std::int64_t kNever = INT64_MIN;
    static constexpr std::int32_t kMinimumIdleMilliseconds = 50;
    static constexpr std::uint32_t kPollMilliseconds = 10;

    // engine may be null (tests): the idle check then asks nothing of it.
    explicit StockRefine(qnvEngineInterface* engine);
    ~StockRefine();
    StockRefine(const StockRefine&) = delete;
    StockRefine& operator=(const StockRefine&) = delete;

    // Locking.
    ScopedLock LockForEngineCall();
    ScopedLock StopAndLock();
    ScopedLock LockForRefinement(bool wait);
    ScopedLock LockForRefinementShared(bool wait);
    bool IsAbortRequested() const;

    // Refinement control; none of these takes the engine lock for longer
    // than to wait until a pass has let go.
    void StartRefine(const std::vector<StockRefinedBox>& boxes, std::int32_t delay);
    void StopRefine();
    // In the foreground; throws what the pass threw.
    void Refine(const std::vector<StockRefinedBox>& boxes);
    void StartAutoRefine(std::int32_t delay);
    void SetAutoRefineLayout(const std::vector<StockRefinedBox>& layout);
    void StopAutoRefine();
    bool IsAutoRefineActive() const;
    void SetRefineNotifier(const misc::qnAutoPointer<ArdevalUtil::RefineNotifier>& notifier);
    misc::qnAutoPointer<ArdevalUtil::RefineNotifier> GetRefineNotifier() const;
    bool HasRefinedResults() const;
    bool ApplyRefinedResults(qnvExtFieldWorkpiece& stock, qnPrimitivesHandler& renderer);

    // Worker.
    void StartWorker();
    void StopWorker();

    // The saved state: Restore takes the engine lock, replaces the members,
    // forces the next automatic pass and starts the worker.
    SavedState GetSavedState() const;
    void RestoreSavedState(const SavedState& saved);

    // Observers (tests, the engine's query of a running refinement).
    RefineState GetState() const { return m_state.load(); }
    bool IsRefineRequested() const;
    std::int64_t GetLastAutoRefineTime() const;
    std::int64_t GetLastEngineCallTime() const { return m_lastEngineCallTime.load(); }
    // How often an engine call asked a running pass to give way.
    std::int32_t GetPauseCount() const { return m_pauseCount.load(); }
    qnvEngineInterface* GetEngine() const { return m_engine; }
    StockRefineResimulator& GetResimulator() { return *m_resimulator; }

    // The monotonic clock in nanoseconds.
    static std::int64_t Now();
    // Extent above 1e-6 on every axis (NaN counts as above) and |factor| != 1.
    static bool IsRefinable(const StockRefinedBox& box);
    static StockRefinedBox WholeStockBox();
    // An automatic pass may start: the engine idle, not zoomed in, its cuts flushed.
    bool IsEngineReadyForAutoPass();

private:
    using BoxSet = std::unordered_set<StockRefinedBox, StockRefinedBoxHash>;

    void Run();
    // One iteration of the worker: the idle wait, then a pass; false ends it.
    bool RefineStep();
    bool RunPass(bool requested, const std::vector<StockRefinedBox>& boxes,
                 const misc::qnAutoPointer<ArdevalUtil::RefineNotifier>& notifier);
    void ClearAllRefinementLocked();
    std::thread TakeWorker();

    // The engine lock: recursive per thread, released by whichever member
    // of a shared group leaves last, so it is built on a condition variable.
    bool AcquireEngineLock(bool tryOnly, std::uint32_t milliseconds, bool untilDeadline);
    void ReleaseEngineLock();

    qnvEngineInterface* m_engine;
    std::unique_ptr<StockRefineResimulator> m_resimulator;
    misc::qnAutoPointer<ArdevalUtil::RefineNotifier> m_notifier;
    bool m_requestedActive = false;
    std::int32_t m_requestedDelay = 0;
    BoxSet m_requestedBoxes;
    std::atomic<bool> m_autoActive{false};
    std::int32_t m_autoDelay = 0;
    std::vector<StockRefinedBox> m_autoLayout;
    std::int64_t m_lastAutoRefineTime = kNever;
    std::atomic<std::int64_t> m_lastEngineCallTime;
    // Engine calls between asking for the lock and letting it go: the worker
    // does not count their time as idle.
    std::atomic<std::int32_t> m_engineCallsInProgress{0};
    std::atomic<std::int32_t> m_pauseCount{0};
    misc::qnAutoPointer<misc::qnException> m_storedException;

    std::mutex m_engineLockMutex;
    std::condition_variable m_engineLockFreed;
    std::thread::id m_engineLockOwner;
    std::int32_t m_engineLockCount = 0;
    // Callers blocked in Lock(); the polling refinement lets them go first.
    std::int32_t m_engineLockWaiters = 0;

    std::int32_t m_groupCount = 0;
    std::mutex m_groupMutex;

    std::atomic<RefineState> m_state{RefineState::Stopped};
    std::thread m_worker;
    mutable std::mutex m_stateMutex;
};
} // namespace Ardeval
