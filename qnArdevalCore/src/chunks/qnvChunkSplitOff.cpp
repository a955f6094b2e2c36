#include <qnArdevalCore/chunks/qnvChunkSplitOff.h>

#include "qnvChunkDebugLine.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionChecks.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionImplementation.h>
#include <qnArdevalCore/chunks/qnvNailPointTransfer.h>
#include <qnArdevalCore/chunks/qnvVolumeSelection.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace Ardeval
{
void qnvStockChangeRegion::AddBox(const cadcam::qn3dBoundingBox<float>& box)
{
    if (!box.IsInitialized())
        return;
    const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a)
    {
        minCorner[a] = std::min(minCorner[a], lo[a]);
        maxCorner[a] = std::max(maxCorner[a], hi[a]);
    }
}

void qnvStockChangeRegion::AddTurningChange(const float box[4], std::int32_t axis)
{
    const bool empty = rotationalMin[0] == 3e38f && rotationalMin[1] == 3e38f && rotationalMax[0] == -3e38f &&
                       rotationalMax[1] == -3e38f;
    if (!empty && axis != turningAxis)
        throw misc::qnException(0, L"Ardeval::qnvChangedSpaceBoxes::AddTurningChange: Changing Turning Axis leads "
                                   L"to undefined behaviour in changed volume tracking");
    for (int a = 0; a < 2; ++a)
    {
        rotationalMin[a] = std::min(rotationalMin[a], box[a]);
        rotationalMax[a] = std::max(rotationalMax[a], box[2 + a]);
    }
    turningAxis = axis;
}

void qnvStockChangeRegion::AddDirectionBoxes(const float boxes[3][6], const float turningBox[4], std::int32_t axis)
{
    for (int d = 0; d < 3; ++d)
    {
        const float* b = boxes[d];
        if (b[0] > b[3] || b[1] > b[4] || b[2] > b[5])
            continue;
        // Surface axes (U, V, along the nail) to world axes.
        const int world[3] = {(d + 1) % 3, (d + 2) % 3, d};
        for (int a = 0; a < 3; ++a)
        {
            minCorner[world[a]] = std::min(minCorner[world[a]], b[a]);
            maxCorner[world[a]] = std::max(maxCorner[world[a]], b[3 + a]);
        }
    }
    if (turningBox[0] <= turningBox[2] && turningBox[1] <= turningBox[3])
        AddTurningChange(turningBox, axis);
}

void qnvStockChangeRegion::ApplyToWorkpiece(qnvWorkpiece& stock) const
{
    auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    if (ext == nullptr)
        return;
    qnvExtFieldRenderManager& manager = ext->GetRenderManager();
    if (minCorner[0] <= maxCorner[0] && minCorner[1] <= maxCorner[1] && minCorner[2] <= maxCorner[2])
    {
        cadcam::qn3dBoundingBox<float> box;
        box.min.Set(minCorner[0], minCorner[1], minCorner[2]);
        box.max.Set(maxCorner[0], maxCorner[1], maxCorner[2]);
        manager.InvalidateSubVolumesInBox(box, false);
    }
    // The turning renderer comes with the rotational field.
    manager.UpdateAfterCut();
}

namespace qnvChunkSplitOff
{
namespace
{
using namespace internal;

const wchar_t kTurningMerge[] = L"Ardeval::qnvChunkSplitOff::internal::MoveChunksAndChunkDetectionDataTurning: "
                                L"Moving chunks does not yet support turning mode";

const wchar_t kMismatch[] =
    L"Chunks SplitOff / Merge: number of transferred chunks not matching desired number of chunks to be "
    L"transferred";

// Both engines' locks, the lower engine number's first.
struct EnginePairLock
{
    StockRefine::ScopedLock first;
    StockRefine::ScopedLock second;

