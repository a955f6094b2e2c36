#pragma once
// Hands out the local chunk ids of one model's detection: released ids come
// back last in, first out, before fresh ones; fresh ids count up from 1 (0
// is the default chunk, -1 no id). A caller may attach a set that follows
// the ids in use. One thread at a time.
#include <cstdint>
#include <set>
#include <vector>

namespace Ardeval
{
class IdAllocator
{
public:
    std::int32_t AllocateId();
    void ReleaseId(std::int32_t id);
    // On the free list, or never handed out.
    bool IsUnused(std::int32_t id) const;
    // Forgets everything; the ids of the set come back from the largest
    // down, then next, next + 1 and so on.
    void Reset(const std::set<std::int32_t>& ids, std::int32_t next);

    void AttachInUseSet(std::set<std::int32_t>* inUse) { m_inUse = inUse; }
    std::int32_t GetNextId() const { return m_nextId; }
    const std::vector<std::int32_t>& GetFreeList() const { return m_free; }

private:
    std::vector<std::int32_t> m_free;
    std::int32_t m_nextId = 1;
    std::set<std::int32_t>* m_inUse = nullptr;
};
} // namespace Ardeval
