#include <qnArdevalCore/simulation/qnvMoveList.h>

#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnException.h>

#include <utility>

namespace Ardeval
{
namespace
{
[[noreturn]] void ThrowListError(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, text));
}
} // namespace

void RaiseQnException(const char* message)
{
    throw misc::qnException(0, misc::qnstring(message));
}

qnvMoveList::qnvMoveList(const qnvMoveList& other)
{
    if (other.m_cache)
        ThrowListError("Ardeval::qnvMoveList::qnvMoveList", L"Not implemented yet.");
    m_moves = other.m_moves;
    for (qnvToolMove* move : m_moves)
        if (move != nullptr)
            move->AddReference();
}

qnvMoveList::~qnvMoveList()
{
    Clear();
}

qnvToolMove& qnvMoveList::AppendMove(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& parameters)
{
    // Room first, so that the push cannot fail after the move exists.
    if (m_moves.size() == m_moves.capacity())
        m_moves.reserve(m_moves.empty() ? 16 : 2 * m_moves.size());
    qnvToolMove* move = new qnvToolMove(trace, parameters, 0);
    move->TakeFirstReference();
    m_moves.push_back(move);
    return *move;
}

void qnvMoveList::Clear()
{
    SetMoveCache(nullptr);
    for (qnvToolMove* move : m_moves)
        if (move != nullptr)
            move->ReleaseReference();
    std::vector<qnvToolMove*>().swap(m_moves);
    std::vector<std::int32_t>().swap(m_lockCounts);
}

void qnvMoveList::ReplaceLoadedMoves(std::vector<qnvToolMoveRef> moves, std::vector<std::int32_t> lockCounts,
                                     bool cachingOn)
{
    Clear();
    m_moves.reserve(moves.size());
    for (qnvToolMoveRef& move : moves)
        m_moves.push_back(move.Detach());
    m_lockCounts.swap(lockCounts);
    m_cachingOn = cachingOn;
}

void qnvMoveList::SetMoveCache(std::shared_ptr<MoveCache> cache)
{
    if (cache == m_cache)
        return;
    if (m_cache)
    {
        m_cache->ReleaseKeptMovesOf(*this);
        m_lockCounts.clear();
    }
    m_cache = std::move(cache);
}

void qnvMoveList::SetCachingMode(bool on)
{
    if (on == m_cachingOn)
        return;
    m_cachingOn = on;
    if (m_cache)
        m_cache->ReleaseKeptMovesOf(*this);
}

MoveCache::Entry qnvMoveList::LockSubVolumesInBox(const Region& box)
{
    return m_cache ? m_cache->LockSubVolumesInBox(*this, box) : MoveCache::Entry();
}

MoveCache::Entry qnvMoveList::LockPagesForMoves(std::int32_t first, std::int32_t last)
{
    return m_cache ? m_cache->LockPagesForMoves(*this, first, last) : MoveCache::Entry();
}

qnvToolMove* qnvMoveList::GetMoveIfAvailable(MoveCache::Entry& lock, std::int32_t index) const
{
    return m_cache ? m_cache->GetMoveIfAvailable(*this, lock, index)
                   : m_moves[static_cast<std::size_t>(index)];
}

void qnvMoveList::ThrowReleased()
{
    ThrowListError("Ardeval::qnvMoveList::GetMoveUnsafe", L"The move was released by move caching.");
}

std::int32_t qnvMoveList::ConvertToMoveIndex(std::int32_t index) const
{
    if (index < 0 || index >= GetMoveCount())
        ThrowListError("Ardeval::qnvMoveList::ConvertToMoveIndex", L"Cannot convert invalid move index!");
    return index;
}

qnvLocalMoveList::qnvLocalMoveList(qnvMoveList& moveList, const Region& region)
    : m_moveList(&moveList), m_region(region), m_cache(moveList.GetMoveCache().get()),
      m_cachingOn(moveList.GetCachingMode())
{
}

qnvToolMove& qnvLocalMoveList::GetMoveThroughCache(std::int32_t index)
{
    if (IsRegionLocked())
    {
        qnvToolMove& move = m_moveList->GetMoveUnsafe(index);
        if (m_cachingOn)
            move.MarkUsed();
        return move;
    }
    if (!m_cachingOn)
    {
        LockRegion();
        return m_moveList->GetMoveUnsafe(index);
    }
    if (qnvToolMove* loaded = m_cache->GetMoveFromPage(*m_moveList, index))
        return *loaded;
    LockRegion();
    qnvToolMove& move = m_moveList->GetMoveUnsafe(index);
    move.MarkUsed();
    return move;
}

void qnvLocalMoveList::LockRegion()
{
    if (IsRegionLocked())
        return;
    const std::lock_guard<std::mutex> guard(m_regionMutex);
    if (m_regionLocked.load(std::memory_order_relaxed))
        return;
    // The cache locks nothing for an empty region; it counts as locked all the same.
    m_regionLock = m_moveList->LockSubVolumesInBox(m_region);
    m_regionLocked.store(true, std::memory_order_release);
}

void qnvLocalMoveList::ReleaseRegion()
{
    MoveCache::Entry released = std::move(m_regionLock);
    m_regionLocked.store(false, std::memory_order_release);
}

std::int32_t qnvLocalMoveList::ConvertToMoveIndex(std::int32_t index) const
{
    if (index < 0 || index >= m_moveList->GetMoveCount())
        ThrowListError("Ardeval::qnvLocalMoveList::ConvertToMoveIndex",
                       L"Cannot convert invalid move index!");
    return index;
}
} // namespace Ardeval
