#pragma once
// Chunk by chunk changes of a stock's material: delete the chunks of given
// global ids, or keep only them, or the same for the chunks with material
// near given positions. Whole material intervals leave the nails; which
// chunk an interval belongs to is read from its entry point's local id
// through the stock's lookup. Every deletion reports the space it changed,
// so that the caller hands it on to re-detection and redrawing. One thread;
// the caller holds the engine lock.
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>

#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace Ardeval
{
class qnvChunkDetection;
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvListSurface;
class qnvSimulationList;
class qnvSurfaceElementList;
class qnvTDexelField1d;
class qnvWorkpiece;
struct qnvChangeTracker;

namespace qnvChunkOperations
{
// The number of distinct chunks that lost material. A stock model without
// chunk deletion throws "Unknown field-model in
// qnvChunkOperations::DeleteOrKeepChunkByIds!" and nothing changes.
std::int64_t DeleteOrKeepChunkByIds(qnvWorkpiece& stock, const std::vector<std::int32_t>& ids, bool keep,
                                    qnvStockChangeRegion& changed);
std::int64_t DeleteOrKeepChunkByIdsExtField(qnvExtFieldWorkpiece& stock, const std::vector<std::int32_t>& ids,
                                            bool keep, qnvStockChangeRegion& changed);
std::int64_t DeleteOrKeepChunkByIdsFieldWorkpiece(qnvFieldWorkpiece& stock, const std::vector<std::int32_t>& ids,
                                                  bool keep, qnvStockChangeRegion& changed);
// Needs the rotational field of the turning spindle; throws its absence.
std::int64_t DeleteOrKeepChunkByIdsRotational(qnvExtFieldWorkpiece& stock, const std::vector<std::int32_t>& ids,
                                              bool keep, qnvStockChangeRegion& changed);
// One list surface; the box in the surface's own axes (first grid axis,
// second grid axis, along the nail) from one spacing before the first
// changed nail to two after the last, the heights without margin.
void DeleteOrKeepChunksInListSurface(qnvListSurface& surface, const std::set<std::int32_t>& ids, bool keep,
                                     const GlobalChunkIdLookup& lookup, std::set<std::int32_t>& removed,
                                     cadcam::qn3dBoundingBox<float>& box);
// One 1-D field of the rotational field: every element is judged by its
// own id (the field keeps no pairs); the 2-D box (along the field's grid,
// along the nail) from one spacing before the first changed nail to two
// after the last, the heights without margin.
void DeleteOrKeepChunksInDexelField1d(qnvTDexelField1d& field, const std::set<std::int32_t>& ids, bool keep,
                                      const GlobalChunkIdLookup& lookup, std::set<std::int32_t>& removed,
                                      cadcam::qn2dBoundingBox<float>& box);
// The chunks with material within the distance of the positions (x, y, z
// triples), after bringing the ids up to date. With "NewChunk" off and a
// pending change the older marking runs first.
std::int64_t DeleteOrKeepChunksTouchingPositions(qnvWorkpiece& stock, const std::vector<float>& positions,
                                                 float distance, bool keep, bool mark, qnvSimulationList* list,
                                                 qnvChangeTracker* changeMarker, qnvStockChangeRegion& changed);
// Always throws "Ardeval::qnvChunkOperations::MarkChunks: Deprecated".
[[noreturn]] void MarkChunks(qnvWorkpiece& stock, bool mode, const cadcam::qn3dBoundingBox<float>& box);
// The replay of a filed chunk deletion: the touching deletion with the
// list and the chunk-marking tracker (chunkState); its changed space goes
// to the stock's chunk detection and modified region.
void ReplayDeleteOrKeepChunks(qnvWorkpiece& stock, const std::vector<cadcam::qnTPoint3d<float>>& points,
                              float distance, bool keep, bool wire, qnvSimulationList& list, void* chunkState);
// At most 4 surface points.
bool IsSplinterChunk(qnvChunkDetection& detection, std::int32_t globalId);
// Carries chunk deletions and marks of an old stock over to a new stock
// that replaces it in the box (a zoom or a refinement): the new stock keeps
// only the chunks at the places where old chunks have material in the box,
// each under the old chunk's global id and mark. Nothing with "NewChunk" off.
void ChunkZoom(qnvWorkpiece& oldStock, qnvWorkpiece& newStock, const cadcam::qn3dBoundingBox<float>& box,
               qnvSimulationList* list);
// One point per old local id with material in the box (the first found).
struct ChunkPoint
{
    std::int32_t localId = -1;
    float position[3] = {0.0f, 0.0f, 0.0f};
};
void CollectChunkPoints(qnvWorkpiece& stock, const cadcam::qn3dBoundingBox<float>& box,
                        std::map<std::int32_t, ChunkPoint>& points);
// The walk over one list surface, the box in the surface's own axes.
void CollectChunkPointsInListSurface(const cadcam::qn3dBoundingBox<float>& box, const qnvListSurface& surface,
                                     std::map<std::int32_t, ChunkPoint>& points);
} // namespace qnvChunkOperations

namespace ChunkDetection
{
// Erases the intervals whose entry's chunk is to go, widening [min, max] by
// their heights. False (nothing changed) for an odd nail.
bool RemoveSelectedElementsFromListIteratively(qnvSurfaceElementList& nail, const GlobalChunkIdLookup& lookup,
                                               const std::set<std::int32_t>& ids, bool keep, float& minHeight,
                                               float& maxHeight, std::set<std::int32_t>& removed);
} // namespace ChunkDetection
} // namespace Ardeval
