#pragma once
// The one object through which the engine, the chunk operations and the
// renderers reach chunk detection. Every stock owns one, created with a back
// pointer to it and reset when the stock's world is set anew. The facade
// detects nothing itself: on first need it creates the implementation that
// fits the stock's field model, drives its updates, removes splinters after
// an update, and keeps the engine's copy of the local-to-global lookup, in
// which a chunk can take an id a caller asked for at a position. No lock:
// the engine calls it under its own.
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/chunks/qnvGlobalChunkIds.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvChunkDetectionImplementation;
class ChunkMovabilityProcessorWithCaching;
class qnvSimulationList;
class qnvWorkpiece;
struct ChunkDetectionDataView;
class qnvDrawModeHandler;

class qnvChunkDetection
{
public:
    // What an update is asked to do besides; a caller passing none gets
    // {true, false, false}.
    struct ChunkDetectionUpdateOptions
    {
        bool removeSplinters = true;
        bool renumber = false;
        bool computeVolumes = false;
    };
    // What an update reports: the space its deletions changed.
    struct ChunkDetectionUpdateResults
    {
        std::shared_ptr<qnvStockChangeRegion> changedSpace = std::make_shared<qnvStockChangeRegion>();
    };
    // Positions ordered by x, then y, then z.
    struct PositionOrder
    {
        bool operator()(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b) const
        {
            if (a.x != b.x)
                return a.x < b.x;
            if (a.y != b.y)
                return a.y < b.y;
            return a.z < b.z;
        }
    };
    using RequestedIds = std::map<cadcam::qnTPoint3d<float>, std::int32_t, PositionOrder>;

    explicit qnvChunkDetection(qnvWorkpiece* stock);
    ~qnvChunkDetection();
    qnvChunkDetection(const qnvChunkDetection&) = delete;
    qnvChunkDetection& operator=(const qnvChunkDetection&) = delete;

    // Forgets requests, lookups, marks' copy, the implementation and the
    // accumulated result.
    void Reset();
    void SetDrawModeState(std::shared_ptr<qnvDrawModeHandler> state) { m_drawModeState = std::move(state); }

    qnvWorkpiece* GetStock() const { return m_stock; }
    // Throws when no implementation exists (it cannot be made from here).
    const qnvChunkDetectionImplementation& GetImplementation() const;
    bool IsUpToDate() const;

    // One update step; the result accumulates until the next reset. Returns
    // the consistency check's answer.
    bool UpdateChunks(qnvSimulationList* list, bool renumber, bool computeVolumes);
    // The update, splinter removal (their deletions widen changedSpace) and
    // the chunk info display.
    void UpdateChunksWithPostProcessing(qnvSimulationList* list, qnvStockChangeRegion& changedSpace,
                                        bool removeSplinters, bool renumber, bool computeVolumes);
    // Missing records are made; the change goes into results.changedSpace.
    void UpdateChunksWithOptions(qnvSimulationList* list, std::shared_ptr<ChunkDetectionUpdateOptions> options,
                                 std::shared_ptr<ChunkDetectionUpdateResults> results);
    ChunkUpdateResult GetUpdateResult() const { return m_updateResult; }
    void ResetUpdateResult() { m_updateResult = ChunkUpdateResult(); }
    // Only when an implementation exists.
    void InvalidateSpace(const qnvStockChangeRegion& changedSpace);
    void AddPendingChunkCountChanges(std::int64_t added, std::int64_t removed);

