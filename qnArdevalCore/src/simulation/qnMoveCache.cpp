#include <qnArdevalCore/simulation/qnMoveCache.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnMoveStorageQueue.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <xmmintrin.h>

namespace Ardeval
{
MoveCache::MoveCache(std::shared_ptr<MoveCache> parent) : m_parentCache(std::move(parent))
{
    m_pageSize = std::max<std::int32_t>(1, qnvEngineDebug::GetInstance()->m_MoveCachePageSize.value);
    if (m_parentCache)
        m_firstMove = m_cachedEnd = m_parentCache->m_cachedEnd;
}

MoveCache::~MoveCache()
{
    if (CommonMoveStorageQueue* queue = CommonMoveStorageQueue::FindInstance())
        queue->RemoveItemsOf(*this);
}

void MoveCache::AcquireSpinLock(std::atomic<std::int32_t>& lock)
{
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

MoveCache::Entry::Entry(Entry&& other) noexcept
    : m_move(other.m_move), m_cache(other.m_cache), m_child(std::move(other.m_child))
{
    other.m_move = nullptr;
    other.m_cache = nullptr;
}

MoveCache::Entry& MoveCache::Entry::operator=(Entry&& other) noexcept
{
    if (this != &other)
    {
        m_move = other.m_move;
        m_cache = other.m_cache;
        m_child = std::move(other.m_child);
        other.m_move = nullptr;
        other.m_cache = nullptr;
    }
    return *this;
}

MoveCache::Entry::~Entry() = default;

void MoveCache::Record(std::string call)
{
    const std::lock_guard<std::mutex> guard(m_recordLock);
    m_calls.push_back(std::move(call));
}

std::vector<std::string> MoveCache::GetRecordedCalls() const
{
    const std::lock_guard<std::mutex> guard(m_recordLock);
    return m_calls;
}

void MoveCache::ReleaseKeptMovesOf(qnvMoveList&)
{
    Record("ReleaseKeptMovesOf");
}

MoveCache::Entry MoveCache::LockSubVolumesInBox(qnvMoveList&, const cadcam::qn3dBoundingBox<float>&)
{
    Record("LockSubVolumesInBox");
    return Entry();
}

MoveCache::Entry MoveCache::LockPagesForMoves(qnvMoveList&, std::int32_t first, std::int32_t last)
{
    Record("LockPagesForMoves " + std::to_string(first) + " " + std::to_string(last));
    return Entry();
}

void MoveCache::ReleaseSlot(qnvMoveList& moveList, int index)
{
    qnvToolMove*& slot = moveList.m_moves.at(static_cast<std::size_t>(index));
    if (slot != nullptr)
        slot->ReleaseReference();
    slot = nullptr;
}

qnvToolMove* MoveCache::GetMoveFromPage(const qnvMoveList& moveList, int index)
{
    MoveCache* cache = this;
    while (index < cache->m_firstMove && cache->m_parentCache)
        cache = cache->m_parentCache.get();
    qnvToolMove* const* slots = moveList.GetMoves().data();
    if (index >= cache->m_cachedEnd)
        return slots[index];
    std::atomic<std::int32_t>& lock = cache->GetMoveSpinLock(index);
    AcquireSpinLock(lock);
    qnvToolMove* move = slots[index];
    if (move != nullptr)
        move->MarkUsed();
    ReleaseSpinLock(lock);
    return move;
}
} // namespace Ardeval
