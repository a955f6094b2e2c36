/*
 * Refines the stock on a background thread that waits for idle engine time and gives way to engine
 * calls. Callers store requested or automatic work under m_stateMutex and start the worker; Run
 * repeats RefineStep, which polls until a pass is due, and RunPass hands the boxes to the
 * resimulator. m_state signals back: a caller sets AbortRequested or RestartRequested, and
 * refinement threads asking for the engine lock then throw AbortingException. That lock is
 * recursive and separate from m_stateMutex; code holding m_stateMutex must not block on it,
 * because RestoreSavedState takes the two in the opposite order.
 */
#include <qnArdevalCore/engine/StockRefine.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/engine/qnRefineNotifier.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>

namespace Ardeval
{
namespace
{
constexpr float kMinimumExtent = 1e-6f;
constexpr float kWholeStock = 1e30f;

// Truncates toward zero, so 1999999 ns count as 1 ms.
std::int64_t Milliseconds(std::int64_t nanoseconds)
{
    return nanoseconds / 1000000;
}

std::int32_t IdleMilliseconds(std::int32_t delay)
{
    return std::max(StockRefine::kMinimumIdleMilliseconds, delay);
}

std::int32_t RefineDelaySetting()
{
    return qnvEngineDebug::GetInstance()->m_RefineDelay.value;
}

bool RefineSuppressed()
{
    return qnvEngineDebug::GetInstance()->m_SuppressRefine.value;
}

bool AnyRefinable(const std::vector<StockRefinedBox>& boxes)
{
    return std::any_of(boxes.begin(), boxes.end(), &StockRefine::IsRefinable);
}
} // namespace

bool operator==(const StockRefinedBox& a, const StockRefinedBox& b)
{
    for (int i = 0; i < 6; ++i)
        if (!(a.box[i] == b.box[i]))
            return false;
    return a.factor == b.factor && a.group == b.group;
}

std::size_t StockRefinedBoxHash::operator()(const StockRefinedBox& box) const
{
    std::size_t hash = std::hash<std::int32_t>()(box.factor) * 31u + std::hash<std::int32_t>()(box.group);
    for (float v : box.box)
    {
        // -0 and 0 are equal boxes, so they must hash alike.
        const float value = v == 0.0f ? 0.0f : v;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        // Multiplication binds tighter than the xor, so each bound is mixed into the scaled hash
        // of those before it and the order of the six matters.
        hash = hash * 1000003u ^ bits;
    }
    return hash;
}

// RunPass compares the message with this text to tell an abort from a real failure, so the two
// must change together.
StockRefine::AbortingException::AbortingException() : misc::qnException(0, misc::qnstring(L"aborted")) {}

// ScopedLock ---------------------------------------------------------------

StockRefine::ScopedLock::ScopedLock(ScopedLock&& other) noexcept
    : m_owner(other.m_owner), m_flags(other.m_flags)
{
    // The source gives up ownership but keeps its owner pointer, so its later Unlock does nothing
    // and the engine lock is released once.
    other.m_flags &= ~Owns;
}

StockRefine::ScopedLock& StockRefine::ScopedLock::operator=(ScopedLock&& other) noexcept
{
    if (this != &other)
    {
        Unlock();
        m_owner = other.m_owner;
        m_flags = other.m_flags;
        other.m_flags &= ~Owns;
    }
    return *this;
}

void StockRefine::ScopedLock::Lock()
{
    if (m_owner == nullptr || OwnsLock())
        return;
    if (m_flags & Shared)
    {
        // The first member of the group takes the engine lock for all and later ones just raise
        // the count. Holding m_groupMutex throughout keeps a second member from passing before the
        // lock is really held.
        std::lock_guard<std::mutex> group(m_owner->m_groupMutex);
        if (m_owner->m_groupCount == 0)
            m_owner->AcquireEngineLock(false, 0, false);
        ++m_owner->m_groupCount;
    }
    else
        m_owner->AcquireEngineLock(false, 0, false);
    m_flags |= Owns;
}

// Returns true at once if the lock is already held; a time of 0 makes one attempt without waiting
// for the engine lock. On failure neither the group count nor the flags change.
bool StockRefine::ScopedLock::TryLockFor(std::uint32_t milliseconds)
{
    if (m_owner == nullptr)
        return false;
    if (OwnsLock())
        return true;
    if (m_flags & Shared)
    {
        std::lock_guard<std::mutex> group(m_owner->m_groupMutex);
        if (m_owner->m_groupCount == 0 && !m_owner->AcquireEngineLock(true, milliseconds, true))
            return false;
        ++m_owner->m_groupCount;
    }
    else if (!m_owner->AcquireEngineLock(true, milliseconds, true))
        return false;
    m_flags |= Owns;
    return true;
}

void StockRefine::ScopedLock::Unlock()
{
    if (m_owner == nullptr || !OwnsLock())
        return;
    if (m_flags & Shared)
    {
        std::lock_guard<std::mutex> group(m_owner->m_groupMutex);
        if (--m_owner->m_groupCount == 0)
            m_owner->ReleaseEngineLock();
    }
    else
    {
        if (m_flags & EngineCall)
        {
            // The call is over; locking again would be plain exclusive work.
            m_owner->m_lastEngineCallTime.store(Now());
            // Lowered after the time is stored: RefineStep reads the count first, so once it sees
            // 0 it also sees the new time and cannot take a long call for idle time.
            --m_owner->m_engineCallsInProgress;
            m_flags &= ~EngineCall;
        }
        m_owner->ReleaseEngineLock();
    }
    m_flags &= ~Owns;
}

// Takes the engine lock, or raises its count if this thread has it. Without tryOnly it blocks;
// with a deadline it waits up to that time; otherwise it fails at once when the lock is taken.
bool StockRefine::AcquireEngineLock(bool tryOnly, std::uint32_t milliseconds, bool untilDeadline)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_engineLockMutex);
    if (m_engineLockCount > 0 && m_engineLockOwner == self)
    {
        ++m_engineLockCount;
        return true;
    }
    if (!tryOnly)
    {
        ++m_engineLockWaiters;
        m_engineLockFreed.wait(lock, [this] { return m_engineLockCount == 0; });
        --m_engineLockWaiters;
    }
    else if (untilDeadline && milliseconds > 0)
    {
        // A caller that blocks for the lock goes first: a pass polling step
        // by step would otherwise take it back as soon as it let it go, and
        // the caller would wait for the whole pass.
        if (!m_engineLockFreed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                        [this] { return m_engineLockCount == 0 && m_engineLockWaiters == 0; }))
            return false;
    }
    else if (m_engineLockCount != 0)
        return false;
    m_engineLockOwner = self;
    m_engineLockCount = 1;
    return true;
}

