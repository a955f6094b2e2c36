/*
 * Chooses which chunk detection answers a query and turns its internal records into the ChunkInfo
 * that callers see. The 3-axis model owns one detection; the milling-and-turning model owns two
 * and mostly picks between them by the state of the turning spindle at the time of the call.
 * Accessors named GetOrCreate build a detection on demand, while those named GetCurrent throw when
 * there is none. InvalidateSpace marks changed regions, UpdateChunks recomputes them, and the
 * other methods read the result. The combined model also keeps the spindle mode of its last
 * UpdateChunks, so a mode change alone makes it out of date.
 */
#include <qnArdevalCore/chunks/qnvChunkDetectionImplementation.h>

#include "qnvChunkDebugLine.h"

#include <qnArdevalCore/chunks/qnvChunkDetectionChecks.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvUniformNailModelAdapter.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnstring.h>

#include <omp.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace Ardeval
{
namespace
{
// Never returns, so an accessor can dereference its pointer straight after the null test. The
// message puts the method's name first, then a colon and the text.
[[noreturn]] void ThrowQualified(const wchar_t* name, const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(name) + L": " + text);
}
} // namespace

// Draws one box with a label per id. Each id goes through GetChunkInfo, and an exception from that
// lookup ends the loop with only the earlier chunks drawn.
void qnvChunkDetectionImplementation::ShowChunkInfo(const std::vector<std::int32_t>& ids)
{
    // The draw group is looked up by name, so the threads of a parallel region would clear and
    // fill the same one at once; inside such a region nothing is drawn.
    if (!qnvEngineDebug::GetInstance()->m_ShowChunkInfo.value || omp_in_parallel())
        return;
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"ShowChunkInfo", 0);
    group.Clear();
    for (std::int32_t id : ids)
    {
        const ChunkInfo info = GetChunkInfo(id);
        const cadcam::qnTPoint3d<float>& a = info.box.GetMin();
        const cadcam::qnTPoint3d<float>& b = info.box.GetMax();
        group.SetBlue(1.0f).AddBoxEdges(info.box);
        // 32 bytes hold any 64-bit count: the largest has 20 digits, plus the terminating zero.
        char count[32];
        std::snprintf(count, sizeof count, "%" PRIu64, info.pointCount);
        const misc::qnstring label = misc::qnstring(L"  ChunkId: ") + misc::IntToString(id) + L", " +
                                     L"Volume: <= " + misc::DoubleToTrimmedString(double(info.volume), 2) +
                                     L", " + L"Surface Points: ~ " + misc::qnstring(count);
        const cadcam::qnTPoint3d<float> centre((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
        group.SetColor(1.0f, 0.5f, 0.0f).AddText(label, centre);
    }
}

// Expects a record whose box has been set; the check comes first because the volume below would
// otherwise be computed from meaningless corners. A box from (0, 0, 0) to (2, 3, 4) gives
// boxVolume 24, while volume is the record's own figure and is passed on unchanged.
ChunkInfo MillingChunkInfo(const AdditionalChunkDataInternal& record)
{
    record.box.CheckInitialized();
    const cadcam::qnTPoint3d<float>& a = record.box.GetMin();
    const cadcam::qnTPoint3d<float>& b = record.box.GetMax();
    ChunkInfo info;
    info.pointCount = record.pointCount;
    info.box = record.box;
    info.boxVolume = (b.x - a.x) * (b.y - a.y) * (b.z - a.z);
    info.volume = record.volume;
    return info;
}

// The record's box is a profile in the turning system: x runs along the axis and z is the radius,
// while y is not used. Its volume is therefore that of a ring, not of a cuboid: x from 0 to 5 and
// radius from 1 to 3 give (9 - 1) * 5 * pi, about 125.7.
ChunkInfo TurningChunkInfo(const AdditionalChunkDataInternal& record, std::int32_t turningAxis)
{
    record.box.CheckInitialized();
    const cadcam::qnTPoint3d<float>& a = record.box.GetMin();
    const cadcam::qnTPoint3d<float>& b = record.box.GetMax();
    ChunkInfo info;
    info.pointCount = record.pointCount;
    info.boxVolume = (b.z * b.z - a.z * a.z) * (b.x - a.x) * 3.1415927f;
    // The 3d box must enclose the full revolution, so the outer radius is taken in both directions
    // on both cross axes. For x from 0 to 5 and outer radius 3 the corners are (0, -3, -3) and (5,
    // 3, 3) before the transformation; the inner radius plays no part.
    const cadcam::qnTPoint3d<float> p = qnvTurningTransformations::Transform_From_TurningAxisIsX_System(
        cadcam::qnTPoint3d<float>(a.x, -b.z, -b.z), turningAxis);
    const cadcam::qnTPoint3d<float> q = qnvTurningTransformations::Transform_From_TurningAxisIsX_System(
        cadcam::qnTPoint3d<float>(b.x, b.z, b.z), turningAxis);
    // The transformed corners need not stay ordered on each axis, so minimum and maximum are
    // sorted out again per coordinate.
    info.box = cadcam::qn3dBoundingBox<float>(
        cadcam::qnTPoint3d<float>(std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)),
        cadcam::qnTPoint3d<float>(std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)));
    info.volume = record.volume;
    return info;
}

