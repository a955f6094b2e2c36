#pragma once
// The local chunks of one chunk sub-volume: the linked nail points of the
// sub-volume (see qnvNailPointLinker.h) are grouped into the connected
// components of their link graph, each a local chunk with an id, a point
// count and a box. Ids the points already carry stay with their piece where
// the sub-volume owned them before, so that a chunk keeps its identity from
// one cut to the next; the others come from the model's id allocator.
// Points without links are not flooded but reported as isolated.
//
// The range box of a sub-volume is its own nail range plus the first nail
// layer of the next sub-volume up (index max - 1 along each axis): that
// shared layer belongs to the upper sub-volume, which is why ids are written
// back only below it and why the faces between neighbours pair up.
//
// One pass over a model's sub-volumes runs on one thread and shares the
// allocator, the kept-id set and the work area.
#include <qnArdevalCore/chunks/qnvChunkIdAllocator.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/chunks/qnvChunkSubVolume.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;

using ChunkRangeBox = qnvNailNeighbours::CellRange;
using ChunkSubVolumeIndex3 = std::array<std::int32_t, 3>;
using FaceConnectionSet = std::set<std::pair<std::int32_t, std::int32_t>>;

// The ids a recomputation pass has met on points of its sub-volumes: a bit
// per id over a vector that only grows, and the members for a cheap clear.
class ChunkIdSet
{
public:
    // False when the id was already in the set. Ids below 1 are ignored.
    bool Insert(std::int32_t id);
    bool Contains(std::int32_t id) const
    {
        return id >= 1 && static_cast<std::size_t>(id) < m_bits.size() * 32u &&
               (m_bits[static_cast<std::size_t>(id) / 32u] >> (static_cast<std::uint32_t>(id) % 32u) & 1u) !=
                   0;
    }
    void Clear();
    std::size_t Size() const { return m_members.size(); }

private:
    std::vector<std::uint32_t> m_bits;
    std::vector<std::int32_t> m_members;
};

// A point without links below the shared layer, with its sub-volume.
struct IsolatedNailPoint
{
    qnvNailNeighbours::NailPointReference point;
    ChunkSubVolumeIndex3 subVolume = {0, 0, 0};
};

