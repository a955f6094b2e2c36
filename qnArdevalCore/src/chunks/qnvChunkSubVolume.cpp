/*
 * Cross-checks the chunk ids held in the sub-volume grid against the local records and, where
 * given, the global id table and the allocator, stopping at the first disagreement.
 */
#include <qnArdevalCore/chunks/qnvChunkSubVolume.h>

#include <unordered_set>

namespace Ardeval
{
bool CheckLocalIds(const ChunkSubVolumeGrid& grid, const LocalChunkRecords& local,
                   const std::vector<std::int32_t>* localToGlobal, const IdAllocator* allocator)
{
    std::unordered_set<std::int32_t> met;
    for (const ChunkSubVolume& cell : grid.elements)
        for (std::int32_t id : cell.localIds)
        {
            // An id may occur once in the whole grid, so a repeat in another cell fails too.
            if (!met.insert(id).second)
                return false;
            // Ids count from 1, records from 0: id 5 has its record at index 4.
            if (!local.HasData(static_cast<std::int64_t>(id) - 1))
                return false;
            if (allocator != nullptr && allocator->IsUnused(id))
                return false;
            if (localToGlobal != nullptr)
            {
                if (id < 1 || static_cast<std::size_t>(id - 1) >= localToGlobal->size() ||
                    (*localToGlobal)[static_cast<std::size_t>(id - 1)] <= 0)
                    return false;
            }
        }
    if (allocator == nullptr)
        return true;
    // The reverse check: an id still to be handed out must not have a record.
    for (std::int32_t id : allocator->GetFreeList())
        if (local.HasData(static_cast<std::int64_t>(id) - 1))
            return false;
    return !local.HasData(static_cast<std::int64_t>(allocator->GetNextId()) - 1);
}
} // namespace Ardeval
