/*
 * Recomputes chunks incrementally for stocks made of nails, split into a grid of sub-volumes.
 * Changed space is collected in invalidatedSpace; RecomputeChunksInInvalidSubVolumes takes it,
 * gives local ids to the connected parts within each sub-volume through RecomputeSubVolumes, joins
 * them across faces and maps them to global ids. The traits supply what differs between the three
 * models, such as scalings, redraw and full sub-volumes. Untouched full sub-volumes use shared
 * nails whose points carry id 0, so DetermineDefaultChunkId must choose the one chunk that 0
 * stands for. The order of the steps matters, and a failure puts the taken ranges back.
 */
#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>

#include <qnArdevalCore/chunks/qnvChunkDetectionChecks.h>
#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>
#include <qnArdevalCore/chunks/qnvChunkVolumes.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnException.h>

#include "qnvChunkDebugLine.h"

#include <algorithm>
#include <string>

namespace Ardeval
{
namespace
{
std::int32_t ChunkEdge()
{
    // At least 1, because the edge serves as a divisor and as the step between sub-volumes.
    return std::max(1, qnvEngineDebug::GetInstance()->m_ChunkSubVolumeSize.value);
}

// The nails [k e, (k + 1) e) of sub-volume (i, j, k) along each axis.
std::array<RangeI, 3> OwnNailBox(const ChunkSubVolumeGrid& grid, std::int32_t i, std::int32_t j,
                                 std::int32_t k)
{
    const std::int32_t index[3] = {i, j, k};
    std::array<RangeI, 3> box;
    for (int a = 0; a < 3; ++a)
    {
        const std::int32_t e = grid.axes.Get(a).edge;
        box[static_cast<std::size_t>(a)] = RangeI(index[a] * e, (index[a] + 1) * e);
    }
    return box;
}

// Rounds towards minus infinity for positive b, where plain division would round towards zero: -1
// by 8 gives -1, -8 gives -1 and -9 gives -2.
std::int32_t FloorDiv(std::int32_t a, std::int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

qnFieldCoordinateScaling3d ScalingsOf(const ChunkSubVolumeGrid& grid)
{
    qnFieldCoordinateScaling3d s;
    s.x = grid.fieldScalings.Get(0);
    s.y = grid.fieldScalings.Get(1);
    s.z = grid.fieldScalings.Get(2);
    return s;
}

// Along each axis [n e, (n + 1) e + 1): the own nails and the layer shared
// with the next sub-volume up, not clamped.
ChunkRangeBox RangeBoxOf(const ChunkSubVolumeGrid& grid, std::int32_t i, std::int32_t j, std::int32_t k)
{
    const std::int32_t index[3] = {i, j, k};
    ChunkRangeBox box;
    for (int a = 0; a < 3; ++a)
    {
        const std::int32_t e = grid.axes.Get(a).edge;
        box[static_cast<std::size_t>(a)] = RangeI(index[a] * e, (index[a] + 1) * e + 1);
    }
    return box;
}

// With edge 8 and 20 nails, sub-volume 2 covers [16, 25) before and [16, 20) after clamping. A box
// wholly outside ends up with begin >= end.
ChunkRangeBox ClampedToNails(const ChunkSubVolumeGrid& grid, ChunkRangeBox box)
{
    for (int a = 0; a < 3; ++a)
    {
        RangeI& r = box[static_cast<std::size_t>(a)];
        r.begin = std::max(r.begin, 0);
        r.end = std::min(r.end, grid.fieldScalings.Get(a).count);
    }
    return box;
}

// The same clamping, counted in sub-volumes instead of nails.
ChunkIndexRegion ClampedRegion(const ChunkSubVolumeGrid& grid, ChunkIndexRegion r)
{
    for (int a = 0; a < 3; ++a)
    {
        RangeI& axis = r[static_cast<std::size_t>(a)];
        axis.begin = std::max(axis.begin, 0);
        axis.end = std::min(axis.end, grid.axes.Get(a).count);
    }
    return r;
}

bool IsEmptyRegion(const ChunkIndexRegion& r)
{
    return r[0].IsEmpty() || r[1].IsEmpty() || r[2].IsEmpty();
}

// The move context of a sub-volume: a view of the list's moves over the
// nail box, or none without a list.
struct MoveContext
{
    // Without a list the view stays null and linking gets no moves. The context owns the view, so
    // it must live until the linking call has returned.
    MoveContext(qnvSimulationList* list, const cadcam::qn3dBoundingBox<float>& box)
    {
        if (list != nullptr)
            view.reset(new qnvMoveListView(*list, box));
    }
    qnvMoveListView* Get() { return view.get(); }
    std::unique_ptr<qnvMoveListView> view;
};

// The face lists are collected again; the connection sets are kept for the
// comparison that tells whether they changed, except where no id is left to
// rebuild them.
void ClearFaces(ChunkSubVolume& cell, bool connectionsToo)
{
    for (int d = 0; d < 3; ++d)
        for (int side = 0; side < 2; ++side)
        {
            cell.record.faceIds[d][side].clear();
            cell.faceKeys[d][side].clear();
        }
    if (connectionsToo)
        for (auto& set : cell.record.connections)
            set.clear();
}

// Cuts each character to a char, which suits plain ASCII names such as the traits' qualified ones.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}
} // namespace

std::int32_t ChunkDetectionModelTraits<qnvExtFieldWorkpiece>::FillStateOf(qnvExtFieldWorkpiece& stock,
                                                                          const ChunkSubVolumeGrid& grid,
                                                                          std::int32_t i, std::int32_t j,
                                                                          std::int32_t k)
{
    return IsChunkSubVolumeFull(stock, grid, i, j, k);
}

void ChunkDetectionModelTraits<qnvExtFieldWorkpiece>::FillCompletely(qnvExtFieldWorkpiece& stock, std::int32_t id,
                                                                     const ChunkRangeBox& nailBox)
{
    for (int d = 0; d < 3; ++d)
    {
        // The shared default nail is owned by its surface; its points stand for the default chunk.
        auto* shared = const_cast<qnvSurfaceElementList*>(stock.GetSurface(d).GetDefaultNail());
        if (shared != nullptr)
            for (qnvSurfaceElement& e : *shared)
                e.vertexData.chunkId = 0;
    }
    // A shared nail stands in many places at once and can't hold one sub-volume's id, hence the 0
    // above, which is translated to the default chunk. The id itself is assigned separately here.
    AssignIdInFullSubVolume(id, stock, nailBox);
}

void ChunkDetectionModelTraits<qnvExtFieldWorkpiece>::ComputeVolumes(qnvExtFieldWorkpiece& stock,
                                                                     ChunkSubVolumeGrid& grid,
                                                                     LocalChunkRecords& records,
                                                                     const std::array<RangeI, 3>& box)
{
    qnvChunkVolumeComputation::ComputeChunkVolumes(stock, grid, records, box);
}

// Finds the nail again from direction and cell, so pointers stored during the flood fill aren't
// relied on. For direction 0 the cell's second and third index select the nail, for direction 2
// the first and second. On false the point is left unchanged.
bool ChunkDetectionModelTraits<qnvExtFieldWorkpiece>::RefreshPoint(qnvExtFieldWorkpiece& stock,
                                                                   qnvNailNeighbours::NailPointReference& point)
{
    const int d = point.direction;
    const qnvListSurface& surface = stock.GetSurface(d);
    const std::int32_t u = point.cell[(d + 1) % 3], v = point.cell[(d + 2) % 3];
    if (u < 0 || v < 0 || u >= surface.GetCountU() || v >= surface.GetCountV())
        return false;
    const qnvSurfaceElementList* nail = surface.GetNail(u, v);
    if (nail == nullptr || point.indexOnNail >= nail->size())
        return false;
    point.nail = const_cast<qnvSurfaceElementList*>(nail);
    point.element = point.nail->data() + point.indexOnNail;
    return true;
}

ChunkScalings ChunkDetectionModelTraits<qnvExtFieldWorkpiece>::Scalings(const qnvExtFieldWorkpiece& stock)
{
    const qnFieldCoordinateScaling3d axes = ModelAxesOf(stock);
    return {axes.x, axes.y, axes.z};
}

qnvSubVolumeSizes ChunkDetectionModelTraits<qnvExtFieldWorkpiece>::Edges(const ChunkScalings&)
{
    const std::int32_t e = ChunkEdge();
    return {e, e, e};
}

void ChunkDetectionModelTraits<qnvExtFieldWorkpiece>::MarkForRedraw(qnvExtFieldWorkpiece& renderable,
                                                                    const ChunkSubVolumeGrid& grid,
                                                                    std::int32_t i, std::int32_t j,
                                                                    std::int32_t k)
{
    renderable.GetRenderManager().InvalidateSubVolumesInIndexBox(OwnNailBox(grid, i, j, k));
}

ChunkScalings ChunkDetectionModelTraits<qnvFieldWorkpiece>::Scalings(const qnvFieldWorkpiece& stock)
{
    // The Z axis of the height field's view: one nail per height step.
    return {stock.GetXYScalings()[0], stock.GetXYScalings()[1], ZAxisOf3AxisModel(stock)};
}

qnvSubVolumeSizes ChunkDetectionModelTraits<qnvFieldWorkpiece>::Edges(const ChunkScalings& scalings)
{
    // The height field isn't divided along Z: with 50 height steps the Z edge is 50. An empty axis
    // still gets an edge of 1.
    const std::int32_t e = ChunkEdge();
    return {e, e, std::max(1, scalings[2].count)};
}

void ChunkDetectionModelTraits<qnvFieldWorkpiece>::MarkForRedraw(qnvFieldWorkpiece& renderable,
                                                                 const ChunkSubVolumeGrid& grid,
                                                                 std::int32_t i, std::int32_t j,
                                                                 std::int32_t k)
{
    qnFieldCoordinateScaling3d s;
    s.x = grid.fieldScalings.Get(0);
    s.y = grid.fieldScalings.Get(1);
    s.z = grid.fieldScalings.Get(2);
    renderable.InvalidateSubVolumes(CreateNailBoxFromIndexRange(OwnNailBox(grid, i, j, k), s));
}

ChunkScalings ChunkDetectionModelTraits<qnvRotationalField>::Scalings(const qnvRotationalField& field)
{
    return GetRotationalAxisScalings(field);
}

qnvSubVolumeSizes ChunkDetectionModelTraits<qnvRotationalField>::Edges(const ChunkScalings&)
{
    const std::int32_t e = ChunkEdge();
    return {e, e, e};
}

void ChunkDetectionModelTraits<qnvRotationalField>::MarkForRedraw(
    qnvUpdatedRenderable_RotationalFieldInstance& renderable, const ChunkSubVolumeGrid& grid, std::int32_t i,
    std::int32_t j, std::int32_t k)
{
    const std::array<RangeI, 3> box = OwnNailBox(grid, i, j, k);
    const ArdevalUtil::qnFieldCoordinateScaling &a = grid.fieldScalings.Get(0), &r = grid.fieldScalings.Get(2);
    // The rectangle spans axis 0 and axis 2; the middle axis plays no part. Sorting the ends keeps
    // it valid for a negative spacing: origin 10, spacing -0.5 and nails 0 to 8 give 10 and 6,
    // stored as [6, 10].
    const float a0 = float(box[0].begin) * a.spacing + a.origin, a1 = float(box[0].end) * a.spacing + a.origin;
    const float r0 = float(box[2].begin) * r.spacing + r.origin, r1 = float(box[2].end) * r.spacing + r.origin;
    renderable.NotifyRendererOfChange(cadcam::qn2dBoundingBox<float>(
        cadcam::qnTPoint2d<float>(std::min(a0, a1), std::min(r0, r1)),
        cadcam::qnTPoint2d<float>(std::max(a0, a1), std::max(r0, r1))));
}

// Here the stored nail pointer itself is used, so it has to stay valid between the flood fill and
// this call; only the element's address is renewed from the index.
bool ChunkDetectionModelTraits<qnvRotationalField>::RefreshPoint(qnvRotationalField&,
                                                                 qnvNailNeighbours::NailPointReference& point)
{
    if (point.nail == nullptr || point.indexOnNail >= point.nail->size())
        return false;
    point.element = point.nail->data() + point.indexOnNail;
    return true;
}

template <typename Model, typename Renderable>
ChunkSubVolumeGrid qnvChunkDetectionDexelModels<Model, Renderable>::BuildGrid(const Model& model)
{
    const ChunkScalings s = Traits::Scalings(model);
    const qnvSubVolumeSizes e = Traits::Edges(s);
    return ChunkSubVolumeGrid(s[0], s[1], s[2], e[0], e[1], e[2]);
}

// The grid is built first because UpdateStock compares the model's scalings with it. The invalid
// space then starts from the grid's sub-volumes, ready for the first recompute.
template <typename Model, typename Renderable>
qnvChunkDetectionDexelModels<Model, Renderable>::qnvChunkDetectionDexelModels(Model& model,
                                                                              Renderable* renderable)
    : grid(BuildGrid(model))
{
    displaySnapshot.renderable = renderable;
    removedIds.max_load_factor(1.0f);
    removedIds.rehash(16);
    addedIds.max_load_factor(1.0f);
    addedIds.rehash(16);
    UpdateStock(model);
    invalidatedSpace.InitializeFromSubVolumes(grid);
}

template <typename Model, typename Renderable>
qnvChunkDetectionDexelModels<Model, Renderable>::~qnvChunkDetectionDexelModels()
{
    delete nailPointLinker;
}

// Accepts another stock only if its scalings equal the grid's, since the ids and sub-volumes kept
// here would not fit otherwise. The new group fields are built before any member changes, so an
// exception leaves the old stock and its fields together.
template <typename Model, typename Renderable>
void qnvChunkDetectionDexelModels<Model, Renderable>::UpdateStock(Model& model)
{
    if (&model == stock)
        return;
    const ChunkScalings s = Traits::Scalings(model);
    for (int a = 0; a < 3; ++a)
        if (s[static_cast<std::size_t>(a)] != grid.fieldScalings.Get(a))
            throw misc::qnException(
                0, L"Not matching scaling for new stock in qnvChunkDetectionDexelModels::UpdateStock!");
    const qnvSubVolumeSizes sizes = {grid.axes.Get(0).edge, grid.axes.Get(1).edge, grid.axes.Get(2).edge};
    misc::qnAutoPointer<GroupFields> fields(new GroupFields(model, sizes));
    stock = &model;
    columnCache = fields;
}

// Made on first use and reused for later sub-volumes. Callers link one sub-volume and use
// linker.references before linking the next.
template <typename Model, typename Renderable>
qnvNailNeighbours::NailPointLinker& qnvChunkDetectionDexelModels<Model, Renderable>::GetNailPointLinker()
{
    if (nailPointLinker == nullptr)
    {
        nailPointLinker = new Linker();
        for (bool& walk : nailPointLinker->walkFlags)
            walk = true;
    }
    return *nailPointLinker;
}

// An id without data yields default data, not an exception.
template <typename Model, typename Renderable>
AdditionalChunkDataInternal
qnvChunkDetectionDexelModels<Model, Renderable>::GetChunkInfoInternal(std::int32_t globalId) const
{
    const std::int64_t index = static_cast<std::int64_t>(globalId) - 1;
    if (globalChunks.HasData(index))
        return globalChunks.GetData(index);
    return AdditionalChunkDataInternal();
}

// Works by whole sub-volumes: a chunk is reported when it has a part in a sub-volume the box
// reaches, even if that part lies outside the box. Ids already in the set stay there.
template <typename Model, typename Renderable>
void qnvChunkDetectionDexelModels<Model, Renderable>::GetChunksInSpace(
    const cadcam::qn3dBoundingBox<float>& box, const GlobalChunkIdLookup& lookup,
    std::set<std::int32_t>& ids) const
{
    const SubVolumeRange r = ComputeNailIndexRangesForBox(grid.axes, box);
    for (std::int32_t i = r.lo[0]; i < r.hi[0]; ++i)
        for (std::int32_t j = r.lo[1]; j < r.hi[1]; ++j)
            for (std::int32_t k = r.lo[2]; k < r.hi[2]; ++k)
                for (std::int32_t id : grid(i, j, k).localIds)
                    ids.insert(
                        TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, id));
}

// Redraws places where the geometry may be the same but the number, and so the colour, is not. If
// local id 4 meant chunk 2 before and means chunk 5 now, the sub-volume listing it is marked.
template <typename Model, typename Renderable>
void qnvChunkDetectionDexelModels<Model, Renderable>::RefreshChangedChunkDisplay(
    const std::vector<std::int32_t>& lookup, std::int32_t defaultId, const ChunkSubVolumeGrid& subVolumes)
{
    if (!displaySnapshot.active || displaySnapshot.renderable == nullptr)
        return;
    for (std::int32_t i = 0; i < subVolumes.GetCountX(); ++i)
        for (std::int32_t j = 0; j < subVolumes.GetCountY(); ++j)
            for (std::int32_t k = 0; k < subVolumes.GetCountZ(); ++k)
                for (std::int32_t id : subVolumes(i, j, k).localIds)
                {
                    const std::int32_t now = TranslateLocalChunkIdToGlobal(&lookup, defaultId, id);
                    const std::int32_t before = TranslateLocalChunkIdToGlobal(
                        &displaySnapshot.previousLookup, displaySnapshot.previousDefaultId, id);
                    if (now != before)
                        Traits::MarkForRedraw(*displaySnapshot.renderable, subVolumes, i, j, k);
                }
}

// Returns 1 for a full sub-volume; 0 and -1 both leave the decision to the caller's group fields
// and flood fill. Full needs two things: untouched render sub-volumes throughout, and at least one
// nail that is still the shared default.
std::int32_t IsChunkSubVolumeFull(qnvExtFieldWorkpiece& stock, const ChunkSubVolumeGrid& grid, std::int32_t i,
                                  std::int32_t j, std::int32_t k)
{
    // With Z nails only the stock has no render sub-volumes to tell
    // untouched space: every sub-volume is flooded.
    if (!stock.IsAllDirections())
        return 0;
    qnvExtFieldRenderManager& manager = stock.GetRenderManager();
    const qnvFieldRenderSubVolumes3d<>& render = manager.GetRenderSubVolumes().subVolumes;
    const std::int32_t r = render.GetEdgeLength();
    const std::int32_t index[3] = {i, j, k};
    std::int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
        const std::int32_t e = grid.axes.Get(a).edge, m = render.axes.Get(a).count;
        // Translates nails to render sub-volumes. With edge 16 and render edge 8, index 1 covers
        // nails 16 to 31, so lo = 2 and hi = FloorDiv(31, 8) + 1 = 4.
        lo[a] = std::max(0, FloorDiv(index[a] * e, r));
        hi[a] = std::min(m, FloorDiv((index[a] + 1) * e - 1, r) + 1);
        if (lo[a] >= hi[a])
            return 0;
    }
    for (std::int32_t x = lo[0]; x < hi[0]; ++x)
        for (std::int32_t y = lo[1]; y < hi[1]; ++y)
            for (std::int32_t z = lo[2]; z < hi[2]; ++z)
                if (!manager.IsRenderSubVolumeUntouched(x, y, z))
                    return -1;
    // Untouched cubes lie on the shared nails; those wholly on the empty nail
    // (a split-off target's cells start there) hold no material at all.
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const std::int32_t u0 = lo[u] * r, v0 = lo[v] * r;
        // The extra nail takes in the closing layer, cut off at the surface's own count.
        const std::int32_t u1 = std::min(surface.GetCountU(), hi[u] * r + 1);
        const std::int32_t v1 = std::min(surface.GetCountV(), hi[v] * r + 1);
        for (std::int32_t b = v0; b < v1; ++b)
            for (std::int32_t a = u0; a < u1; ++a)
                if (surface.GetNail(a, b) == surface.GetDefaultNail())
                    return 1;
    }
    return -1;
}

