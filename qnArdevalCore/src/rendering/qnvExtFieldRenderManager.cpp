/*
 * Keeps track of which render sub-volumes and stored border cells of the stock are out of date.
 * The invalidation methods take a changed box or index range, drop its border cells, merge it into
 * m_invalidated and count it while m_lock is held, and then, apart from InvalidateRegion, mark the
 * affected sub-volumes. Reset clears the collected boxes and counters but leaves the border cells
 * and the sub-volume marks alone.
 */
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <misc/qnException.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <optional>
#include <string>

namespace Ardeval
{
// The GL switch is read here, and Render tests this stored copy, not the setting.
qnvExtFieldRenderManager::qnvExtFieldRenderManager(qnvWorkpiece* workpiece)
    : m_workpiece(workpiece), m_glCallsEnabled(qnvEngineDebug::GetInstance()->m_OpenGLCalls.value)
{
}

qnvExtFieldRenderManager::~qnvExtFieldRenderManager()
{
    RebuildSubVolumes();
}

// Stored border cells belong to one layout, so a different layout empties the store and an equal
// one keeps it.
void qnvExtFieldRenderManager::SetBorderCellLayout(const SubVolumeLayout& layout)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_hasBorderLayout && m_borderLayout == layout)
        return;
    m_borderStore.Clear();
    m_borderLayout = layout;
    m_hasBorderLayout = true;
}

// The caller holds m_lock. The erased range starts one cell lower on each axis, so a box whose
// first cell is 3 erases from cell 2 on.
void qnvExtFieldRenderManager::EraseBorderCellsInBox(const Box& box)
{
    if (!m_hasBorderLayout || !box.IsInitialized())
        return;
    const SubVolumeRange range = GetSubVolumeRangeForBox(m_borderLayout, box.GetMin(), box.GetMax());
    if (range.IsEmpty())
        return;
    // A cell's border row is the first nail layer of its upper neighbours.
    EraseBorderEntriesOfCells(m_borderStore, {range.lo[0] - 1, range.lo[1] - 1, range.lo[2] - 1},
                              {range.hi[0], range.hi[1], range.hi[2]});
}

// An uninitialized box is counted but marks no sub-volume. The lock covers just the bookkeeping
// and is released before the marking.
void qnvExtFieldRenderManager::InvalidateSubVolumesInBox(const Box& box, bool renderOnly)
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        EraseBorderCellsInBox(box);
        m_invalidated += box;
        ++m_count;
        if (m_logBoxes)
            m_boxes.push_back(box);
    }
    if (m_instance && box.IsInitialized())
    {
        const RenderInstance::Grid& grid = m_instance->subVolumes;
        RangeI r[3];
        qnFieldCoordinateScaling3d::GetIndexRangesForBox(grid.GetScaling(0), grid.GetScaling(1), grid.GetScaling(2),
                                                         box, r[0], r[1], r[2]);
        InvalidateSubVolumes(r[0], r[1], r[2], renderOnly);
    }
}

// Counts in m_regionCount and not in m_count, and marks no sub-volume.
void qnvExtFieldRenderManager::InvalidateRegion(const Box& box)
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        EraseBorderCellsInBox(box);
        m_invalidated += box;
        ++m_regionCount;
    }
    ClearSentinelOnlyInBox(box);
}

// Does the work of InvalidateSubVolumesInBox and InvalidateRegion for a whole batch, which is why
// both counters grow by the batch size. The lock and the critical section are entered once for the
// batch, not once per box.
void qnvExtFieldRenderManager::InvalidateNailBoxes(const std::vector<Box>& boxes)
{
    if (boxes.empty())
        return;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        // Erasing the border cells of a box a second time finds none.
        for (const Box& box : boxes)
        {
            EraseBorderCellsInBox(box);
            m_invalidated += box;
            if (m_logBoxes)
                m_boxes.push_back(box);
        }
        m_count += boxes.size();
        m_regionCount += boxes.size();
    }
    if (m_instance)
    {
        const RenderInstance::Grid& grid = m_instance->subVolumes;
#pragma omp critical(qnvExtFieldRenderManagerInvalidation)
        for (const Box& box : boxes)
        {
            if (!box.IsInitialized() || !m_instance)
                continue;
            RangeI r[3];
            qnFieldCoordinateScaling3d::GetIndexRangesForBox(grid.GetScaling(0), grid.GetScaling(1),
                                                             grid.GetScaling(2), box, r[0], r[1], r[2]);
            MarkSubVolumes(r[0], r[1], r[2], false);
        }
    }
    for (const Box& box : boxes)
        ClearSentinelOnlyInBox(box);
}

