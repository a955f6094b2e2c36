/*
 * Moves the tool moves of a list out to temporary files and brings them back on demand. A caching
 * pass writes new moves twice, by page (a run of indices) and by grid cell (the space they sweep),
 * then empties the slots no one holds. Page and box locks reload the records they need and return
 * an Entry that unlocks on release. Lock counts per move decide when a slot may be emptied. Used
 * moves survive their unlock as kept moves until the next pass. A child cache passes lower indices
 * on to its parent.
 */
#include <qnArdevalCore/simulation/qnMoveCache.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnMoveStorageQueue.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <platform/Paths.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <thread>
#include <unistd.h>
#include <xmmintrin.h>

namespace Ardeval
{
namespace
{
using Queue = MoveCache::CommonMoveStorageQueue;

[[noreturn]] void RaiseNamed(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, text));
}

// The negated comparison also catches NaN, which becomes INT_MIN / 2. Stopping at half the integer
// range leaves room for the additions in FloorDiv and CeilDiv.
std::int32_t ClampToInt(double value)
{
    if (!(value > static_cast<double>(INT_MIN / 2)))
        return INT_MIN / 2;
    if (value > static_cast<double>(INT_MAX / 2))
        return INT_MAX / 2;
    return static_cast<std::int32_t>(value);
}

// Rounds down for negative k too, where plain division rounds towards zero: with e = 32, k = -1
// gives -1 and k = -33 gives -2. Needs e > 0.
std::int32_t FloorDiv(std::int32_t k, std::int32_t e)
{
    return k >= 0 ? k / e : -((-k + e - 1) / e);
}
// Rounds up: with e = 32, k = 1 gives 1 and k = -33 gives -1.
std::int32_t CeilDiv(std::int32_t k, std::int32_t e)
{
    return k >= 0 ? (k + e - 1) / e : -((-k) / e);
}

Queue& TheQueue()
{
    Queue* queue = Queue::FindInstance();
    return queue != nullptr ? *queue : Queue::GetInstance();
}

// At least 1, because the page size is used as a divisor.
std::int32_t PageSizeSetting()
{
    return std::max<std::int32_t>(1, qnvEngineDebug::GetInstance()->m_MoveCachePageSize.value);
}

SubVolumeLayout NoGrid()
{
    const ArdevalUtil::qnFieldCoordinateScaling none(0, 1.0f, 0.0f, 0.0f);
    return MakeSubVolumeLayout(SubVolumeAxis::Divide(none, 1), SubVolumeAxis::Divide(none, 1),
                               SubVolumeAxis::Divide(none, 1));
}

// Empties a slot; the caller holds the move's spin flag.
void ReleaseSlotLocked(std::vector<qnvToolMove*>& slots, std::size_t index)
{
    if (qnvToolMove* move = slots[index])
    {
        // The slot is cleared before the reference goes, as dropping the last reference may
        // destroy the move.
        slots[index] = nullptr;
        move->ReleaseReference();
    }
}

// Reads and writes the flags in two steps, so the callers hold the move's spin flag.
void ClearMark(qnvToolMove& move, std::uint32_t mark)
{
    move.SetFlags(move.GetFlags() & ~mark);
}
} // namespace

namespace
{
// Cells of a range, x fastest, then y, then z.
template <typename Visit>
void ForEachCellOf(const qnvFieldSubVolumes<MoveCache::CachedSubVolume>& grid, const MoveCache::Range3& r,
                   Visit visit)
{
    // Upper bounds are exclusive. The INT_MAX to INT_MIN start value of a range therefore visits
    // nothing.
    for (std::int32_t z = r.z0; z < r.z1; ++z)
        for (std::int32_t y = r.y0; y < r.y1; ++y)
            for (std::int32_t x = r.x0; x < r.x1; ++x)
                visit(grid.IndexOf(x, y, z));
}
} // namespace

// A page or a cell, as the lock operations see it.
struct MoveCache::RecordRef
{
    // The first three members point into the cache's own record; the list of moves is a copy made
    // for one lock or unlock call.
    misc::qnstring* fileName;
    Lockers* lockers;
    std::mutex* mutex;
    std::vector<std::int32_t> moves;
    const char* operation;
};

// ----- construction -----

MoveCache::MoveCache(std::shared_ptr<MoveCache> parent) : m_subVolumes(NoGrid())
{
    Initialize(std::move(parent));
}

MoveCache::MoveCache(const SubVolumeLayout& layout, float magnitudeTolerance,
                     std::shared_ptr<MoveCache> parent)
    : m_subVolumes(layout)
{
    const SubVolumeAxis* axes[3] = {&layout.Get(0), &layout.Get(1), &layout.Get(2)};
    for (int a = 0; a < 3; ++a)
    {
        // With spacing 0.5 and a tolerance of 0.001 this gives 0.25 and a margin of 0.2475.
        // CacheMoves widens each swept box by the first value and GetSubVolumeRange narrows it by
        // the second, so a registered move reaches a little beyond its box.
        m_halfSpacings[a] = std::max(0.5f * axes[a]->scaling.spacing, magnitudeTolerance);
        m_rangeMargins[a] = 0.99f * m_halfSpacings[a];
    }
    Initialize(std::move(parent));
}

