#pragma once
// Everything chunk detection knows about one field model: the grid of chunk
// sub-volumes with their local ids and faces, the local and global chunk
// records, the local-to-global lookup, the default chunk, the chunk marks,
// the changed space since the last update, the id allocator and the working
// containers an update reuses. One template over the model and the
// renderable whose display a changed id refreshes; the model's traits say
// where its scalings, its group fields and its display come from. The
// state is read and written by one update at a time.
#include <qnArdevalCore/chunks/qnvChunkFloodFill.h>
#include <qnArdevalCore/chunks/qnvChunkGroupFields.h>
#include <qnArdevalCore/chunks/qnvChunkIdAllocator.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/chunks/qnvChunkSubVolume.h>
#include <qnArdevalCore/chunks/qnvGlobalChunkIds.h>
#include <qnArdevalCore/chunks/qnvInvalidatedSpace.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <cadcam/qnBoundingBox.h>
#include <misc/qnAutoPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvRotationalField;
class qnvSimulationList;
class qnvUpdatedRenderable_RotationalFieldInstance;

using ChunkScalings = std::array<ArdevalUtil::qnFieldCoordinateScaling, 3>;

// Per field model: its three nail scalings, the nails per chunk sub-volume
// along each axis, and how a changed sub-volume is shown again.
template <typename Model> struct ChunkDetectionModelTraits;

template <> struct ChunkDetectionModelTraits<qnvExtFieldWorkpiece>
{
    static ChunkScalings Scalings(const qnvExtFieldWorkpiece& stock);
    // ChunkSubVolumeSize on every axis.
    static qnvSubVolumeSizes Edges(const ChunkScalings& scalings);
    // The render manager's index-box invalidation.
    static void MarkForRedraw(qnvExtFieldWorkpiece& renderable, const ChunkSubVolumeGrid& grid,
                              std::int32_t i, std::int32_t j, std::int32_t k);
    static const wchar_t* QualifiedName()
    {
        return L"Ardeval::qnvChunkDetectionDexelModels<class Ardeval::qnvExtFieldWorkpiece,class "
               L"Ardeval::qnvExtFieldWorkpiece>";
    }
    // Sub-volumes can be completely filled, and chunks get volumes.
    static constexpr bool kFullSubVolumes = true;
    static std::int32_t FillStateOf(qnvExtFieldWorkpiece& stock, const ChunkSubVolumeGrid& grid, std::int32_t i,
                                    std::int32_t j, std::int32_t k);
    // The shared default nails' elements get id 0, the sub-volume's own
    // cells the id.
    static void FillCompletely(qnvExtFieldWorkpiece& stock, std::int32_t id, const ChunkRangeBox& nailBox);
    // The point's nail and element read again from its surface (linking
    // later sub-volumes may have moved them); false when it is gone.
    static bool RefreshPoint(qnvExtFieldWorkpiece& stock, qnvNailNeighbours::NailPointReference& point);
    static UniqueNailCreator<qnvExtFieldWorkpiece> Creator(qnvExtFieldWorkpiece& stock)
    {
        return UniqueNailCreator<qnvExtFieldWorkpiece>(stock);
    }
    static void ComputeVolumes(qnvExtFieldWorkpiece& stock, ChunkSubVolumeGrid& grid, LocalChunkRecords& records,
                               const std::array<RangeI, 3>& box);
};

template <> struct ChunkDetectionModelTraits<qnvFieldWorkpiece>
{
    static ChunkScalings Scalings(const qnvFieldWorkpiece& stock);
    // ChunkSubVolumeSize in X and Y, the whole Z: one layer of sub-volumes.
    static qnvSubVolumeSizes Edges(const ChunkScalings& scalings);
    // The field's render sub-volumes in the world box of the nails.
    static void MarkForRedraw(qnvFieldWorkpiece& renderable, const ChunkSubVolumeGrid& grid, std::int32_t i,
                              std::int32_t j, std::int32_t k);
    static const wchar_t* QualifiedName()
    {
        return L"Ardeval::qnvChunkDetectionDexelModels<class Ardeval::qnvFieldWorkpiece,class "
               L"Ardeval::qnvFieldWorkpiece>";
    }
    static constexpr bool kFullSubVolumes = false;
    static std::int32_t FillStateOf(qnvFieldWorkpiece&, const ChunkSubVolumeGrid&, std::int32_t, std::int32_t,
                                    std::int32_t)
    {
        return -1;
    }
    static void FillCompletely(qnvFieldWorkpiece&, std::int32_t, const ChunkRangeBox&) {}
    static bool RefreshPoint(qnvFieldWorkpiece&, qnvNailNeighbours::NailPointReference& point)
    {
        return point.element != nullptr;
    }
    static UniqueNailCreator<qnvFieldWorkpiece> Creator(qnvFieldWorkpiece&) { return {}; }
    static void ComputeVolumes(qnvFieldWorkpiece&, ChunkSubVolumeGrid&, LocalChunkRecords&,
                               const std::array<RangeI, 3>&)
    {
    }
};

