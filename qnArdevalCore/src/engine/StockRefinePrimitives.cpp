// The refined primitives collector, the stand-in triangulation of a refined
// stock and the hand-over of the refined results to the render road.
#include <qnArdevalCore/engine/StockRefinePrimitives.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace Ardeval
{
using RefineCollector = StockRefineResimulator::PrimitivesCollector;
using Container = StockRefineResimulator::PrimitivesContainer;

RefineCollector::PrimitivesCollector(std::shared_ptr<PrimitivesContainer> container,
                                     const std::int32_t taskIndex[3], const std::int32_t gridCount[3],
                                     std::int32_t factor)
    : m_container(std::move(container)), m_factor(factor)
{
    std::copy(taskIndex, taskIndex + 3, m_task);
    std::copy(gridCount, gridCount + 3, m_grid);
}

void RefineCollector::CollectSubVolume(qnvCollectTriangle& ct)
{
    const std::int32_t* index = ct.subVolumeIndex;
    if (index[0] == 0 || index[1] == 0 || index[2] == 0)
        return;
    const auto start = std::chrono::steady_clock::now();
    ct.builder.TriangulateCycleCollection();
    const Brenvik::BuildCubeTrianglesTriangleList& list = ct.builder.GetTriangleList();
    Brenvik::BuildCubeTrianglesTriangleList& store = m_container->triangleList;
    const std::size_t first = store.GetTriangleCount();
    store.AppendTriangles(list.GetTriangles().begin(), list.GetTriangles().end());
    // Reserved for every corner appended here, so the copies never move. Not
    // for the whole store: that reserves the square of the triangle count, and
    // mapping and unmapping it serialises the refinement threads in the kernel.
    m_container->vertexData.emplace_back();
    std::vector<qnvVertexData>& copies = m_container->vertexData.back();
    copies.reserve(3 * (store.GetTriangleCount() - first));
    auto& triangles = const_cast<Brenvik::CubeTriangleDeque&>(store.GetTriangles());
    for (std::size_t t = first; t < store.GetTriangleCount(); ++t)
        for (Brenvik::CubeTriangleVertex& corner : triangles[t].vertices)
        {
            // The stock's elements go with the refined stock.
            corner.element = nullptr;
            if (corner.vertexData != nullptr)
            {
                copies.push_back(*corner.vertexData);
                corner.vertexData = &copies.back();
            }
        }
    m_container->dataValue = static_cast<std::int32_t>(list.GetFurtherValue());
    for (const Brenvik::CubeEdgeSegment& segment : ct.builder.GetEdgeList())
    {
        qnvRenderEdge edge;
        std::copy(segment.start, segment.start + 3, edge.from);
        std::copy(segment.end, segment.end + 3, edge.to);
        m_container->edges.push_back(edge);
    }
    m_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TriangulateRefinedStockStandIn(qnvExtFieldWorkpiece& refined, std::int32_t edge,
                                    const std::int32_t lo[3], const std::int32_t hi[3],
                                    RefineCollector& collector)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const std::uint64_t n = static_cast<std::uint64_t>(std::max(edge, 1));
    qnvCollectTriangle ct;
    for (std::int32_t z = lo[2]; z < hi[2]; ++z)
        for (std::int32_t y = lo[1]; y < hi[1]; ++y)
            for (std::int32_t x = lo[0]; x < hi[0]; ++x)
            {
                ct.SetSubVolumeIndex(x, y, z);
                ct.ReadSubdivisionSettings();
                ct.ResetBuilder();
                ct.SetFullResolution(false);
                ct.SetFeatureMode(1);
                ct.minCubeSize = 1;
                const std::uint64_t i = std::uint64_t(x) * n, j = std::uint64_t(y) * n, k = std::uint64_t(z) * n;
                ct.Prepare(i, j, k, n, refined, nullptr, false, 1, 1.0f - settings.m_EdgesThreshold.value);
                ct.LoadCachedElements(i, j, k, n, refined, false);
                ct.Triangulate(settings.m_EnableDecimation5x.value);
                collector.HandlePrimitives(ct);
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
        qnvCollectTriangle carrier;
        for (std::size_t c = 0; c < m_refinedResults.elements.size(); ++c)
        {
            const std::shared_ptr<Container>& cell = m_refinedResults.elements[c];
            if (!cell || cell->factor <= 0)
                continue;
            std::int32_t x = 0, y = 0, z = 0;
            m_refinedResults.CoordinatesOf(c, x, y, z);
            carrier.SetSubVolumeIndex(x, y, z);
            // The results share the render grid's layout, so the index names
            // the same render sub-volume.
            carrier.linearIndex = static_cast<std::int64_t>(c);
            carrier.ResetBuilder();
            carrier.builder.GetTriangleList().AssignTriangles(cell->triangleList);
            renderer.HandlePrimitives(carrier);
        }
    }
    for (std::shared_ptr<Container>& cell : m_refinedResults.elements)
        cell.reset();
    m_resultsPending.store(0);
    m_hasRefinedResults.store(false);
    return true;
}
} // namespace Ardeval
