/*
 * Moves chunks from one engine's stock to another's, either splitting chosen chunks off or merging
 * a split-off stock back. An entry point locks both engines, updates the chunk detection, resolves
 * what is to move and then transfers nail points, detection data and chunk ids together. For a
 * split, the target is first loaded with a copy of the source's state; for a merge, everything in
 * the split-off stock is moved. Changes collect in a shared region object that is afterwards
 * applied to both stocks and reported to both engines. The checks for a transfer run before its
 * first nail element moves, so a refusal there leaves the nails as they were.
 */
#include <qnArdevalCore/chunks/qnvChunkSplitOff.h>

#include "qnvChunkDebugLine.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionChecks.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/chunks/qnvChunkFloodFill.h>
#include <qnArdevalCore/chunks/qnvChunkSplitOffTurning.h>
#include <qnArdevalCore/chunks/qnvChunkSubVolume.h>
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
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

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

// The box holds two minima followed by two maxima, in the profile plane of the given axis. Extents
// about different axes cannot be merged into one rectangle, so a new axis is accepted only while
// no turning change is recorded.
void qnvStockChangeRegion::AddTurningChange(const float box[4], std::int32_t axis)
{
    // Emptiness is recognised by the exact start values, which works because they are assigned and
    // not computed.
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
        // An inverted box marks a direction without change and is skipped; merging it could only
        // distort the corners.
        if (b[0] > b[3] || b[1] > b[4] || b[2] > b[5])
            continue;
        // Surface axes (U, V, along the nail) to world axes.
        const int world[3] = {(d + 1) % 3, (d + 2) % 3, d};
        // For d = 1 the table is {2, 0, 1}: the first box entry is a z value, the second x and the
        // third y. Entries 3 to 5 hold the maxima in the same order.
        for (int a = 0; a < 3; ++a)
        {
            minCorner[world[a]] = std::min(minCorner[world[a]], b[a]);
            maxCorner[world[a]] = std::max(maxCorner[world[a]], b[3 + a]);
        }
    }
    if (turningBox[0] <= turningBox[2] && turningBox[1] <= turningBox[3])
        AddTurningChange(turningBox, axis);
}

// Passes the collected extents on to the renderer of one stock; it does not move any material.
// Other stock types are left alone. The 3D corners and the turning rectangle are tested
// separately, since either can be empty while the other is not.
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
    if (rotationalMin[0] <= rotationalMax[0] && rotationalMin[1] <= rotationalMax[1])
        ext->GetRotationalFieldInstance().NotifyRendererOfChange(cadcam::qn2dBoundingBox<float>(
            cadcam::qnTPoint2d<float>(rotationalMin[0], rotationalMin[1]),
            cadcam::qnTPoint2d<float>(rotationalMax[0], rotationalMax[1])));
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
        // The same engine passed twice is locked once.
        if (upper != lower)
            second = Lock(*upper);
    }
    static StockRefine::ScopedLock Lock(qnvEngine& engine)
    {
        // An engine without a StockRefine yields an empty lock, so nothing is held for it.
        StockRefine* refine = engine.GetStockRefine();
        return refine != nullptr ? refine->LockForEngineCall() : StockRefine::ScopedLock();
    }
};