// Does not check the calling thread, because the last member of a shared group may release what
// another member acquired. Surplus calls with a count of 0 do nothing.
void StockRefine::ReleaseEngineLock()
{
    // Notified under the mutex: a woken waiter may end this object's life.
    std::lock_guard<std::mutex> lock(m_engineLockMutex);
    if (m_engineLockCount > 0 && --m_engineLockCount == 0)
    {
        m_engineLockOwner = std::thread::id();
        m_engineLockFreed.notify_all();
    }
}

// Construction --------------------------------------------------------------

StockRefine::StockRefine(qnvEngineInterface* engine)
    : m_engine(engine), m_requestedBoxes(16), m_lastEngineCallTime(Now())
{
    m_requestedBoxes.max_load_factor(1.0f);
    m_resimulator.reset(new StockRefineResimulator(this));
}

StockRefine::~StockRefine()
{
    // The worker uses m_resimulator, the mutexes and the engine pointer, so it must have ended
    // before the members are destroyed.
    StopWorker();
}

std::int64_t StockRefine::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool StockRefine::IsRefinable(const StockRefinedBox& box)
{
    // A NaN extent passes. An extent of 0 or a reversed axis fails: bounds 5 and 3 give -2, which
    // is not above 1e-6.
    for (int axis = 0; axis < 3; ++axis)
    {
        const float extent = box.box[axis + 3] - box.box[axis];
        if (!(std::isnan(extent) || extent > kMinimumExtent))
            return false;
    }
    return box.factor != 1 && box.factor != -1;
}

