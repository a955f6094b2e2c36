#pragma once
// The move cache bounds the memory of long simulations. Old moves are written
// to the file of their page (a fixed run of move indices) and to the file of
// every sub-volume of the stock their swept box touches, then their slots in
// the move list are emptied. Locks bring them back by page range or by box
// and hold them until the entry that was handed out goes; moves read while
// locked stay until the next caching pass. Files are written by the one
// writer thread of the process (CommonMoveStorageQueue) and deleted with the
// cache.
//
// Locks: the cache lock is held exclusively by a caching pass and shared by
// lock and unlock operations; a pass is skipped, not waited for, while it is
// held (unless forced). Operations on one page or cell serialise on one of 32
// record mutexes. A move's slot, its lock count in a move list and its two
// cache marks change only under its spin flag (index mod 64).
//
// A spin flag is taken by atomically exchanging 1 into it until the old
// value is 0, backing off by attempt: 4 retries at once, 12 with a processor
// pause, 16 yielding the time slice, then 1 ms sleeps; it is released by
// exchanging 0 in.
//
// Caches form a chain: a cache may follow a parent that holds the moves below
// its first move. Lock entries keep the parent's locks as their child; unlock
// operations release this cache's records only, so each lock goes once.
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/simulation/qnvToolMoveRef.h>

#include <cadcam/qnBoundingBox.h>
#include <misc/qnstring.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace misc
{
class qnBOBoostArchive;
class qnBIBoostArchive;
class qnException;
class qnBinInputStream;
class qnBinOutputStream;
} // namespace misc

namespace Ardeval
{
class qnvGeneralLinearToolTrace;
class qnvMoveList;
class qnvSimulationList;
namespace qnvCollisionHandling
{
struct SafetyDistances;
}
class qnvToolMove;
class qnvWorkpiece;

class MoveCache : public std::enable_shared_from_this<MoveCache>
{
public:
    static constexpr int kSpinLockCount = 64;
    static constexpr int kRecordMutexCount = 32;
    using MoveRefs = std::vector<qnvToolMoveRef>;
    using Box = cadcam::qn3dBoundingBox<float>;
    class CommonMoveStorageQueue;

    // Lock counts per move list holding a record.
    using Lockers = std::map<const qnvMoveList*, std::int32_t>;
    struct CachedPage
    {
        misc::qnstring fileName;
        Lockers lockers;
        // Bytes of the file written by passes that completed.
        std::uint64_t committedBytes = 0;
    };
    // moveRuns: registered moves, run-length coded: v >= 0 starts a run at
    // move v; a following negative -w ends it at w - 1 (3, -6, 9 is 3, 4, 5, 9).
    struct CachedSubVolume
    {
        misc::qnstring fileName;
        std::vector<std::int32_t> moveRuns;
        Lockers lockers;
        std::uint64_t committedBytes = 0;
    };
    // Half-open ranges of sub-volume indices; (INT_MAX, INT_MIN) when none.
    struct Range3
    {
        std::int32_t x0, x1, y0, y1, z0, z1;
        bool IsEmpty() const { return x0 >= x1 || y0 >= y1 || z0 >= z1; }
    };

    // The swept box of a move of the list (the empty box: it touches nothing).
    class SweptBoxSource
    {
    public:
        virtual Box GetSweptBox(const qnvMoveList& moveList, std::int32_t index) = 0;

    protected:
        ~SweptBoxSource() = default;
    };

    // A lock on pages or sub-volumes, released when destroyed; moved, never
    // copied. Empty: no move reference, no cache, no child.
    class Entry
    {
    public:
        Entry() = default;
        Entry(Entry&& other) noexcept;
        Entry& operator=(Entry&& other) noexcept;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry();

        bool IsEmpty() const { return !m_move && m_cache == nullptr && !m_child; }

    private:
        friend class MoveCache;
        void Release() noexcept;

        qnvToolMoveRef m_move;
        MoveCache* m_cache = nullptr;
        qnvMoveList* m_moveList = nullptr;
        Box m_box;
        std::int32_t m_first = 2147483647;
        std::int32_t m_end = -2147483647 - 1;
        std::unique_ptr<Entry> m_child;
    };

