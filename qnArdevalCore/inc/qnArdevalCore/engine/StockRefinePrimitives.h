#pragma once
// The refined triangles and edges of one sub-volume on their way from the
// triangulation of its private refined stock to the renderer. A collector
// copies the triangulated render sub-volumes of the task's core (refined
// render indices 1 .. factor on each axis; index 0 is the margin) into a
// container, with private copies of the corners' source records so that the
// container outlives the refined stock. The container waits in the
// re-simulator's results until ApplyRefinedResults hands it over once: to a
// renderer's primitives handler as the render sub-volumes' triangle and edge
// groups, to any other handler sub-volume by sub-volume.
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <Brenvik/BuildCubeTrianglesTriangleList.h>
#include <Brenvik/CubeTrianglesBuilder.h>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvCollectTriangle;

class StockRefineResimulator::PrimitivesContainer
{
public:
    // The collected triangles; their corners' sources point into vertexData.
    Brenvik::BuildCubeTrianglesTriangleList triangleList;
    // The further value of the last collected sub-volume's triangle list.
    std::int32_t dataValue = 0;
    // The refined stock's nail end points in the core.
    std::uint64_t coreElementCount = 0;
    Brenvik::BuildCubeTrianglesEdgeList edges;
    // One vector per collected sub-volume; the triangles point into them.
    std::list<std::vector<qnvVertexData>> vertexData;
    std::int32_t factor = 0;

    bool IsEmpty() const { return triangleList.GetTriangleCount() == 0 && edges.GetCount() == 0; }
    // Bytes of the triangle store, counted as the render manager counts its own.
    std::uint64_t GetTriangleStorageSize() const
    {
        return static_cast<std::uint64_t>(triangleList.GetTriangleCount()) * sizeof(Brenvik::CubeTriangle);
    }
};

class StockRefineResimulator::PrimitivesCollector final : public qnPrimitivesHandler
{
public:
    // gridCount: render sub-volumes of the refined stock per axis.
    PrimitivesCollector(std::shared_ptr<PrimitivesContainer> container, const std::int32_t taskIndex[3],
                        const std::int32_t gridCount[3], std::int32_t factor);

    // The collect triangle's sub-volume; the margin (an index 0 on any axis) is
    // ignored. Corner ids are local to a sub-volume's list, so each collected
    // list is renumbered past the store's highest id: an indexed target joins
    // corners by id, and ids shared by two sub-volumes would join corners far
    // apart.
    void CollectSubVolume(qnvCollectTriangle& collectTriangle);
    void HandlePrimitives(qnvCollectTriangle& collectTriangle) override { CollectSubVolume(collectTriangle); }

    double GetCollectingTime() const { return m_seconds; }
    const std::int32_t* GetTaskIndex() const { return m_task; }
    std::int32_t GetFactor() const { return m_factor; }

private:
    std::shared_ptr<PrimitivesContainer> m_container;
    std::int32_t m_task[3];
    std::int32_t m_grid[3];
    std::int32_t m_factor;
    double m_seconds = 0.0;
    // The triangles of one sub-volume on their way into the store.
    std::vector<Brenvik::CubeTriangle> m_scratch;
};

// The refined stock's own render manager triangulates the changed render
// sub-volumes whose indices lie in [lo, hi) on each axis (the core) and
// hands each to the collector; the margin's sub-volumes are never selected.
qnvExtFieldRenderManager::PassReport TriangulateRefinedCore(qnvExtFieldWorkpiece& refined, const std::int32_t lo[3],
                                                            const std::int32_t hi[3],
                                                            StockRefineResimulator::PrimitivesCollector& collector);

} // namespace Ardeval
