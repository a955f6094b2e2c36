/*
 * Deletes chunks of material from a stock by editing the nails that carry them: the listed chunks
 * or, with keep set, everything that is not listed. Control runs from points near given positions
 * to global chunk ids, and from there to one of three routines chosen by stock type and spindle
 * state. Nail elements store local ids, so a routine first takes the detection's lookup and
 * translates through it before comparing. The routines share one pattern: gather the distinct
 * global ids removed, return their number and widen the caller's change region. Ids and lookup
 * must come from the same detection state, so chunk updates run before the selection.
 */
#include <qnArdevalCore/chunks/qnvChunkOperations.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkDetector.h>
#include <qnArdevalCore/chunks/qnvVolumeSelection.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
using Box = cadcam::qn3dBoundingBox<float>;
using Point = cadcam::qnTPoint3d<float>;

// Decides whether an element goes and hands back its global id for the caller's count. Membership
// is compared with keep, so one expression serves both modes. With ids {4} and keep false, global
// 4 goes and 7 stays; with keep true, 4 gives true != true and stays, while 7 gives false != true
// and goes. An element that translates to -1 also goes under keep, unless -1 is listed.
bool ToGo(const GlobalChunkIdLookup& lookup, const std::set<std::int32_t>& ids, bool keep, std::int32_t localId,
          std::int32_t& global)
{
    global = TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, localId);
    return (ids.count(global) != 0) != keep;
}

// A surface box (first grid axis, second grid axis, along the nail) in world
// axes; the empty box stays empty.
Box ToWorld(const Box& local, int direction)
{
    // Reading the corners of an uninitialized box would turn its placeholder values into a real
    // extent, so a fresh empty box is returned.
    if (!local.IsInitialized())
        return Box();
    const Point& a = local.min;
    const Point& b = local.max;
    // The surface axes are the two world axes that follow the nail direction cyclically. A local
    // corner (1, 2, 3) becomes (3, 1, 2) for direction 0 and (2, 3, 1) for direction 1; direction
    // 2 already matches the world order.
    if (direction == 0)
        return Box(Point(a.z, a.x, a.y), Point(b.z, b.x, b.y));
    if (direction == 1)
        return Box(Point(a.y, a.z, a.x), Point(b.y, b.z, b.x));
    return Box(a, b);
}

bool IsSinglePoint(const Box& box) { return box.min == box.max; }
} // namespace

namespace ChunkDetection
{
// Works on a nail as a row of pairs, the entry element at k and the exit element at k + 1, and
// judges a pair by the id of its first element. A nail with an odd count is refused untouched with
// false. The heights and removed ids are merged into what the caller passes in, so the caller must
// have set start values for the two heights.
bool RemoveSelectedElementsFromListIteratively(qnvSurfaceElementList& nail, const GlobalChunkIdLookup& lookup,
                                               const std::set<std::int32_t>& ids, bool keep, float& minHeight,
                                               float& maxHeight, std::set<std::int32_t>& removed)
{
    if (nail.size() % 2 != 0)
        return false;
    std::size_t k = 0;
    while (k < nail.size())
    {
        // Erasing two elements at a time keeps the count even, so a start index always has its
        // partner unless that pairing is broken inside the loop.
        if (k + 1 >= nail.size())
            throw misc::qnException(0, L"Ardeval::ChunkDetection::RemoveSelectedElementsFromListIteratively: "
                                       L"Deleting given chunks: Programming error - nail checked to have even "
                                       L"number of elements does not seem to have so");
        std::int32_t g = -1;
        if (!ToGo(lookup, ids, keep, nail[k].vertexData.chunkId, g))
        {
            k += 2;
            continue;
        }
        // The heights and the id have to be taken before the erase, because afterwards index k
        // refers to the following pair. For the same reason k does not advance: with pairs A, B, C
        // and B erased at k = 2, C now starts at 2 and is judged next.
        minHeight = std::min(minHeight, nail[k].height);
        maxHeight = std::max(maxHeight, nail[k + 1].height);
        removed.insert(g);
        nail.erase(nail.begin() + static_cast<std::ptrdiff_t>(k), nail.begin() + static_cast<std::ptrdiff_t>(k + 2));
    }
    return true;
}
} // namespace ChunkDetection