// Has to run before ids are read from the lookup, because earlier cuts may have separated or
// renumbered chunks. The update can change the stock itself, and such a change is passed on to the
// engine at once.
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
    // The data view is fetched inside the callback, so the check itself decides whether the
    // pointers are needed.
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
    // Called for a cell while its chunk elements move. It records the world position of the first
    // matching element of a chunk that has none yet, and these positions later become the target's
    // id requests.
    void OnCell(int i, int j, const qnvSurfaceElementList& nail, const std::vector<std::uint8_t>& matches) override
    {
        if (m_positions.size() >= m_wanted)
            return;
        for (std::size_t k = 0; k < nail.size(); ++k)
        {
            // Neighbouring elements mostly carry the id just seen.
            const std::int32_t id = nail[k].vertexData.chunkId;
            // The matches list runs parallel to the nail, with 0 marking an element that does not
            // move.
            if (matches[k] == 0 || id == m_last)
                continue;
            // Remembered before the translation, so that a run of elements whose id has no global
            // chunk is also looked up just once.
            m_last = id;
            const std::int32_t g = TranslateLocalChunkIdToGlobal(&m_localToGlobal, m_defaultGlobalId, id);
            if (g == -1 || m_positions.count(g) != 0)
                continue;
            const int d = static_cast<int>(m_surface.GetDirection().GetIndex());
            // U and V run along the two world axes after the nail direction. For direction 1, i
            // gives z, j gives x, and the height above the base offset gives y.
            float p[3];
            p[(d + 1) % 3] = m_surface.GetScalingU().origin + m_surface.GetScalingU().spacing * static_cast<float>(i);
            p[(d + 2) % 3] = m_surface.GetScalingV().origin + m_surface.GetScalingV().spacing * static_cast<float>(j);
            p[d] = m_surface.GetBaseOffset() + nail[k].height;
            m_positions.emplace(g, Position(p[0], p[1], p[2]));
        }
    }

    bool IsDone() const override { return m_positions.size() >= m_wanted; }

private:
    // The surface, the lookup and the position map are held by reference and must outlive the
    // observer. The map is shared by the observers of all three directions.
    const qnvListSurface& m_surface;
    const std::vector<std::int32_t>& m_localToGlobal;
    const std::int32_t m_defaultGlobalId;
    std::map<std::int32_t, Position>& m_positions;
    const std::size_t m_wanted;
    // Starts at -2, apart from the -1 used for no chunk, so that the first element is not taken
    // for a repeat.
    std::int32_t m_last = -2;
};

// The milling detection of a stock whose detection exists; none otherwise.
// The facade hands its implementation out read-only; the move writes its
// data under the engine locks.
qnvChunkDetectionMilling* MillingDetectionOf(qnvChunkDetection& detection)
{
    if (!detection.HasImplementation())
        return nullptr;
    auto* implementation = dynamic_cast<qnvChunkDetectionMillingAndTurning*>(
        &const_cast<qnvChunkDetectionImplementation&>(std::as_const(detection).GetImplementation()));
    // While turning is active the milling data is not the data in use, so it is treated as absent
    // and the callers leave it alone.
    if (implementation == nullptr || implementation->IsTurningNow())
        return nullptr;
    // A missing milling detection shows itself as an exception here. It becomes a null result,
    // since the move can go on without one.
    try
    {
        return &implementation->GetCurrentMillingDetection();
    }
    catch (const misc::qnException&)
    {
        return nullptr;
    }
}

// Whether every target local id the translator took is free in the
// detection's own lookup, as in the lookup the translator was built on.
bool TakesFreeSlots(const LocalIdTranslator& local, std::size_t sourceCount, const std::vector<std::int32_t>& own)
{
    for (std::size_t l = 1; l <= sourceCount; ++l)
    {
        const std::int32_t t = local.GetTargetLocalForSourceLocal(static_cast<std::int32_t>(l));
        // Slots beyond the end of the table do not exist yet and count as free. With own = {5,
        // -1}, target id 1 is taken, 2 is free and 3 lies past the end. Ids of 0 or below mean
        // that the source id was not translated.
        if (t > 0 && static_cast<std::size_t>(t) <= own.size() && own[static_cast<std::size_t>(t - 1)] != -1)
            return false;
    }
    return true;
}