StockRefinedBox StockRefine::WholeStockBox()
{
    StockRefinedBox box;
    std::fill(box.box, box.box + 3, -kWholeStock);
    std::fill(box.box + 3, box.box + 6, kWholeStock);
    box.factor = 0;
    box.group = 0;
    return box;
}

// Locking ------------------------------------------------------------------

StockRefine::ScopedLock StockRefine::LockForEngineCall()
{
    // With no worker there is nothing to lock out, so the lock comes back unowned and just the
    // call time is noted.
    if (m_state.load() == RefineState::Stopped)
    {
        m_lastEngineCallTime.store(Now());
        return ScopedLock(this, 0);
    }
    // Raised before the state is checked, so from here on RefineStep reads an idle time of 0 and
    // no wait for idleness runs out while this call queues for the lock.
    ++m_engineCallsInProgress;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_state.load() == RefineState::Refining)
        {
            m_state.store(RefineState::AbortRequested);
            ++m_pauseCount;
        }
    }
    ScopedLock lock(this, ScopedLock::EngineCall);
    lock.Lock();
    return lock;
}

StockRefine::ScopedLock StockRefine::StopAndLock()
{
    StopRefine();
    ScopedLock lock = LockForEngineCall();
    m_resimulator->DiscardRefinedResults();
    return lock;
}

StockRefine::ScopedLock StockRefine::LockForRefinement(bool wait)
{
    if (m_state.load() == RefineState::Stopped)
        return ScopedLock(this, 0);
    ScopedLock lock(this, 0);
    if (!wait)
        return lock;
    if (!StockRefineResimulator::IsRefinementThread())
    {
        lock.Lock();
        return lock;
    }
    for (;;)
    {
        // Refinement threads poll instead of blocking. StopWorker may be joining the worker while
        // its caller holds the engine lock, and a blocked worker would then never see the abort
        // and never end.
        if (IsAbortRequested())
            throw AbortingException();
        if (lock.TryLockFor(kPollMilliseconds))
            return lock;
    }
}

StockRefine::ScopedLock StockRefine::LockForRefinementShared(bool wait)
{
    if (m_state.load() == RefineState::Stopped)
        return ScopedLock(this, 0);
    // Only the refinement's own threads share the lock as a group.
    if (!StockRefineResimulator::IsRefinementThread())
    {
        ScopedLock lock(this, 0);
        if (wait)
            lock.Lock();
        return lock;
    }
    // Group members can hold the engine lock together, which lets the threads of one job work in
    // parallel while engine calls stay out.
    ScopedLock lock(this, ScopedLock::Shared);
    while (wait)
    {
        if (IsAbortRequested())
            throw AbortingException();
        if (lock.TryLockFor(kPollMilliseconds))
            break;
    }
    return lock;
}

bool StockRefine::IsAbortRequested() const
{
    const RefineState state = m_state.load();
    return state == RefineState::AbortRequested || state == RefineState::RestartRequested;
}

// Refinement control --------------------------------------------------------

void StockRefine::StartRefine(const std::vector<StockRefinedBox>& boxes, std::int32_t delay)
{
    // An empty list asks for the whole stock, while a non-empty list without a refinable box is
    // ignored. New boxes join those already requested; if a requested pass is running, they stay
    // for the next one, because RunPass erases just the boxes it was given.
    if (RefineSuppressed())
        return;
    if (!boxes.empty() && !AnyRefinable(boxes))
        return;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // A running pass with no request active is automatic; it is aborted so that the request
        // goes first.
        if (!m_requestedActive && m_state.load() == RefineState::Refining)
            m_state.store(RefineState::AbortRequested);
        m_requestedActive = true;
        m_requestedDelay = std::max(delay, RefineDelaySetting());
        if (boxes.empty())
            m_requestedBoxes.insert(WholeStockBox());
        for (const StockRefinedBox& box : boxes)
            if (IsRefinable(box))
                m_requestedBoxes.insert(box);
        const RefineState state = m_state.load();
        // The caller's own delay is tested here, so 0 skips the idle wait even if the debug
        // setting raised m_requestedDelay.
        if (delay <= 0 && (state == RefineState::Waiting || state == RefineState::AbortRequested))
            m_state.store(RefineState::RestartRequested);
    }
    // Locking and unlocking once waits until the pass has let go of the engine, unless this thread
    // already holds the lock. m_stateMutex is released first, in keeping with the lock order.
    LockForRefinement(true).Unlock();
    StartWorker();
}

