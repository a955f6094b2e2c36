// The refined primitives collector, the stand-in triangulation of a refined
// stock and the hand-over of the refined results to the render road.
#include <qnArdevalCore/engine/StockRefinePrimitives.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace Ardeval
{
using Collector = StockRefineResimulator::PrimitivesCollector;
using Container = StockRefineResimulator::PrimitivesContainer;

Collector::PrimitivesCollector(std::shared_ptr<PrimitivesContainer> container,
                               const std::int32_t taskIndex[3], const std::int32_t gridCount[3],
                               std::int32_t factor)
    : m_container(std::move(container)), m_factor(factor)
{
    std::copy(taskIndex, taskIndex + 3, m_task);
    std::copy(gridCount, gridCount + 3, m_grid);
}

void Collector::CollectSubVolume(qnvRenderSubVolumeData& data)
{
    if (data.index[0] == 0 || data.index[1] == 0 || data.index[2] == 0)
        return;
    const auto start = std::chrono::steady_clock::now();
    std::deque<qnvRenderTriangle>& store = m_container->triangleList.triangles;
    const std::vector<qnvRenderTriangle>& triangles = TriangulateCycleCollection(data.primitives);
    const std::size_t first = store.size();
    store.insert(store.end(), triangles.begin(), triangles.end());
    // Reserved for every corner appended here, so the copies never move. Not
    // for the whole store: that reserves the square of the triangle count, and
    // mapping and unmapping it serialises the refinement threads in the kernel.
    m_container->vertexData.emplace_back();
    std::vector<qnvVertexData>& copies = m_container->vertexData.back();
    copies.reserve(3 * (store.size() - first));
    for (std::size_t t = first; t < store.size(); ++t)
        for (qnvRenderCorner& corner : store[t].corners)
            if (corner.data != nullptr)
            {
                copies.push_back(*corner.data);
                corner.data = &copies.back();
            }
    m_container->triangleList.dataValue = data.dataValue;
    m_container->edges.insert(m_container->edges.end(), data.edges.begin(), data.edges.end());
    m_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Collector::SetSubVolume(std::int32_t x, std::int32_t y, std::int32_t z)
{
    m_current[0] = x;
    m_current[1] = y;
    m_current[2] = z;
}

void Collector::HandlePrimitives(qnvCycleCollection& primitives)
{
    qnvRenderSubVolumeData data;
    std::copy(m_current, m_current + 3, data.index);
    data.primitives.triangles.swap(primitives.triangles);
    CollectSubVolume(data);
    primitives.triangles.swap(data.primitives.triangles);
}

void TriangulateRefinedStockStandIn(const qnvExtFieldWorkpiece& refined, std::int32_t edge,
                                    const std::int32_t lo[3], const std::int32_t hi[3], Collector& collector)
{
    for (std::int32_t z = lo[2]; z < hi[2]; ++z)
        for (std::int32_t y = lo[1]; y < hi[1]; ++y)
            for (std::int32_t x = lo[0]; x < hi[0]; ++x)
            {
                const std::int32_t index[3] = {x, y, z};
                qnvRenderSubVolumeData data;
                std::copy(index, index + 3, data.index);
                for (int d = 0; d < 3; ++d)
                {
                    const int u = (d + 1) % 3, v = (d + 2) % 3;
                    const qnvListSurface& surface = refined.GetSurface(d);
                    const float base = surface.GetBaseOffset();
                    const float spacing = refined.GetSurface(u).GetScalingV().spacing;
                    const std::int32_t a1 = std::min(surface.GetCountU(), (index[u] + 1) * edge);
                    const std::int32_t b1 = std::min(surface.GetCountV(), (index[v] + 1) * edge);
                    for (std::int32_t b = index[v] * edge; b < b1; ++b)
                        for (std::int32_t a = index[u] * edge; a < a1; ++a)
                        {
                            const qnvSurfaceElementList* nail = surface.GetNail(a, b);
                            if (nail == nullptr)
                                continue;
                            for (const qnvSurfaceElement& e : *nail)
                            {
                                const auto cell = static_cast<std::int32_t>(std::floor(e.height / spacing));
                                if (cell < index[d] * edge || cell >= (index[d] + 1) * edge)
                                    continue;
                                qnvRenderTriangle t;
                                for (qnvRenderCorner& c : t.corners)
                                {
                                    c.position[u] = surface.GetScalingU().GetCoordinate(a);
                                    c.position[v] = surface.GetScalingV().GetCoordinate(b);
                                    c.position[d] = base + e.height;
                                    c.normal[u] = e.vertexData.normal[0];
                                    c.normal[v] = e.vertexData.normal[1];
                                    c.normal[d] = e.vertexData.normal[2];
                                    c.data = &e.vertexData;
                                }
                                data.primitives.triangles.push_back(t);
                            }
                        }
                }
                collector.CollectSubVolume(data);
            }
}

bool StockRefineResimulator::ApplyRefinedResults(qnvExtFieldWorkpiece& stock, qnPrimitivesHandler& renderer)
{
    std::unique_lock<std::shared_mutex> guard(m_resultsLock, std::try_to_lock);
    if (!guard.owns_lock())
        return false;
    if (!m_hasRefinedResults.load() || &stock != m_resultStock || stock.GetTurningSpindleState().IsOn())
        return false;
    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const auto refinedAt = [&](std::int32_t x, std::int32_t y, std::int32_t z) -> const Container*
    {
        if (x >= m_refinedResults.GetCountX() || y >= m_refinedResults.GetCountY() ||
            z >= m_refinedResults.GetCountZ())
            return nullptr;
        const std::shared_ptr<Container>& cell = m_refinedResults(x, y, z);
        return cell && cell->factor > 0 ? cell.get() : nullptr;
    };
    if (RefinedRenderRoad* road = dynamic_cast<RefinedRenderRoad*>(&renderer))
    {
        qnvRenderSubVolumeGrid& grid = road->GetRenderGrid();
        const bool only = settings.m_ShowOnlyRefined.value;
        road->ReadRenderSettings();
        for (std::int32_t z = 0; z < grid.GetCountZ(); ++z)
            for (std::int32_t y = 0; y < grid.GetCountY(); ++y)
                for (std::int32_t x = 0; x < grid.GetCountX(); ++x)
                {
                    const bool refined = refinedAt(x, y, z) != nullptr;
                    if (!refined && !only)
                        continue;
                    qnvRenderSubVolumeRecord& record = grid(x, y, z);
                    if (!record.hidden)
                    {
                        road->DeleteTriangleGroup(x, y, z);
                        road->DeleteEdgeGroup(x, y, z);
                    }
                    if (!refined)
                        record.flagged = true;
                }
        for (std::int32_t z = 0; z < grid.GetCountZ(); ++z)
            for (std::int32_t y = 0; y < grid.GetCountY(); ++y)
                for (std::int32_t x = 0; x < grid.GetCountX(); ++x)
                {
                    const Container* c = refinedAt(x, y, z);
                    if (c == nullptr)
                        continue;
                    qnvRenderSubVolumeRecord& record = grid(x, y, z);
                    record.factor = c->factor;
                    record.edgeCount = c->edges.size();
                    record.triangleStorage = c->GetTriangleStorageSize();
                    if (!(record.hidden && c->IsEmpty()))
                        record.hidden = false;
                    road->SetTriangleGroup(x, y, z, *c);
                    if (settings.m_UseQualityDrawForSTL.value)
                        road->StoreRefinedTriangles(x, y, z, *c);
                    if (road->WantsEdges())
                        road->SetEdgeGroup(x, y, z, *c);
                }
    }
    else
    {
        // A plain primitives handler takes the refined triangles sub-volume by sub-volume.
        for (const std::shared_ptr<Container>& cell : m_refinedResults.elements)
            if (cell && cell->factor > 0)
            {
                qnvCycleCollection primitives;
                primitives.triangles.assign(cell->triangleList.triangles.begin(),
                                            cell->triangleList.triangles.end());
                renderer.HandlePrimitives(primitives);
            }
    }
    for (std::shared_ptr<Container>& cell : m_refinedResults.elements)
        cell.reset();
    m_resultsPending.store(0);
    m_hasRefinedResults.store(false);
    return true;
}
} // namespace Ardeval