// The turning field: two crossing lines of nails in the profile plane, one
// sub-volume thick along Y; its display is the rotational renderer's.
template <> struct ChunkDetectionModelTraits<qnvRotationalField>
{
    static ChunkScalings Scalings(const qnvRotationalField& field);
    static qnvSubVolumeSizes Edges(const ChunkScalings& scalings);
    // The sub-volume's axial and radial extent to the field's renderer.
    static void MarkForRedraw(qnvUpdatedRenderable_RotationalFieldInstance& renderable, const ChunkSubVolumeGrid& grid,
                              std::int32_t i, std::int32_t j, std::int32_t k);
    static const wchar_t* QualifiedName()
    {
        return L"Ardeval::qnvChunkDetectionDexelModels<class Ardeval::qnvRotationalField,class "
               L"Ardeval::qnvUpdatedRenderable_RotationalFieldInstance>";
    }
    static constexpr bool kFullSubVolumes = false;
    static std::int32_t FillStateOf(qnvRotationalField&, const ChunkSubVolumeGrid&, std::int32_t, std::int32_t,
                                    std::int32_t)
    {
        return -1;
    }
    static void FillCompletely(qnvRotationalField&, std::int32_t, const ChunkRangeBox&) {}
    // The element read again from the point's own nail; false when it is gone.
    static bool RefreshPoint(qnvRotationalField& field, qnvNailNeighbours::NailPointReference& point);
    static UniqueNailCreator<qnvRotationalField> Creator(qnvRotationalField&) { return {}; }
    static void ComputeVolumes(qnvRotationalField&, ChunkSubVolumeGrid&, LocalChunkRecords&,
                               const std::array<RangeI, 3>&)
    {
    }
};