// Gives the point count a flood fill would otherwise deliver. In a full sub-volume surface points
// exist just where it touches the outer faces of the stock, so an inner one yields 0.
std::int32_t CountBoundaryPointsOfFullSubVolume(const ChunkSubVolumeGrid& grid, std::int32_t i,
                                                std::int32_t j, std::int32_t k)
{
    const std::int32_t index[3] = {i, j, k};
    std::int32_t w[3];
    bool atLow[3], atHigh[3], ownsHigh[3];
    for (int a = 0; a < 3; ++a)
    {
        const std::int32_t c = grid.axes.Get(a).scaling.count, e = grid.axes.Get(a).edge;
        const std::int32_t lo = index[a] * e, hi = std::min(c, (index[a] + 1) * e + 1);
        atLow[a] = lo < 1;
        atHigh[a] = hi == c;
        // A sub-volume holding only the last layer shares it with the one
        // below, which counts that face already.
        ownsHigh[a] = atHigh[a] && lo < c - 1;
        // Width without the outermost layers. With 17 nails and edge 8, index 0 covers [0, 9) and
        // index 1 covers [8, 17), both 8 wide; index 2 holds nail 16 alone and gets 0. Corner
        // sub-volume (0, 0, 0) then counts 3 faces of 8 * 8, that is 192 points.
        w[a] = hi - std::max(lo, 0) - (atLow[a] ? 1 : 0) - (atHigh[a] ? 1 : 0);
    }
    std::int32_t points = 0;
    for (int a = 0; a < 3; ++a)
    {
        const std::int32_t face = w[(a + 1) % 3] * w[(a + 2) % 3];
        points += (atLow[a] ? face : 0) + (ownsHigh[a] ? face : 0);
    }
    return points;
}

