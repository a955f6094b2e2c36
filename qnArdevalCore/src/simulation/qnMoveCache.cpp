#include <qnArdevalCore/simulation/qnMoveCache.h>

#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <chrono>
#include <thread>
#include <xmmintrin.h>

namespace Ardeval
{
MoveCache::MoveCache(std::shared_ptr<MoveCache> parent) : m_parentCache(std::move(parent))
{
    if (m_parentCache)
        m_firstMove = m_cachedEnd = m_parentCache->m_cachedEnd;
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