template <typename Model, typename Renderable> class qnvChunkDetectionDexelModels
{
public:
    using Traits = ChunkDetectionModelTraits<Model>;
    using Linker = qnvNailNeighbours::NailPointLinker;
    using GroupFields = ChunkGroupFields<Model>;

    struct DisplaySnapshot
    {
        Renderable* renderable = nullptr;
        bool active = false;
        std::vector<std::int32_t> previousLookup;
        std::int32_t previousDefaultId = -1;
    };

    // Everything invalid, so that the first update detects all chunks.
    qnvChunkDetectionDexelModels(Model& stock, Renderable* renderable);
    qnvChunkDetectionDexelModels(const qnvChunkDetectionDexelModels&) = delete;
    qnvChunkDetectionDexelModels& operator=(const qnvChunkDetectionDexelModels&) = delete;
    virtual ~qnvChunkDetectionDexelModels();

    // No invalid sub-volume left.
    virtual bool IsUpToDate() const { return !invalidatedSpace.HasInvalidSubVolumes(); }

    // Binds another object of the same grid (the group fields are built
    // anew); a stock of other scalings throws "Not matching scaling for new
    // stock in qnvChunkDetectionDexelModels::UpdateStock!" and nothing changes.
    void UpdateStock(Model& stock);
    Model* GetStock() const { return stock; }

    // Created on first use with the border walks of all three normals on.
    Linker& GetNailPointLinker();
    GroupFields& GetColumnCache() { return *columnCache; }

    // The stored record of the global id, or the default record (not valid,
    // volume NaN) for an id without one.
    AdditionalChunkDataInternal GetChunkInfoInternal(std::int32_t globalId) const;
    // The global ids (through the lookup; -1 for local ids without one) of
    // the sub-volumes the box reaches.
    void GetChunksInSpace(const cadcam::qn3dBoundingBox<float>& box, const GlobalChunkIdLookup& lookup,
                          std::set<std::int32_t>& ids) const;
    ChunkSubVolume& GetSubVolume(std::int32_t i, std::int32_t j, std::int32_t k) { return grid(i, j, k); }
    // Inserts false for an id without a mark.
    bool& GetChunkMarkForWrite(std::int32_t globalId) { return chunkMarks[globalId]; }

    // With the snapshot active, every sub-volume holding a local id whose
    // global id differs between the snapshot and the new lookup is marked
    // for redrawing, once per such id.
    void RefreshChangedChunkDisplay(const std::vector<std::int32_t>& lookup, std::int32_t defaultId,
                                    const ChunkSubVolumeGrid& subVolumes);

    // Brings the chunk ids up to date after the changes the invalidated
    // space collected: the invalid sub-volumes are linked and flooded again,
    // the local ids joined into global ids that persist, the isolated points
    // and the default chunk settled. flags[0]: nothing recomputed; flags[1]:
    // no local id appeared or vanished, no connection changed, nothing
    // renumbered. The list may be null (no move context for the linker). An
    // exception leaves the consumed region invalid again, so that the next
    // update recomputes it.
    ChunkUpdateResult RecomputeChunksInInvalidSubVolumes(bool snapshotOnChange, qnvSimulationList* list,
                                                         bool renumber, bool flags[2], bool computeVolumes);
    // The pass over the sub-volumes of the region, x outermost.
    void RecomputeSubVolumes(const ChunkIndexRegion& region, qnvSimulationList* list,
                             std::vector<IsolatedNailPoint>& isolated, std::int32_t& isolatedCount);
    // Each isolated point takes the id of its interval's other end, mapped
    // onto an id of its own sub-volume of the same global chunk.
    void AssignIsolatedPointIds(std::vector<IsolatedNailPoint>& isolated, const std::vector<std::int32_t>& lookup,
                                std::int32_t counters[2]);
    // The global chunk most completely filled sub-volumes vote for (the
    // smallest id among equal counts), -1 without votes; filled sub-volumes
    // of other chunks get their id written into their points and become
    // mixed (listed in `convertedSubVolumes` as they do).
    std::int32_t DetermineDefaultChunkId(const std::vector<std::int32_t>& lookup, qnvSimulationList* list);
    ChunkUpdateResult ComputeCurrentChunkResult(std::int32_t previous, std::int64_t added, std::int64_t removed,
                                                std::size_t addedCount, std::size_t vanishedCount,
                                                const std::vector<std::int32_t>& lookup,
                                                std::int32_t defaultId) const;
    // Counts of a split-off or merge, reported with the next update.
    void AddPendingChunkCountChanges(std::int64_t added, std::int64_t removed);
    // The debug drawing of the region's sub-volumes ("DebugChunks").
    void DrawChunkSubVolumes(const ChunkIndexRegion& region) const;

    Linker* nailPointLinker = nullptr;
    Model* stock = nullptr;
    std::int32_t chunkCount = 0;
    std::int64_t pendingAdded = 0;
    std::int64_t pendingRemoved = 0;
    std::int32_t defaultGlobalId = -1;
    ChunkSubVolumeGrid grid;
    LocalChunkRecords localChunks;
    GlobalChunkRecords globalChunks;
    std::map<std::int32_t, bool> chunkMarks;
    misc::qnAutoPointer<GroupFields> columnCache;
    InvalidatedSpace invalidatedSpace;
    IdAllocator idAllocator;
    std::vector<std::int32_t> localToGlobal;
    DisplaySnapshot displaySnapshot;
    std::unordered_set<std::int32_t> removedIds;
    std::unordered_set<std::int32_t> addedIds;
    std::int32_t rangeChunkCount = 0;
    std::vector<std::int32_t> rangeChunksBefore;
    std::vector<std::int32_t> rangeChunksAfter;
    std::map<std::int32_t, std::set<std::int32_t>> forwardMap;
    std::map<std::int32_t, std::set<std::int32_t>> backwardMap;
    std::set<std::int32_t> vanishedChunks;
    std::set<std::int32_t> addedChunks;
    std::map<std::int32_t, std::int32_t> continuedChunks;
    FloodFillWorkArea floodFillWorkArea;
    std::int32_t isolatedPointCounters[2] = {-1, -1};
    std::set<std::int32_t> newOnlyIds;
    std::set<std::int32_t> vanishedOnlyIds;
    std::set<std::int32_t> remainingIds;
    std::vector<ChunkSubVolumeIndex3> convertedSubVolumes;
    // Called before a mixed sub-volume of a pass is linked and flooded; an
    // exception it throws aborts the update like one of the fill's own.
    std::function<void(const ChunkSubVolumeIndex3&)> beforeFlood;

private:
    static ChunkSubVolumeGrid BuildGrid(const Model& stock);
};

// The full-sub-volume shortcut of the three-direction stock. 1: every render
// sub-volume over the chunk sub-volume's own nails is untouched; 0: none
// lies over them; -1 otherwise.
std::int32_t IsChunkSubVolumeFull(qnvExtFieldWorkpiece& stock, const ChunkSubVolumeGrid& grid, std::int32_t i,
                                  std::int32_t j, std::int32_t k);
// The surface points a completely filled sub-volume has: those on the faces
// of the field's outer box it touches.
std::int32_t CountBoundaryPointsOfFullSubVolume(const ChunkSubVolumeGrid& grid, std::int32_t i,
                                                std::int32_t j, std::int32_t k);

using qnvChunkDetectionMilling = qnvChunkDetectionDexelModels<qnvExtFieldWorkpiece, qnvExtFieldWorkpiece>;
using qnvChunkDetection3axis = qnvChunkDetectionDexelModels<qnvFieldWorkpiece, qnvFieldWorkpiece>;
using qnvChunkDetectionTurning =
    qnvChunkDetectionDexelModels<qnvRotationalField, qnvUpdatedRenderable_RotationalFieldInstance>;

extern template class qnvChunkDetectionDexelModels<qnvExtFieldWorkpiece, qnvExtFieldWorkpiece>;
extern template class qnvChunkDetectionDexelModels<qnvFieldWorkpiece, qnvFieldWorkpiece>;
extern template class qnvChunkDetectionDexelModels<qnvRotationalField, qnvUpdatedRenderable_RotationalFieldInstance>;
} // namespace Ardeval