// Gives the sub-volumes of the region new local ids and face lists. Each one ends in one of three
// ways: empty without ids, full with a single id and no flood fill, or mixed with an id per
// connected part. Global ids aren't touched here, so the caller has to rebuild face connections
// and the lookup afterwards.
template <typename Model, typename Renderable>
void qnvChunkDetectionDexelModels<Model, Renderable>::RecomputeSubVolumes(const ChunkIndexRegion& region,
                                                                          qnvSimulationList* list,
                                                                          std::vector<IsolatedNailPoint>& isolated,
                                                                          std::int32_t& isolatedCount)
{
    if (stock == nullptr || columnCache.Get() == nullptr)
        throw misc::qnException(0, L"Accessing QN_NULL pointer");
    Model& model = *stock;
    GroupFields& cache = *columnCache;
    Linker& linker = GetNailPointLinker();
    const auto creator = Traits::Creator(model);
    const qnFieldCoordinateScaling3d scalings = ScalingsOf(grid);
    // Lives across the whole region, so an old id already reused in one sub-volume is known when
    // the next is filled.
    ChunkIdSet kept;
    std::vector<std::int32_t> oldIds;
    const ChunkIndexRegion r = ClampedRegion(grid, region);
    for (std::int32_t i = r[0].begin; i < r[0].end; ++i)
        for (std::int32_t j = r[1].begin; j < r[1].end; ++j)
            for (std::int32_t k = r[2].begin; k < r[2].end; ++k)
            {
                ChunkSubVolume& cell = grid(i, j, k);
                oldIds.clear();
                // The swap empties the cell but keeps the old ids at hand for reuse.
                oldIds.swap(cell.localIds);
                localChunks.ReleaseDataForIds(oldIds);
                // Old ids count as removed at first. One that survives is also inserted into
                // addedIds below and so stands in both sets: old {3, 4} and new {3, 9} put 3 in
                // both, which later makes 9 the new id and 4 the vanished one.
                removedIds.insert(oldIds.begin(), oldIds.end());
                const std::int32_t previousState = cell.fillState;
                const ChunkRangeBox rangeBox = RangeBoxOf(grid, i, j, k);
                ChunkRangeBox nailBox = ClampedToNails(grid, rangeBox);
                // The group fields answer "no surface": air, or material an
                // untouched sub-volume still stands for.
                const bool uniform = cache.IsSubVolumeUniform(i, j, k);
                std::int32_t state = -1;
                // Models without full sub-volumes keep -1, so for them a uniform sub-volume means
                // empty.
                if (Traits::kFullSubVolumes)
                    state = Traits::FillStateOf(model, grid, i, j, k);
                if (uniform && state != 1)
                {
                    // No id remains here, so the connections have to go as well; leftovers would
                    // join ids that no longer exist.
                    ClearFaces(cell, true);
                    cell.fillState = 0;
                    continue;
                }
                ClearFaces(cell, false);
                const std::int32_t index[3] = {i, j, k};
                if (state == 1)
                {
                    std::int32_t id = 0;
                    // Full before and full now: reusing the id keeps the global number stable and
                    // avoids reporting a change. An id from a mixed sub-volume isn't reused this
                    // way, as it may have stood for just a part.
                    if (previousState == 1 && !oldIds.empty())
                    {
                        id = oldIds.front();
                        kept.Insert(id);
                    }
                    else
                        id = idAllocator.AllocateId();
                    floodFillWorkArea.ids.assign(1, id);
                    LocalChunkInfo info;
                    info.id = id;
                    info.pointCount = static_cast<std::uint32_t>(CountBoundaryPointsOfFullSubVolume(grid, i, j, k));
                    info.box = CreateNailBoxFromIndexRange(nailBox, scalings);
                    localChunks.SetData(static_cast<std::int64_t>(id) - 1, info);
                    addedIds.insert(id);
                    cell.localIds.assign(1, id);
                    cell.fillState = 1;
                    Traits::FillCompletely(model, id, nailBox);
                    for (int d = 0; d < 3; ++d)
                    {
                        // Face ids are entered only where a neighbour exists, since outer faces
                        // have nothing to connect to.
                        if (index[d] > 0)
                            cell.record.faceIds[d][0].assign(1, id);
                        if (index[d] < grid.axes.Get(d).count - 1)
                            cell.record.faceIds[d][1].assign(1, id);
                    }
                    continue;
                }
                cell.fillState = -1;
                if (beforeFlood)
                    beforeFlood({i, j, k});
                // Linking gets one extra Z layer below the first nail. The move view below is
                // built from the clamped box, because no nail has index -1.
                if (nailBox[2].begin == 0)
                    nailBox[2].begin = -1;
                MoveContext context(list, CreateNailBoxFromIndexRange(ClampedToNails(grid, nailBox), scalings));
                qnvNailNeighbours::LinkNailsInSubVolume(linker, model, nailBox, context.Get());
                // One id stood for the whole sub-volume while it was full. Writing it to the
                // linked points before the flood fill gives the fill an existing id to find and
                // keep.
                if (previousState == 1 && !oldIds.empty())
                    WriteIdsToNailPoints(linker.references, std::vector<std::int32_t>(1, oldIds.front()), rangeBox,
                                         creator);
                const ChunkSubVolumeIndex3 sv = {i, j, k};
                qnvChunkFloodFill::FloodFillAndKeepExistingIds(rangeBox, sv, linker, floodFillWorkArea, idAllocator,
                                                               oldIds, cell.localIds, localChunks, kept, isolated,
                                                               isolatedCount);
                addedIds.insert(cell.localIds.begin(), cell.localIds.end());
                // The earlier ClearFaces call kept the connection sets for comparison. With no
                // part found there is nothing to rebuild them from, so they are emptied too.
                if (cell.localIds.empty())
                    ClearFaces(cell, true);
                WriteIdsToNailPoints(linker.references, floodFillWorkArea.ids, rangeBox, creator);
                const ChunkRangeBox faceBox = ClampedToNails(grid, rangeBox);
                SubVolumeFaces faces;
                for (int d = 0; d < 3; ++d)
                {
                    // The last plane is the layer shared with the next sub-volume. With edge 8,
                    // index 1 covers [8, 17), so its planes are 8 and 16, and index 2 starts at
                    // 16: both sides collect ids on the same nails.
                    faces.planes[d][0] = faceBox[static_cast<std::size_t>(d)].begin;
                    faces.planes[d][1] = faceBox[static_cast<std::size_t>(d)].end - 1;
                    if (index[d] > 0)
                    {
                        faces.ids[d][0] = &cell.record.faceIds[d][0];
                        faces.keys[d][0] = &cell.faceKeys[d][0];
                    }
                    if (index[d] < grid.axes.Get(d).count - 1)
                    {
                        faces.ids[d][1] = &cell.record.faceIds[d][1];
                        faces.keys[d][1] = &cell.faceKeys[d][1];
                    }
                }
                CollectSubVolumeFaceIds(rangeBox, linker, floodFillWorkArea.ids, faces);
            }
}