// The moved chunks' sub-volume ids, records and lookup entries follow their
// nail points, so that the next update continues them in the target instead
// of finding them anew; the pending counts report the move with that update.
// Only where both stocks already have a milling detection: a fresh
// detection finds every chunk at its first update.
void MoveDetectionData(qnvChunkDetection& sourceDetection, qnvChunkDetection& targetDetection,
                       const ChunkIdSelector& selector, const LocalIdTranslator& local, std::size_t sourceCount)
{
    qnvChunkDetectionMilling* from = MillingDetectionOf(sourceDetection);
    qnvChunkDetectionMilling* to = MillingDetectionOf(targetDetection);
    // The translator was built on the lookups the callers see, while this data uses the
    // detections' own. Matching sizes and free target slots are needed for its ids to fit here.
    // Otherwise nothing is moved, and the position requests alone carry the ids over.
    if (from == nullptr || to == nullptr || from == to || sourceCount != from->localToGlobal.size() ||
        !TakesFreeSlots(local, sourceCount, to->localToGlobal))
        return;
    const ChunkDetectionDataView s = {&from->grid, &from->localChunks, &from->localToGlobal, &from->defaultGlobalId};
    const ChunkDetectionDataView t = {&to->grid, &to->localChunks, &to->localToGlobal, &to->defaultGlobalId};
    MoveChunkDetectionData(s, t, local);
    // The detections number their chunks apart from the ids callers see,
    // which position requests give them: the lookups move in their own ids.
    std::vector<std::int32_t> S = from->localToGlobal;
    // The entries are changed in copies and swapped in afterwards, so an exception during the
    // translation leaves both lookups as they were.
    std::vector<std::int32_t> T = to->localToGlobal;
    const GlobalIdTranslator own(&S, &T, selector, from->defaultGlobalId, to->defaultGlobalId);
    const std::size_t m = own.GetMappedCount();
    if (m == 0)
        return;
    TranslateLookupEntries(S, T, local, own);
    from->localToGlobal.swap(S);
    to->localToGlobal.swap(T);
    // Local id 0 stands for the default global id, which has no entry in the table and must be
    // moved by itself. The source then has no default chunk any more.
    if (selector.IsSelected(0) && from->defaultGlobalId != -1)
    {
        to->defaultGlobalId = own.GetTargetGlobalForSourceGlobal(from->defaultGlobalId);
        from->defaultGlobalId = -1;
    }
    // The first number counts chunks gained and the second chunks lost: the source loses m, the
    // target gains m.
    from->AddPendingChunkCountChanges(0, static_cast<std::int64_t>(m));
    to->AddPendingChunkCountChanges(static_cast<std::int64_t>(m), 0);
    // The ids callers see are read anew from the moved lookups.
    for (qnvChunkDetection* d : {&sourceDetection, &targetDetection})
        d->SetRequestedChunkIdsAtPositions(d->GetRequestedChunkIds(), d->GetRequestRadius());
}

// The move between the engines with everything both stocks must hear;
// a count mismatch is reported once everything is done.
void MoveChunks(qnvEngine& source, qnvEngine& target, const std::vector<std::int32_t>& ids, bool selectAll,
                std::int32_t mode)
{
    qnvExtFieldWorkpiece& from = GetExtFieldWorkpiece(source);
    qnvExtFieldWorkpiece& to = GetExtFieldWorkpiece(target);
    qnvStockChangeRegion changed;
    // Both variants return the number of global chunks they could map, which is compared with the
    // requested number at the end.
    const std::size_t found =
        from.GetTurningSpindleState().IsOn()
            ? MoveChunksAndChunkDetectionDataTurning(from, to, selectAll, ids, mode, changed, source.GetSimulationList())
            : MoveChunksAndChunkDetectionData(from, to, selectAll, ids, mode, changed);
    changed.ApplyToWorkpiece(from);
    changed.ApplyToWorkpiece(to);
    if (!changed.IsEmpty())
    {
        // The source's flag has to be read before it is set to true in the next line; in the other
        // order the target would always be flagged.
        to.SetChunksModified(to.GetChunksModified() || from.GetChunksModified());
        from.SetChunksModified(true);
    }
    CheckDetection(source);
    CheckDetection(target);
    source.OnStockModified(changed, true);
    target.OnStockModified(changed, true);
    from.InvalidateAll();
    to.InvalidateAll();
    // The comparison uses the length of the list and not its distinct ids. For {4, 4} one chunk is
    // found against two requested, which counts as a mismatch. The stocks have already been
    // changed when this throws.
    if (!selectAll && found != ids.size())
    {
        ThrowIfThrowOnError(kMismatch);
        QNV_CHUNK_DEBUG_LINE("qnArdevalCore/src/qnvChunkSplitOff", 672,
                             L"Something is awry here - duplicate chunk ids in the list of ids to be transferred, "
                             L"non-existing but desired transfers, or internal bug");
    }
}