void MoveCache::Initialize(std::shared_ptr<MoveCache> parent)
{
    m_parentCache = std::move(parent);
    if (m_parentCache)
    {
        // The child starts where the parent's cached moves end at this moment; lower indices stay
        // with the parent. An empty child thus has m_cachedEnd equal to m_firstMove.
        m_firstMove = m_parentCache->GetCachedEnd();
        m_cachedEnd.store(m_firstMove);
    }
    m_pageSize = PageSizeSetting();
}

MoveCache::~MoveCache()
{
    // Queued writes go first, since they name files that are deleted next. FindInstance is used so
    // that destroying a cache does not create a queue.
    if (Queue* queue = Queue::FindInstance())
        queue->RemoveItemsOf(*this);
    DeleteFiles();
}

// Called from the destructor, so no exception may leave it.
void MoveCache::DeleteFiles() noexcept
{
    try
    {
        for (CachedSubVolume& cell : m_subVolumes.elements)
            if (!cell.fileName.empty())
                misc::qnFileSystem::FileDelete(cell.fileName);
        for (CachedPage& page : m_pages)
            if (!page.fileName.empty())
                misc::qnFileSystem::FileDelete(page.fileName);
    }
    catch (...)
    {
    }
}

// ----- spin flags and the single-move read -----

