#pragma once
// The moves the engine has simulated, one slot per move index (signed 32-bit,
// from 0 in the order of appending), each holding one reference to its tool
// move. An empty slot is a move the move cache has released; readers that
// know their move is loaded use GetMoveUnsafe (no range check, it runs per
// stamped nail interval), readers of one region of the stock use a local
// move list, which locks that region's moves in on first need.
//
// Appending, Clear, SetMoveCache and SetCachingMode run on the engine's
// thread and never overlap with readers; reads are concurrent. Failures
// throw misc::qnException with code 0 and change nothing.
#include <qnArdevalCore/simulation/qnMoveCache.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ardeval
{
class qnvToolMove;
class qnvToolTrace;
class qnvAdditionalMoveParameters;

// Throws misc::qnException with code 0 and the text.
[[noreturn]] void RaiseQnException(const char* message);

class qnvMoveList
{
public:
    using Region = cadcam::qn3dBoundingBox<float>;

    qnvMoveList() = default;
    // Shares the moves (each gains a reference); no lock counts, no cache,
    // caching off. A source with a cache throws
    // "Ardeval::qnvMoveList::qnvMoveList: Not implemented yet.".
    qnvMoveList(const qnvMoveList& other);
    qnvMoveList& operator=(const qnvMoveList&) = delete;
    ~qnvMoveList();

    // A new move with its own copy of the trace and the parameters, flags 0.
    qnvToolMove& AppendMove(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& parameters);
    // Detaches the cache, releases every move; the caching mode stays.
    void Clear();
    // The moves of a list read back, one slot each (null: a released slot),
    // with the cache's integer list and caching mode; Clear comes first.
    void ReplaceLoadedMoves(std::vector<qnvToolMoveRef> moves, std::vector<std::int32_t> lockCounts,
                            bool cachingOn);

    // A different cache first lets the old one give up the moves it keeps
    // for this list, and empties the lock counts.
    void SetMoveCache(std::shared_ptr<MoveCache> cache);
    const std::shared_ptr<MoveCache>& GetMoveCache() const { return m_cache; }
    void SetCachingMode(bool on);
    bool GetCachingMode() const { return m_cachingOn; }

    // The cache's locks for this list; without a cache an empty entry.
    MoveCache::Entry LockSubVolumesInBox(const Region& box);
    MoveCache::Entry LockPagesForMoves(std::int32_t first, std::int32_t last);

    // The caller keeps 0 <= index < count. An empty slot throws
    // "Ardeval::qnvMoveList::GetMoveUnsafe: The move was released by move caching.".
    qnvToolMove& GetMoveUnsafe(std::int32_t index) const
    {
        qnvToolMove* move = m_moves[static_cast<std::size_t>(index)];
        if (move == nullptr)
            ThrowReleased();
        return *move;
    }
    // The index when it names a slot; otherwise throws
    // "Ardeval::qnvMoveList::ConvertToMoveIndex: Cannot convert invalid move index!".
    std::int32_t ConvertToMoveIndex(std::int32_t index) const;

    // The move, or null when the cache released it (see
    // MoveCache::GetMoveIfAvailable); without a cache the slot as it is.
    qnvToolMove* GetMoveIfAvailable(MoveCache::Entry& lock, std::int32_t index) const;

    std::int32_t GetMoveCount() const { return static_cast<std::int32_t>(m_moves.size()); }
    const std::vector<qnvToolMove*>& GetMoves() const { return m_moves; }
    // Per move, the cache locks by which this list holds it; the cache's.
    std::vector<std::int32_t>& GetLockCounts() { return m_lockCounts; }

private:
    friend class MoveCache;
    [[noreturn]] static void ThrowReleased();

    std::vector<qnvToolMove*> m_moves;
    std::vector<std::int32_t> m_lockCounts;
    std::shared_ptr<MoveCache> m_cache;
    bool m_cachingOn = false;
};

// Reads the moves of one region of the stock. The cache and the caching mode
// are read once, at construction. GetMoveCached may run on several threads;
// the region is locked at most once, and ReleaseRegion must not overlap with
// readers.
class qnvLocalMoveList
{
public:
    using Region = qnvMoveList::Region;

    // The empty region by default: nothing is ever locked in.
    explicit qnvLocalMoveList(qnvMoveList& moveList, const Region& region = Region());
    qnvLocalMoveList(const qnvLocalMoveList&) = delete;
    qnvLocalMoveList& operator=(const qnvLocalMoveList&) = delete;
    ~qnvLocalMoveList() = default;

    // Loaded moves straight away; with a cache the region is locked in first
    // when the move may be released, and read moves are marked used while
    // caching is on. A move still released throws GetMoveUnsafe's message.
    qnvToolMove& GetMoveCached(std::int32_t index)
    {
        // Without a cache every move stays loaded; this runs once per coloured vertex.
        if (m_cache == nullptr)
            return m_moveList->GetMoveUnsafe(index);
        return GetMoveThroughCache(index);
    }
    void LockRegion();
    // Unlocks the region's sub-volumes.
    void ReleaseRegion();
    bool IsRegionLocked() const { return m_regionLocked.load(std::memory_order_acquire); }

    // As the list's, with "Ardeval::qnvLocalMoveList::ConvertToMoveIndex".
    std::int32_t ConvertToMoveIndex(std::int32_t index) const;

    const qnvMoveList& GetMoveList() const { return *m_moveList; }
    const Region& GetRegion() const { return m_region; }

private:
    qnvToolMove& GetMoveThroughCache(std::int32_t index);

    qnvMoveList* m_moveList;
    Region m_region;
    MoveCache* m_cache;
    bool m_cachingOn;
    std::atomic<bool> m_regionLocked{false};
    MoveCache::Entry m_regionLock;
    std::mutex m_regionMutex;
};
} // namespace Ardeval