    EnginePairLock(qnvEngine& a, qnvEngine& b)
    {
        qnvEngine* lower = a.GetEngineNumber() <= b.GetEngineNumber() ? &a : &b;
        qnvEngine* upper = lower == &a ? &b : &a;
        first = Lock(*lower);
        if (upper != lower)
            second = Lock(*upper);
    }
    static StockRefine::ScopedLock Lock(qnvEngine& engine)
    {
        StockRefine* refine = engine.GetStockRefine();
        return refine != nullptr ? refine->LockForEngineCall() : StockRefine::ScopedLock();
    }
};

void UpdateChunksOfEngine(qnvEngine& engine)
{
    if (!engine.HasWorkpiece())
        misc::ThrowNullPointerAccess();
    qnvWorkpiece* stock = engine.GetWorkpiece();
    qnvStockChangeRegion changed;
    stock->GetChunkDetection().UpdateChunksWithPostProcessing(engine.GetSimulationList(), changed, true, false, false);
    if (!changed.IsEmpty())
        engine.OnStockModified(changed, false);
}

void CheckDetection(qnvEngine& engine)
{
    if (!engine.HasWorkpiece())
        misc::ThrowNullPointerAccess();
    qnvWorkpiece* stock = engine.GetWorkpiece();
    qnvChunkDetection& detection = stock->GetChunkDetection();
    if (!detection.HasImplementation())
        return;
    DEBUG_CheckChunkDetectionDataConditionally(
        [&](const ChunkSubVolumeGrid*& grid, const LocalChunkRecords*& local, const std::vector<std::int32_t>*& lookup) {
            const ChunkDetectionDataView view = detection.GetDetectionData();
            grid = view.grid;
            local = view.localChunks;
            lookup = view.localToGlobal;
            return true;
        });
}

// The first world position of every moved source chunk, by its global id:
// one requested point per chunk, however many local pieces it has.
class MovedChunkPositions final : public MovedCellObserver
{
public:
    // Done once `wanted` chunks have their point.
    MovedChunkPositions(const qnvListSurface& surface, const std::vector<std::int32_t>& localToGlobal,
                        std::int32_t defaultGlobalId, std::map<std::int32_t, Position>& positions,
                        std::size_t wanted)
        : m_surface(surface), m_localToGlobal(localToGlobal), m_defaultGlobalId(defaultGlobalId),
          m_positions(positions), m_wanted(wanted)
    {
    }
    void OnCell(int i, int j, const qnvSurfaceElementList& nail, const std::vector<std::uint8_t>& matches) override
    {
        if (m_positions.size() >= m_wanted)
            return;
        for (std::size_t k = 0; k < nail.size(); ++k)
        {
            // Neighbouring elements mostly carry the id just seen.
            const std::int32_t id = nail[k].vertexData.chunkId;
            if (matches[k] == 0 || id == m_last)
                continue;
            m_last = id;
            const std::int32_t g = TranslateLocalChunkIdToGlobal(&m_localToGlobal, m_defaultGlobalId, id);
            if (g == -1 || m_positions.count(g) != 0)
                continue;
            const int d = static_cast<int>(m_surface.GetDirection().GetIndex());
            float p[3];
            p[(d + 1) % 3] = m_surface.GetScalingU().origin + m_surface.GetScalingU().spacing * static_cast<float>(i);
            p[(d + 2) % 3] = m_surface.GetScalingV().origin + m_surface.GetScalingV().spacing * static_cast<float>(j);
            p[d] = m_surface.GetBaseOffset() + nail[k].height;
            m_positions.emplace(g, Position(p[0], p[1], p[2]));
        }
    }

private:
    const qnvListSurface& m_surface;
    const std::vector<std::int32_t>& m_localToGlobal;
    const std::int32_t m_defaultGlobalId;
    std::map<std::int32_t, Position>& m_positions;
    const std::size_t m_wanted;
    std::int32_t m_last = -2;
};

// The move between the engines with everything both stocks must hear;
// a count mismatch is reported once everything is done.
void MoveChunks(qnvEngine& source, qnvEngine& target, const std::vector<std::int32_t>& ids, bool selectAll,
                std::int32_t mode)
{
    qnvExtFieldWorkpiece& from = GetExtFieldWorkpiece(source);
    qnvExtFieldWorkpiece& to = GetExtFieldWorkpiece(target);
    qnvStockChangeRegion changed;
    std::size_t found = 0;
    if (from.GetTurningSpindleState().IsOn())
    {
        if (mode == kMergeMode)
            throw misc::qnException(0, kTurningMerge);
        throw misc::qnException(0, L"Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::GetFieldUnsafe: Cannot "
                                   L"return non-existing turning-field!");
    }
    found = MoveChunksAndChunkDetectionData(from, to, selectAll, ids, mode, changed);
    changed.ApplyToWorkpiece(from);
    changed.ApplyToWorkpiece(to);
    if (!changed.IsEmpty())
    {
        to.SetChunksModified(to.GetChunksModified() || from.GetChunksModified());
        from.SetChunksModified(true);
    }
    CheckDetection(source);
    CheckDetection(target);
    source.OnStockModified(changed, true);
    target.OnStockModified(changed, true);
    from.InvalidateAll();
    to.InvalidateAll();
    if (!selectAll && found != ids.size())
    {
        ThrowIfThrowOnError(kMismatch);
        QNV_CHUNK_DEBUG_LINE("qnArdevalCore/src/qnvChunkSplitOff", 672,
                             L"Something is awry here - duplicate chunk ids in the list of ids to be transferred, "
                             L"non-existing but desired transfers, or internal bug");
    }
}

void CopyEngineAndMoveChunks(qnvEngine& source, qnvEngine& target, const std::vector<std::int32_t>& ids)
{
    qnvExtFieldWorkpiece& from = GetExtFieldWorkpiece(source);
    if (from.GetTurningSpindleState().IsOn())
        throw misc::qnException(0, L"Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::GetFieldUnsafe: Cannot "
                                   L"return non-existing turning-field!");
    {
        // The target's log gets the state it ends with, not the calls made on it here.
        qnvBinRecorderCallGuard targetCalls(target.GetRecorderHolder());
        qnSimulationCopyStream stream(1, qnSimulationCopyStream::kEngineBlockSize,
                                      qnSimulationCopyStream::kEngineBlockSize);
        SaveEngineState(source, stream);
        target.LoadEngineSnapshot(stream);
        MoveChunks(source, target, ids, false, kSplitOffMode);
    }
    qnvBinRecorder::SerializeSplitOffTarget(target);
}
} // namespace

qnvExtFieldWorkpiece& GetExtFieldWorkpiece(qnvEngine& engine)
{
    if (!engine.HasWorkpiece())
        misc::ThrowNullPointerAccess();
    qnvWorkpiece* stock = engine.GetWorkpiece();
    auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(stock);
    if (ext == nullptr)
        throw misc::qnException(
            0, L"Ardeval::qnvChunkSplitOff::GetExtFieldWorkpiece: MoveChunks not yet supported for 3axis model!");
    return *ext;
}

void FindChunksAtPositionsInStock(qnvWorkpiece& stock, const std::vector<Position>& positions, float tolerance,
                                  std::vector<std::int32_t>& ids)
{
    std::vector<SelectedNailPoint> points;
    for (const Position& p : positions)
    {
        const float at[3] = {p.x, p.y, p.z};
        qnvVolumeSelection::SelectNailPointsNearPosition(stock, at, tolerance, points);
    }
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    std::set<std::int32_t> found;
    for (const SelectedNailPoint& s : points)
    {
        const std::int32_t g = TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, s.chunkId);
        if (g != -1)
            found.insert(g);
    }
    ids.assign(found.begin(), found.end());
}