// counters[0] arrives as the number of isolated points and counters[1] as 0; each match moves one
// over, so 5 points with 3 matches end as 2 and 3. The lookup has to hold the new global ids
// already, since matching compares them.
template <typename Model, typename Renderable>
void qnvChunkDetectionDexelModels<Model, Renderable>::AssignIsolatedPointIds(std::vector<IsolatedNailPoint>& isolated,
                                                                             const std::vector<std::int32_t>& lookup,
                                                                             std::int32_t counters[2])
{
    const auto creator = Traits::Creator(*stock);
    for (IsolatedNailPoint& p : isolated)
    {
        std::int32_t id = -1;
        // The reference is renewed first, because matching reads the nail through it.
        const bool match = Traits::RefreshPoint(*stock, p.point) &&
                           FindMatchingLocalIdForIsolatedPoint(grid, p, lookup, id);
        if (match && id != -1)
        {
            creator(p.point).vertexData.chunkId = id;
            --counters[0];
            ++counters[1];
        }
        else
            QNV_CHUNK_DETECTION_LINE(1783, L"Could not find matching local id for isolated point");
    }
    if (counters[0] == 0 && counters[1] == 0)
        return;
    QNV_CHUNK_DETECTION_LINE(1791, L"ChunkDetection: isolated points: found reasonable match for " << counters[1]);
    QNV_CHUNK_DETECTION_LINE(1792, L"ChunkDetection: isolated points: found no reasonable match for "
                                       << counters[0]);
}

