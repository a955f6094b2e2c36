#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>

#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
std::int32_t ChunkEdge()
{
    return std::max(1, qnvEngineDebug::GetInstance()->m_ChunkSubVolumeSize.value);
}

ChunkScalings FieldScalingsOf(const qnvWorkpiece& stock)
{
    ChunkScalings s;
    stock.GetFieldScaling(s[0], s[1], s[2]);
    return s;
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

std::int32_t FloorDiv(std::int32_t a, std::int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
} // namespace

ChunkScalings ChunkDetectionModelTraits<qnvExtFieldWorkpiece>::Scalings(const qnvExtFieldWorkpiece& stock)
{
    return FieldScalingsOf(stock);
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

template <typename Model, typename Renderable>
ChunkSubVolumeGrid qnvChunkDetectionDexelModels<Model, Renderable>::BuildGrid(const Model& model)
{
    const ChunkScalings s = Traits::Scalings(model);
    const qnvSubVolumeSizes e = Traits::Edges(s);
    return ChunkSubVolumeGrid(s[0], s[1], s[2], e[0], e[1], e[2]);
}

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

template <typename Model, typename Renderable>
AdditionalChunkDataInternal
qnvChunkDetectionDexelModels<Model, Renderable>::GetChunkInfoInternal(std::int32_t globalId) const
{
    const std::int64_t index = static_cast<std::int64_t>(globalId) - 1;
    if (globalChunks.HasData(index))
        return globalChunks.GetData(index);
    return AdditionalChunkDataInternal();
}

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

std::int32_t IsChunkSubVolumeFull(qnvExtFieldWorkpiece& stock, const ChunkSubVolumeGrid& grid, std::int32_t i,
                                  std::int32_t j, std::int32_t k)
{
    qnvExtFieldRenderManager& manager = stock.GetRenderManager();
    const qnvFieldRenderSubVolumes3d& render = manager.GetRenderSubVolumes();
    const std::int32_t r = render.GetEdgeLength();
    const std::int32_t index[3] = {i, j, k};
    std::int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
        const std::int32_t e = grid.axes.Get(a).edge, m = render.axes.Get(a).count;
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
    return 1;
}

std::int32_t CountBoundaryPointsOfFullSubVolume(const ChunkSubVolumeGrid& grid, std::int32_t i,
                                                std::int32_t j, std::int32_t k)
{
    const std::int32_t index[3] = {i, j, k};
    std::int32_t w[3];
    bool atLow[3], atHigh[3];
    for (int a = 0; a < 3; ++a)
    {
        const std::int32_t c = grid.axes.Get(a).scaling.count, e = grid.axes.Get(a).edge;
        const std::int32_t lo = index[a] * e, hi = std::min(c, (index[a] + 1) * e + 1);
        atLow[a] = lo < 1;
        atHigh[a] = hi == c;
        w[a] = hi - std::max(lo, 0) - (atLow[a] ? 1 : 0) - (atHigh[a] ? 1 : 0);
    }
    std::int32_t points = 0;
    for (int a = 0; a < 3; ++a)
    {
        const std::int32_t face = w[(a + 1) % 3] * w[(a + 2) % 3];
        points += (atLow[a] ? face : 0) + (atHigh[a] ? face : 0);
    }
    return points;
}

template class qnvChunkDetectionDexelModels<qnvExtFieldWorkpiece, qnvExtFieldWorkpiece>;
template class qnvChunkDetectionDexelModels<qnvFieldWorkpiece, qnvFieldWorkpiece>;
} // namespace Ardeval