// --- 3-axis model ---

qnvChunkDetection3axis& qnvChunkDetection3axisModel::GetCurrentDetection()
{
    if (m_detection == nullptr)
        ThrowQualified(L"Ardeval::qnvChunkDetection3axisModel::GetCurrentDetection", L"No current detection available");
    return *m_detection;
}

// Builds the detection on first use and returns the same object afterwards. References and
// pointers handed out by GetLocalToGlobal and GetDetectionData point into it, so they are good
// only while m_detection lives.
qnvChunkDetection3axis& qnvChunkDetection3axisModel::GetOrCreateDetection()
{
    if (m_detection == nullptr)
        m_detection = std::make_unique<qnvChunkDetection3axis>(*m_stock, m_stock);
    return *m_detection;
}

// Throws when no detection exists yet, unlike the combined model, which answers false in that
// case.
bool qnvChunkDetection3axisModel::IsUpToDate() { return GetCurrentDetection().IsUpToDate(); }

void qnvChunkDetection3axisModel::UpdateChunks(ChunkUpdateResult& result, bool snapshotOnChange,
                                               qnvSimulationList* list, bool renumber, bool flags[2],
                                               bool computeVolumes)
{
    result = GetOrCreateDetection().RecomputeChunksInInvalidSubVolumes(snapshotOnChange, list, renumber, flags,
                                                                       computeVolumes);
}

// Creates the detection if needed, so a change reported before the first UpdateChunks is recorded
// rather than dropped.
void qnvChunkDetection3axisModel::InvalidateSpace(const qnvStockChangeRegion& changedSpace)
{
    GetOrCreateDetection().invalidatedSpace.InvalidateSpace(MillingInvalidationBox(changedSpace));
}

void qnvChunkDetection3axisModel::GetChunksInSpace(const cadcam::qn3dBoundingBox<float>&, const GlobalChunkIdLookup&,
                                                   std::set<std::int32_t>&)
{
    ThrowQualified(L"Ardeval::qnvChunkDetection3axisModel::GetChunksInSpace", L"Not implemented for 3axis model yet!");
}

const std::vector<std::int32_t>& qnvChunkDetection3axisModel::GetLocalToGlobal()
{
    return GetOrCreateDetection().localToGlobal;
}

ChunkDetectionDataView qnvChunkDetection3axisModel::GetDetectionData()
{
    qnvChunkDetection3axis& d = GetOrCreateDetection();
    return {&d.grid, &d.localChunks, &d.localToGlobal, &d.defaultGlobalId};
}

ChunkInfo qnvChunkDetection3axisModel::GetChunkInfo(std::int32_t globalId)
{
    AdditionalChunkDataInternal record = GetChunkInfoInternal(globalId);
    // The points of a 3-axis field are its nails' tops, but their material
    // starts at the field's floor: without it the box would be flat and
    // bound no volume.
    if (record.box.IsInitialized())
    {
        // Only the lower bound is moved, and only downwards. Tops that all lie at z = 10 over a
        // floor at 0 turn a flat box into one from 0 to 10. A box that was never set skips this
        // step and is caught by the check in MillingChunkInfo.
        const float floor = qnvUniformNailModelAdapter<qnvFieldWorkpiece>(*m_stock).GetOffsets().Get(2);
        record.box.min.z = std::min(record.box.min.z, floor);
    }
    return MillingChunkInfo(record);
}