namespace qnvChunkOperations
{
// Runs over the nails of one direction and reports the touched extent in surface axes, which the
// caller turns into world axes. A nail is first judged through read access, and write access is
// requested only once something in it goes.
void DeleteOrKeepChunksInListSurface(qnvListSurface& surface, const std::set<std::int32_t>& ids, bool keep,
                                     const GlobalChunkIdLookup& lookup, std::set<std::int32_t>& removed, Box& box)
{
    // Start values beyond any expected height, so that the first removed element replaces both.
    // They serve again after the loops as the sign that nothing was removed.
    float minHeight = 3e38f, maxHeight = -3e38f;
    RangeI first, second;
    const int nu = surface.GetCountU(), nv = surface.GetCountV();
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
        {
            const qnvSurfaceElementList* nail = surface.GetNail(i, j);
            if (nail == nullptr || nail->empty())
                continue;
            bool anyRemoved = false, allRemoved = true;
            const std::size_t n = nail->size();
            for (std::size_t k = 0; k < n; k += 2)
            {
                // A last element without a partner rules out clearing the whole nail. If an
                // earlier pair is to go, the pairwise removal below then refuses the odd count, so
                // such a nail keeps its content and stays out of the changed range.
                if (k + 1 >= n)
                {
                    allRemoved = false;
                    break;
                }
                std::int32_t g = -1;
                const bool go = ToGo(lookup, ids, keep, (*nail)[k].vertexData.chunkId, g);
                anyRemoved = anyRemoved || go;
                allRemoved = allRemoved && go;
            }
            if (!anyRemoved)
                continue;
            // When every pair goes, the nail is cleared in one step instead of erasing pair by
            // pair. Ids and heights are collected before the clear. Taking the extremes from the
            // front and back elements relies on the nail being sorted by height.
            if (allRemoved)
            {
                for (std::size_t k = 0; k < n; k += 2)
                {
                    std::int32_t g = -1;
                    ToGo(lookup, ids, keep, (*nail)[k].vertexData.chunkId, g);
                    removed.insert(g);
                }
                minHeight = std::min(minHeight, nail->front().height);
                maxHeight = std::max(maxHeight, nail->back().height);
                surface.GetNailForWrite(i, j)->clear();
                first.Include(i);
                second.Include(j);
                continue;
            }
            // The indices enter the changed range only if the removal accepted the nail, so that a
            // refused nail does not enlarge the reported box.
            if (ChunkDetection::RemoveSelectedElementsFromListIteratively(*surface.GetNailForWrite(i, j), lookup, ids,
                                                                          keep, minHeight, maxHeight, removed))
            {
                first.Include(i);
                second.Include(j);
            }
        }
    // Without a removed element the sentinels and the empty ranges are still in place. Returning
    // here leaves the caller's box as it was instead of adding an extent built from 3e38.
    if (first.begin >= first.end || second.begin >= second.end || minHeight == 3e38f || maxHeight == -3e38f)
        return;
    const ArdevalUtil::qnFieldCoordinateScaling &su = surface.GetScalingU(), &sv = surface.GetScalingV();
    const float base = surface.GetBaseOffset();
    // The indices are widened outwards by one before they become coordinates, so the box also
    // covers the space between a changed nail and its neighbour. With spacing 0.5, origin 10 and
    // begin 4, the lower edge is (4 - 1) * 0.5 + 10 = 11.5. Heights are relative to the base
    // offset, which is therefore added.
    box += Box(Point(float(first.begin - 1) * su.spacing + su.origin, float(second.begin - 1) * sv.spacing + sv.origin,
                     base + minHeight),
               Point(float(first.end + 1) * su.spacing + su.origin, float(second.end + 1) * sv.spacing + sv.origin,
                     base + maxHeight));
}

// The counterpart for a one-dimensional row of nails, as used for turning profiles. Here elements
// are judged one by one and not as pairs, so the two ends of an interval have to carry the same
// chunk id for both to go. In the resulting box, x is the position across the nails and y the
// height along them.
void DeleteOrKeepChunksInDexelField1d(qnvTDexelField1d& field, const std::set<std::int32_t>& ids, bool keep,
                                      const GlobalChunkIdLookup& lookup, std::set<std::int32_t>& removed,
                                      cadcam::qn2dBoundingBox<float>& box)
{
    float minHeight = 3e38f, maxHeight = -3e38f;
    RangeI changed;
    const std::int32_t n = field.GetCount();
    for (std::int32_t i = 0; i < n; ++i)
    {
        qnvSurfaceElementList& nail = field.GetNail(i);
        // Kept elements move down in their order; the erased ones are judged
        // and counted where they stand.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < nail.size(); ++k)
        {
            std::int32_t g = -1;
            if (!ToGo(lookup, ids, keep, nail[k].vertexData.chunkId, g))
            {
                // Since kept never exceeds k, this write touches only places that were already
                // judged. For ids a, b, a, c with a removed, b moves to 0 and c to 1; kept ends at
                // 2 and the last two places are cut off below.
                if (kept != k)
                    nail[kept] = nail[k];
                ++kept;
                continue;
            }
            removed.insert(g);
            minHeight = std::min(minHeight, nail[k].height);
            maxHeight = std::max(maxHeight, nail[k].height);
        }
        // Nothing was dropped from this nail, so it is neither shortened nor counted as changed.
        if (kept == nail.size())
            continue;
        nail.erase(nail.begin() + static_cast<std::ptrdiff_t>(kept), nail.end());
        changed.Include(i);
    }
    if (changed.begin >= changed.end)
        return;
    const ArdevalUtil::qnFieldCoordinateScaling& s = field.scaling;
    box.Merge(cadcam::qn2dBoundingBox<float>(
        cadcam::qnTPoint2d<float>(float(changed.begin - 1) * s.spacing + s.origin, field.baseOffset + minHeight),
        cadcam::qnTPoint2d<float>(float(changed.end + 1) * s.spacing + s.origin, field.baseOffset + maxHeight)));
}

// Treats the three nail directions as views of the same material: each must lose the chunk, or the
// views would contradict each other. The single removed set spans all three, so a chunk found in
// every direction still counts once in the result.
std::int64_t DeleteOrKeepChunkByIdsExtField(qnvExtFieldWorkpiece& stock, const std::vector<std::int32_t>& ids,
                                            bool keep, qnvStockChangeRegion& changed)
{
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    const std::set<std::int32_t> idSet(ids.begin(), ids.end());
    std::set<std::int32_t> removed;
    Box all;
    for (int d = 0; d < 3; ++d)
    {
        // A fresh box per direction, because the corners come back in that direction's own axes
        // and can be merged only after the conversion to world axes.
        Box local;
        DeleteOrKeepChunksInListSurface(stock.GetSurface(d), idSet, keep, lookup, removed, local);
        all += ToWorld(local, d);
    }
    if (all.IsInitialized() && !IsSinglePoint(all))
    {
        stock.InvalidateRegion(all);
        for (int a = 0; a < 3; ++a)
        {
            // The region is widened and not overwritten, as the caller may already have recorded
            // changes, for instance from a chunk update before the deletion.
            changed.minCorner[a] = std::min(changed.minCorner[a], all.min[a]);
            changed.maxCorner[a] = std::max(changed.maxCorner[a], all.max[a]);
        }
        stock.MarkAllSubVolumes(true);
    }
    if (!removed.empty())
        stock.SetChunksModified(true);
    return static_cast<std::int64_t>(removed.size());
}

// For a stock with one element per column, deletion means setting the height to zero and the id to
// -1 in place. Columns that already have no height or no id are passed over.
std::int64_t DeleteOrKeepChunkByIdsFieldWorkpiece(qnvFieldWorkpiece& stock, const std::vector<std::int32_t>& ids,
                                                  bool keep, qnvStockChangeRegion& changed)
{
    const std::set<std::int32_t> idSet(ids.begin(), ids.end());
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    std::set<std::int32_t> removed;
    const int nx = stock.GetXYScalings()[0].count, ny = stock.GetXYScalings()[1].count;
    // In memory order (x fastest); neighbouring columns mostly carry the
    // same local id, so its verdict is kept from one column to the next.
    std::int32_t lastId = -1, lastGlobal = -1;
    // The cached verdict starts with id -1, which no column reaching the comparison can have, so
    // the first real column is always looked up. A run of ids 3, 3, 3, 7 needs two lookups; a
    // return to 3 later is looked up again, and the set absorbs the repeated insert.
    bool lastGoes = false;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            qnvSurfaceElement& e = stock.GetNail(i, j);
            const std::int32_t id = e.vertexData.chunkId;
            if (!(e.height > 0.0f) || id == -1)
                continue;
            if (id != lastId)
            {
                lastGoes = ToGo(lookup, idSet, keep, id, lastGlobal);
                lastId = id;
                if (lastGoes)
                    removed.insert(lastGlobal);
            }
            if (!lastGoes)
                continue;
            e.height = 0.0f;
            e.vertexData.chunkId = -1;
        }
    if (!removed.empty())
    {
        // The columns touched are not tracked one by one, so the box of the whole field is
        // reported as changed, matching the full invalidation below.
        const Box& box = stock.GetFieldBox();
        for (int a = 0; a < 3; ++a)
        {
            changed.minCorner[a] = std::min(changed.minCorner[a], box.min[a]);
            changed.maxCorner[a] = std::max(changed.maxCorner[a], box.max[a]);
        }
        stock.InvalidateAll();
    }
    stock.SetChunksModified(true);
    return static_cast<std::int64_t>(removed.size());
}

