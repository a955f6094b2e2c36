#pragma once
// The render road's stock of collect triangles and its T-vertex repair
// between sub-volumes. FillWithFree hands out reused (most recently returned
// first) or new collect triangles; after a batch's parallel triangulation
// RepairTVertices converts each one's level words and, by mode, returns it
// as it is (0), repairs it alone (1) or parks it until its face neighbours
// are triangulated and repairs it against them (2); FillWithFinished hands
// out the repaired ones (on the last batch every pending one, repaired with
// the neighbours present); ShrinkFreePool takes them back and keeps at most
// maxFree. Per sub-volume it remembers the edge vertices and the size of the
// last repair, so that a repair also sees its twelve edge neighbours.
//
// Log lines only with m_debug and "ShowDebugMessages" on. A cell inserted
// twice in a pass throws misc::qnException "Unexpected 0 in
// qnvCollectTrianglePool::InsertNewPendingElement!"; an empty collect
// triangle pointer throws "Accessing QN_NULL pointer". Not thread-safe: one
// thread, between the parallel regions.
#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes3d.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangleOptimizer.h>

#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Ardeval
{
class qnvCollectTrianglePool
{
public:
    using CollectTrianglePointer = misc::qnAutoPointer<qnvCollectTriangle>;
    using CollectTriangles = std::vector<CollectTrianglePointer>;

    struct Cell
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t z = 0;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct CellHash
    {
        std::size_t operator()(const Cell& c) const
        {
            return static_cast<std::size_t>((std::uint64_t(std::uint32_t(c.x)) * 73856093u) ^
                                            (std::uint64_t(std::uint32_t(c.y)) * 19349663u) ^
                                            (std::uint64_t(std::uint32_t(c.z)) * 83492791u));
        }
    };
    struct PendingElement
    {
        Cell cell;
        CollectTrianglePointer collectTriangle;
        misc::qnAutoPointer<CubeFaceSideMap> edgeMap;
        std::uint16_t missingNeighbours = 0;
        std::uint16_t openNeighbours = 0;
    };
    using PendingMap = std::unordered_map<Cell, PendingElement, CellHash>;
    using EdgeVertexGrid = qnvFieldSubVolumes<EdgeVertices>;

    explicit qnvCollectTrianglePool(const qnvFieldRenderSubVolumes3d<>& grid);

    void CleanUp();
    void FillWithFree(CollectTriangles& array, std::uint64_t n);
    void RepairTVertices(CollectTriangles& array, int mode);
    using EdgeMaps = std::vector<misc::qnAutoPointer<CubeFaceSideMap>>;
    // The steps of a mode-2 repair that read nothing but the collect
    // triangle: its cycle triangulation, the level-word conversion and its
    // edge map. Callable on distinct collect triangles from any threads at
    // once; RepairTVertices with `prepared` (one entry per array position,
    // empty where nothing was prepared) takes the maps instead of doing
    // those steps again, with the same result.
    misc::qnAutoPointer<CubeFaceSideMap> PrepareOwnRepair(qnvCollectTriangle& ct) const;
    void RepairTVertices(CollectTriangles& array, int mode, const EdgeMaps& prepared);
    void FillWithFinished(CollectTriangles& array, bool lastBatch);
    void ShrinkFreePool(CollectTriangles& array, std::uint64_t maxFree);
    void ResetSubVolumeGrid();
    void InsertNewPendingElement(const CollectTrianglePointer& collectTriangle);

    // Face neighbours in face order (x, y, z-1), (x-1, y, z), (x, y-1, z),
    // (x, y, z+1), (x+1, y, z), (x, y+1, z); an invalid one has x = -1.
    void GetFaceNeighbourCells(const Cell& cell, Cell (&neighbours)[6]) const;
    void CollectNeighbourRecords(const Cell& cell, RepairContext& context);

    const CollectTriangles& GetFreeList() const { return m_freeCTs; }
    const PendingMap& GetPending() const { return m_pendingCTs; }
    const CollectTriangles& GetNextRendered() const { return m_NextRenderedSubVolumes; }
    EdgeVertexGrid& GetEdgeVertexGrid() { return m_edgeVertexGrid; }
    qnvCollectTriangleOptimizer& GetOptimizer() { return m_optimizer; }

    bool m_debug = false;

private:
    static Cell CellOf(const qnvCollectTriangle& ct)
    {
        return Cell{ct.subVolumeIndex[0], ct.subVolumeIndex[1], ct.subVolumeIndex[2]};
    }
    bool Logging() const;
    bool InGrid(const Cell& c) const;
    PendingElement* Find(const Cell& c);
    void RepairAlone(qnvCollectTriangle& ct);
    void RepairPendingElement(PendingElement& element, PendingElement* const (&neighbours)[6]);
    void RepairWithPresentNeighbours(PendingElement& element);
    void UpdateAfterGlobalRepair(PendingElement* element, const Cell& cell);
    void RemovePendingElement(PendingElement& element);
    void StoreEdgeVertices(qnvCollectTriangle& ct, RepairContext& context);
    void InsertPending(const CollectTrianglePointer& collectTriangle, misc::qnAutoPointer<CubeFaceSideMap> map);

    const qnvFieldRenderSubVolumes3d<>* m_grid;
    qnvCollectTriangleOptimizer m_optimizer;
    CollectTriangles m_freeCTs;
    CollectTriangles m_NextRenderedSubVolumes;
    PendingMap m_pendingCTs;
    CubeFaceSideMap m_repairSideMap;
    EdgeVertexGrid m_edgeVertexGrid;
};
} // namespace Ardeval