AdditionalChunkDataInternal qnvChunkDetection3axisModel::GetChunkInfoInternal(std::int32_t globalId)
{
    return GetCurrentDetection().GetChunkInfoInternal(globalId);
}

void qnvChunkDetection3axisModel::SetChunkMark(std::int32_t globalId, bool mark)
{
    GetOrCreateDetection().GetChunkMarkForWrite(globalId) = mark;
}

// Uses find instead of indexing, so asking for an unknown id neither inserts an entry nor creates
// a detection; the answer is simply false.
bool qnvChunkDetection3axisModel::GetChunkMark(std::int32_t globalId)
{
    if (m_detection == nullptr)
        return false;
    const auto found = m_detection->chunkMarks.find(globalId);
    return found != m_detection->chunkMarks.end() && found->second;
}

// --- milling and turning ---

qnvChunkDetectionMillingAndTurning::qnvChunkDetectionMillingAndTurning(qnvExtFieldWorkpiece& stock)
    : m_stock(&stock), m_wasTurning(stock.GetTurningSpindleState().IsOn())
{
}

// Reads the spindle live. m_wasTurning, in contrast, changes only at the end of UpdateChunks, and
// the difference between the two is how a mode switch is noticed.
bool qnvChunkDetectionMillingAndTurning::IsTurningNow() const { return m_stock->GetTurningSpindleState().IsOn(); }

qnvChunkDetectionMilling& qnvChunkDetectionMillingAndTurning::GetCurrentMillingDetection()
{
    if (m_milling == nullptr)
        ThrowQualified(L"Ardeval::qnvChunkDetectionMillingAndTurning::GetCurrentMillingDetection",
                       L"No current milling detection available");
    return *m_milling;
}

qnvChunkDetectionMilling& qnvChunkDetectionMillingAndTurning::GetOrCreateMillingDetection()
{
    if (m_milling == nullptr)
        m_milling = std::make_unique<qnvChunkDetectionMilling>(*m_stock, m_stock);
    return *m_milling;
}

qnvChunkDetectionTurning& qnvChunkDetectionMillingAndTurning::GetCurrentTurningDetection()
{
    if (m_turning == nullptr)
        ThrowQualified(L"Ardeval::qnvChunkDetectionMillingAndTurning::GetCurrentTurningDetection",
                       L"No current turning detection available");
    return *m_turning;
}

// Asks for the updated rotational field on every call, even when the detection exists, and hands
// it to the detection before returning it. Callers therefore never work on a field from an earlier
// call, but each call has the cost of that refresh.
qnvChunkDetectionTurning& qnvChunkDetectionMillingAndTurning::GetOrCreateTurningDetection()
{
    qnvUpdatedRenderable_RotationalFieldInstance& instance = m_stock->GetRotationalFieldInstance();
    qnvRotationalField& field = instance.GetUpdatedField(true);
    if (m_turning != nullptr)
        m_turning->UpdateStock(field);
    else
        m_turning = std::make_unique<qnvChunkDetectionTurning>(field, &instance);
    return *m_turning;
}

// A switch of the spindle since the last UpdateChunks makes the answer false even if both
// detections are current in themselves. A detection that does not exist yet counts as out of date.
bool qnvChunkDetectionMillingAndTurning::IsUpToDate()
{
    const bool turning = IsTurningNow();
    if (turning != m_wasTurning)
        return false;
    if (turning)
        return m_turning != nullptr && m_turning->IsUpToDate();
    return m_milling != nullptr && m_milling->IsUpToDate();
}

