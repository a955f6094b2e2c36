#pragma once
// The move cache's lookup of a single move, and the part of the cache it
// reads: caches form a chain, each covering the move indices from its first
// move up to (not including) its cached end and linking to the cache before
// it; 64 spin flags serve the move indices modulo 64 (moves 64 apart share
// one). The writing and paging of the cache are not here: the lock
// operations record their calls and hand out empty entries, and a test hook
// empties a list's slot as the cache's paging would.
//
// A spin flag is taken by atomically exchanging 1 into it until the old
// value is 0, backing off by attempt: 4 retries at once, 12 with a processor
// pause, 16 yielding the time slice, then 1 ms sleeps; it is released by
// exchanging 0 in.
#include <qnArdevalCore/simulation/qnvToolMoveRef.h>

#include <cadcam/qnBoundingBox.h>
#include <misc/qnstring.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace misc
{
class qnException;
class qnBinInputStream;
class qnBinOutputStream;
} // namespace misc

namespace Ardeval
{
class qnvMoveList;
class qnvToolMove;

class MoveCache
{
public:
    static constexpr int kSpinLockCount = 64;
    using MoveRefs = std::vector<qnvToolMoveRef>;
    class CommonMoveStorageQueue;

    // A lock on moves, pages or sub-volumes, released when destroyed;
    // moved, never copied. Empty: no move reference, no cache, no child.
    class Entry
    {
    public:
        Entry() = default;
        Entry(Entry&& other) noexcept;
        Entry& operator=(Entry&& other) noexcept;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry();

        bool IsEmpty() const { return m_move == nullptr && m_cache == nullptr && !m_child; }

    private:
        qnvToolMove* m_move = nullptr;
        MoveCache* m_cache = nullptr;
        std::unique_ptr<Entry> m_child;
    };

    // A cache after the parent's moves: first move and cached end both the
    // parent's cached end (0 without a parent).
    explicit MoveCache(std::shared_ptr<MoveCache> parent = nullptr);
    // Drops the cache's queued writes (waiting for the one in progress) and
    // deletes its files.
    ~MoveCache();
    MoveCache(const MoveCache&) = delete;
    MoveCache& operator=(const MoveCache&) = delete;

    // The move with the index (which the caller keeps inside the list),
    // walking back along the chain to the cache that covers it. Under that
    // cache's spin flag the move's used mark is set unless it carries a mark
    // already; an index beyond every cache is read without flag or mark; an
    // empty slot gives null.
    qnvToolMove* GetMoveFromPage(const qnvMoveList& moveList, int index);

    // Lets go of the moves kept for the list.
    void ReleaseKeptMovesOf(qnvMoveList& moveList);
    Entry LockSubVolumesInBox(qnvMoveList& moveList, const cadcam::qn3dBoundingBox<float>& box);
    Entry LockPagesForMoves(qnvMoveList& moveList, std::int32_t first, std::int32_t last);
    // The lock calls so far, oldest first: "ReleaseKeptMovesOf",
    // "LockSubVolumesInBox", "LockPagesForMoves first last".
    std::vector<std::string> GetRecordedCalls() const;

    // Test hook: empties the list's slot as paging a move out does.
    static void ReleaseSlot(qnvMoveList& moveList, int index);

    // The first error the writer met for this cache, or null; never cleared.
    std::shared_ptr<const misc::qnException> GetWriterError() const;
    // Moves per page ("MoveCachePageSize", at least 1).
    std::int32_t GetPageSize() const { return m_pageSize; }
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

    const std::shared_ptr<MoveCache>& GetParentCache() const { return m_parentCache; }
    std::int32_t GetFirstMove() const { return m_firstMove; }
    std::int32_t GetCachedEnd() const { return m_cachedEnd; }
    // Where a caching pass leaves the cached end.
    void SetCachedEnd(std::int32_t end) { m_cachedEnd = end; }
    std::atomic<std::int32_t>& GetMoveSpinLock(int index) { return m_moveSpinLocks[index % kSpinLockCount]; }

    static void AcquireSpinLock(std::atomic<std::int32_t>& lock);
    static void ReleaseSpinLock(std::atomic<std::int32_t>& lock) { lock.exchange(0); }

private:
    std::shared_ptr<MoveCache> m_parentCache;
    std::int32_t m_firstMove = 0;
    std::int32_t m_cachedEnd = 0;
    std::atomic<std::int32_t> m_moveSpinLocks[kSpinLockCount] = {};
    // Queue items not yet finished and the writer's error, both the queue's.
    std::int32_t m_pageSize = 1;
    std::atomic<std::int32_t> m_pendingItems{0};
    std::shared_ptr<misc::qnException> m_writerError;
    mutable std::mutex m_recordLock;
    std::vector<std::string> m_calls;

    void Record(std::string call);
};
} // namespace Ardeval