// Reused from sub-volume to sub-volume of a pass, so that a fill allocates
// nothing per point once the first sub-volume has sized it.
struct FloodFillWorkArea
{
    std::vector<const qnvNailNeighbours::NailPointReference*> stack;
    // The local id of every point by its index; -1 unvisited or isolated.
    std::vector<std::int32_t> ids;
    // One bit per point index.
    std::vector<std::uint32_t> visited;
    // The sub-volume's ids before the change, sorted, and the ids kept in
    // this fill, sorted.
    std::vector<std::int32_t> oldIds;
    std::vector<std::int32_t> seenIds;
    // The local chunks of the fill, their extents in cell indices (grid
    // axes) and heights (along the nails), and the slot of each id.
    struct Bounds
    {
        struct Direction
        {
            std::int32_t cellLo[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
            std::int32_t cellHi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
            float heightLo = 3e38f;
            float heightHi = -3e38f;
        };
        Direction byDirection[3];
    };
    std::vector<LocalChunkInfo> chunks;
    std::vector<Bounds> bounds;
    std::vector<std::uint32_t> slotOfId;
};

namespace qnvChunkFloodFill
{
// Colours the linked points of the sub-volume: first the components that
// carry one of the sub-volume's old ids keep it (the first such component
// in point order), then old ids no point of the pass carries go back to the
// allocator, then every other component with links gets a fresh id. The
// records go into `records` at id - 1; the new ids into `subVolumeIds`.
void FloodFillAndKeepExistingIds(const ChunkRangeBox& box, const ChunkSubVolumeIndex3& subVolume,
                                 const qnvNailNeighbours::NailPointLinker& linker, FloodFillWorkArea& work,
                                 IdAllocator& allocator, const std::vector<std::int32_t>& oldIds,
                                 std::vector<std::int32_t>& subVolumeIds, LocalChunkRecords& records,
                                 ChunkIdSet& keptIds, std::vector<IsolatedNailPoint>& isolated,
                                 std::int32_t& isolatedCount);

// Depth first over the links from the start point; an already visited start
// gives a record with no points.
LocalChunkInfo Flood(const qnvNailNeighbours::NailPointReference& start, std::int32_t id,
                     const qnvNailNeighbours::NailPointLinker& linker,
                     std::vector<const qnvNailNeighbours::NailPointReference*>& stack,
                     std::vector<std::uint32_t>& visited, std::vector<std::int32_t>& ids);

// Marks the point with the id and pushes its unvisited links; false when it
// was visited before.
bool VisitPoint(const qnvNailNeighbours::NailPointReference& point, std::vector<std::uint32_t>& visited,
                std::int32_t id, std::vector<std::int32_t>& ids,
                std::vector<const qnvNailNeighbours::NailPointReference*>& stack);
} // namespace qnvChunkFloodFill

// Writes the ids (by point index; beyond the vector its last entry) of at
// least 1 into the points below the shared layer, through the model's
// writable element.
template <typename Model>
void WriteIdsToNailPoints(std::vector<qnvNailNeighbours::NailPointReference>& points,
                          const std::vector<std::int32_t>& ids, const ChunkRangeBox& box,
                          const UniqueNailCreator<Model>& creator)
{
    if (ids.empty())
        return;
    // In locals: the id writes could otherwise alias the box.
    const std::int32_t last0 = box[0].end - 1, last1 = box[1].end - 1, last2 = box[2].end - 1;
    const std::int32_t* const idOf = ids.data();
    const std::size_t n = ids.size();
    const std::int32_t lastId = ids.back();
    for (qnvNailNeighbours::NailPointReference& p : points)
    {
        if (p.cell[0] >= last0 || p.cell[1] >= last1 || p.cell[2] >= last2)
            continue;
        const std::size_t index = static_cast<std::size_t>(p.vectorIndex);
        const std::int32_t id = index < n ? idOf[index] : lastId;
        if (id >= 1)
            creator(p).vertexData.chunkId = id;
    }
}

// A point of a nail across axis d whose cell index along d is the plane and
// whose other two indices lie in the box, shared layer included.
bool IsPointOnFace(const qnvNailNeighbours::NailPointReference& point, int d, std::int32_t plane,
                   const ChunkRangeBox& box);
// The ids of at least 1 of the points on the face, in point order; with
// `keys`, each entry's point beside it.
void CollectFaceIds(int d, std::int32_t plane, const ChunkRangeBox& box,
                    const qnvNailNeighbours::NailPointLinker& linker, const std::vector<std::int32_t>& ids,
                    std::vector<std::int32_t>& face, FacePointKeys* keys = nullptr);
// The faces of one sub-volume in one pass over its points: for every axis d
// and side (0 lower, 1 upper) with a non-null face vector, what
// CollectFaceIds(d, planes[d][side], box, ...) gives; keys as there (null
// for none).
struct SubVolumeFaces
{
    std::int32_t planes[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    std::vector<std::int32_t>* ids[3][2] = {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}};
    FacePointKeys* keys[3][2] = {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}};
};
void CollectSubVolumeFaceIds(const ChunkRangeBox& box, const qnvNailNeighbours::NailPointLinker& linker,
                             const std::vector<std::int32_t>& ids, const SubVolumeFaces& faces);
// The id pairs (smaller first) touching across a shared layer, from the
// upper face of the lower sub-volume and the lower face of the upper one.
// Lists of equal length pair by position. Lists of different length (a
// heal changed one side, or one side was not recomputed) pair by point when
// both sides have their keys: by position they would join unrelated
// chunks. Without keys they pair by position, the last entry of the
// shorter list standing in for the missing ones.
void CollectFaceConnections(const std::vector<std::int32_t>& upperOfLower,
                            const std::vector<std::int32_t>& lowerOfUpper, FaceConnectionSet& connections,
                            const FacePointKeys* upperKeys = nullptr,
                            const FacePointKeys* lowerKeys = nullptr);
// Rebuilds the connection sets of the sub-volumes with ids in the index box
// [first, last] (clamped to the grid) towards their neighbours below; true
// when any set changed.
bool UpdateFaceConnections(ChunkSubVolumeGrid& grid, const ChunkSubVolumeIndex3& first,
                           const ChunkSubVolumeIndex3& last);
bool UpdateAllFaceConnections(ChunkSubVolumeGrid& grid);

// Stamps the id into every element of the sub-volume's own cells of a
// completely filled sub-volume of the three-direction stock (the field's
// last nail layer included where the sub-volume is the last one).
void AssignIdInFullSubVolume(std::int32_t id, qnvExtFieldWorkpiece& workpiece, const ChunkRangeBox& box);
} // namespace Ardeval