    // A cache of pages only (no sub-volume grid) after the parent's moves.
    explicit MoveCache(std::shared_ptr<MoveCache> parent = nullptr);
    // A cache over the stock's sub-volume layout; the tolerance is the stock's
    // magnitude tolerance (1e-5 of its largest coordinate).
    MoveCache(const SubVolumeLayout& layout, float magnitudeTolerance,
              std::shared_ptr<MoveCache> parent = nullptr);
    // The cache of a three-direction stock, divided like its render
    // sub-volumes (the edge in nails); other stocks raise
    // "...InitializeSubVolumes: Caching for field stock is not implemented yet."
    // (3-axis field) or "...MoveCache: Caching is not supported for specified stock type.".
    static std::shared_ptr<MoveCache> ForWorkpiece(qnvWorkpiece& workpiece, std::int32_t subVolumeEdge,
                                                   std::shared_ptr<MoveCache> parent = nullptr);
    // Drops the cache's queued writes (waiting for the one in progress) and
    // deletes its files.
    ~MoveCache();
    MoveCache(const MoveCache&) = delete;
    MoveCache& operator=(const MoveCache&) = delete;

    // One caching pass up to the limit (whole pages unless forced): writes
    // the moves to their page and sub-volume files and empties the slots of
    // those no lock holds. Skipped while another thread holds the cache,
    // unless forced. A failed pass changes no move and no record.
    void CacheMoves(qnvMoveList& moveList, std::int32_t limit, SweptBoxSource& boxes, bool force);
    void CacheAllMoves(qnvMoveList& moveList, SweptBoxSource& boxes, bool force);
    // The same over the simulation list's moves, each boxed by its tool
    // entry on the workpiece with the swept-box settings below.
    void CacheMoves(qnvSimulationList& simulationList, std::int32_t limit, qnvWorkpiece& workpiece,
                    bool force);
    void CacheAllMoves(qnvSimulationList& simulationList, qnvWorkpiece& workpiece, bool force);
    // The engine's safety distances (flute, shaft, arbor, holder) and
    // turning axis (0 X, 1 Y, 2 Z) for those boxes; none and Z until set.
    void SetSweptBoxSettings(const float safetyDistances[4], std::int32_t turningAxis);
    // The swept box of move `index` of the list by its own tool entry (the
    // empty box without one); also what the refinement's move map places.
    static Box ComputeListMoveSweptBox(const qnvSimulationList& list, const qnvMoveList& moveList,
                                       std::int32_t index, qnvWorkpiece& workpiece,
                                       const qnvCollisionHandling::SafetyDistances& safety,
                                       std::int32_t turningAxis,
                                       std::vector<qnvGeneralLinearToolTrace>& pieces);
    // Lets go of the moves kept since the last pass.
    void ReleaseKeptMoves();
    // The same, only when the list is the keeper; takes no lock.
    void ReleaseKeptMovesOf(qnvMoveList& moveList);

    // The sub-volumes a box meets, shrunk by just under half a nail spacing.
    Range3 GetSubVolumeRange(const Box& box) const;

    Entry LockSubVolumesInBox(qnvMoveList& moveList, const Box& box);
    // The pages of the moves [first, end).
    Entry LockPagesForMoves(qnvMoveList& moveList, std::int32_t first, std::int32_t end);
    void UnlockSubVolumesInBox(qnvMoveList& moveList, const Box& box);
    void UnlockPagesForMoves(qnvMoveList& moveList, std::int32_t first, std::int32_t end);

    // The move with the index (which the caller keeps inside the list),
    // walking back along the chain to the cache that covers it. Under that
    // cache's spin flag the move's used mark is set unless it carries a mark
    // already; an index beyond every cache is read without flag or mark; an
    // empty slot gives null.
    qnvToolMove* GetMoveFromPage(const qnvMoveList& moveList, int index);
    // The move with the index, or null when it is released; never throws for
    // a released move. A move below the covering cache's cached end is shared
    // into the entry (dropping the move the entry held) so that it stays in
    // memory while the entry lives.
    qnvToolMove* GetMoveIfAvailable(const qnvMoveList& moveList, Entry& lock, int index);

    // A cache is never written with its list: both raise
    // "Serialization of move cache is not implemented yet.".
    void save(misc::qnBOBoostArchive& archive, unsigned int version) const;
    void load(misc::qnBIBoostArchive& archive, unsigned int version);

    // Test hook: empties the list's slot as paging a move out does.
    static void ReleaseSlot(qnvMoveList& moveList, int index);

    const std::shared_ptr<MoveCache>& GetParentCache() const { return m_parentCache; }
    std::int32_t GetFirstMove() const { return m_firstMove; }
    std::int32_t GetCachedEnd() const { return m_cachedEnd.load(std::memory_order_acquire); }
    // Where a caching pass leaves the cached end.
    void SetCachedEnd(std::int32_t end) { m_cachedEnd.store(end, std::memory_order_release); }
    // Moves per page ("MoveCachePageSize", at least 1).
    std::int32_t GetPageSize() const { return m_pageSize; }
    const std::vector<CachedPage>& GetPages() const { return m_pages; }
    const qnvFieldSubVolumes<CachedSubVolume>& GetSubVolumes() const { return m_subVolumes; }
    std::size_t GetKeptMoveCount() const;
    const qnvMoveList* GetKeeperList() const { return m_keeperList; }
    // Lock operations asked of the cache so far (page and box locks).
    std::uint64_t GetLockCallCount() const { return m_lockCalls.load(); }
    std::atomic<std::int32_t>& GetMoveSpinLock(int index) { return m_moveSpinLocks[index % kSpinLockCount]; }

