/*
 * Consistency checks on the tables of chunk detection, plus the repair lookup for isolated points.
 * CheckChunkDetectionData compares the sub-volume grid with the local-to-global table and answers
 * with a bool; the conditional variant runs only under a debug setting and can turn a failure into
 * an exception. FindMatchingLocalIdForIsolatedPoint borrows an id from the other end of the
 * point's nail segment.
 */
#include <qnArdevalCore/chunks/qnvChunkDetectionChecks.h>

#include <qnArdevalCore/chunks/qnvGlobalChunkIds.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnException.h>

#include <map>
#include <set>

namespace Ardeval
{
// Entry k of the table belongs to local id k + 1, and a positive value marks that id as in use.
// Each id in use has to be listed in exactly one sub-volume.
bool CheckChunkDetectionData(const ChunkSubVolumeGrid& grid, const LocalChunkRecords& local,
                             const std::vector<std::int32_t>& lookup)
{
    std::set<std::int32_t> inUse;
    for (std::size_t k = 0; k < lookup.size(); ++k)
        if (lookup[k] > 0)
            inUse.insert(static_cast<std::int32_t>(k) + 1);
    std::map<std::int32_t, std::int64_t> position, listings;
    const std::int32_t cx = grid.GetCountX(), cy = grid.GetCountY(), cz = grid.GetCountZ();
    // Numbers sub-volumes with x running fastest: with cx = 4 and cy = 3, cell (1, 2, 1) becomes
    // (1 * 3 + 2) * 4 + 1 = 21.
    const auto flat = [&](std::int32_t i, std::int32_t j, std::int32_t k)
    { return (static_cast<std::int64_t>(k) * cy + j) * cx + i; };
    for (std::int32_t i = 0; i < cx; ++i)
        for (std::int32_t j = 0; j < cy; ++j)
            for (std::int32_t k = 0; k < cz; ++k)
                for (std::int32_t id : grid(i, j, k).localIds)
                {
                    local.GetData(static_cast<std::int64_t>(id) - 1);
                    position[id] = flat(i, j, k);
                    ++listings[id];
                }
    // Equal sizes together with the loop below prove both sets equal; without this test an id in
    // use but listed nowhere would slip through.
    if (listings.size() != inUse.size())
        return false;
    for (const auto& l : listings)
        if (l.second != 1 || inUse.count(l.first) == 0)
            return false;
    for (std::int32_t i = 0; i < cx; ++i)
        for (std::int32_t j = 0; j < cy; ++j)
            for (std::int32_t k = 0; k < cz; ++k)
            {
                const ChunkSubVolume& cell = grid(i, j, k);
                const std::int32_t index[3] = {i, j, k};
                for (int d = 0; d < 3; ++d)
                {
                    // The lowest layer has no neighbour below. Elsewhere both sides of the shared
                    // face are tested: the ids on it must be listed in the very sub-volume whose
                    // face names them.
                    if (index[d] == 0)
                        continue;
                    std::int32_t below[3] = {i, j, k};
                    --below[d];
                    const auto at = [&](std::int32_t id, std::int64_t where)
                    {
                        const auto p = position.find(id);
                        return p != position.end() && p->second == where;
                    };
                    for (std::int32_t id : cell.record.faceIds[d][0])
                        if (!at(id, flat(i, j, k)))
                            return false;
                    for (std::int32_t id : grid(below[0], below[1], below[2]).record.faceIds[d][1])
                        if (!at(id, flat(below[0], below[1], below[2])))
                            return false;
                }
                // State 0 is empty and holds no id, 1 is full and holds exactly one, and -1 is
                // mixed and may hold several.
                if ((cell.fillState == 0 && !cell.localIds.empty()) ||
                    (cell.fillState == 1 && cell.localIds.size() != 1) ||
                    (cell.fillState != 0 && cell.fillState != 1 && cell.fillState != -1))
                    return false;
            }
    return true;
}

// False also comes back when the checks are switched off, so it doesn't by itself mean that the
// data is inconsistent.
bool CheckLocalIdDataConditionally(const ChunkSubVolumeGrid& grid, const LocalChunkRecords& local,
                                   const IdAllocator& allocator)
{
    if (!qnvEngineDebug::GetInstance()->m_ChunkDetectionInternalChecks.value)
        return false;
    const bool ok = CheckLocalIds(grid, local, nullptr, &allocator);
    if (!ok)
        ThrowIfThrowOnError(L"Chunk Detection: Local Id Data inconsistent");
    return ok;
}

void ThrowIfThrowOnError(const misc::qnstring& message)
{
    if (qnvEngineDebug::GetInstance()->m_ThrowOnError.value)
        throw misc::qnException(0, message);
}

bool CheckRequestedChunkId(bool exists, const misc::qnstring& context, std::int32_t id)
{
    if (!exists)
        throw misc::qnException(0, context + L": Requested ChunkId does not exist or is invalid: " +
                                       misc::qnstring(std::to_wstring(id)));
    return exists;
}

bool FindMatchingLocalIdForIsolatedPoint(const ChunkSubVolumeGrid& grid, const IsolatedNailPoint& point,
                                         const std::vector<std::int32_t>& lookup, std::int32_t& localId)
{
    const qnvSurfaceElementList* nail = point.point.nail;
    const std::size_t e = point.point.indexOnNail;
    if (nail == nullptr || e >= nail->size() || nail->size() % 2 != 0)
        return false;
    // Elements pair up along the nail as 0-1, 2-3, 4-5, so e ^ 1 is the other end of the segment:
    // 4 gives 5 and 5 gives 4. This is why an odd element count is rejected above.
    const std::int32_t m = (*nail)[e ^ 1u].vertexData.chunkId;
    if (m <= 0 || static_cast<std::size_t>(m) > lookup.size())
        return false;
    const std::int32_t g = lookup[static_cast<std::size_t>(m - 1)];
    if (g == -1)
        return false;
    // The partner may lie in another sub-volume. A local id of the point's own sub-volume with the
    // same global id is preferred, and the partner's id is the fallback.
    std::int32_t found = m;
    const ChunkSubVolumeIndex3& s = point.subVolume;
    for (std::int32_t v : grid(s[0], s[1], s[2]).localIds)
        if (GetLookupEntry(lookup, v) == g)
            found = v;
    localId = found;
    return true;
}
} // namespace Ardeval
