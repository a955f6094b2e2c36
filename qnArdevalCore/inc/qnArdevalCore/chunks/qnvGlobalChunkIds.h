#pragma once
// Local chunks joined into the chunks of the whole stock. The local ids of a
// region of sub-volumes are the vertices of a graph whose edges are the
// connection pairs across sub-volume faces; its connected components are the
// region's range chunks (numbered from 1). Global ids are the range chunks
// of the whole grid, renamed so that a chunk keeps its number from one update
// to the next: the chunk with the most surface points claims the smallest
// global id its local ids had before, the rest are numbered after the
// largest kept id. All walks go x outermost, then y, then z, and the ids of
// a sub-volume in list order. One thread, no locks.
#include <qnArdevalCore/chunks/qnvChunkIdAllocator.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/chunks/qnvChunkSubVolume.h>

#include <qnArdevalGeom/RangeI.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace Ardeval
{
using ChunkIndexRegion = std::array<RangeI, 3>;
using LocalIdHashSet = std::unordered_set<std::int32_t>;
using RangeChunkMap = std::map<std::int32_t, std::set<std::int32_t>>;

// The result of one update of a model's detection.
struct ChunkUpdateResult
{
    bool valid = false;
    bool switched = false;
    std::int32_t previous = 0;
    std::int32_t current = 0;
    std::int32_t added = 0;
    std::int32_t removed = 0;
};

// The whole grid as a region.
ChunkIndexRegion WholeGridRegion(const ChunkSubVolumeGrid& grid);

namespace qnvIncrementalChunkDetection3Ortho
{
// Entry c - 1 of `dense` gets the discovery index of local id c (an id met
// twice the later one), every other entry `fill`; `counter` the number of
// indices handed out.
void CreateGlobalIds(const ChunkIndexRegion& region, const ChunkSubVolumeGrid& grid, std::int64_t fill,
                     std::vector<std::int64_t>& dense, std::int64_t& counter);
// The connected components over the connection pairs of the region's
// sub-volumes towards lower neighbours inside the region, numbered from 0
// in the order of their lowest vertex. With "ReduceChunks" off `component`
// stays empty and `count` is n.
void FindConnectedChunks(std::int64_t n, const ChunkIndexRegion& region, const ChunkSubVolumeGrid& grid,
                         const std::vector<std::int64_t>& dense, std::int64_t fill,
                         std::vector<std::int32_t>& component, std::int32_t& count);
// Range chunks (from 1, -1 none) by local id - 1 and their count.
void ComputeRangeChunks(const ChunkSubVolumeGrid& grid, const ChunkIndexRegion& region, std::int32_t& count,
                        std::vector<std::int32_t>& rangeChunks);
} // namespace qnvIncrementalChunkDetection3Ortho

void MapLocalIdsToChunks(const std::vector<std::int64_t>& dense, std::int64_t fill,
                         const std::vector<std::int32_t>& component, std::vector<std::int32_t>& rangeChunks,
                         std::int32_t& count);

// newOnly = added - removed, vanishedOnly = removed - added, remaining both.
void SplitLocalIdChanges(const LocalIdHashSet& removed, const LocalIdHashSet& added, std::set<std::int32_t>& newOnly,
                         std::set<std::int32_t>& vanishedOnly, std::set<std::int32_t>& remaining);
void ComputeMappingsBetweenGlobals(const std::vector<std::int32_t>& before, const std::vector<std::int32_t>& after,
                                   const std::set<std::int32_t>& remaining, RangeChunkMap& forward,
                                   RangeChunkMap& backward);
void ClassifyRangeChunks(const LocalIdHashSet& removed, const std::vector<std::int32_t>& before,
                         const std::vector<std::int32_t>& after, const std::set<std::int32_t>& newOnly,
                         const RangeChunkMap& forward, const RangeChunkMap& backward,
                         std::set<std::int32_t>& vanished, std::set<std::int32_t>& added,
                         std::map<std::int32_t, std::int32_t>& continued);

// Per chunk (from 1) the global ids its local ids had before; chunks without
// any are `unmatched`. Local ids of `newOnly` carry none.
void CollectPreviousGlobalIds(const std::vector<std::int32_t>& components,
                              const std::vector<std::int32_t>& previousLookup,
                              const std::set<std::int32_t>& newOnly,
                              std::map<std::int32_t, std::set<std::int32_t>>& previousIds,
                              std::set<std::int32_t>& unmatched);
// The final id of every chunk (the chunk order over the chunks' records).
std::map<std::int32_t, std::int32_t>
AssignPersistentGlobalIds(const std::map<std::int32_t, std::set<std::int32_t>>& previousIds,
                          std::set<std::int32_t> unmatched, const ChunkComparator& order);

// With localChanged false only the global records are rebuilt; otherwise the
// chunks of the whole grid (`after` when the region is the whole grid) get
// their persistent ids and the lookup is rewritten.
void UpdateGlobalIds(const ChunkSubVolumeGrid& grid, const ChunkIndexRegion& region, const LocalChunkRecords& local,
                     std::vector<std::int32_t>& lookup, GlobalChunkRecords& global,
                     const std::set<std::int32_t>& newOnly, const std::vector<std::int32_t>& after,
                     bool localChanged);

// Numbers the chunks of the lookup 1, 2, 3, ... in descending chunk order;
// the map from old to new numbers.
std::map<std::int32_t, std::int32_t> RenumberChunksSequentially(const ChunkComparator& order,
                                                                std::vector<std::int32_t>& lookup);
// RenumberChunksSequentially with the global records rebuilt before and
// after; the default id follows its chunk.
void RenumberGlobalChunks(const LocalChunkRecords& local, std::vector<std::int32_t>& lookup,
                          GlobalChunkRecords& global, std::int32_t& defaultGlobalId);

// The distinct ids other than -1, with extra unless -1, ascending.
std::vector<std::int32_t> GetSortedChunkIds(const std::vector<std::int32_t>& ids, std::int32_t extra);
// Free ids: the unused ids below the largest used one; next: one above it.
void ResetIdAllocatorFromLookup(const std::vector<std::int32_t>& lookup, IdAllocator& allocator);
// -1 below 1 or beyond the lookup, else entry localId - 1.
std::int32_t GetLookupEntry(const std::vector<std::int32_t>& lookup, std::int32_t localId);

// previous + added - removed = current, repaired (logged) or thrown with
// "ThrowOnError" when the lookup counts otherwise; `qualifiedName` prefixes
// the thrown message.
ChunkUpdateResult ComputeCurrentChunkResult(const std::wstring& qualifiedName, std::int32_t previous,
                                            std::uint64_t pendingAdded, std::uint64_t pendingRemoved,
                                            std::size_t addedCount, std::size_t vanishedCount,
                                            const std::vector<std::int32_t>& lookup, std::int32_t defaultId);
} // namespace Ardeval