void FindChunksAtPositions(qnvEngine& engine, const std::vector<Position>& positions, float tolerance,
                           std::vector<std::int32_t>& ids)
{
    UpdateChunksOfEngine(engine);
    FindChunksAtPositionsInStock(*engine.GetWorkpiece(), positions, tolerance, ids);
}

void SplitOffChunksWithIds(qnvEngine& source, qnvEngine& target, const std::vector<std::int32_t>& ids)
{
    const EnginePairLock lock(source, target);
    GetExtFieldWorkpiece(source);
    UpdateChunksOfEngine(source);
    CopyEngineAndMoveChunks(source, target, ids);
    CheckDetection(source);
    CheckDetection(target);
}

void SplitOffClampedChunks(qnvEngine& source, const std::vector<Position>& positions, float tolerance,
                           qnvEngine& target)
{
    const EnginePairLock lock(source, target);
    GetExtFieldWorkpiece(source);
    UpdateChunksOfEngine(source);
    std::vector<std::int32_t> ids;
    FindChunksAtPositionsInStock(*source.GetWorkpiece(), positions, tolerance, ids);
    CopyEngineAndMoveChunks(source, target, ids);
}

void MergeChunksAfterSplit(qnvEngine& engine, qnvEngine& splitOff)
{
    const EnginePairLock lock(engine, splitOff);
    GetExtFieldWorkpiece(engine);
    // Refused before either detection is brought up to date, which with the
    // spindle on needs the turning field.
    if (GetExtFieldWorkpiece(splitOff).GetTurningSpindleState().IsOn())
        throw misc::qnException(0, kTurningMerge);
    UpdateChunksOfEngine(engine);
    UpdateChunksOfEngine(splitOff);
    {
        qnvBinRecorderCallGuard sourceCalls(splitOff.GetRecorderHolder());
        MoveChunks(splitOff, engine, {}, true, kMergeMode);
    }
    qnvBinRecorder::SerializeMergeSource(splitOff);
}