// The previous and present spindle modes select one of four cases. When the mode is unchanged,
// only that mode's detection runs. On a switch the detection of the mode being left runs first and
// the one being entered second, each only if its debug setting is on. With both settings off the
// result stays default-constructed.
void qnvChunkDetectionMillingAndTurning::UpdateChunks(ChunkUpdateResult& result, bool snapshotOnChange,
                                                      qnvSimulationList* list, bool renumber, bool flags[2],
                                                      bool computeVolumes)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const bool turning = IsTurningNow();
    const bool milling = settings.m_MillingChunks.value, turningOn = settings.m_TurningChunks.value;
    result = ChunkUpdateResult();
    const auto recomputeMilling = [&]() {
        return GetOrCreateMillingDetection().RecomputeChunksInInvalidSubVolumes(snapshotOnChange, list, renumber,
                                                                                flags, computeVolumes);
    };
    const auto recomputeTurning = [&]() {
        return GetOrCreateTurningDetection().RecomputeChunksInInvalidSubVolumes(snapshotOnChange, list, renumber,
                                                                                flags, computeVolumes);
    };
    if (!m_wasTurning && !turning)
    {
        if (milling)
        {
            // Cuts still waiting must reach the stock before the milling detection reads it, or
            // their changes would be absent from the recomputed chunks.
            m_stock->FlushPendingCuts();
            result = recomputeMilling();
        }
    }
    else if (!m_wasTurning && turning)
    {
        // Turning has just begun: rotational changes are brought into the 3d field first, so that
        // the last milling pass sees them.
        m_stock->GetRotationalFieldInstance().SyncRotationalChangesTo3d();
        if (milling)
            result = recomputeMilling();
        if (turningOn)
        {
            const ChunkUpdateResult r = recomputeTurning();
            if (!milling)
                result = r;
            // When both passes ran, result keeps the counts of the pass for the mode being left,
            // but current has to describe the detection now in charge, so it is taken from the
            // second pass.
            result.switched = true;
            result.current = r.current;
        }
    }
    else if (m_wasTurning && turning)
    {
        if (turningOn)
            result = recomputeTurning();
    }
    else
    {
        if (turningOn)
            result = recomputeTurning();
        if (milling)
        {
            m_stock->FlushPendingCuts();
            const ChunkUpdateResult r = recomputeMilling();
            if (!turningOn)
                result = r;
            result.switched = true;
            result.current = r.current;
        }
    }
    // Set after the recomputation and regardless of the settings. If a pass throws, the old mode
    // stays, so the switch is still seen by the next call.
    m_wasTurning = turning;
}

// Marks the change in whichever detections already exist and creates none. Both are told
// regardless of the spindle mode, because the inactive one may be needed again after a switch.
void qnvChunkDetectionMillingAndTurning::InvalidateSpace(const qnvStockChangeRegion& changedSpace)
{
    if (m_milling != nullptr)
        m_milling->invalidatedSpace.InvalidateSpace(MillingInvalidationBox(changedSpace));
    if (m_turning == nullptr)
        return;
    // The profile box in the turning system: x axial, z the radius, on the
    // one sub-volume layer of y.
    const float a0 = changedSpace.rotationalMin[0], a1 = changedSpace.rotationalMax[0];
    const float b0 = changedSpace.rotationalMin[1], b1 = changedSpace.rotationalMax[1];
    // Written as negated comparisons so that NaN bounds are rejected along with reversed ones: a
    // range from 5 to 2 means no rotational change.
    if (!(a0 <= a1) || !(b0 <= b1))
        return;
    m_turning->invalidatedSpace.InvalidateSpace(
        cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(std::min(a0, a1), 1e-6f, std::min(b0, b1)),
                                       cadcam::qnTPoint3d<float>(std::max(a0, a1), 1e-6f, std::max(b0, b1))));
}

void qnvChunkDetectionMillingAndTurning::GetChunksInSpace(const cadcam::qn3dBoundingBox<float>& box,
                                                          const GlobalChunkIdLookup& lookup,
                                                          std::set<std::int32_t>& ids)
{
    if (IsTurningNow())
        GetOrCreateTurningDetection().GetChunksInSpace(box, lookup, ids);
    else
        GetOrCreateMillingDetection().GetChunksInSpace(box, lookup, ids);
}

const std::vector<std::int32_t>& qnvChunkDetectionMillingAndTurning::GetLocalToGlobal()
{
    if (IsTurningNow())
        return GetOrCreateTurningDetection().localToGlobal;
    return GetOrCreateMillingDetection().localToGlobal;
}