// Full sub-volumes vote for their global chunk, and the winner becomes the meaning of id 0 on
// shared nails. Full sub-volumes of other chunks are then made mixed, with their ids written to
// their linked points, because 0 would show them as the winner. Returns -1 when no full sub-volume
// has a valid global id.
template <typename Model, typename Renderable>
std::int32_t qnvChunkDetectionDexelModels<Model, Renderable>::DetermineDefaultChunkId(
    const std::vector<std::int32_t>& lookup, qnvSimulationList* list)
{
    convertedSubVolumes.clear();
    std::map<std::int32_t, std::int32_t> votes;
    const ChunkIndexRegion whole = WholeGridRegion(grid);
    for (std::int32_t i = 0; i < whole[0].end; ++i)
        for (std::int32_t j = 0; j < whole[1].end; ++j)
            for (std::int32_t k = 0; k < whole[2].end; ++k)
            {
                const ChunkSubVolume& cell = grid(i, j, k);
                if (cell.fillState != 1)
                    continue;
                if (cell.localIds.empty())
                {
                    QNV_CHUNK_DETECTION_LINE(2026, L"Warning, id missing!");
                    continue;
                }
                const std::int32_t first = cell.localIds.front();
                if (first <= 0)
                {
                    QNV_CHUNK_DETECTION_LINE(2032, L"Warning, invalid id!");
                    continue;
                }
                const std::int32_t g = GetLookupEntry(lookup, first);
                if (g <= 0)
                {
                    QNV_CHUNK_DETECTION_LINE(2038, L"Warning, invalid global id!");
                    continue;
                }
                ++votes[g];
            }
    if (votes.empty())
        return -1;
    std::int32_t winner = votes.begin()->first, best = votes.begin()->second;
    // The strict comparison over ascending keys resolves ties to the lowest id: votes {2: 5, 4: 9,
    // 6: 9} give 4.
    for (const auto& v : votes)
        if (v.second > best)
        {
            winner = v.first;
            best = v.second;
        }
    // What is left are the chunks that lost, used below as the list of those to convert.
    votes.erase(winner);
    if (votes.empty())
        return winner;
    Linker& linker = GetNailPointLinker();
    const auto creator = Traits::Creator(*stock);
    const qnFieldCoordinateScaling3d scalings = ScalingsOf(grid);
    for (std::int32_t i = 0; i < whole[0].end; ++i)
        for (std::int32_t j = 0; j < whole[1].end; ++j)
            for (std::int32_t k = 0; k < whole[2].end; ++k)
            {
                ChunkSubVolume& cell = grid(i, j, k);
                if (cell.fillState != 1)
                    continue;
                if (cell.localIds.empty())
                {
                    QNV_CHUNK_DETECTION_LINE(2089, L"Warning, id missing!");
                    continue;
                }
                const std::int32_t first = cell.localIds.front();
                if (first <= 0)
                {
                    QNV_CHUNK_DETECTION_LINE(2095, L"Warning, invalid id!");
                    continue;
                }
                if (votes.count(GetLookupEntry(lookup, first)) == 0)
                    continue;
                cell.fillState = -1;
                // Noted before linking and writing, which may throw: the catch block of the
                // recompute then knows which sub-volumes outside its region were changed as well.
                convertedSubVolumes.push_back({i, j, k});
                const ChunkRangeBox range = RangeBoxOf(grid, i, j, k);
                const ChunkRangeBox clamped = ClampedToNails(grid, range);
                MoveContext context(list, CreateNailBoxFromIndexRange(clamped, scalings));
                qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, clamped, context.Get());
                WriteIdsToNailPoints(linker.references, std::vector<std::int32_t>(1, first), range, creator);
            }
    return winner;
}