// Gives the target the complete state of the source and then moves the chosen chunks, so whatever
// the target held before is replaced. Grids, base offsets and default nails agree because of this
// copy.
void CopyEngineAndMoveChunks(qnvEngine& source, qnvEngine& target, const std::vector<std::int32_t>& ids)
{
    qnvExtFieldWorkpiece& from = GetExtFieldWorkpiece(source);
    // With the spindle on, pending turning changes are brought into the field first, so that the
    // saved state contains them.
    if (from.GetTurningSpindleState().IsOn())
        from.GetRotationalFieldInstance().GetUpdatedField(true);
    {
        // The target's log gets the state it ends with, not the calls made on it here.
        qnvBinRecorderCallGuard targetCalls(target.GetRecorderHolder());
        qnSimulationCopyStream stream(1, qnSimulationCopyStream::kEngineBlockSize,
                                      qnSimulationCopyStream::kEngineBlockSize);
        SaveEngineState(source, stream);
        target.LoadEngineSnapshot(stream);
        MoveChunks(source, target, ids, false, kSplitOffMode);
    }
    // Stands outside the scope above, so the guard has ended and the target's final state can be
    // recorded.
    qnvBinRecorder::SerializeSplitOffTarget(target);
}
} // namespace

// Also serves as a precondition check: the entry points call it before any update, so an engine
// without a stock or with an unsuitable one is refused while everything is still unchanged.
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

// Yields the global ids near the positions, distinct and in ascending order, and replaces the
// previous content of ids. It uses the detection as it stands, so callers update it first.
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
        // The set matters for splitting: several points usually hit the same chunk, and a repeated
        // id would upset the later count comparison.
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

// Resolves the positions to ids under the same lock as the move, so the ids cannot go stale in
// between. If no chunk lies near a position, the list is empty, and the target is still loaded
// with the source's state.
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
        // The split-off engine is the source here and the main engine the target. With everything
        // selected the id list stays empty, and the comparison of counts does not apply.
        MoveChunks(splitOff, engine, {}, true, kMergeMode);
    }
    qnvBinRecorder::SerializeMergeSource(splitOff);
}