// The default id belongs to the milling detection even while the spindle turns; without that
// detection the answer is -1.
std::int32_t qnvChunkDetectionMillingAndTurning::GetDefaultChunkId()
{
    return m_milling != nullptr ? m_milling->defaultGlobalId : -1;
}

ChunkDetectionDataView qnvChunkDetectionMillingAndTurning::GetDetectionData()
{
    ChunkDetectionDataView view;
    const bool turning = IsTurningNow();
    if (turning && m_turning != nullptr)
    {
        view.grid = &m_turning->grid;
        view.localChunks = &m_turning->localChunks;
    }
    if (!turning && m_milling != nullptr)
    {
        view.grid = &m_milling->grid;
        view.localChunks = &m_milling->localChunks;
    }
    // This call can create the active detection, which happens after the grid pointers above were
    // chosen from what existed at entry.
    view.localToGlobal = &GetLocalToGlobal();
    if (m_milling != nullptr)
        view.defaultId = &m_milling->defaultGlobalId;
    return view;
}

void qnvChunkDetectionMillingAndTurning::AddPendingChunkCountChanges(std::int64_t added, std::int64_t removed)
{
    if (m_milling == nullptr)
        misc::ThrowNullPointerAccess();
    m_milling->AddPendingChunkCountChanges(added, removed);
}

// The validity flag is checked before any conversion, and the flag set in GetChunkInfoInternal
// decides whether the box is read as a turning profile or as a plain 3d box.
ChunkInfo qnvChunkDetectionMillingAndTurning::GetChunkInfo(std::int32_t globalId)
{
    const AdditionalChunkDataInternal record = GetChunkInfoInternal(globalId);
    CheckRequestedChunkId(record.valid, L"GetChunkInfo", globalId);
    if (record.isTurningChunk)
        return TurningChunkInfo(record, m_stock->GetTurningSpindleState().rotaryAxis);
    return MillingChunkInfo(record);
}

std::pair<std::int32_t, std::int32_t> qnvChunkDetectionMillingAndTurning::GetIsolatedPointCounters()
{
    if (IsTurningNow())
    {
        if (m_turning == nullptr)
            return {-1, -1};
        return {m_turning->isolatedPointCounters[0], m_turning->isolatedPointCounters[1]};
    }
    if (m_milling == nullptr)
        return {-1, -1};
    return {m_milling->isolatedPointCounters[0], m_milling->isolatedPointCounters[1]};
}

// Stamps the record with the mode it came from, since the conversion in GetChunkInfo relies on
// that flag.
AdditionalChunkDataInternal qnvChunkDetectionMillingAndTurning::GetChunkInfoInternal(std::int32_t globalId)
{
    if (IsTurningNow())
    {
        AdditionalChunkDataInternal record = GetOrCreateTurningDetection().GetChunkInfoInternal(globalId);
        record.isTurningChunk = true;
        return record;
    }
    AdditionalChunkDataInternal record = GetOrCreateMillingDetection().GetChunkInfoInternal(globalId);
    record.isTurningChunk = false;
    return record;
}

void qnvChunkDetectionMillingAndTurning::SetChunkMark(std::int32_t globalId, bool mark)
{
    if (IsTurningNow())
        GetOrCreateTurningDetection().GetChunkMarkForWrite(globalId) = mark;
    else
        GetOrCreateMillingDetection().GetChunkMarkForWrite(globalId) = mark;
}

// Marks are kept separately per detection, so a mark set while turning is not found while milling.
// Reading creates nothing, whereas SetChunkMark may build the detection.
bool qnvChunkDetectionMillingAndTurning::GetChunkMark(std::int32_t globalId)
{
    const std::map<std::int32_t, bool>* marks = nullptr;
    if (IsTurningNow())
        marks = m_turning != nullptr ? &m_turning->chunkMarks : nullptr;
    else
        marks = m_milling != nullptr ? &m_milling->chunkMarks : nullptr;
    if (marks == nullptr)
        return false;
    const auto found = marks->find(globalId);
    return found != marks->end() && found->second;
}

void StockIsInTurningModeVisitor::Visit(qnvExtFieldWorkpiece& stock)
{
    turning = stock.GetTurningSpindleState().IsOn();
}
} // namespace Ardeval