template <typename Model, typename Renderable>
ChunkUpdateResult qnvChunkDetectionDexelModels<Model, Renderable>::ComputeCurrentChunkResult(
    std::int32_t previous, std::int64_t added, std::int64_t removed, std::size_t addedCount,
    std::size_t vanishedCount, const std::vector<std::int32_t>& lookup, std::int32_t defaultId) const
{
    return Ardeval::ComputeCurrentChunkResult(std::wstring(Traits::QualifiedName()) + L"::ComputeCurrentChunkResult",
                                              previous, static_cast<std::uint64_t>(added),
                                              static_cast<std::uint64_t>(removed), addedCount, vanishedCount, lookup,
                                              defaultId);
}

// Split and merge change the number of chunks outside a recompute. The counts wait here until the
// next full recompute includes them in its result and resets them.
template <typename Model, typename Renderable>
void qnvChunkDetectionDexelModels<Model, Renderable>::AddPendingChunkCountChanges(std::int64_t added,
                                                                                  std::int64_t removed)
{
    // Counted all the same, also when the report throws.
    const bool wasPending = pendingAdded != 0 || pendingRemoved != 0;
    pendingAdded += added;
    pendingRemoved += removed;
    if (wasPending)
    {
        QNV_CHUNK_DETECTION_LINE(2276, L"Small bug detected: Chunk-Detection Update should be (automatically) "
                                       L"called before additional operation (Split / Merge) on Chunk Detection Data");
        ThrowIfThrowOnError(L"Small bug detected: Chunk-Detection Update should be (automatically) called before "
                            L"additional operation (Split / Merge) on Chunk Detection Data");
    }
}

