#pragma once
// The chunk detection of one stock model, as the facade drives it. The 3-axis
// stock has one detection over its field; the three-direction stock has a
// milling detection over its three nail fields and, with the turning spindle
// on, a turning detection over the rotational field it derives for turning.
// The implementation routes every query to the current detection and turns
// the internal per-chunk records into the public chunk information. One
// caller at a time; the caller holds the engine lock.
#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/chunks/qnvGlobalChunkIds.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvSimulationList;

// Pointers into a detection, for split-off, merge and the checks; null
// where the detection does not exist.
struct ChunkDetectionDataView
{
    ChunkSubVolumeGrid* grid = nullptr;
    LocalChunkRecords* localChunks = nullptr;
    const std::vector<std::int32_t>* localToGlobal = nullptr;
    std::int32_t* defaultId = nullptr;
};

class qnvChunkDetectionImplementation
{
public:
    virtual ~qnvChunkDetectionImplementation() = default;

    virtual bool IsUpToDate() = 0;
    // flags[0]: nothing recomputed, flags[1]: ids unchanged (of the last
    // recomputation run).
    virtual void UpdateChunks(ChunkUpdateResult& result, bool snapshotOnChange, qnvSimulationList* list,
                              bool renumber, bool flags[2], bool computeVolumes) = 0;
    virtual void InvalidateSpace(const qnvStockChangeRegion& changedSpace) = 0;
    virtual void GetChunksInSpace(const cadcam::qn3dBoundingBox<float>& box, const GlobalChunkIdLookup& lookup,
                                  std::set<std::int32_t>& ids) = 0;
    virtual const std::vector<std::int32_t>& GetLocalToGlobal() = 0;
    virtual std::int32_t GetDefaultChunkId() = 0;
    virtual ChunkDetectionDataView GetDetectionData() { return {}; }
    virtual void AddPendingChunkCountChanges(std::int64_t, std::int64_t) {}
    virtual ChunkInfo GetChunkInfo(std::int32_t globalId) = 0;
    // Unmatched and matched isolated points of the last recomputation.
    virtual std::pair<std::int32_t, std::int32_t> GetIsolatedPointCounters() { return {-1, -1}; }
    virtual AdditionalChunkDataInternal GetChunkInfoInternal(std::int32_t globalId) = 0;
    virtual void SetChunkMark(std::int32_t globalId, bool mark) = 0;
    virtual bool GetChunkMark(std::int32_t globalId) = 0;

    // The boxes and labels of the chunks into the debug-draw group
    // "ShowChunkInfo", with that setting on and outside parallel regions.
    void ShowChunkInfo(const std::vector<std::int32_t>& ids);
};

// The box volume of the record's box; an empty box throws "Uninitialized
// bounding box used".
ChunkInfo MillingChunkInfo(const AdditionalChunkDataInternal& record);
// A record in the turning system (x the axis, z the radius): the volume of
// the hollow cylinder and the world box of its corners on the turning axis.
ChunkInfo TurningChunkInfo(const AdditionalChunkDataInternal& record, std::int32_t turningAxis);

class qnvChunkDetection3axisModel : public qnvChunkDetectionImplementation
{
public:
    explicit qnvChunkDetection3axisModel(qnvFieldWorkpiece& stock) : m_stock(&stock) {}

    // Throws "No current detection available" before the first need.
    qnvChunkDetection3axis& GetCurrentDetection();
    qnvChunkDetection3axis& GetOrCreateDetection();

    bool IsUpToDate() override;
    void UpdateChunks(ChunkUpdateResult& result, bool snapshotOnChange, qnvSimulationList* list, bool renumber,
                      bool flags[2], bool computeVolumes) override;
    // The 3D box; the turning box is not the field's.
    void InvalidateSpace(const qnvStockChangeRegion& changedSpace) override;
    // Always throws: the 3-axis field has no spatial chunk query.
    void GetChunksInSpace(const cadcam::qn3dBoundingBox<float>& box, const GlobalChunkIdLookup& lookup,
                          std::set<std::int32_t>& ids) override;
    const std::vector<std::int32_t>& GetLocalToGlobal() override;
    std::int32_t GetDefaultChunkId() override { return -1; }
    ChunkDetectionDataView GetDetectionData() override;
    ChunkInfo GetChunkInfo(std::int32_t globalId) override;
    AdditionalChunkDataInternal GetChunkInfoInternal(std::int32_t globalId) override;
    void SetChunkMark(std::int32_t globalId, bool mark) override;
    bool GetChunkMark(std::int32_t globalId) override;

private:
    qnvFieldWorkpiece* m_stock;
    std::unique_ptr<qnvChunkDetection3axis> m_detection;
};

class qnvChunkDetectionMillingAndTurning : public qnvChunkDetectionImplementation
{
public:
    explicit qnvChunkDetectionMillingAndTurning(qnvExtFieldWorkpiece& stock);

    qnvChunkDetectionMilling& GetCurrentMillingDetection();
    qnvChunkDetectionMilling& GetOrCreateMillingDetection();
    qnvChunkDetectionTurning& GetCurrentTurningDetection();
    // Over the stock's rotational field, brought up to date first; an
    // existing detection is bound to the field anew (it may be rebuilt).
    qnvChunkDetectionTurning& GetOrCreateTurningDetection();
    bool IsTurningNow() const;

    bool IsUpToDate() override;
    void UpdateChunks(ChunkUpdateResult& result, bool snapshotOnChange, qnvSimulationList* list, bool renumber,
                      bool flags[2], bool computeVolumes) override;
    void InvalidateSpace(const qnvStockChangeRegion& changedSpace) override;
    void GetChunksInSpace(const cadcam::qn3dBoundingBox<float>& box, const GlobalChunkIdLookup& lookup,
                          std::set<std::int32_t>& ids) override;
    const std::vector<std::int32_t>& GetLocalToGlobal() override;
    // The milling detection's, also while turning; -1 without it.
    std::int32_t GetDefaultChunkId() override;
    ChunkDetectionDataView GetDetectionData() override;
    // Needs the milling detection: "Accessing QN_NULL pointer" without it.
    void AddPendingChunkCountChanges(std::int64_t added, std::int64_t removed) override;
    ChunkInfo GetChunkInfo(std::int32_t globalId) override;
    std::pair<std::int32_t, std::int32_t> GetIsolatedPointCounters() override;
    AdditionalChunkDataInternal GetChunkInfoInternal(std::int32_t globalId) override;
    void SetChunkMark(std::int32_t globalId, bool mark) override;
    bool GetChunkMark(std::int32_t globalId) override;

    qnvExtFieldWorkpiece& GetStock() const { return *m_stock; }
    bool WasTurning() const { return m_wasTurning; }

private:
    qnvExtFieldWorkpiece* m_stock;
    bool m_wasTurning;
    std::unique_ptr<qnvChunkDetectionMilling> m_milling;
    std::unique_ptr<qnvChunkDetectionTurning> m_turning;
};

// True for a three-direction stock whose turning spindle is on.
class StockIsInTurningModeVisitor : public qnvWorkpieceVisitor
{
public:
    void Visit(qnvExtFieldWorkpiece& stock) override;
    void Visit(qnvFieldWorkpiece&) override { turning = false; }

    bool turning = false;
};
} // namespace Ardeval