// With the turning spindle on, chunks are removed from the two-dimensional turning profile, and
// the 3D nails follow by synchronization. The field is fetched in its updated state first. Both
// nail rows are edited, because they describe the same profile in two directions.
std::int64_t DeleteOrKeepChunkByIdsRotational(qnvExtFieldWorkpiece& stock, const std::vector<std::int32_t>& ids,
                                              bool keep, qnvStockChangeRegion& changed)
{
    qnvUpdatedRenderable_RotationalFieldInstance& instance = stock.GetRotationalFieldInstance();
    qnvRotationalField& field = instance.GetUpdatedField(true);
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    const std::set<std::int32_t> idSet(ids.begin(), ids.end());
    std::set<std::int32_t> removed;
    cadcam::qn2dBoundingBox<float> radial, axial;
    DeleteOrKeepChunksInDexelField1d(*field.radialNails, idSet, keep, lookup, removed, radial);
    DeleteOrKeepChunksInDexelField1d(*field.axialNails, idSet, keep, lookup, removed, axial);
    // The axial nails' box is (radius, axial); both into (axial, radius).
    cadcam::qn2dBoundingBox<float> profile = radial;
    // The merge swaps the coordinates. An axial box from (2, 10) to (5, 14), meaning radius 2 to 5
    // and axial 10 to 14, enters the profile as (10, 2) to (14, 5).
    if (axial.IsInitialized())
        profile.Merge(cadcam::qn2dBoundingBox<float>(
            cadcam::qnTPoint2d<float>(std::min(axial.min.y, axial.max.y), std::min(axial.min.x, axial.max.x)),
            cadcam::qnTPoint2d<float>(std::max(axial.min.y, axial.max.y), std::max(axial.min.x, axial.max.x))));
    // These calls come after both rows have been edited, so that the renderer and the 3D nails
    // take over the finished profile and not one with a single direction changed.
    instance.MarkWholeFieldChanged();
    instance.NotifyRendererOfChange(profile);
    instance.SyncRotationalChangesTo3d();
    const std::int32_t axis = instance.GetTurningAxis();
    Box revolved;
    if (profile.IsInitialized())
        revolved = qnvTurningTransformations::GetRevolvedBoundingBox(profile, axis);
    stock.GetRenderManager().InvalidateSubVolumesInBox(revolved, false);
    if (profile.IsInitialized())
    {
        // Minimum pair first, then maximum pair, which is the layout AddTurningChange reads. It
        // throws if the region already holds a turning change about another axis. The revolved box
        // is added as well, so readers of the 3D corners see the change too.
        const float box[4] = {profile.min.x, profile.min.y, profile.max.x, profile.max.y};
        changed.AddTurningChange(box, axis);
        changed.AddBox(revolved);
    }
    if (!removed.empty())
        stock.SetChunksModified(true);
    return static_cast<std::int64_t>(removed.size());
}

