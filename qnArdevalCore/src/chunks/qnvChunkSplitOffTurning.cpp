#include <qnArdevalCore/chunks/qnvChunkSplitOffTurning.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkSplitOffIds.h>
#include <qnArdevalCore/chunks/qnvNailPointTransfer.h>
#include <qnArdevalCore/chunks/qnvVolumeSelection.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnException.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace Ardeval
{
namespace qnvChunkSplitOff
{
namespace internal
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

// The same ids and lookup, owned: the facade's vectors change with its next update.
struct OwnedLookup
{
    std::vector<std::int32_t> localToGlobal;
    std::vector<std::int32_t> marks;
    GlobalChunkIdLookup lookup;

    explicit OwnedLookup(const GlobalChunkIdLookup& from)
    {
        if (from.localToGlobal != nullptr)
            localToGlobal = *from.localToGlobal;
        if (from.marks != nullptr)
            marks = *from.marks;
        lookup = {&localToGlobal, &marks, from.defaultGlobalId, from.defaultMark};
    }
    OwnedLookup(const OwnedLookup&) = delete;
    OwnedLookup& operator=(const OwnedLookup&) = delete;
};

// (axial, radius) of a world point about the axis.
cadcam::qnTPoint2d<float> Profile(const Point& p, std::int32_t axis)
{
    return qnvTurningTransformations::GetAxialRadial(p, axis);
}

float SquaredDistance(const cadcam::qnTPoint2d<float>& a, const cadcam::qnTPoint2d<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The world point of the first element of every turning chunk, by its
// global id: each stock asks for the ids it keeps or gets at those points
// once the nails moved.
void FirstTurningPoints(const qnvRotationalField& field, std::int32_t axis, const GlobalChunkIdLookup& lookup,
                        std::map<std::int32_t, Point>& points)
{
    // Radial nails run in radius at an axial position, axial nails the other way.
    const qnvTDexelField1d* fields[2] = {field.radialNails.get(), field.axialNails.get()};
    for (int f = 0; f < 2; ++f)
    {
        const qnvTDexelField1d& nails = *fields[f];
        for (std::int32_t k = 0; k < nails.GetCount(); ++k)
            for (const qnvSurfaceElement& e : nails.GetNail(k))
            {
                const std::int32_t g =
                    TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, e.vertexData.chunkId);
                if (g == -1 || points.count(g) != 0)
                    continue;
                const float across = nails.scaling.origin + nails.scaling.spacing * static_cast<float>(k);
                const float along = nails.baseOffset + e.height;
                const float axial = f == 0 ? across : along, radius = f == 0 ? along : across;
                points.emplace(g, qnvTurningTransformations::Transform_From_TurningAxisIsX_System(
                                      Point(axial, 0.0f, radius), axis));
            }
    }
}

// The requests of the detection with the ids at their points added.
void RequestIdsAtPoints(qnvChunkDetection& detection, const std::map<std::int32_t, Point>& points, float spacing)
{
    if (points.empty())
        return;
    qnvChunkDetection::RequestedIds requested = detection.GetRequestedChunkIds();
    for (const auto& p : points)
        requested[p.second] = p.first;
    const float radius = detection.GetRequestedChunkIds().empty() ? 0.01f * spacing : detection.GetRequestRadius();
    detection.SetRequestedChunkIdsAtPositions(requested, radius);
}

void MarkGroupsStale(qnvRotationalField& field)
{
    for (qnvTDexelField1d* nails : {field.radialNails.get(), field.axialNails.get()})
        if (nails->groupTable != nullptr)
            nails->groupTable->MarkAllChanged();
}

void CheckSameNailCounts(const qnvRotationalField& source, const qnvRotationalField& target)
{
    if (source.radialNails->nails.size() != target.radialNails->nails.size() ||
        source.axialNails->nails.size() != target.axialNails->nails.size())
        throw misc::qnException(0, L"Cannot transfer nails in qnvEngine::TransferNailsWithIds!");
}
} // namespace

void CollectChunksAtMovedTurningMaterial(qnvExtFieldWorkpiece& source, const GlobalChunkIdLookup& lookup,
                                         const qnvRotationalField& sourceField,
                                         const qnvRotationalField& targetField, std::vector<std::int32_t>& ids)
{
    ids.clear();
    const std::int32_t axis = source.GetRotationalFieldInstance().GetTurningAxis();
    const float distance = 1.1f * source.GetPrecision();
    std::set<std::int32_t> decided, chosen;
    // The walk ends once every chunk of the lookup is decided.
    std::set<std::int32_t> known;
    if (lookup.localToGlobal != nullptr)
        known.insert(lookup.localToGlobal->begin(), lookup.localToGlobal->end());
    known.insert(lookup.defaultGlobalId);
    known.erase(-1);
    std::vector<SelectedNailPoint> near;
    for (int d = 0; d < 3 && decided.size() < known.size(); ++d)
    {
        const qnvListSurface& surface = source.GetSurface(d);
        const ArdevalUtil::qnFieldCoordinateScaling& su = surface.GetScalingU();
        const ArdevalUtil::qnFieldCoordinateScaling& sv = surface.GetScalingV();
        for (int i = 0; i < surface.GetCountU() && decided.size() < known.size(); ++i)
            for (int j = 0; j < surface.GetCountV(); ++j)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                if (nail == nullptr)
                    continue;
                std::int32_t last = -2;
                for (const qnvSurfaceElement& e : *nail)
                {
                    // Neighbouring elements mostly carry the id just seen.
                    if (e.vertexData.chunkId == last)
                        continue;
                    last = e.vertexData.chunkId;
                    const std::int32_t g =
                        TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, last);
                    if (g == -1 || !decided.insert(g).second)
                        continue;
                    float p[3];
                    p[(d + 1) % 3] = su.origin + su.spacing * static_cast<float>(i);
                    p[(d + 2) % 3] = sv.origin + sv.spacing * static_cast<float>(j);
                    p[d] = surface.GetBaseOffset() + e.height;
                    const cadcam::qnTPoint2d<float> at = Profile(Point(p[0], p[1], p[2]), axis);
                    near.clear();
                    qnvVolumeSelection::SelectRotationalNailPointsNearPosition(sourceField, axis, p, distance, near);
                    float nearest = 3e38f;
                    for (const SelectedNailPoint& s : near)
                        nearest = std::min(nearest, SquaredDistance(Profile(Point(s.x, s.y, s.z), axis), at));
                    near.clear();
                    qnvVolumeSelection::SelectRotationalNailPointsNearPosition(targetField, axis, p, distance, near);
                    for (const SelectedNailPoint& s : near)
                        if (SquaredDistance(Profile(Point(s.x, s.y, s.z), axis), at) < nearest)
                        {
                            chosen.insert(g);
                            break;
                        }
                }
            }
    }
    ids.assign(chosen.begin(), chosen.end());
}