namespace internal
{
std::size_t MoveChunksAndChunkDetectionData(qnvExtFieldWorkpiece& source, qnvExtFieldWorkpiece& target,
                                            bool selectAll, const std::vector<std::int32_t>& ids,
                                            std::int32_t mode, qnvStockChangeRegion& changed)
{
    qnvChunkDetection& sourceDetection = source.GetChunkDetection();
    qnvChunkDetection& targetDetection = target.GetChunkDetection();
    const GlobalChunkIdLookup sl = sourceDetection.GetGlobalChunkIdLookup();
    const GlobalChunkIdLookup tl = targetDetection.GetGlobalChunkIdLookup();
    std::vector<std::int32_t> S = *sl.localToGlobal;
    std::vector<std::int32_t> T = *tl.localToGlobal;
    const std::int32_t sDefault = sl.defaultGlobalId;
    const std::int32_t tDefault = tl.defaultGlobalId;

    const SelectAll all;
    const SelectGlobalChunkIds chosen(&S, ids, sDefault);
    const ChunkIdSelector& selector = selectAll ? static_cast<const ChunkIdSelector&>(all) : chosen;
    const GlobalIdTranslator global(&S, &T, selector, sDefault, tDefault);
    LocalIdTranslator local(&S, &T);
    std::set<std::int32_t> movedGlobals;
    if (selector.IsSelected(0) && sDefault != -1)
        movedGlobals.insert(sDefault);
    for (std::size_t l = 1; l <= S.size(); ++l)
        if (selector.IsSelected(static_cast<std::int32_t>(l)))
        {
            local.AcquireTargetLocalForSourceLocal(static_cast<std::int32_t>(l));
            if (S[l - 1] != -1)
                movedGlobals.insert(S[l - 1]);
        }

    // Every refusal before the first element moves, over all three directions.
    const SurfaceElementConstFunctorFromIdSelector predicate(selector);
    for (int d = 0; d < 3; ++d)
    {
        CheckTransfer(source.GetSurface(d), target.GetSurface(d), predicate, mode);
        if (mode == kMergeMode && !HaveIdenticalDefaultNails(source.GetSurface(d), target.GetSurface(d)))
            throw misc::qnException(0, L"Ardeval::qnvChunkSplitOff::internal::TransferNailpoints: Chunk move: Source "
                                       L"and target must have identical default nails");
    }
    std::map<std::int32_t, Position> positions;
    float boxes[3][6];
    for (int d = 0; d < 3; ++d)
    {
        MovedChunkPositions observer(source.GetSurface(d), S, sDefault, positions, movedGlobals.size());
        cadcam::qn3dBoundingBox<float> box;
        TransferNailpoints(source.GetSurface(d), target.GetSurface(d), predicate, local, mode, box, &observer);
        const float b[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
        std::copy(b, b + 6, boxes[d]);
    }
    const float noTurning[4] = {3e38f, 3e38f, -3e38f, -3e38f};
    changed.AddDirectionBoxes(boxes, noTurning, 2);

    // The moved chunks take their translated ids in the target at their
    // points; the source keeps the others' ids through its recomputation.
    // Earlier requests of the target stay, so that chunks merged before keep their ids.
    qnvChunkDetection::RequestedIds requested = targetDetection.GetRequestedChunkIds();
    for (const auto& p : positions)
    {
        const std::int32_t g = p.first;
        const std::int32_t t = global.GetTargetGlobalForSourceGlobal(g);
        if (t > 0)
            requested[p.second] = t;
    }
    if (!requested.empty())
    {
        ArdevalUtil::qnFieldCoordinateScaling sx, sy, sz;
        target.GetFieldScaling(sx, sy, sz);
        const float radius = targetDetection.GetRequestedChunkIds().empty()
                                 ? 0.01f * std::min(sx.spacing, std::min(sy.spacing, sz.spacing))
                                 : targetDetection.GetRequestRadius();
        targetDetection.SetRequestedChunkIdsAtPositions(requested, radius);
    }
    return global.GetMappedCount();
}
} // namespace internal
} // namespace qnvChunkSplitOff
} // namespace Ardeval