void StockRefine::StopRefine()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_requestedActive)
            return;
        // Leaves m_autoActive alone, so the worker lives on if automatic refinement is active and
        // otherwise ends itself in RefineStep.
        m_requestedActive = false;
        m_requestedBoxes.clear();
        if (m_state.load() == RefineState::Refining)
            m_state.store(RefineState::AbortRequested);
    }
    LockForRefinement(true).Unlock();
}

// Runs a pass synchronously: the current work is saved and the worker stopped, a new worker gets
// just these boxes, and with automatic refinement off it ends by itself once they are done, so
// join returns. A pass aborted by an engine call is retried by that worker.
void StockRefine::Refine(const std::vector<StockRefinedBox>& boxes)
{
    if (!boxes.empty() && !AnyRefinable(boxes))
        return;
    bool savedRequested = false;
    std::int32_t savedDelay = 0;
    bool savedAuto = false;
    BoxSet savedBoxes(16);
    savedBoxes.max_load_factor(1.0f);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        savedRequested = m_requestedActive;
        savedDelay = m_requestedDelay;
        savedAuto = m_autoActive.load();
        savedBoxes.swap(m_requestedBoxes);
    }
    StopWorker();
    StartRefine(boxes, 0);
    std::thread worker = TakeWorker();
    // Without a worker (refinement suppressed) no pass ran whose outcome counts.
    const bool ran = worker.joinable();
    if (ran)
        worker.join();
    misc::qnAutoPointer<misc::qnException> failure;
    // The join has ordered the worker's writes before this read, so no mutex is needed. It must
    // come before StartWorker, which resets m_storedException.
    if (ran)
        failure = m_storedException;
    if (savedRequested || savedAuto)
    {
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_requestedActive = savedRequested;
            m_requestedDelay = savedDelay;
            m_requestedBoxes.swap(savedBoxes);
            m_autoActive.store(savedAuto);
        }
        StartWorker();
    }
    if (failure)
        failure->Throw();
}

void StockRefine::StartAutoRefine(std::int32_t delay)
{
    if (RefineSuppressed())
        return;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_autoActive.store(true);
        m_autoDelay = std::max(delay, RefineDelaySetting());
    }
    StartWorker();
}

void StockRefine::SetAutoRefineLayout(const std::vector<StockRefinedBox>& layout)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // An unchanged layout, in the same order, keeps the last pass time; resetting it would repeat
    // a pass that has already been done.
    if (layout.size() == m_autoLayout.size() &&
        std::equal(layout.begin(), layout.end(), m_autoLayout.begin()))
        return;
    m_autoLayout = layout;
    m_lastAutoRefineTime = kNever;
    if (m_autoActive.load() && !m_requestedActive && m_state.load() == RefineState::Refining)
        m_state.store(RefineState::RestartRequested);
}

void StockRefine::StopAutoRefine()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_autoActive.load())
            return;
        m_autoActive.store(false);
        if (m_requestedActive)
            return;
    }
    LockForEngineCall().Unlock();
}

bool StockRefine::IsAutoRefineActive() const
{
    return m_autoActive.load();
}

void StockRefine::SetRefineNotifier(const misc::qnAutoPointer<ArdevalUtil::RefineNotifier>& notifier)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_notifier = notifier;
}

misc::qnAutoPointer<ArdevalUtil::RefineNotifier> StockRefine::GetRefineNotifier() const
{
    // Under the mutex: the worker's pass copies it at the same time.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_notifier;
}

bool StockRefine::HasRefinedResults() const
{
    return m_resimulator->HasRefinedResults();
}