std::size_t MoveChunksAndChunkDetectionDataTurning(qnvExtFieldWorkpiece& source, qnvExtFieldWorkpiece& target,
                                                   bool selectAll, const std::vector<std::int32_t>& ids,
                                                   std::int32_t mode, qnvStockChangeRegion& changed,
                                                   qnvSimulationList* list)
{
    if (mode == kMergeMode)
        throw misc::qnException(0, L"Ardeval::qnvChunkSplitOff::internal::MoveChunksAndChunkDetectionDataTurning: "
                                   L"Moving chunks does not yet support turning mode");
    // Every refusal before anything moves.
    qnvTurningSpindleState& sourceSpindle = source.GetTurningSpindleState();
    const std::int32_t spindleMode = sourceSpindle.mode;
    sourceSpindle.mode = 0;
    const bool forcedOn = sourceSpindle.IsOn();
    sourceSpindle.mode = spindleMode;
    // The milling chunks are found with the spindle off, which the setting would overrule.
    if (forcedOn)
        throw misc::qnException(0, L"Ardeval::qnvChunkSplitOff::internal::MoveChunksAndChunkDetectionDataTurning: "
                                   L"the setting \"TurningSpindle\" keeps the turning spindle on");
    const SelectAll every;
    const SurfaceElementConstFunctorFromIdSelector anyElement(every);
    for (int d = 0; d < 3; ++d)
        CheckTransfer(source.GetSurface(d), target.GetSurface(d), anyElement, mode);

    qnvUpdatedRenderable_RotationalFieldInstance& from = source.GetRotationalFieldInstance();
    qnvUpdatedRenderable_RotationalFieldInstance& to = target.GetRotationalFieldInstance();
    // Turning cuts not yet in the milling model reach it now: once the field's
    // nails moved, writing them back would take the moved material out of the
    // list surfaces before their own transfer.
    source.FlushPendingCuts();
    qnvRotationalField& sourceField = from.GetUpdatedField(true);
    const std::int32_t axis = from.GetTurningAxis();
    qnvRotationalField& targetField = to.GetUpdatedField(true);
    CheckSameNailCounts(sourceField, targetField);

    const OwnedLookup turning(source.GetChunkDetection().GetGlobalChunkIdLookup());
    std::map<std::int32_t, Point> keptPoints, movedPoints;
    FirstTurningPoints(sourceField, axis, turning.lookup, keptPoints);
    // Select-all names every chunk the nails carry.
    std::vector<std::int32_t> all;
    if (selectAll)
        for (const auto& p : keptPoints)
            all.push_back(p.first);
    const std::vector<std::int32_t>& chosen = selectAll ? all : ids;
    for (std::int32_t id : chosen)
    {
        const auto p = keptPoints.find(id);
        if (p == keptPoints.end())
            continue;
        movedPoints.insert(*p);
        keptPoints.erase(p);
    }
    TransferNailsWithIds(chosen, sourceField.radialNails->nails, targetField.radialNails->nails, turning.lookup);
    TransferNailsWithIds(chosen, sourceField.axialNails->nails, targetField.axialNails->nails, turning.lookup);
    MarkGroupsStale(sourceField);
    MarkGroupsStale(targetField);
    const cadcam::qn2dBoundingBox<float>& profile = sourceField.profileBox;
    const float turningBox[4] = {profile.min.x, profile.min.y, profile.max.x, profile.max.y};
    target.GetTurningSpindleState().mode = spindleMode;
    target.GetTurningSpindleState().UpdateRotaryAxis(axis, target);

    // The milling chunks of the list surfaces, found with the spindle off.
    sourceSpindle.mode = 0;
    std::unique_ptr<OwnedLookup> milling;
    try
    {
        qnvStockChangeRegion ignored;
        source.GetChunkDetection().UpdateChunksWithPostProcessing(list, ignored, true, false, false);
        milling = std::make_unique<OwnedLookup>(source.GetChunkDetection().GetGlobalChunkIdLookup());
    }
    catch (...)
    {
        sourceSpindle.mode = spindleMode;
        throw;
    }
    sourceSpindle.mode = spindleMode;

    // The turning ids name no milling chunk: the milling chunks that move are
    // those whose material went with the turning nails.
    std::vector<std::int32_t> millingIds;
    CollectChunksAtMovedTurningMaterial(source, milling->lookup, sourceField, targetField, millingIds);
    const std::vector<std::int32_t>& S = milling->localToGlobal;
    // The target's detection starts fresh: every local id is free there.
    const std::vector<std::int32_t> T;
    const SelectGlobalChunkIds selector(&S, millingIds, milling->lookup.defaultGlobalId);
    LocalIdTranslator local(&S, &T);
    for (std::size_t l = 1; l <= S.size(); ++l)
        if (selector.IsSelected(static_cast<std::int32_t>(l)))
            local.AcquireTargetLocalForSourceLocal(static_cast<std::int32_t>(l));
    const SurfaceElementConstFunctorFromIdSelector predicate(selector);
    float boxes[3][6];
    for (int d = 0; d < 3; ++d)
    {
        cadcam::qn3dBoundingBox<float> box;
        TransferCheckedNailpoints(source.GetSurface(d), target.GetSurface(d), predicate, local, mode, box);
        const float b[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
        std::copy(b, b + 6, boxes[d]);
    }
    changed.AddDirectionBoxes(boxes, turningBox, axis);

    // The source's detection finds its chunks anew over the changed profile:
    // the chunks that stay and the moved ones (the target had none of its
    // own) keep their global ids, found at their first points.
    ArdevalUtil::qnFieldCoordinateScaling sx, sy, sz;
    target.GetFieldScaling(sx, sy, sz);
    const float spacing =
        std::min(std::min(sourceField.radialNails->scaling.spacing, sourceField.axialNails->scaling.spacing),
                 std::min(sx.spacing, std::min(sy.spacing, sz.spacing)));
    RequestIdsAtPoints(source.GetChunkDetection(), keptPoints, spacing);
    RequestIdsAtPoints(target.GetChunkDetection(), movedPoints, spacing);
    return ids.size();
}
} // namespace internal
} // namespace qnvChunkSplitOff
} // namespace Ardeval