    // Never creates an implementation; with "NewChunk" off the older
    // detection's numbers as they stand (SetOlderDetectionCount), with none
    // yet the empty lookup; default id 0 in both.
    GlobalChunkIdLookup GetGlobalChunkIdLookup();
    // The older detection numbered the chunks 1..count: those are the ids.
    void SetOlderDetectionCount(std::int64_t count);
    // Lookup entries and the default id other than -1, ascending, once each.
    std::vector<std::int32_t> GetGlobalChunkIds();
    // After the update with splinter removal; returns the number of ids.
    std::int32_t GetChunks(qnvSimulationList* list, qnvStockChangeRegion& changedSpace,
                           std::vector<std::int32_t>& ids);
    // The global ids of the chunks in the space, after updating the chunks
    // with the list (ids of local chunks without global id give -1).
    void GetChunksInSpace(const cadcam::qn3dBoundingBox<float>& space, const qnvSimulationList& list,
                          std::set<std::int32_t>& ids);
    // Both need an up-to-date implementation and do not update.
    ChunkInfo GetChunkInfo(std::int32_t globalId);
    AdditionalChunkDataInternal GetChunkInfoInternal(std::int32_t globalId);
    std::vector<std::int32_t> GetLocalToGlobalIds();
    ChunkDetectionDataView GetDetectionData();
    std::pair<std::int32_t, std::int32_t> GetIsolatedPointCounters();
    // The isolated-point counters as a record; -1 each before any detection.
    ChunkDetectionStatistics GetStatistics();
    void SetRequestedChunkIdsAtPositions(const RequestedIds& ids, float radius);
    void SetChunkMark(std::int32_t globalId, bool mark);
    void SetChunkMarks(const std::set<std::int32_t>& ids);

    // Deletes the chunks of at most 4 surface points; true (and the result
    // filled) when there were any.
    bool RemoveSplinterChunks(ChunkUpdateResult& result, qnvStockChangeRegion& changedSpace);
    // The splinters' share of an update result.
    static ChunkUpdateResult CorrectedForSplinters(const ChunkUpdateResult& s, std::int32_t removed);

    // Movability: the update with splinter removal (its deletions widen
    // changedSpace), then the records, computed again only after a change.
    void GetChunkMovabilityAlongAllMainAxes(qnvSimulationList* list, qnvStockChangeRegion& changedSpace,
                                            std::vector<ArdevalUtil::qnChunkMovability>& result);
    ArdevalUtil::qnChunkMovabilityEntry GetChunkMovabilityInDirection(qnvSimulationList* list,
                                                                     qnvStockChangeRegion& changedSpace,
                                                                     std::int32_t chunkId, const float direction[3]);
    const ChunkMovabilityProcessorWithCaching& GetMovabilityProcessor() const { return *m_movability; }
    float GetRequestRadius() const { return m_requestRadius; }
    const RequestedIds& GetRequestedChunkIds() const { return m_requestedIds; }
    bool IsLookupDirty() const { return m_lookupDirty; }
    std::int32_t GetUpdateCount() const { return m_updateCount; }
    bool HasImplementation() const { return m_implementation != nullptr; }
    // Whether the last update kept the previous lookup for the display.
    bool LastUpdateSnapshot() const { return m_lastSnapshot; }
    int GetResetCount() const { return m_resets; }

private:
    qnvChunkDetectionImplementation& GetImplementation();
    // The implementation's id of a chunk that took a requested id.
    std::int32_t OwnId(std::int32_t globalId) const;

    qnvWorkpiece* m_stock;
    std::unique_ptr<qnvChunkDetectionImplementation> m_implementation;
    const std::vector<std::int32_t> m_emptyLookup;
    std::vector<std::int32_t> m_olderLookup;
    std::vector<std::int32_t> m_olderMarks;
    RequestedIds m_requestedIds;
    float m_requestRadius = 0.0f;
    bool m_lookupDirty = true;
    std::vector<std::int32_t> m_lookup;
    std::int32_t m_defaultId = 0;
    std::vector<std::int32_t> m_marks;
    // Requested id to the implementation's id, of the current lookup.
    std::map<std::int32_t, std::int32_t> m_ownIds;
    std::int32_t m_defaultMark = 0;
    std::shared_ptr<qnvDrawModeHandler> m_drawModeState;
    std::unique_ptr<ChunkMovabilityProcessorWithCaching> m_movability;
    ChunkUpdateResult m_updateResult;
    std::int32_t m_updateCount = 0;
    bool m_lastSnapshot = false;
    int m_resets = 0;
};
} // namespace Ardeval