bool StockRefine::ApplyRefinedResults(qnvExtFieldWorkpiece& stock, qnPrimitivesHandler& renderer)
{
    return m_resimulator->ApplyRefinedResults(stock, renderer);
}

bool StockRefine::IsRefineRequested() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_requestedActive;
}

std::int64_t StockRefine::GetLastAutoRefineTime() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_lastAutoRefineTime;
}

// Saved state ----------------------------------------------------------------

StockRefine::SavedState StockRefine::GetSavedState() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    SavedState saved;
    saved.requestedActive = m_requestedActive;
    saved.requestedDelay = m_requestedDelay;
    saved.requestedBoxes.assign(m_requestedBoxes.begin(), m_requestedBoxes.end());
    saved.autoActive = m_autoActive.load();
    saved.autoDelay = m_autoDelay;
    saved.autoLayout = m_autoLayout;
    return saved;
}

void StockRefine::RestoreSavedState(const SavedState& saved)
{
    {
        // LockForEngineCall locks m_stateMutex itself, so it has to return before that mutex is
        // taken here.
        ScopedLock engineLock = LockForEngineCall();
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_requestedActive = saved.requestedActive;
        m_requestedDelay = saved.requestedDelay;
        m_requestedBoxes.clear();
        m_requestedBoxes.insert(saved.requestedBoxes.begin(), saved.requestedBoxes.end());
        m_autoActive.store(saved.autoActive);
        m_autoDelay = saved.autoDelay;
        m_autoLayout = saved.autoLayout;
        // The clock's zero point: the next idle period starts an automatic pass.
        m_lastAutoRefineTime = 0;
    }
    StartWorker();
}

// Worker ---------------------------------------------------------------------

std::thread StockRefine::TakeWorker()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return std::move(m_worker);
}

void StockRefine::StartWorker()
{
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_state.load() != RefineState::Stopped)
            return;
        // A worker that ended by itself still has to be joined.
        finished = std::move(m_worker);
        m_storedException.Reset();
        // Set before the thread exists, so the lock functions stop handing out unowned locks
        // before the worker can touch the engine.
        m_state.store(RefineState::Waiting);
        try
        {
            m_worker = std::thread(&StockRefine::Run, this);
        }
        catch (...)
        {
            m_state.store(RefineState::Stopped);
            if (finished.joinable())
                finished.detach();
            throw;
        }
    }
    if (finished.joinable())
        finished.join();
}

void StockRefine::StopWorker()
{
    {
        // With no work left and the abort set, the current pass throws, and the next RefineStep
        // finds nothing to do and returns false. Must not be called on the worker itself, as a
        // thread cannot join itself.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_state.load() != RefineState::Stopped)
            ClearAllRefinementLocked();
        if (m_state.load() != RefineState::Stopped)
            m_state.store(RefineState::AbortRequested);
    }
    std::thread worker = TakeWorker();
    if (worker.joinable())
        worker.join();
}

void StockRefine::ClearAllRefinementLocked()
{
    m_requestedActive = false;
    m_requestedBoxes.clear();
    m_autoActive.store(false);
}

void StockRefine::Run()
{
    const StockRefineResimulator::RefinementThreadMark mark;
    while (RefineStep())
    {
    }
}

// Runs with m_stateMutex held, so it tries the engine lock once without blocking. A failed try
// just means another look at the next poll.
bool StockRefine::IsEngineReadyForAutoPass()
{
    ScopedLock lock = LockForRefinement(false);
    if (!lock.TryLockFor(0))
        return false;
    if (m_engine == nullptr)
        return true;
    // No automatic pass while zoomed in. The render sub-volumes' changed
    // flags are not kept by this engine: every render sub-volume counts as
    // redrawn.
    if (const auto* owner = dynamic_cast<qnvEngine*>(m_engine->GetPublicInterface()))
        if (owner->IsZoomedIn())
            return false;
    if (qnvExtFieldWorkpiece* stock = m_engine->GetExtFieldWorkpiece())
        stock->FlushPendingCuts();
    return true;
}