// Brings ids, faces, volumes and counts up to date for the invalid region. flags[0] reports that
// no sub-volume was recomputed and flags[1] that the ids stayed as they were; the caller treats
// the chunks as unchanged only if both are set. A renumbering clears flags[1] even when nothing
// moved.
template <typename Model, typename Renderable>
ChunkUpdateResult qnvChunkDetectionDexelModels<Model, Renderable>::RecomputeChunksInInvalidSubVolumes(
    bool snapshotOnChange, qnvSimulationList* list, bool renumber, bool flags[2], bool computeVolumes)
{
    static const std::string name = Narrow(Traits::QualifiedName()) + "::RecomputeChunksInInvalidSubVolumes";
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const qnvDurationLogger duration(name.c_str(), settings.m_LogDurations.value);
    const bool volumesAsked = settings.m_ComputeChunkVolumes.value == 1 || computeVolumes;
    const auto nonEmpty = [](const InvalidatedSpace::Ranges& r) { return !IsEmptyRegion(r); };
    const bool sequential = renumber || settings.m_ChunksNumbersAreAlwaysSequentialAndSorted.value;
    // Nothing to recompute, and no outdated volumes that someone asked for. At most the global ids
    // are renumbered, and pending counts stay for a later full run.
    if (!nonEmpty(invalidatedSpace.invalidSubVolumeRanges) &&
        !(volumesAsked && nonEmpty(invalidatedSpace.outdatedVolumeRanges)))
    {
        flags[0] = true;
        flags[1] = !sequential;
        if (sequential)
            RenumberGlobalChunks(localChunks, localToGlobal, globalChunks, defaultGlobalId);
        ChunkUpdateResult quick;
        quick.valid = true;
        quick.previous = chunkCount;
        quick.current = chunkCount;
        return quick;
    }
    // The ranges are taken over and emptied before the work starts; the copies allow the catch
    // block to restore them.
    const ChunkIndexRegion region = invalidatedSpace.invalidSubVolumeRanges;
    const InvalidatedSpace::Ranges nails = invalidatedSpace.invalidNailRanges;
    for (RangeI& r : invalidatedSpace.invalidSubVolumeRanges)
        r.SetEmpty();
    for (RangeI& r : invalidatedSpace.invalidNailRanges)
        r.SetEmpty();
    std::vector<IsolatedNailPoint> isolated;
    isolatedPointCounters[0] = isolatedPointCounters[1] = 0;
    convertedSubVolumes.clear();
    const ChunkIndexRegion r = ClampedRegion(grid, region);
    try
    {
        // The allocator derives its free ids from the table as it stands, so this has to come
        // before sub-volumes ask for new ones.
        ResetIdAllocatorFromLookup(localToGlobal, idAllocator);
        if (settings.m_ChunkDetectionInternalChecks.value &&
            !CheckChunkDetectionData(grid, localChunks, localToGlobal) && settings.m_ThrowOnError.value)
            throw misc::qnException(
                0, L"RecomputeChunksInInvalidSubVolumes: initial chunk detection internal data already inconsistent");
        // Must precede RecomputeSubVolumes, which asks the same cache whether a sub-volume is
        // uniform and would otherwise get answers for the old stock.
        columnCache->MarkGroupsChanged(r);
        rangeChunksBefore.clear();
        rangeChunksAfter.clear();
        rangeChunkCount = 0;
        std::int32_t beforeCount = 0;
        removedIds.clear();
        addedIds.clear();
        forwardMap.clear();
        backwardMap.clear();
        vanishedChunks.clear();
        addedChunks.clear();
        continuedChunks.clear();
        // Taken while the grid still lists the old ids; RecomputeSubVolumes replaces them, and the
        // comparison with rangeChunksAfter would have no starting point.
        qnvIncrementalChunkDetection3Ortho::ComputeRangeChunks(grid, r, beforeCount, rangeChunksBefore);
        RecomputeSubVolumes(r, list, isolated, isolatedPointCounters[0]);
        CheckLocalIdDataConditionally(grid, localChunks, idAllocator);
        // The sub-volumes just above the region pair their lower faces with
        // its upper ones: their connections are rebuilt too (the box's last
        // index is inclusive), or they would keep pairs of the old ids.
        bool connectionsChanged = false;
        if (!IsEmptyRegion(r))
            connectionsChanged = UpdateFaceConnections(grid, {r[0].begin, r[1].begin, r[2].begin},
                                                       {r[0].end, r[1].end, r[2].end});
        qnvIncrementalChunkDetection3Ortho::ComputeRangeChunks(grid, r, rangeChunkCount, rangeChunksAfter);
        if (Traits::kFullSubVolumes)
        {
            // Volumes are noted as outdated even when nobody asks for them. If [0, 2) and then [5,
            // 6) are recomputed without volumes, a later request covers both, and the ranges are
            // emptied only once they were computed.
            UniteRanges(invalidatedSpace.outdatedVolumeRanges, r);
            if (volumesAsked && nonEmpty(invalidatedSpace.outdatedVolumeRanges))
            {
                Traits::ComputeVolumes(*stock, grid, localChunks,
                                       ClampedRegion(grid, invalidatedSpace.outdatedVolumeRanges));
                for (RangeI& o : invalidatedSpace.outdatedVolumeRanges)
                    o.SetEmpty();
            }
        }
        // From the two id sets and the chunks before and after, this works out which chunks of the
        // range vanished, appeared or continued. The ids present in both sets link an old chunk to
        // its successor.
        SplitLocalIdChanges(removedIds, addedIds, newOnlyIds, vanishedOnlyIds, remainingIds);
        ComputeMappingsBetweenGlobals(rangeChunksBefore, rangeChunksAfter, remainingIds, forwardMap, backwardMap);
        ClassifyRangeChunks(removedIds, rangeChunksBefore, rangeChunksAfter, newOnlyIds, forwardMap, backwardMap,
                            vanishedChunks, addedChunks, continuedChunks);
        const bool snapshot = snapshotOnChange && (!addedChunks.empty() || !vanishedChunks.empty());
        displaySnapshot.active = snapshot;
        if (snapshot)
        {
            // The old numbering has to be copied here, as UpdateGlobalIds overwrites the table on
            // the next steps.
            displaySnapshot.previousLookup = localToGlobal;
            displaySnapshot.previousDefaultId = defaultGlobalId;
        }
        // Connections count too: two parts can keep their local ids and still join or separate,
        // which changes the global chunks.
        const bool localChanged = !newOnlyIds.empty() || !vanishedOnlyIds.empty() || connectionsChanged;
        UpdateGlobalIds(grid, r, localChunks, localToGlobal, globalChunks, newOnlyIds, rangeChunksAfter,
                        localChanged);
        AssignIsolatedPointIds(isolated, localToGlobal, isolatedPointCounters);
        if (sequential)
            RenumberGlobalChunks(localChunks, localToGlobal, globalChunks, defaultGlobalId);
        // Done after renumbering, so the votes are counted in the final global ids.
        defaultGlobalId = DetermineDefaultChunkId(localToGlobal, list);
        const ChunkUpdateResult result =
            ComputeCurrentChunkResult(chunkCount, pendingAdded, pendingRemoved, addedChunks.size(),
                                      vanishedChunks.size(), localToGlobal, defaultGlobalId);
        // Committed only after the steps that build the ids have succeeded; until then the old
        // count and the pending ones remain for a retry.
        chunkCount = result.current;
        pendingAdded = pendingRemoved = 0;
        RefreshChangedChunkDisplay(localToGlobal, defaultGlobalId, grid);
        DrawChunkSubVolumes(r);
        // Empty when the run was needed for outdated volumes alone; otherwise sub-volumes were
        // recomputed and the caller raises its update count.
        flags[0] = IsEmptyRegion(r);
        flags[1] = !localChanged && !sequential;
        return result;
    }
    catch (...)
    {
        // Half-written ids must not pass for an up-to-date result: the
        // next update recomputes what this one consumed.
        UniteRanges(invalidatedSpace.invalidSubVolumeRanges, r);
        UniteRanges(invalidatedSpace.invalidNailRanges, nails);
        // Converted sub-volumes can lie outside the region, so they are added one by one. The
        // united range may take in more than them, which costs time but leaves no stale ids.
        for (const ChunkSubVolumeIndex3& c : convertedSubVolumes)
            UniteRanges(invalidatedSpace.invalidSubVolumeRanges,
                        {RangeI(c[0], c[0] + 1), RangeI(c[1], c[1] + 1), RangeI(c[2], c[2] + 1)});
        throw;
    }
}