void MoveCache::AcquireSpinLock(std::atomic<std::int32_t>& lock)
{
    // Tries four times at once, pauses up to try 16, yields up to try 32 and then sleeps a
    // millisecond per try. The flag does not know its owner: a thread that takes it twice waits
    // forever.
    for (int retry = 1; lock.exchange(1) == 1; ++retry)
    {
        if (retry <= 4)
            continue;
        if (retry <= 16)
            _mm_pause();
        else if (retry <= 32)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void MoveCache::AcquireKeptLock()
{
    AcquireSpinLock(m_keptMovesLock);
}

std::size_t MoveCache::GetKeptMoveCount() const
{
    return m_keptMoves.size();
}

void MoveCache::ReleaseSlot(qnvMoveList& moveList, int index)
{
    qnvToolMove*& slot = moveList.m_moves.at(static_cast<std::size_t>(index));
    if (slot != nullptr)
        slot->ReleaseReference();
    slot = nullptr;
}

// Climbs towards the parents until a cache starts at or below the index. With a child starting at
// 500, index 499 goes to its parent and 500 stays. A cache without a parent takes whatever is
// left.
MoveCache* MoveCache::CoveringCache(int index)
{
    MoveCache* cache = this;
    while (index < cache->m_firstMove && cache->m_parentCache)
        cache = cache->m_parentCache.get();
    return cache;
}

// Returns a plain pointer without a reference of its own, so the caller needs a lock on the record
// for as long as it uses the move. The result is null if the slot has been emptied and not
// reloaded.
qnvToolMove* MoveCache::GetMoveFromPage(const qnvMoveList& moveList, int index)
{
    MoveCache* cache = CoveringCache(index);
    qnvToolMove* const* slots = moveList.GetMoves().data();
    if (index >= cache->m_cachedEnd.load(std::memory_order_acquire))
        return slots[index];
    std::atomic<std::int32_t>& lock = cache->GetMoveSpinLock(index);
    AcquireSpinLock(lock);
    qnvToolMove* move = slots[index];
    // The mark makes UnlockRecord keep this move instead of dropping it. It is set under the flag
    // because UnlockRecord reads it there.
    if (move != nullptr)
        move->MarkUsed();
    ReleaseSpinLock(lock);
    return move;
}

qnvToolMove* MoveCache::GetMoveIfAvailable(const qnvMoveList& moveList, Entry& lock, int index)
{
    MoveCache* cache = CoveringCache(index);
    qnvToolMove* const* slots = moveList.GetMoves().data();
    // Moves that are not cached yet are returned as they are, and the entry takes no reference.
    if (index >= cache->m_cachedEnd.load(std::memory_order_acquire))
        return slots[index];
    std::atomic<std::int32_t>& spin = cache->GetMoveSpinLock(index);
    AcquireSpinLock(spin);
    qnvToolMove* move = slots[index];
    // Shared under the flag: a pass cannot drop the slot's reference between
    // the read and the entry taking its own.
    qnvToolMoveRef held(move);
    ReleaseSpinLock(spin);
    // Done after the flag is released, because the assignment may drop a move the entry held
    // before.
    lock.m_move = std::move(held);
    return move;
}

// ----- runs -----

void MoveCache::AppendToRuns(std::vector<std::int32_t>& runs, std::int32_t i)
{
    // A run is stored as its first index, followed by the negated exclusive end if it has more
    // than one move. Adding 5, 6, 7 and 9 gives 5, then 5 -7, then 5 -8, then 5 -8 9. Indices must
    // arrive in rising order. An end is at least 2, so a negative value can't be mistaken for a
    // start.
    if (runs.empty())
        runs.push_back(i);
    else if (runs.back() == -i)
        runs.back() = -i - 1;
    else if (runs.back() == i - 1)
        runs.push_back(-i - 1);
    else
        runs.push_back(i);
}

// Removes the indices from start upwards and leaves a valid encoding, which undoes the
// registrations of a failed pass. Runs 5 -8 9 cut at 7 become 5 -7, that is, moves 5 and 6.
void MoveCache::TrimRuns(std::vector<std::int32_t>& runs, std::int32_t start)
{
    while (!runs.empty())
    {
        const std::int32_t last = runs.back();
        if (last >= 0)
        {
            if (last < start)
                return;
            runs.pop_back(); // a single move at or above start
            continue;
        }
        const std::int32_t end = -last, begin = runs[runs.size() - 2];
        if (end <= start)
            return;
        runs.pop_back();
        if (begin >= start)
        {
            runs.pop_back();
            continue;
        }
        // A run cut down to one move is stored as its bare start: 5 -8 cut at 6 leaves just 5.
        if (start - begin > 1)
            runs.push_back(-start);
        return;
    }
}

// Lists the single indices at or above from, in rising order: 5 -8 9 with from = 6 gives 6, 7 and
// 9.
std::vector<std::int32_t> MoveCache::ExpandRuns(const std::vector<std::int32_t>& runs, std::int32_t from)
{
    std::vector<std::int32_t> moves;
    for (std::size_t k = 0; k < runs.size(); ++k)
    {
        const std::int32_t begin = runs[k];
        std::int32_t end = begin + 1;
        if (k + 1 < runs.size() && runs[k + 1] < 0)
            end = -runs[++k];
        for (std::int32_t i = std::max(begin, from); i < end; ++i)
            moves.push_back(i);
    }
    return moves;
}

// ----- ranges -----

MoveCache::Range3 MoveCache::GetSubVolumeRange(const Box& box) const
{
    // Starts as an empty range, which is returned for a box with a reversed side or a NaN, since
    // the negated comparison catches both.
    Range3 r{INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    const float mins[3] = {box.min.x, box.min.y, box.min.z};
    const float maxs[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a)
        if (!(maxs[a] >= mins[a]))
            return r;
    const SubVolumeAxis* axes[3] = {&m_subVolumes.axes.Get(0), &m_subVolumes.axes.Get(1),
                                    &m_subVolumes.axes.Get(2)};
    std::int32_t* out[3][2] = {{&r.x0, &r.x1}, {&r.y0, &r.y1}, {&r.z0, &r.z1}};
    for (int a = 0; a < 3; ++a)
    {
        float lo = mins[a] + m_rangeMargins[a], hi = maxs[a] - m_rangeMargins[a];
        // A box thinner than both margins would turn inside out, so it shrinks to its middle.
        if (lo > hi)
            lo = hi = 0.5f * (lo + hi);
        const SubVolumeAxis& axis = *axes[a];
        const float o = axis.scaling.origin;
        const double s = axis.scaling.spacing;
        // The box is turned into nail indices, then into cells with an exclusive end, cut to the
        // grid. With origin 0, spacing 1, edge 32 and margin 0.495, a box from 31 to 70 gives
        // nails 31 and 70 and thus cells 0 to 3, which are cells 0, 1 and 2.
        const std::int32_t loNail = ClampToInt(std::floor(static_cast<double>(lo - o) / s));
        const std::int32_t hiNail = ClampToInt(std::ceil(static_cast<double>(hi - o) / s));
        *out[a][0] = std::max(FloorDiv(loNail, axis.edge), 0);
        *out[a][1] = std::min(CeilDiv(hiNail, axis.edge), axis.count);
    }
    return r;
}

// ----- caching pass -----

void MoveCache::CacheAllMoves(qnvMoveList& moveList, SweptBoxSource& boxes, bool force)
{
    CacheMoves(moveList, moveList.GetMoveCount(), boxes, force);
}

// Caches the moves from m_cachedEnd up to limit. The steps are registration in the cells, writing
// of pages and cells, emptying of the slots, then publishing of the new end. An exception during
// registration or writing leaves m_cachedEnd as it was.
void MoveCache::CacheMoves(qnvMoveList& moveList, std::int32_t limit, SweptBoxSource& boxes, bool force)
{
    // Beyond the list there is nothing to write.
    std::int32_t end = std::min(std::max(limit, m_firstMove), std::max(moveList.GetMoveCount(), m_firstMove));
    // Without force only full pages are written: first move 100, page size 64 and end 300 give 100
    // + 3 * 64 = 292, and the last eight moves wait for a later pass.
    if (!force)
        end = m_firstMove + (end - m_firstMove) / m_pageSize * m_pageSize;
    // A cheap test before the lock; it is repeated under the lock below.
    if (m_cachedEnd.load() >= end)
        return;
    // An unforced pass gives up when the cache is busy, because the work can wait for the next
    // call. A forced one waits its turn.
    std::unique_lock<std::shared_mutex> exclusive(m_cacheLock, std::defer_lock);
    if (force)
        exclusive.lock();
    else if (!exclusive.try_lock())
        return;
    // Read under the lock: a pass that waited may find the work done meanwhile.
    const std::int32_t start = m_cachedEnd.load();
    if (start >= end)
        return;
    QNV_DEBUG_LINE(L"Cache moves...");
    // Kept moves hold lock counts in the keeper list. Giving these back first lets their slots be
    // emptied.
    ReleaseKeptMovesUnlocked();

    std::vector<qnvToolMove*>& slots = moveList.m_moves;
    // Uses from before the caching don't count. Without this, the first unlock would keep moves
    // that were not read since.
    for (std::int32_t i = start; i < end; ++i)
    {
        std::atomic<std::int32_t>& lock = GetMoveSpinLock(i);
        AcquireSpinLock(lock);
        if (qnvToolMove* move = slots[std::size_t(i)])
            ClearMark(*move, qnvToolMove::kUsedMark);
        ReleaseSpinLock(lock);
    }

    // Registration, on the calling thread.
    Range3 touched{INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    // GetSweptBox is called for each move and may throw, so the registrations are rolled back in
    // the handler.
    try
    {
        for (std::int32_t i = start; i < end; ++i)
        {
            Box box = boxes.GetSweptBox(moveList, i);
            // A move without a swept box is in no cell; a page lock still finds it.
            if (!box.IsInitialized())
                continue;
            box.min.x -= m_halfSpacings[0];
            box.min.y -= m_halfSpacings[1];
            box.min.z -= m_halfSpacings[2];
            box.max.x += m_halfSpacings[0];
            box.max.y += m_halfSpacings[1];
            box.max.z += m_halfSpacings[2];
            const Range3 r = GetSubVolumeRange(box);
            if (r.IsEmpty())
                continue;
            ForEachCellOf(m_subVolumes, r,
                          [&](std::size_t cell) { AppendToRuns(m_subVolumes[cell].moveRuns, i); });
            // The box around the cell ranges so far. It may include cells without a new move, for
            // which CacheSubVolume returns 0.
            touched =
                Range3{std::min(touched.x0, r.x0), std::max(touched.x1, r.x1), std::min(touched.y0, r.y0),
                       std::max(touched.y1, r.y1), std::min(touched.z0, r.z0), std::max(touched.z1, r.z1)};
        }
    }
    catch (...)
    {
        ForEachCellOf(m_subVolumes, touched,
                      [&](std::size_t cell) { TrimRuns(m_subVolumes[cell].moveRuns, start); });
        throw;
    }

    // A forced pass ending inside a page writes that page's part too, so a
    // page lock can bring those moves back; the next pass adds the rest.
    const std::int32_t firstPage = (start - m_firstMove) / m_pageSize;
    // Rounded up so that a part page is included: with first move 0 and page size 64, a pass from
    // 128 to 200 covers pages 2 and 3.
    const std::int32_t endPage = (end - m_firstMove + m_pageSize - 1) / m_pageSize;
    // The pages and lock counts grow before the threads start, as the tasks hold references into
    // both vectors.
    if (m_pages.size() < std::size_t(endPage))
        m_pages.resize(std::size_t(endPage));
    if (moveList.m_lockCounts.size() < std::size_t(end))
        moveList.m_lockCounts.resize(std::size_t(end), 0);

    const std::int64_t pageTasks = endPage - firstPage;
    const std::int64_t wx = touched.IsEmpty() ? 0 : touched.x1 - touched.x0;
    const std::int64_t wy = touched.IsEmpty() ? 0 : touched.y1 - touched.y0;
    const std::int64_t wz = touched.IsEmpty() ? 0 : touched.z1 - touched.z0;
    const std::int64_t cellTasks = wx * wy * wz;
    // One element per task, so the threads can store their byte counts without a lock.
    std::vector<std::uint64_t> pageBytes(std::size_t(pageTasks), 0), cellBytes(std::size_t(cellTasks), 0);
    std::vector<std::size_t> cells(static_cast<std::size_t>(cellTasks));
    // Turns a task number into a cell, x fastest: with wx = 3 and wy = 2, task 4 is x offset 1, y
    // offset 1, z offset 0.
    for (std::int64_t k = 0; k < cellTasks; ++k)
        cells[std::size_t(k)] =
            m_subVolumes.IndexOf(std::int32_t(touched.x0 + k % wx), std::int32_t(touched.y0 + (k / wx) % wy),
                                 std::int32_t(touched.z0 + k / (wx * wy)));

    std::atomic<std::int64_t> nextPage{0}, nextCell{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    // Inside a parallel region that already runs, the pass stays on the calling thread.
    const int threads =
        omp_in_parallel() ? 1 : std::max(1, std::min(omp_get_max_threads(), omp_get_num_procs()));
    auto work = [&]
    {
        // An exception must not leave an OpenMP region. The first one is kept for the caller, and
        // stop makes the other threads quit before their next task.
        try
        {
            // The shared counters hand out the tasks, so a thread that finishes early takes more.
            // Cells start once the page tasks have been handed out, not once they are finished.
            for (std::int64_t k; !stop.load() && (k = nextPage.fetch_add(1)) < pageTasks;)
                pageBytes[std::size_t(k)] = CachePage(moveList, firstPage + std::int32_t(k), start, end);
            for (std::int64_t k; !stop.load() && (k = nextCell.fetch_add(1)) < cellTasks;)
                cellBytes[std::size_t(k)] = CacheSubVolume(moveList, cells[std::size_t(k)], start);
        }
        catch (...)
        {
#pragma omp critical(qnMoveCachePassFailure)
            if (!failure)
                failure = std::current_exception();
            stop.store(true);
        }
    };
    if (threads > 1)
    {
#pragma omp parallel num_threads(threads)
        work();
    }
    else
        work();

    if (failure)
    {
        // Undo the pass: its registrations, and the blocks it got onto disk.
        ForEachCellOf(m_subVolumes, touched,
                      [&](std::size_t cell) { TrimRuns(m_subVolumes[cell].moveRuns, start); });
        // Must come before the files are cut, or a write still in the queue could lengthen them
        // again.
        TheQueue().WaitForWrites(*this);
        // Cuts a file back to its last committed length, which is 0 for a file begun in this pass.
        // The result is ignored, since the first failure is the one to report.
        auto cut = [](const misc::qnstring& fileName, std::uint64_t bytes)
        {
            if (!fileName.empty())
                (void)::truncate(platform::NativePath(fileName).c_str(), static_cast<off_t>(bytes));
        };
        for (std::int64_t k = 0; k < pageTasks; ++k)
        {
            const CachedPage& page = m_pages[std::size_t(firstPage + k)];
            cut(page.fileName, page.committedBytes);
        }
        for (std::int64_t k = 0; k < cellTasks; ++k)
        {
            const CachedSubVolume& cell = m_subVolumes[cells[std::size_t(k)]];
            cut(cell.fileName, cell.committedBytes);
        }
        std::rethrow_exception(failure);
    }
    // Raised only after all tasks have succeeded, so the committed length always ends at a
    // completed pass.
    for (std::int64_t k = 0; k < pageTasks; ++k)
        m_pages[std::size_t(firstPage + k)].committedBytes += pageBytes[std::size_t(k)];
    for (std::int64_t k = 0; k < cellTasks; ++k)
        m_subVolumes[cells[std::size_t(k)]].committedBytes += cellBytes[std::size_t(k)];

    std::vector<std::int32_t>& counts = moveList.m_lockCounts;
    for (std::int32_t i = start; i < end; ++i)
    {
        std::atomic<std::int32_t>& lock = GetMoveSpinLock(i);
        AcquireSpinLock(lock);
        // Moves with a lock count stay in memory; the unlock that brings their count to 0 empties
        // their slots.
        if (counts[std::size_t(i)] == 0)
            ReleaseSlotLocked(slots, std::size_t(i));
        ReleaseSpinLock(lock);
    }
    // Stored last. The release order pairs with the acquire in GetMoveFromPage: a reader that sees
    // the new end also sees the slots as this pass left them.
    m_cachedEnd.store(end, std::memory_order_release);
}

// Writes the part of the page that lies within the pass and returns its bytes. With first move 0,
// page size 64 and a pass from 150 to 200, page 2 gets moves 150 to 191, added behind what an
// earlier forced pass wrote.
std::uint64_t MoveCache::CachePage(qnvMoveList& moveList, std::int32_t page, std::int32_t passStart,
                                   std::int32_t passEnd)
{
    const std::int32_t from = std::max(m_firstMove + page * m_pageSize, passStart);
    const std::int32_t to = std::min(m_firstMove + (page + 1) * m_pageSize, passEnd);
    if (to <= from)
        return 0;
    CachedPage& record = m_pages[std::size_t(page)];
    std::vector<std::int32_t> indices;
    indices.reserve(std::size_t(to - from));
    for (std::int32_t i = from; i < to; ++i)
        indices.push_back(i);
    return WriteRecord(moveList, record.fileName, record.lockers, indices);
}

// Queues the given moves for the file of a page or a cell and returns the bytes reported by the
// queue.
std::uint64_t MoveCache::WriteRecord(qnvMoveList& moveList, misc::qnstring& fileName, const Lockers& lockers,
                                     const std::vector<std::int32_t>& indices)
{
    // A record the cached list holds locked now covers the new moves too.
    const bool locked = lockers.count(&moveList) != 0;
    MoveRefs moves;
    moves.reserve(indices.size());
    for (std::int32_t i : indices)
    {
        if (locked)
        {
            std::atomic<std::int32_t>& lock = GetMoveSpinLock(i);
            AcquireSpinLock(lock);
            // The extra count stands for the lock already held on this record, so the end of the
            // pass leaves the move in its slot.
            ++moveList.m_lockCounts[std::size_t(i)];
            ReleaseSpinLock(lock);
        }
        moves.emplace_back(moveList.m_moves[std::size_t(i)]);
    }
    // The name is made at the first write and kept after that. An empty name tells the lock
    // methods that nothing was written.
    if (fileName.empty())
        fileName = NewTempFileName();
    return TheQueue().Enqueue(*this, fileName, moves);
}

// Writes the moves of one cell that are new in this pass and returns their bytes, or 0 if it has
// none.
std::uint64_t MoveCache::CacheSubVolume(qnvMoveList& moveList, std::size_t cell, std::int32_t passStart)
{
    CachedSubVolume& record = m_subVolumes[cell];
    const std::vector<std::int32_t>& runs = record.moveRuns;
    if (runs.empty())
        return 0;
    // The last index of the cell: -12 is an exclusive end and means 11, a plain 15 means 15.
    const std::int32_t last = runs.back() < 0 ? -runs.back() - 1 : runs.back();
    if (last < passStart)
        return 0;
    // The new moves sit at the end: step back to the first run that reaches them.
    std::size_t k = runs.size();
    // With runs 2 9 -12 15 and a passStart of 10, the step back passes 15 and 9 -12 and stops at
    // 2. The tail 9 -12 15 then expands from 10 to 10, 11 and 15. As k always rests on the start
    // of a run, the tail is a valid encoding by itself.
    while (k > 0)
    {
        std::size_t begin = k - 1;
        if (runs[begin] < 0)
            --begin;
        const std::int32_t runEnd = runs[k - 1] < 0 ? -runs[k - 1] : runs[begin] + 1;
        if (runEnd <= passStart)
            break;
        k = begin;
    }
    const std::vector<std::int32_t> tail(runs.begin() + std::ptrdiff_t(k), runs.end());
    return WriteRecord(moveList, record.fileName, record.lockers, ExpandRuns(tail, passStart));
}

// ----- kept moves -----

void MoveCache::ReleaseKeptMoves()
{
    ReleaseKeptMovesUnlocked();
}

// The cache holds a bare pointer to the keeper list, so that list has to be let go here before it
// is destroyed.
void MoveCache::ReleaseKeptMovesOf(qnvMoveList& moveList)
{
    if (&moveList == m_keeperList)
        ReleaseKeptMovesUnlocked();
}

// Gives back the one lock count each entry of m_keptMoves stands for, and empties the slot when
// none is left. An index may occur more than once, with one count for each occurrence.
void MoveCache::ReleaseKeptMovesUnlocked()
{
    qnvMoveList* keeper = m_keeperList;
    if (keeper == nullptr)
        return;
    for (std::int32_t i : m_keptMoves)
    {
        std::atomic<std::int32_t>& lock = GetMoveSpinLock(i);
        AcquireSpinLock(lock);
        // The list may have become shorter since the move was kept.
        if (std::size_t(i) < keeper->m_moves.size())
        {
            if (qnvToolMove* move = keeper->m_moves[std::size_t(i)])
                ClearMark(*move, qnvToolMove::kKeptMark);
            std::int32_t& count = keeper->m_lockCounts[std::size_t(i)];
            if (count > 0 && --count == 0)
                ReleaseSlotLocked(keeper->m_moves, std::size_t(i));
        }
        ReleaseSpinLock(lock);
    }
    // The swap frees the memory as well, which clear() would not do.
    std::vector<std::int32_t>().swap(m_keptMoves);
    // With no keeper, the next list that unlocks a used move takes the role.
    m_keeperList = nullptr;
}

// ----- locks -----

MoveCache::RecordRef MoveCache::PageRecord(const qnvMoveList& moveList, std::int32_t p, const char* operation)
{
    CachedPage& record = m_pages[std::size_t(p)];
    const std::int32_t from = m_firstMove + p * m_pageSize;
    // A page may be only partly filled, so its moves end at the page end, the list end or
    // m_cachedEnd, whichever comes first.
    const std::int32_t to = std::min({from + m_pageSize, moveList.GetMoveCount(), m_cachedEnd.load()});
    std::vector<std::int32_t> moves;
    for (std::int32_t i = from; i < to; ++i)
        moves.push_back(i);
    // Records share a fixed set of mutexes, chosen by remainder, so pages and cells can fall on
    // the same one. LockRecord and UnlockRecord therefore hold one record mutex at a time.
    return RecordRef{&record.fileName, &record.lockers, &m_recordMutexes[p % kRecordMutexCount],
                     std::move(moves), operation};
}

MoveCache::RecordRef MoveCache::CellRecord(std::size_t cell, const char* operation)
{
    CachedSubVolume& record = m_subVolumes[cell];
    return RecordRef{&record.fileName, &record.lockers, &m_recordMutexes[cell % kRecordMutexCount],
                     ExpandRuns(record.moveRuns), operation};
}

// Taking m_cache out of the other entry hands over the duty to unlock; the emptied entry then
// unlocks nothing.
MoveCache::Entry::Entry(Entry&& other) noexcept
    : m_move(std::move(other.m_move)), m_cache(std::exchange(other.m_cache, nullptr)),
      m_moveList(other.m_moveList), m_box(other.m_box), m_first(other.m_first), m_end(other.m_end),
      m_child(std::move(other.m_child))
{
}

MoveCache::Entry& MoveCache::Entry::operator=(Entry&& other) noexcept
{
    if (this != &other)
    {
        // What this entry holds is unlocked before it is overwritten, since the new values would
        // lose track of it.
        Release();
        m_move = std::move(other.m_move);
        m_cache = std::exchange(other.m_cache, nullptr);
        m_moveList = other.m_moveList;
        m_box = other.m_box;
        m_first = other.m_first;
        m_end = other.m_end;
        m_child = std::move(other.m_child);
    }
    return *this;
}

MoveCache::Entry::~Entry()
{
    Release();
}

void MoveCache::Entry::Release() noexcept
{
    // The exchange makes a second Release do nothing, so an explicit call before the destructor is
    // fine.
    if (MoveCache* cache = std::exchange(m_cache, nullptr))
    {
        try
        {
            cache->UnlockSubVolumesInBox(*m_moveList, m_box);
            cache->UnlockPagesForMoves(*m_moveList, m_first, m_end);
        }
        catch (...)
        {
            // Unlocking reads no file; nothing here is expected to fail.
        }
    }
    // The child holds the locks in the parent cache, which are let go after this cache's own.
    m_child.reset();
    m_move = qnvToolMoveRef();
}

// Makes sure there is a count for each slot of the list. The shared lock may be dropped and
// retaken here, so callers must work out their ranges afterwards.
void MoveCache::EnsureLockCounts(qnvMoveList& moveList, std::shared_lock<std::shared_mutex>& shared)
{
    if (moveList.m_lockCounts.size() >= moveList.m_moves.size())
        return;
    // Growing the counts moves them: only with the cache to ourselves.
    shared.unlock();
    {
        const std::unique_lock<std::shared_mutex> exclusive(m_cacheLock);
        // Tested again, because another thread may have grown the counts between the two locks.
        if (moveList.m_lockCounts.size() < moveList.m_moves.size())
            moveList.m_lockCounts.resize(moveList.m_moves.size(), 0);
    }
    shared.lock();
}

// Turns moves first to end (exclusive) into pages, limited to those on record. With first move 0
// and page size 64, moves 60 to 130 need pages 0, 1 and 2, so endPage is 3.
void MoveCache::PageRange(std::int32_t first, std::int32_t end, std::int32_t& firstPage,
                          std::int32_t& endPage) const
{
    firstPage = std::max(0, (first - m_firstMove) / m_pageSize);
    endPage = std::min(static_cast<std::int32_t>(m_pages.size()), (end - m_firstMove - 1) / m_pageSize + 1);
}

// Brings the moves registered in the cells of the box into memory and holds them until the
// returned entry is released. The parent is locked first, before this cache takes its own lock. An
// unusable box gives an empty entry.
MoveCache::Entry MoveCache::LockSubVolumesInBox(qnvMoveList& moveList, const Box& box)
{
    ++m_lockCalls;
    if (box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z || !box.IsInitialized())
        return Entry();
    Entry parent = m_parentCache ? m_parentCache->LockSubVolumesInBox(moveList, box) : Entry();
    std::shared_lock<std::shared_mutex> shared(m_cacheLock);
    EnsureLockCounts(moveList, shared);
    const Range3 r = GetSubVolumeRange(box);
    // Nothing to hold at this level, but the parent's locks must still reach the caller.
    if (r.IsEmpty())
        return parent;
    // Filled in before the first cell is locked, so that its destructor can unlock if one of them
    // fails.
    Entry entry;
    entry.m_moveList = &moveList;
    entry.m_box = box;
    entry.m_cache = this;
    try
    {
        ForEachCellOf(m_subVolumes, r,
                      [&](std::size_t cell)
                      { LockRecord(moveList, CellRecord(cell, "Ardeval::MoveCache::LockSubVolume")); });
    }
    catch (...)
    {
        // The entry unlocks the cells locked so far, without our shared hold.
        shared.unlock();
        throw;
    }
    // Attached as a child, so releasing one entry frees the locks at all levels.
    if (!parent.IsEmpty())
        entry.m_child = std::make_unique<Entry>(std::move(parent));
    return entry;
}

MoveCache::Entry MoveCache::LockPagesForMoves(qnvMoveList& moveList, std::int32_t first, std::int32_t end)
{
    ++m_lockCalls;
    if (end < first)
        return Entry();
    Entry parent = m_parentCache ? m_parentCache->LockPagesForMoves(moveList, first, end) : Entry();
    std::shared_lock<std::shared_mutex> shared(m_cacheLock);
    EnsureLockCounts(moveList, shared);
    std::int32_t firstPage, endPage;
    PageRange(first, end, firstPage, endPage);
    if (firstPage >= endPage)
        return parent;
    Entry entry;
    entry.m_cache = this;
    entry.m_moveList = &moveList;
    // The entry remembers whole pages instead of the requested moves, so the unlock arrives at the
    // same pages even if more have been added meanwhile.
    entry.m_first = m_firstMove + firstPage * m_pageSize;
    entry.m_end = m_firstMove + endPage * m_pageSize;
    try
    {
        for (std::int32_t p = firstPage; p < endPage; ++p)
            LockRecord(moveList, PageRecord(moveList, p, "Ardeval::MoveCache::LockPage"));
    }
    catch (...)
    {
        // The entry's destructor takes m_cacheLock itself, and a thread may not lock a
        // std::shared_mutex it already holds.
        shared.unlock();
        throw;
    }
    if (!parent.IsEmpty())
        entry.m_child = std::make_unique<Entry>(std::move(parent));
    return entry;
}

// Covers this cache alone; the parent's cells are unlocked through the child entry. The cells are
// worked out as for the lock, and the grid stays the same, so both meet the same ones.
void MoveCache::UnlockSubVolumesInBox(qnvMoveList& moveList, const Box& box)
{
    if (box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z || !box.IsInitialized())
        return;
    const std::shared_lock<std::shared_mutex> shared(m_cacheLock);
    const Range3 r = GetSubVolumeRange(box);
    if (r.IsEmpty())
        return;
    ForEachCellOf(m_subVolumes, r,
                  [&](std::size_t cell)
                  { UnlockRecord(moveList, CellRecord(cell, "Ardeval::MoveCache::UnlockSubVolume")); });
}

void MoveCache::UnlockPagesForMoves(qnvMoveList& moveList, std::int32_t first, std::int32_t end)
{
    if (end < first)
        return;
    const std::shared_lock<std::shared_mutex> shared(m_cacheLock);
    std::int32_t firstPage, endPage;
    PageRange(first, end, firstPage, endPage);
    for (std::int32_t p = firstPage; p < endPage; ++p)
        UnlockRecord(moveList, PageRecord(moveList, p, "Ardeval::MoveCache::UnlockPage"));
}

// Gets the moves of a record in one of three ways: a list that holds it already just counts up, a
// list that comes second shares the objects of the first, and otherwise the file is read. In the
// last two cases each move gains one lock count.
void MoveCache::LockRecord(qnvMoveList& moveList, const RecordRef& record)
{
    if (record.fileName->empty())
        return; // never written: its moves are still in memory
    const std::lock_guard<std::mutex> guard(*record.mutex);
    const auto held = record.lockers->find(&moveList);
    if (held != record.lockers->end())
    {
        ++held->second;
        return;
    }
    std::vector<qnvToolMove*>& slots = moveList.m_moves;
    std::vector<std::int32_t>& counts = moveList.m_lockCounts;
    if (!record.lockers->empty())
    {
        // Share the objects another list holds instead of reading the file.
        const qnvMoveList& source = *record.lockers->begin()->first;
        // The indices rise, so the first one beyond the list ends the loop.
        for (std::int32_t i : record.moves)
        {
            if (std::size_t(i) >= slots.size())
                break;
            // The flag is chosen by index alone, so it guards slot i of this list and of the
            // source list together.
            std::atomic<std::int32_t>& lock = GetMoveSpinLock(i);
            AcquireSpinLock(lock);
            // Pages and cells overlap, so another record may have loaded this move already. Then
            // only the count rises. Detach hands the new reference over to the slot.
            if (counts[std::size_t(i)]++ == 0 && slots[std::size_t(i)] == nullptr &&
                std::size_t(i) < source.m_moves.size())
                slots[std::size_t(i)] = qnvToolMoveRef(source.m_moves[std::size_t(i)]).Detach();
            ReleaseSpinLock(lock);
        }
    }
    else
    {
        MoveRefs loaded;
        TheQueue().ReadMoves(*this, *record.fileName, loaded);
        // Checked before any count or slot is changed, so a short file leaves the list as it was.
        if (loaded.size() < record.moves.size())
            RaiseNamed(record.operation, L"Internal caching error.");
        std::size_t k = 0;
        for (std::int32_t i : record.moves)
        {
            // The file holds the moves in the order of record.moves, which is why k advances in
            // step with i.
            qnvToolMoveRef move = std::move(loaded[k++]);
            if (std::size_t(i) >= slots.size())
                break;
            std::atomic<std::int32_t>& lock = GetMoveSpinLock(i);
            AcquireSpinLock(lock);
            if (counts[std::size_t(i)]++ == 0 && slots[std::size_t(i)] == nullptr)
            {
                // The kept lock is taken inside the spin flag here and in UnlockRecord. Keep this
                // order, or two threads could wait for each other.
                AcquireKeptLock();
                const qnvMoveList* keeper = m_keeperList;
                ReleaseKeptLock();
                // If the keeper still has this move, its object is shared and the copy just read
                // is dropped, so the lists don't hold two objects for one move.
                if (keeper != nullptr && keeper != &moveList && std::size_t(i) < keeper->m_moves.size() &&
                    keeper->m_moves[std::size_t(i)] != nullptr)
                    slots[std::size_t(i)] = qnvToolMoveRef(keeper->m_moves[std::size_t(i)]).Detach();
                else
                    slots[std::size_t(i)] = move.Detach();
            }
            ReleaseSpinLock(lock);
        }
    }
    (*record.lockers)[&moveList] = 1;
}

// Counts the list's hold on the record down. The last unlock gives back one count per move, except
// that used moves pass to the keeper list instead.
void MoveCache::UnlockRecord(qnvMoveList& moveList, const RecordRef& record)
{
    if (record.fileName->empty())
        return;
    const std::lock_guard<std::mutex> guard(*record.mutex);
    const auto held = record.lockers->find(&moveList);
    // Reached when the record got its file only after the lock was taken: LockRecord found no name
    // then and counted nothing.
    if (held == record.lockers->end())
        return;
    if (--held->second >= 1)
        return;
    std::vector<qnvToolMove*>& slots = moveList.m_moves;
    std::vector<std::int32_t>& counts = moveList.m_lockCounts;
    for (std::int32_t i : record.moves)
    {
        if (std::size_t(i) >= slots.size() || std::size_t(i) >= counts.size())
            break;
        std::atomic<std::int32_t>& lock = GetMoveSpinLock(i);
        AcquireSpinLock(lock);
        qnvToolMove* move = slots[std::size_t(i)];
        bool kept = false;
        if (move != nullptr && (move->GetFlags() & qnvToolMove::kUsedMark) != 0)
        {
            AcquireKeptLock();
            // The first list to unlock a used move becomes the keeper and stays it until the kept
            // moves are released.
            if (m_keeperList == nullptr)
                m_keeperList = &moveList;
            qnvMoveList* keeper = m_keeperList;
            if (keeper == &moveList)
                kept = true; // the list keeps its count for the move
            else if (std::size_t(i) < keeper->m_lockCounts.size())
            {
                // The keeper gains a count and, if its slot is empty, a reference. This comes
                // before the list's own count is given back, so the move stays alive in between.
                if (keeper->m_lockCounts[std::size_t(i)]++ == 0 && keeper->m_moves[std::size_t(i)] == nullptr)
                    keeper->m_moves[std::size_t(i)] = qnvToolMoveRef(move).Detach();
                kept = true;
                if (counts[std::size_t(i)] > 0 && --counts[std::size_t(i)] == 0)
                    ReleaseSlotLocked(slots, std::size_t(i));
            }
            if (kept)
            {
                move->TurnUsedIntoKept();
                // Each entry stands for one count held by the keeper, which
                // ReleaseKeptMovesUnlocked gives back.
                m_keptMoves.push_back(i);
            }
            ReleaseKeptLock();
            if (kept)
            {
                ReleaseSpinLock(lock);
                // The count has been settled above; falling through would take it off a second
                // time.
                continue;
            }
        }
        // The ordinary case of an unused move: the slot is emptied once no page or cell lock
        // counts it any more.
        if (counts[std::size_t(i)] > 0 && --counts[std::size_t(i)] == 0)
            ReleaseSlotLocked(slots, std::size_t(i));
        ReleaseSpinLock(lock);
    }
    record.lockers->erase(held);
}
} // namespace Ardeval
