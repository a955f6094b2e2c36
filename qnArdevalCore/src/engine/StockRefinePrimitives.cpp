// The refined primitives collector, the triangulation of a refined stock's
// core and the hand-over of the refined results to the render road.
#include <qnArdevalCore/engine/StockRefinePrimitives.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace Ardeval
{
using RefineCollector = StockRefineResimulator::PrimitivesCollector;
using Container = StockRefineResimulator::PrimitivesContainer;

// The container is shared, so what the collector gathers stays alive for as long as either side
// holds it. The task index and grid counts are copied, and the caller's arrays may go away after
// construction.
RefineCollector::PrimitivesCollector(std::shared_ptr<PrimitivesContainer> container,
                                     const std::int32_t taskIndex[3], const std::int32_t gridCount[3],
                                     std::int32_t factor)
    : m_container(std::move(container)), m_factor(factor)
{
    std::copy(taskIndex, taskIndex + 3, m_task);
    std::copy(gridCount, gridCount + 3, m_grid);
}

// Appends one sub-volume's triangles and edges to the container. Several calls build up one list,
// so local ids are renumbered to stay distinct, and vertex data is copied so that the corners no
// longer point into the refined stock.
void RefineCollector::CollectSubVolume(qnvCollectTriangle& ct)
{
    const std::int32_t* index = ct.subVolumeIndex;
    // A sub-volume with index 0 on any axis is left out before it is triangulated. It adds no
    // geometry and no time, and leaves dataValue as it was.
    if (index[0] == 0 || index[1] == 0 || index[2] == 0)
        return;
    const auto start = std::chrono::steady_clock::now();
    ct.builder.TriangulateCycleCollection();
    const Brenvik::BuildCubeTrianglesTriangleList& list = ct.builder.GetTriangleList();
    Brenvik::BuildCubeTrianglesTriangleList& store = m_container->triangleList;
    // Must be read before the append: it marks where this call's triangles begin. The corner loop
    // below starts there, because earlier corners already point at their own copies.
    const std::size_t first = store.GetTriangleCount();
    if (list.GetTriangleCount() != 0)
    {
        const std::uint32_t lowest = list.GetLowestLocalId();
        // New ids continue after the highest stored one. With a highest id of 41 and incoming ids
        // 10 to 15, base is 42 and the ids become 42 to 47. An empty store starts at 0 without
        // being asked for a highest id.
        const std::uint32_t base = first == 0 ? 0u : store.GetHighestLocalId() + 1u;
        // The renumbering works on a scratch copy, so the builder's own list keeps its ids. As a
        // member, the buffer can be reused from call to call.
        m_scratch.assign(list.GetTriangles().begin(), list.GetTriangles().end());
        for (Brenvik::CubeTriangle& t : m_scratch)
            for (Brenvik::CubeTriangleVertex& corner : t.vertices)
                corner.index = base + (static_cast<std::uint32_t>(corner.index) - lowest);
        store.AppendTriangles(m_scratch.begin(), m_scratch.end());
    }
    // Reserved for every corner appended here, so the copies never move. Not
    // for the whole store: that reserves the square of the triangle count, and
    // mapping and unmapping it serialises the refinement threads in the kernel.
    m_container->vertexData.emplace_back();
    std::vector<qnvVertexData>& copies = m_container->vertexData.back();
    // Three corners for each new triangle is the upper limit. If the store grew from 100 to 120
    // triangles, 60 places are reserved; corners without vertex data leave theirs unused.
    copies.reserve(3 * (store.GetTriangleCount() - first));
    auto& triangles = const_cast<Brenvik::CubeTriangleDeque&>(store.GetTriangles());
    for (std::size_t t = first; t < store.GetTriangleCount(); ++t)
        for (Brenvik::CubeTriangleVertex& corner : triangles[t].vertices)
        {
            // The stock's elements go with the refined stock.
            corner.element = nullptr;
            // A corner without vertex data stays without it. Two corners that share one data
            // object each receive a copy of their own.
            if (corner.vertexData != nullptr)
            {
                copies.push_back(*corner.vertexData);
                // The address is taken right after the push and stays valid only because the
                // reserve above rules out a reallocation. Adding more entries than reserved would
                // leave earlier corners pointing at freed memory.
                corner.vertexData = &copies.back();
            }
        }
    // Overwritten rather than accumulated: the container ends up with the value of the last
    // sub-volume collected, even if that one had no triangles.
    m_container->dataValue = static_cast<std::int32_t>(list.GetFurtherValue());
    for (const Brenvik::CubeEdgeSegment& segment : ct.builder.GetEdgeList())
        m_container->edges.Append(segment.start, segment.end);
    // Summed over the calls of this collector, so it gives the total time and not that of the last
    // sub-volume.
    m_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the refined stock's own render preparation with the collector in place of a renderer,
// limited to the index box from lo to hi. Both arrays are in x, y, z order, and the report of that
// preparation is returned unchanged.
qnvExtFieldRenderManager::PassReport TriangulateRefinedCore(qnvExtFieldWorkpiece& refined, const std::int32_t lo[3],
                                                            const std::int32_t hi[3], RefineCollector& collector)
{
    // No target: the refined stock's groups are never drawn, so the selector
    // has none to delete.
    const qnRendererSubvolumeSelector::IndexBox core = {RangeI(lo[0], hi[0]), RangeI(lo[1], hi[1]),
                                                        RangeI(lo[2], hi[2])};
    qnRendererSubvolumeSelector selector(refined, nullptr, false, false, core);
    const qnTriangulationFilter filters = CreateEdgeVertexDataFilter(refined);
    return refined.GetRenderManager().PrepareRender(collector, selector, filters, true);
}

namespace
{
// The refined triangles for the quality output. The corners' vertex data
// lives in the container, which is released after the hand-over, so the
// stored copies carry none.
void StoreQualityTriangles(qnvExtFieldRenderManager& manager, std::int32_t i, std::int32_t j, std::int32_t k,
                           const Container& c)
{
    // The pointers are cleared on a local copy, so the container passed in keeps its vertex data.
    qnvExtFieldRenderManager::RefinedTriangles copy;
    copy.AssignTriangles(c.triangleList);
    auto& triangles = const_cast<Brenvik::CubeTriangleDeque&>(copy.GetTriangles());
    for (std::size_t t = 0; t < copy.GetTriangleCount(); ++t)
        for (Brenvik::CubeTriangleVertex& corner : triangles[t].vertices)
            corner.vertexData = nullptr;
    qnvExtFieldRenderManager::RefinedTriangles::AuxiliaryList auxiliary;
    manager.StoreRefinedTriangles(i, j, k, copy, auxiliary);
}
} // namespace

// Hands the waiting results over once and then clears them. It returns true only after a complete
// hand-over; false means nothing was drawn and the stored results were left alone, so a later call
// can try again.
bool StockRefineResimulator::ApplyRefinedResults(qnvExtFieldWorkpiece& stock, qnPrimitivesHandler& renderer)
{
    // Tries the lock instead of waiting, so the caller is not held up while another thread
    // replaces or discards the results.
    std::unique_lock<std::shared_mutex> guard(m_resultsLock, std::try_to_lock);
    if (!guard.owns_lock())
        return false;
    // Tested under the lock, since the results may have gone after an earlier HasRefinedResults
    // call. The stored stock pointer is only compared, not dereferenced.
    if (!m_hasRefinedResults.load() || &stock != m_resultStock || stock.GetTurningSpindleState().IsOn())
        return false;
    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    // Null means "not refined": outside the results grid, no container, or a factor of 0 or less.
    // A container with a positive factor but no triangles still counts as refined and leads to an
    // empty sub-volume.
    const auto refinedAt = [&](std::int32_t x, std::int32_t y, std::int32_t z) -> const Container*
    {
        if (x >= m_refinedResults.GetCountX() || y >= m_refinedResults.GetCountY() ||
            z >= m_refinedResults.GetCountZ())
            return nullptr;
        const std::shared_ptr<Container>& cell = m_refinedResults(x, y, z);
        return cell && cell->factor > 0 ? cell.get() : nullptr;
    };
    if (auto* handler = dynamic_cast<qnRendererPrimitivesHandler*>(&renderer))
    {
        // The renderer's groups are the ones the render instance names for
        // each sub-volume; empty lists delete them.
        ArdevalUtil::qnvAbstractRendererBase* target = handler->GetTarget();
        // Thrown before any group is deleted or any result cleared, so the results survive the
        // exception.
        if (target == nullptr)
            misc::ThrowNullPointerAccess();
        qnvExtFieldRenderManager& manager = stock.GetRenderManager();
        qnvExtFieldRenderManager::RenderInstance& instance = manager.GetRenderSubVolumes();
        qnvExtFieldRenderManager::RenderInstance::Grid& grid = instance.subVolumes;
        const bool only = settings.m_ShowOnlyRefined.value;
        qnvExtFieldRenderManager::ReadRenderSettings(instance);
        const Brenvik::BuildCubeTrianglesTriangleList noTriangles;
        const Brenvik::BuildCubeTrianglesEdgeList noEdges;
        // Old groups are deleted in a full loop before the new ones are drawn. Refined cells lose
        // their coarse groups; unrefined cells lose theirs only when just the refined ones are to
        // be shown, and otherwise stay untouched.
        for (std::int32_t z = 0; z < grid.GetCountZ(); ++z)
            for (std::int32_t y = 0; y < grid.GetCountY(); ++y)
                for (std::int32_t x = 0; x < grid.GetCountX(); ++x)
                {
                    const bool refined = refinedAt(x, y, z) != nullptr;
                    if (!refined && !only)
                        continue;
                    qnBaseRenderSubVolume& record = grid(x, y, z);
                    if (!record.uniform)
                    {
                        handler->RenderTriangles(noTriangles, *target, instance.GetTriangleGroupId(x, y, z));
                        handler->RenderEdges(noEdges, *target, instance.GetEdgeGroupId(x, y, z));
                    }
                    // Its groups are gone until a cut brings the sub-volume back.
                    if (!refined)
                        record.empty = true;
                }
        const bool edges = handler->GetOptions().drawEdges;
        for (std::int32_t z = 0; z < grid.GetCountZ(); ++z)
            for (std::int32_t y = 0; y < grid.GetCountY(); ++y)
                for (std::int32_t x = 0; x < grid.GetCountX(); ++x)
                {
                    const Container* c = refinedAt(x, y, z);
                    if (c == nullptr)
                        continue;
                    qnBaseRenderSubVolume& record = grid(x, y, z);
                    record.refineFactor = c->factor;
                    record.triangleCount = c->triangleList.GetTriangleCount();
                    record.listedCount = c->triangleList.GetAuxiliaryList().size();
                    // A record stays uniform only if it already was and the refinement found
                    // nothing in it. As soon as there is content the flag is cleared, so the first
                    // loop of a later hand-over deletes these groups instead of passing over them.
                    if (!(record.uniform && c->IsEmpty()))
                        record.uniform = false;
                    record.empty = c->IsEmpty();
                    handler->RenderTriangles(c->triangleList, *target, instance.GetTriangleGroupId(x, y, z));
                    if (settings.m_UseQualityDrawForSTL.value)
                        StoreQualityTriangles(manager, x, y, z, *c);
                    if (edges)
                        handler->RenderEdges(c->edges, *target, instance.GetEdgeGroupId(x, y, z));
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
            // One carrier serves all cells, so its builder is reset before the next cell's
            // triangles are assigned.
            carrier.ResetBuilder();
            carrier.builder.GetTriangleList().AssignTriangles(cell->triangleList);
            renderer.HandlePrimitives(carrier);
        }
    }
    // Only the cells are emptied. The grid's layout and m_resultStock stay, so the next pass on
    // the same stock can fill the same grid again.
    for (std::shared_ptr<Container>& cell : m_refinedResults.elements)
        cell.reset();
    m_resultsPending.store(0);
    m_hasRefinedResults.store(false);
    return true;
}
} // namespace Ardeval
