#pragma once
// Agreement of the chunk detection's structures (sub-volume id lists, face
// lists, states, local records, lookup, allocator), checked on request
// ("ChunkDetectionInternalChecks"), and the small checks around them.
#include <qnArdevalCore/chunks/qnvChunkFloodFill.h>
#include <qnArdevalCore/chunks/qnvChunkSubVolume.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <misc/qnstring.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
// Listed ids = ids with a lookup entry above 0, each listed once; face ids
// listed by their own sub-volume; state 0 without ids, 1 with one, -1 any.
// A listed id without a local record throws from the records.
bool CheckChunkDetectionData(const ChunkSubVolumeGrid& grid, const LocalChunkRecords& local,
                             const std::vector<std::int32_t>& lookup);
// False at once with the checks off; else the local-id check, thrown as
// "Chunk Detection: Local Id Data inconsistent" with "ThrowOnError".
bool CheckLocalIdDataConditionally(const ChunkSubVolumeGrid& grid, const LocalChunkRecords& local,
                                   const IdAllocator& allocator);
void ThrowIfThrowOnError(const misc::qnstring& message);
// The context, ": Requested ChunkId does not exist or is invalid: " and the
// id thrown when `exists` is false.
bool CheckRequestedChunkId(bool exists, const misc::qnstring& context, std::int32_t id);

// True with the checks off, without asking for the data. Otherwise the
// provider fills the three pointers (false, or a null one: false); a failed
// check throws "DEBUG_CheckChunkDetectionDataConditionally: Internal Chunk
// Detection Datastructures inconsistent" with "ThrowOnError", else false.
template <typename Provider> bool DEBUG_CheckChunkDetectionDataConditionally(Provider&& provider)
{
    if (!qnvEngineDebug::GetInstance()->m_ChunkDetectionInternalChecks.value)
        return true;
    const ChunkSubVolumeGrid* grid = nullptr;
    const LocalChunkRecords* local = nullptr;
    const std::vector<std::int32_t>* lookup = nullptr;
    if (!provider(grid, local, lookup) || grid == nullptr || local == nullptr || lookup == nullptr)
        return false;
    if (CheckChunkDetectionData(*grid, *local, *lookup))
        return true;
    ThrowIfThrowOnError(L"DEBUG_CheckChunkDetectionDataConditionally: Internal Chunk Detection Datastructures "
                        L"inconsistent");
    return false;
}

// The local id an isolated point takes: its interval's other end's id m,
// replaced by the last id of the point's sub-volume with m's global id. No
// match for a point without nail, an odd nail, or m without global id.
bool FindMatchingLocalIdForIsolatedPoint(const ChunkSubVolumeGrid& grid, const IsolatedNailPoint& point,
                                         const std::vector<std::int32_t>& lookup, std::int32_t& localId);
} // namespace Ardeval