bool StockRefine::RefineStep()
{
    bool requested = false;
    std::vector<StockRefinedBox> boxes;
    misc::qnAutoPointer<ArdevalUtil::RefineNotifier> notifier;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(m_stateMutex);
            // An engine call still waiting or running is no idle time.
            const std::int64_t idle =
                m_engineCallsInProgress.load() > 0 ? 0 : Milliseconds(Now() - m_lastEngineCallTime.load());
            bool start = false;
            if (m_state.load() == RefineState::RestartRequested)
                start = true;
            else if (m_requestedActive)
                start = idle >= IdleMilliseconds(m_requestedDelay);
            else if (!m_autoActive.load())
            {
                // Set in the same critical section that found no work: a later request sees
                // Stopped and starts a new worker, and an earlier one is seen here, so none is
                // lost.
                m_state.store(RefineState::Stopped);
                return false;
            }
            else
                start = m_lastEngineCallTime.load() >= m_lastAutoRefineTime &&
                        idle >= IdleMilliseconds(m_autoDelay) && IsEngineReadyForAutoPass();
            // An automatic pass needs an engine call since the last one, otherwise nothing has
            // changed to refine. IsEngineReadyForAutoPass stands last in its condition because it
            // flushes pending cuts, which belongs to a pass that is otherwise due.
            if (start)
            {
                // Decided, marked and listed in one step, so a stop request
                // made meanwhile is not overwritten.
                m_state.store(RefineState::Refining);
                notifier = m_notifier;
                requested = m_requestedActive;
                if (requested)
                    boxes.assign(m_requestedBoxes.begin(), m_requestedBoxes.end());
                else if (m_autoActive.load())
                    boxes =
                        m_autoLayout.empty() ? std::vector<StockRefinedBox>{WholeStockBox()} : m_autoLayout;
                break;
            }
            m_state.store(RefineState::Waiting);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
    }
    return RunPass(requested, boxes, notifier);
}

bool StockRefine::RunPass(bool requested, const std::vector<StockRefinedBox>& boxes,
                          const misc::qnAutoPointer<ArdevalUtil::RefineNotifier>& notifier)
{
    ArdevalUtil::RefineNotifier* listener = notifier.Get();
    if (listener != nullptr)
        listener->OnRefineStarted(requested);
    misc::qnAutoPointer<misc::qnException> failure;
    // Whatever is thrown is turned into a qnException here, as an exception leaving the thread
    // function would end the process.
    try
    {
        m_resimulator->Resimulate(boxes, listener);
    }
    catch (const misc::qnException& error)
    {
        failure = error.Clone();
    }
    catch (const std::exception& error)
    {
        failure =
            misc::qnAutoPointer<misc::qnException>(new misc::qnException(0, misc::qnstring(error.what())));
    }
    catch (...)
    {
        failure = misc::qnAutoPointer<misc::qnException>(
            new misc::qnException(0, misc::qnstring(L"Unknown error.")));
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (failure)
            m_storedException = failure;
        else
        {
            if (requested)
            {
                // The list is the snapshot the pass began with; requests added meanwhile remain
                // and keep m_requestedActive true.
                for (const StockRefinedBox& box : boxes)
                    m_requestedBoxes.erase(box);
                m_requestedActive = !m_requestedBoxes.empty();
            }
            else if (m_autoActive.load())
                m_lastAutoRefineTime = Now();
            m_storedException.Reset();
        }
    }
    if (listener != nullptr)
    {
        if (failure)
            listener->OnRefineAborted();
        else
            listener->OnRefineCompleted();
        // Checked after an abort as well, since box groups finished before it may have left
        // results to show.
        if (HasRefinedResults())
            listener->OnRedrawNeeded();
    }
    // After an abort the boxes are still stored, so returning true lets the worker try again after
    // the idle time. Any other failure clears all work, or the same error could come back with
    // each retry; m_storedException stays for Refine to throw.
    if (failure && failure->GetMessage() != L"aborted")
    {
        QNV_DEBUG_LINE(L"warning: exception occured: " << failure->GetFullMessage());
        std::lock_guard<std::mutex> lock(m_stateMutex);
        ClearAllRefinementLocked();
        m_state.store(RefineState::Stopped);
        return false;
    }
    return true;
}
} // namespace Ardeval