// Picks the routine by the dynamic type of the stock; an unknown type throws rather than returning
// 0, which would look like a deletion without hits.
std::int64_t DeleteOrKeepChunkByIds(qnvWorkpiece& stock, const std::vector<std::int32_t>& ids, bool keep,
                                    qnvStockChangeRegion& changed)
{
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
    {
        if (ext->GetTurningSpindleState().IsOn())
            return DeleteOrKeepChunkByIdsRotational(*ext, ids, keep, changed);
        return DeleteOrKeepChunkByIdsExtField(*ext, ids, keep, changed);
    }
    if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock))
        return DeleteOrKeepChunkByIdsFieldWorkpiece(*field, ids, keep, changed);
    throw misc::qnException(0, L"Unknown field-model in qnvChunkOperations::DeleteOrKeepChunkByIds!");
}

// Positions is a flat row of x, y, z triples. Chunks are brought up to date, nail points within
// the distance are collected, and their global ids go to DeleteOrKeepChunkByIds. With keep set and
// no point hit, the id list is empty, so every chunk counts as unlisted and goes.
std::int64_t DeleteOrKeepChunksTouchingPositions(qnvWorkpiece& stock, const std::vector<float>& positions,
                                                 float distance, bool keep, bool mark, qnvSimulationList* list,
                                                 qnvChangeTracker* changeMarker, qnvStockChangeRegion& changed)
{
    // Deleting without a complete position can have no effect, so even the chunk update is
    // skipped. Keeping must go on, since an empty selection has a meaning there.
    if (!keep && positions.size() < 3)
        return 0;
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (settings.m_NewChunk.value)
        stock.GetChunkDetection().UpdateChunksWithPostProcessing(list, changed, true, false, false);
    else if (changeMarker != nullptr && changeMarker->IsStale())
    {
        if (!settings.m_EnableDSU.value)
            MarkChunks(stock, mark, Box());
        // The merge mode is the wire-only flag; a stock cut by other moves
        // too merges every short interval with all its neighbours.
        MarkChunksOfStock(stock, mark ? 1 : 0, false);
        changeMarker->MarkSeen();
    }
    // Taken after the update above, because that update can renumber the chunks. The selected
    // points below carry local ids of the same state.
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    std::vector<SelectedNailPoint> points;
    // The bound ignores an incomplete last triple: with 7 floats, k runs over 0 and 3, and the
    // seventh value is not read.
    for (std::size_t k = 0; k + 2 < positions.size(); k += 3)
        qnvVolumeSelection::SelectNailPointsNearPosition(stock, &positions[k], distance, points);
    std::vector<std::int32_t> ids;
    for (const SelectedNailPoint& p : points)
    {
        const std::int32_t g = TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, p.chunkId);
        // Points without a global id are dropped. A -1 in the list would otherwise match every
        // element that has no global id. Duplicates may stay, as the deletion turns the list into
        // a set.
        if (g != -1)
            ids.push_back(g);
    }
    return DeleteOrKeepChunkByIds(stock, ids, keep, changed);
}

