#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <algorithm>
#include <climits>

namespace Ardeval
{
void qnvExtFieldRenderManager::InvalidateSubVolumesInBox(const Box& box, bool)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_invalidated += box;
    ++m_count;
    if (m_logBoxes)
        m_boxes.push_back(box);
}

void qnvExtFieldRenderManager::InvalidateRegion(const Box& box)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_invalidated += box;
    ++m_regionCount;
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

std::int32_t RenderEdge()
{
    const int size = qnvEngineDebug::GetInstance()->m_SubVolumeSize.value;
    return size >= 1 && size != INT_MAX ? size : 32;
}
} // namespace

const qnvFieldRenderSubVolumes3d& qnvExtFieldRenderManager::GetRenderSubVolumes()
{
    qnvExtFieldWorkpiece& stock = ExtFieldOf(m_workpiece);
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    const std::int32_t edge = RenderEdge();
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_renderGrid == nullptr || m_renderGrid->GetEdgeLength() != edge ||
        !(m_renderGrid->GetScaling(0) == s[0]) || !(m_renderGrid->GetScaling(1) == s[1]) ||
        !(m_renderGrid->GetScaling(2) == s[2]))
        m_renderGrid = std::make_unique<qnvFieldRenderSubVolumes3d>(s[0], s[1], s[2], edge);
    return *m_renderGrid;
}

bool qnvExtFieldRenderManager::IsRenderSubVolumeUntouched(std::int32_t x, std::int32_t y, std::int32_t z)
{
    const qnvFieldRenderSubVolumes3d& grid = GetRenderSubVolumes();
    qnvExtFieldWorkpiece& stock = ExtFieldOf(m_workpiece);
    const std::int32_t cube[3] = {x, y, z};
    const std::int32_t edge = grid.GetEdgeLength();
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        // The nails through the cube, its upper layer included.
        const std::int32_t u0 = std::max(0, cube[u] * edge), v0 = std::max(0, cube[v] * edge);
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

void qnvExtFieldRenderManager::InvalidateSubVolumesInIndexBox(const IndexBox& box)
{
    const Box world = CreateNailBoxFromIndexRange(box, CopyFieldScaling(ExtFieldOf(m_workpiece)));
    const std::lock_guard<std::mutex> hold(m_lock);
    m_invalidated += world;
    ++m_indexBoxCount;
    if (m_logBoxes)
        m_indexBoxes.push_back(box);
}
} // namespace Ardeval