    static void AcquireSpinLock(std::atomic<std::int32_t>& lock);
    static void ReleaseSpinLock(std::atomic<std::int32_t>& lock) { lock.exchange(0); }

    // The first error the writer met for this cache, or null; never cleared.
    std::shared_ptr<const misc::qnException> GetWriterError() const;
    std::int32_t GetPendingItems() const { return m_pendingItems.load(); }

    // A new, empty cache file, created exclusively (mode 0600) in
    // "MoveCacheTempFolder" or the temp folder; its name.
    static misc::qnstring NewTempFileName();
    // One block: the archive header, the count, the moves in order (an empty
    // reference as an empty record). Cache marks are not written.
    static void WriteMoveBlock(misc::qnBinOutputStream& stream, const MoveRefs& moves);
    // Every block of the file, appended in file order; a file cut inside a
    // block raises the end-of-data error.
    static void ReadMoveFile(const misc::qnstring& fileName, MoveRefs& moves);
    static void ReadMoveBlocks(misc::qnBinInputStream& stream, MoveRefs& moves);
    // Deletes the files of every cell and page, ignoring failures.
    void DeleteFiles() noexcept;

    // Appends move i to run-length coded runs whose moves are all below i.
    static void AppendToRuns(std::vector<std::int32_t>& runs, std::int32_t index);
    // Drops every move at or above `start` from the runs.
    static void TrimRuns(std::vector<std::int32_t>& runs, std::int32_t start);
    // The moves of the runs in increasing order.
    static std::vector<std::int32_t> ExpandRuns(const std::vector<std::int32_t>& runs, std::int32_t from = 0);

private:
    struct PassTask;
    struct RecordRef;

    void Initialize(std::shared_ptr<MoveCache> parent);
    // The cache of the chain whose first move is at or below the index.
    MoveCache* CoveringCache(int index);
    std::uint64_t CachePage(qnvMoveList& moveList, std::int32_t page, std::int32_t passStart,
                            std::int32_t passEnd);
    std::uint64_t CacheSubVolume(qnvMoveList& moveList, std::size_t cell, std::int32_t passStart);
    void EnsureLockCounts(qnvMoveList& moveList, std::shared_lock<std::shared_mutex>& shared);
    std::uint64_t WriteRecord(qnvMoveList& moveList, misc::qnstring& fileName, const Lockers& lockers,
                              const std::vector<std::int32_t>& indices);
    RecordRef PageRecord(const qnvMoveList& moveList, std::int32_t page, const char* operation);
    RecordRef CellRecord(std::size_t cell, const char* operation);
    void LockRecord(qnvMoveList& moveList, const RecordRef& record);
    void UnlockRecord(qnvMoveList& moveList, const RecordRef& record);
    void PageRange(std::int32_t first, std::int32_t end, std::int32_t& firstPage,
                   std::int32_t& endPage) const;
    void ReleaseKeptMovesUnlocked();
    void AcquireKeptLock();
    void ReleaseKeptLock() { m_keptMovesLock.exchange(0); }

    std::shared_ptr<MoveCache> m_parentCache;
    std::int32_t m_firstMove = 0;
    std::atomic<std::int32_t> m_cachedEnd{0};
    qnvFieldSubVolumes<CachedSubVolume> m_subVolumes;
    float m_halfSpacings[3] = {0.5f, 0.5f, 0.5f};
    float m_rangeMargins[3] = {0.495f, 0.495f, 0.495f};
    std::vector<CachedPage> m_pages;
    std::int32_t m_pageSize = 1;
    qnvMoveList* m_keeperList = nullptr;
    std::vector<std::int32_t> m_keptMoves;
    std::atomic<std::int32_t> m_keptMovesLock{0};
    std::shared_mutex m_cacheLock;
    std::mutex m_recordMutexes[kRecordMutexCount];
    std::atomic<std::int32_t> m_moveSpinLocks[kSpinLockCount] = {};
    // Queue items not yet finished and the writer's error, both the queue's.
    std::atomic<std::int32_t> m_pendingItems{0};
    std::shared_ptr<misc::qnException> m_writerError;
    std::atomic<std::uint64_t> m_lockCalls{0};
    float m_safetyDistances[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t m_turningAxis = 2;
};
} // namespace Ardeval
