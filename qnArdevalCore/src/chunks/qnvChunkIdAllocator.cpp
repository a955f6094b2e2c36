/*
 * Hands out integer ids, taking the most recently released one first and a rising counter only
 * when the free list is empty, and mirrors ids in use into an optional set.
 */
#include <qnArdevalCore/chunks/qnvChunkIdAllocator.h>

#include <algorithm>

namespace Ardeval
{
std::int32_t IdAllocator::AllocateId()
{
    std::int32_t id;
    if (!m_free.empty())
    {
        id = m_free.back();
        m_free.pop_back();
    }
    else
        id = m_nextId++;
    if (m_inUse != nullptr)
        m_inUse->insert(id);
    return id;
}

void IdAllocator::ReleaseId(std::int32_t id)
{
    if (m_inUse != nullptr)
        m_inUse->erase(id);
    m_free.push_back(id);
}

// With m_nextId 5 and 3 in the free list, 3 and 7 are unused, 4 is not.
bool IdAllocator::IsUnused(std::int32_t id) const
{
    if (std::find(m_free.begin(), m_free.end(), id) != m_free.end())
        return true;
    return id >= m_nextId;
}

void IdAllocator::Reset(const std::set<std::int32_t>& ids, std::int32_t next)
{
    if (m_inUse != nullptr)
        m_inUse->clear();
    m_free.assign(ids.begin(), ids.end());
    m_nextId = next;
}
} // namespace Ardeval