void qnvExtFieldRenderManager::Reset()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_invalidated = Box();
    m_count = m_regionCount = 0;
    m_boxes.clear();
    m_indexBoxCount = 0;
    m_indexBoxes.clear();
}

namespace
{
qnvExtFieldWorkpiece& ExtFieldOf(qnvWorkpiece* workpiece)
{
    auto* stock = dynamic_cast<qnvExtFieldWorkpiece*>(workpiece);
    if (stock == nullptr)
        throw misc::qnException(0, L"Accessing QN_NULL pointer");
    return *stock;
}

} // namespace

// Untouched means that each nail through the cube is still one of the surface's two shared nails,
// compared by address. For direction d the cube's position along d is not read, so a cut elsewhere
// on the same nail also counts as a touch.
bool qnvExtFieldRenderManager::IsRenderSubVolumeUntouched(std::int32_t x, std::int32_t y, std::int32_t z)
{
    const qnvFieldRenderSubVolumes3d<>& grid = GetRenderSubVolumes().subVolumes;
    qnvExtFieldWorkpiece& stock = ExtFieldOf(m_workpiece);
    const std::int32_t cube[3] = {x, y, z};
    const std::int32_t edge = grid.GetEdgeLength();
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        // The nails through the cube, its upper layer included.
        const std::int32_t u0 = std::max(0, cube[u] * edge), v0 = std::max(0, cube[v] * edge);
        // With edge 8, cube 2 reads nails 16 to 24: the exclusive end is 25, cut to the surface's
        // count.
        const std::int32_t u1 = std::min(surface.GetCountU(), (cube[u] + 1) * edge + 1);
        const std::int32_t v1 = std::min(surface.GetCountV(), (cube[v] + 1) * edge + 1);
        for (std::int32_t j = v0; j < v1; ++j)
            for (std::int32_t i = u0; i < u1; ++i)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                if (nail != surface.GetEmptyNail() && nail != surface.GetDefaultNail())
                    return false;
            }
    }
    return true;
}

// The box in world coordinates serves the border cells and the merged box; the sub-volumes take
// the index ranges as they are.
void qnvExtFieldRenderManager::InvalidateSubVolumesInIndexBox(const IndexBox& box)
{
    const Box world = CreateNailBoxFromIndexRange(box, CopyFieldScaling(ExtFieldOf(m_workpiece)));
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        EraseBorderCellsInBox(world);
        m_invalidated += world;
        ++m_indexBoxCount;
        if (m_logBoxes)
            m_indexBoxes.push_back(box);
    }
    InvalidateSubVolumes(box[0], box[1], box[2], false);
}

// While m_EliminateTVertices is INT_MAX the arguments decide: eliminate gives 2 with the whole
// grid selected and 1 without. Otherwise a positive repair type decides, so type 2 gives 2 and
// type 3 gives 0; without a positive type, the setting takes the place of eliminate.
int qnvExtFieldRenderManager::GetTVertexRepairMode(bool eliminate, bool wholeGridSelected)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const std::int32_t setting = settings.m_EliminateTVertices.value;
    if (setting != INT_MAX)
        eliminate = setting == 1;
    const std::int32_t type = settings.m_TVertexRepairType5x.value;
    if (setting == INT_MAX || type <= 0)
        return !eliminate ? 0 : wholeGridSelected ? 2 : 1;
    return type == 1 || type == 2 ? type : 0;
}

} // namespace Ardeval