// Shows the boxes of the last region only, since the group is cleared first. It does nothing
// inside a parallel region, where the shared group can't be filled by several threads.
template <typename Model, typename Renderable>
void qnvChunkDetectionDexelModels<Model, Renderable>::DrawChunkSubVolumes(const ChunkIndexRegion& region) const
{
    if (!qnvEngineDebug::GetInstance()->m_DebugChunks.value || omp_in_parallel())
        return;
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"ChunkDetection", 0);
    group.Clear();
    const ChunkIndexRegion r = ClampedRegion(grid, region);
    for (std::int32_t i = r[0].begin; i < r[0].end; ++i)
        for (std::int32_t j = r[1].begin; j < r[1].end; ++j)
            for (std::int32_t k = r[2].begin; k < r[2].end; ++k)
            {
                const std::int32_t index[3] = {i, j, k};
                float lo[3], hi[3];
                for (int a = 0; a < 3; ++a)
                {
                    const SubVolumeAxis& axis = grid.axes.Get(a);
                    const ArdevalUtil::qnFieldCoordinateScaling& s = grid.fieldScalings.Get(a);
                    // Nail index to position: with edge 8, spacing 0.5 and origin -10, index 2
                    // spans 16 * 0.5 - 10 = -2 to 24 * 0.5 - 10 = 2. The upper end isn't clamped,
                    // so the top box can stick out of the stock.
                    lo[a] = static_cast<float>(index[a] * axis.edge) * s.spacing + s.origin;
                    hi[a] = static_cast<float>((index[a] + 1) * axis.edge) * s.spacing + s.origin;
                }
                group.SetLineWidth(2.0f).SetGrey(1.0f);
                cadcam::qn3dBoundingBox<float> box;
                box.AddPoint(cadcam::qnTPoint3d<float>(lo[0], lo[1], lo[2]));
                box.AddPoint(cadcam::qnTPoint3d<float>(hi[0], hi[1], hi[2]));
                group.AddBoxEdges(box);
                group.SetColor(0.0f, 0.0f, 1.0f);
                DrawSectorsOfSubVolume(group, grid, {i, j, k});
            }
}

// The template's member bodies are defined here, so a further model type needs its own
// instantiation in this list or its users won't link.
template class qnvChunkDetectionDexelModels<qnvExtFieldWorkpiece, qnvExtFieldWorkpiece>;
template class qnvChunkDetectionDexelModels<qnvFieldWorkpiece, qnvFieldWorkpiece>;
template class qnvChunkDetectionDexelModels<qnvRotationalField, qnvUpdatedRenderable_RotationalFieldInstance>;
} // namespace Ardeval