// Repeats a recorded deletion: it flattens the points, runs the same selection and deletion, and
// passes the changed space on. The untyped chunkState must be null or point to a qnvChangeTracker,
// as it is cast without a check.
void ReplayDeleteOrKeepChunks(qnvWorkpiece& stock, const std::vector<cadcam::qnTPoint3d<float>>& points,
                              float distance, bool keep, bool wire, qnvSimulationList& list, void* chunkState)
{
    std::vector<float> positions;
    positions.reserve(points.size() * 3);
    for (const cadcam::qnTPoint3d<float>& p : points)
        positions.insert(positions.end(), {p.x, p.y, p.z});
    qnvStockChangeRegion changed;
    DeleteOrKeepChunksTouchingPositions(stock, positions, distance, keep, wire, &list,
                                        static_cast<qnvChangeTracker*>(chunkState), changed);
    if (changed.IsEmpty())
        return;
    // The detection and the stock's modified region learn of the change only here; the deletion
    // itself reports it through the region object alone.
    stock.GetChunkDetection().InvalidateSpace(changed);
    stock.GetModifiedRegion() += Box(Point(changed.minCorner[0], changed.minCorner[1], changed.minCorner[2]),
                                     Point(changed.maxCorner[0], changed.maxCorner[1], changed.maxCorner[2]));
}

// Throws unconditionally, so a caller that reaches it does not get to its next statement.
void MarkChunks(qnvWorkpiece&, bool, const Box&)
{
    throw misc::qnException(0, L"Ardeval::qnvChunkOperations::MarkChunks: Deprecated");
}

// The limit is exclusive: a chunk with 4 points is a splinter, one with 5 is not.
bool IsSplinterChunk(qnvChunkDetection& detection, std::int32_t globalId)
{
    return detection.GetChunkInfo(globalId).pointCount < 5;
}
} // namespace qnvChunkOperations
} // namespace Ardeval