namespace internal
{
namespace
{
// Moves the translated face ids of both sides along one direction and closes the gaps in the
// source while keeping its order. With {2, 5, 7} and 5 translated to 9, the source keeps {2, 7}
// and the target gains 9 at its end. Ids that translate to 0 or below stay.
template <typename Translate>
void MoveFaceIds(ChunkSubVolume& source, ChunkSubVolume& target, int direction, const Translate& translate)
{
    for (int side = 0; side < 2; ++side)
    {
        std::vector<std::int32_t>& from = source.record.faceIds[direction][side];
        std::vector<std::int32_t>& to = target.record.faceIds[direction][side];
        FacePointKeys& fromKeys = source.faceKeys[direction][side];
        FacePointKeys& toKeys = target.faceKeys[direction][side];
        // Face points pair entry by entry with their ids; lists out of step
        // pair by position instead.
        const bool keyed = fromKeys.size() == from.size() && toKeys.size() == to.size();
        if (!keyed)
        {
            fromKeys.clear();
            toKeys.clear();
        }
        std::size_t kept = 0;
        for (std::size_t k = 0; k < from.size(); ++k)
        {
            const std::int32_t t = translate(from[k]);
            if (t <= 0)
            {
                if (keyed)
                    fromKeys[kept] = fromKeys[k];
                from[kept++] = from[k];
                continue;
            }
            to.push_back(t);
            if (keyed)
                toKeys.push_back(fromKeys[k]);
        }
        from.resize(kept);
        if (keyed)
            fromKeys.resize(kept);
    }
}

bool IsFaceless(const ChunkSubVolume& cell)
{
    for (const auto& axis : cell.record.faceIds)
        if (!axis[0].empty() || !axis[1].empty())
            return false;
    return true;
}

// Walks both grids in step, moving ids, records and faces from a sub-volume to the one at the same
// index. This is correct only if both grids have the same counts, hence the exception when they
// differ.
template <typename Translate>
void MoveSubVolumeData(const ChunkDetectionDataView& source, const ChunkDetectionDataView& target,
                       const Translate& translate)
{
    if (source.grid == nullptr || target.grid == nullptr)
        return;
    ChunkSubVolumeGrid& from = *source.grid;
    ChunkSubVolumeGrid& to = *target.grid;
    if (from.GetCountX() != to.GetCountX() || from.GetCountY() != to.GetCountY() || from.GetCountZ() != to.GetCountZ())
        throw misc::qnException(0, L"Ardeval::qnvChunkSplitOff::internal::MoveChunkDetectionData: the sub-volume "
                                   L"grids of source and target differ");
    const std::size_t n = from.ElementCount();
    std::vector<std::int32_t> released(1);
    for (std::size_t index = 0; index < n; ++index)
    {
        ChunkSubVolume& o = from[index];
        // Without ids and faces a sub-volume has nothing to give.
        if (o.localIds.empty() && IsFaceless(o))
            continue;
        ChunkSubVolume& u = to[index];
        bool moved = false;
        std::size_t kept = 0;
        for (std::size_t k = 0; k < o.localIds.size(); ++k)
        {
            const std::int32_t j = o.localIds[k];
            const std::int32_t t = translate(j);
            if (t == -1)
            {
                o.localIds[kept++] = j;
                continue;
            }
            const std::int64_t slot = static_cast<std::int64_t>(j) - 1;
            if (source.localChunks != nullptr && source.localChunks->HasData(slot))
            {
                // The record is copied before the release, which would otherwise take it away, and
                // it gets its new id before it is stored. Slots are id minus one, whereas the
                // release expects the id itself.
                LocalChunkInfo info = source.localChunks->GetData(slot);
                info.id = t;
                released[0] = j;
                source.localChunks->ReleaseDataForIds(released);
                if (target.localChunks != nullptr)
                    target.localChunks->SetData(static_cast<std::int64_t>(t) - 1, info);
            }
            else
                QNV_CHUNK_DEBUG_LINE("qnArdevalCore/src/qnvChunkSplitOff", 208,
                                     L"Chunk Detection: invalid internal data state");
            u.localIds.push_back(t);
            moved = true;
        }
        o.localIds.resize(kept);
        // The connection rebuild passes over sub-volumes without ids.
        if (moved && kept == 0)
            for (FaceConnectionSet& c : o.record.connections)
                c.clear();
        // State 1 passes entirely to the target and leaves 0 behind, which relies on such a
        // sub-volume keeping nothing of its own. Another nonzero state becomes -1 on both sides,
        // and 0 is left alone in both.
        if (moved && o.fillState == 1)
        {
            o.fillState = 0;
            u.fillState = 1;
        }
        else if (moved && o.fillState != 0)
            o.fillState = u.fillState = -1;
        // Done even when no id moved, because a sub-volume can hold face ids of a chunk without
        // listing that chunk itself.
        for (int d = 0; d < 3; ++d)
            MoveFaceIds(o, u, d, translate);
    }
    // Connections are derived from the face ids, so they are rebuilt once at the end, when every
    // sub-volume has its final ids.
    UpdateAllFaceConnections(from);
    UpdateAllFaceConnections(to);
}

} // namespace

void MoveTranslatedFaceIds(ChunkSubVolume& source, ChunkSubVolume& target, int direction,
                           const ChunkIdTranslator& translator)
{
    MoveFaceIds(source, target, direction, [&](std::int32_t id) { return translator.Translate(id); });
}

void MoveChunkDetectionData(const ChunkDetectionDataView& source, const ChunkDetectionDataView& target,
                            const ChunkIdTranslator& translator)
{
    // The local translator's ids inline, every other through its interface.
    if (const auto* local = dynamic_cast<const LocalIdTranslator*>(&translator))
        MoveSubVolumeData(source, target, [local](std::int32_t id) { return local->GetTargetLocalForSourceLocal(id); });
    else
        MoveSubVolumeData(source, target, [&](std::int32_t id) { return translator.Translate(id); });
}

// Carries out a milling move in fixed steps: choose and translate ids, check all directions, move
// the nail points, move the detection data, then request the translated ids in the target. Returns
// the number of distinct global chunks mapped, not the number of local pieces.
std::size_t MoveChunksAndChunkDetectionData(qnvExtFieldWorkpiece& source, qnvExtFieldWorkpiece& target,
                                            bool selectAll, const std::vector<std::int32_t>& ids,
                                            std::int32_t mode, qnvStockChangeRegion& changed)
{
    qnvChunkDetection& sourceDetection = source.GetChunkDetection();
    qnvChunkDetection& targetDetection = target.GetChunkDetection();
    const GlobalChunkIdLookup sl = sourceDetection.GetGlobalChunkIdLookup();
    const GlobalChunkIdLookup tl = targetDetection.GetGlobalChunkIdLookup();
    // Copies, because the selector and the translators keep pointers to these tables while the
    // detections' own lookups are changed further down. They must live until the last translation.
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
    // Local ids start at 1. With S = {3, -1, 3} and everything selected, three target slots are
    // acquired but only global 3 is noted, so the observer below may stop after one position.
    for (std::size_t l = 1; l <= S.size(); ++l)
        if (selector.IsSelected(static_cast<std::int32_t>(l)))
        {
            local.AcquireTargetLocalForSourceLocal(static_cast<std::int32_t>(l));
            if (S[l - 1] != -1)
                movedGlobals.insert(S[l - 1]);
        }

    // Every refusal before the first element moves, over all three directions.
    const SurfaceElementConstFunctorFromIdSelector predicate(selector);
    // A separate loop, so that a problem in the third direction is found before the first
    // direction has lost elements, which would leave the three views of the stock contradicting
    // each other.
    for (int d = 0; d < 3; ++d)
    {
        CheckTransfer(source.GetSurface(d), target.GetSurface(d), predicate, mode);
        // Needed for a merge only: in a split the target was loaded from the source just before,
        // so its default nails come from there.
        if (mode == kMergeMode && !HaveIdenticalDefaultNails(source.GetSurface(d), target.GetSurface(d)))
            throw misc::qnException(0, L"Ardeval::qnvChunkSplitOff::internal::TransferNailpoints: Chunk move: Source "
                                       L"and target must have identical default nails");
    }
    std::map<std::int32_t, Position> positions;
    float boxes[3][6];
    for (int d = 0; d < 3; ++d)
    {
        // A new observer per direction, but with the same map: a later direction adds a position
        // only for chunks the earlier ones did not supply.
        MovedChunkPositions observer(source.GetSurface(d), S, sDefault, positions, movedGlobals.size());
        cadcam::qn3dBoundingBox<float> box;
        TransferCheckedNailpoints(source.GetSurface(d), target.GetSurface(d), predicate, local, mode, box, &observer);
        const float b[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
        std::copy(b, b + 6, boxes[d]);
    }
    MoveDetectionData(sourceDetection, targetDetection, selector, local, S.size());
    // An inverted rectangle, which AddDirectionBoxes skips, so the axis passed with it has no
    // effect.
    const float noTurning[4] = {3e38f, 3e38f, -3e38f, -3e38f};
    changed.AddDirectionBoxes(boxes, noTurning, 2);

    // The moved chunks take their translated ids in the target at their
    // points; the source keeps the others' ids through its recomputation.
    // Earlier requests of the target stay, so that chunks merged before keep their ids.
    qnvChunkDetection::RequestedIds requested = targetDetection.GetRequestedChunkIds();
    for (const auto& p : positions)
    {
        const std::int32_t g = p.first;
        // The target may already use the source's global number for another chunk, so the id is
        // translated before it is requested.
        const std::int32_t t = global.GetTargetGlobalForSourceGlobal(g);
        if (t > 0)
            requested[p.second] = t;
    }
    if (!requested.empty())
    {
        ArdevalUtil::qnFieldCoordinateScaling sx, sy, sz;
        target.GetFieldScaling(sx, sy, sz);
        // A radius already in use by earlier requests is kept, since they depend on it. Otherwise
        // it is one percent of the smallest grid spacing: spacings 0.2, 0.1 and 0.5 give 0.001,
        // small enough not to reach a neighbouring nail.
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
