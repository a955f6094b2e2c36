#pragma once
// One cell of a model's chunk sub-volume grid: its face and connection
// record, the local ids present in it and whether it is full of material,
// and the consistency check of the ids over the whole grid.
#include <qnArdevalCore/chunks/qnvChunkGroupFields.h>
#include <qnArdevalCore/chunks/qnvChunkIdAllocator.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
// Where a face entry came from, so that two faces of different length still
// pair point by point.
struct FacePointKey
{
    std::int32_t direction = 0;
    std::int32_t cell[3] = {0, 0, 0};
    float height = 0.0f;

    bool operator<(const FacePointKey& o) const;
    bool operator==(const FacePointKey& o) const;
};
using FacePointKeys = std::vector<FacePointKey>;

struct ChunkSubVolume
{
    SubVolumeChunkRecord record;
    std::vector<std::int32_t> localIds;
    // 1 full of material, 0 none, -1 mixed or not known yet.
    std::int32_t fillState = -1;
    // The points of the face lists, entry by entry, [axis][0 lower, 1 upper].
    FacePointKeys faceKeys[3][2];
};

using ChunkSubVolumeGrid = qnvFieldSubVolumes<ChunkSubVolume>;

// Every id of every sub-volume listed once, with a local record, in use by
// the allocator and, with a lookup, mapped to a global id above 0; no id on
// the allocator's free list, nor its next id, has a record.
bool CheckLocalIds(const ChunkSubVolumeGrid& grid, const LocalChunkRecords& local,
                   const std::vector<std::int32_t>* localToGlobal, const IdAllocator* allocator);
} // namespace Ardeval
