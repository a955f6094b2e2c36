#pragma once
// The whole-stock structure of one interleaving of the three-direction
// stock: what the move intersection caches across moves for elements that
// are not cut through the list-surface intersectors (turning intersectors,
// the iterative 5-axis factory, mesh-tool cut states, the mesh collision
// checker, the tool-with-hole tracker, a segment set, a scratch stock, the
// grinding's intermediate nail buffers per nail direction) and the stock's
// material box. The box is computed on first use and dropped
// when material may have grown (InvalidateMaterialBox, or the stock's
// material generation moved on) or the structure is reset. One thread uses a
// structure at a time; only the scratch stock's creation locks.
#include "SolidIntersection/Intersectors/qnvMillingMap.h"
#include "SolidIntersection/Intersectors/qnvSegmentSet2d.h"
#include "SolidIntersection/Intersectors/qnvToolWithHoleTracker.h"
#include "SolidIntersection/Intersectors/qnvTurningIntersectorMap.h"

#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructures.h>

#include <cadcam/qn2dGeometry.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class IntermediateNailBuffer;

// The iterative 5-axis factory (qnvIterative5xIntersector.h).
namespace Iterative5x
{
class IntersectorFactory;
}

// Owned by the move intersection once it first checks a mesh collision.
class qnvMeshCollisionChecker;

// Keyed by element and tolerance.
struct qnvToolMeshCacheKey
{
    ToolElementUniqueId id;
    float tolerance = 0.0f;
    bool operator<(const qnvToolMeshCacheKey& o) const
    {
        return id < o.id || (id == o.id && tolerance < o.tolerance);
    }
};

// The punching road's memory of the last punch of this interleaving.
struct qnvPunchMemory
{
    const void* solid = nullptr;
    float orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f}; // w, x, y, z
    float position[3] = {0.0f, 0.0f, 0.0f};
    // The punch contour in the sheet plane, turned but not moved.
    qnvSegmentSet2d contour;
    bool punchedHere = false;
};

class qnvExtFieldIntersectionStructure
{
public:
    // The interleaving is not kept.
    qnvExtFieldIntersectionStructure(qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving);
    ~qnvExtFieldIntersectionStructure();
    qnvExtFieldIntersectionStructure(const qnvExtFieldIntersectionStructure&) = delete;
    qnvExtFieldIntersectionStructure& operator=(const qnvExtFieldIntersectionStructure&) = delete;

    void DebugDrawTurningIntersectors() { m_turningMap.DebugDrawAll(); }
    // Completes the pending mesh-tool cuts; whether the stock changed.
    bool FinishAllIntersectors();
    void ClearMaps();
    void ClearAll();
    // The container's reset of the current use: the factory and the maps.
    void Reset() { ClearMaps(); }
    void DebugDraw() { DebugDrawTurningIntersectors(); }

    // The stock's material extent for the interleaving, computed once until invalidated.
    const float (&GetMaterialBox(const FieldInterleaving& interleaving))[6];
    // Material was added (additive move, added volume): the box is recomputed on next use.
    void InvalidateMaterialBox() { m_materialBoxValid = false; }
    qnvExtFieldWorkpiece& GetScratchWorkpiece();

    qnvTurningIntersectorMap& GetTurningIntersectorMap() { return m_turningMap; }
    std::map<qnvToolMeshCacheKey, qnvEngineToolMeshPointer>& GetToolMeshCache() { return m_toolMeshes; }
    Iterative5x::IntersectorFactory& GetIterative5xFactory() { return *m_factory; }
    MillingMap& GetMillingMap() { return m_millingMap; }
    std::unique_ptr<qnvMeshCollisionChecker>& GetMeshCollisionChecker() { return m_collisionChecker; }
    std::map<std::int64_t, std::vector<float>>& GetElementScratchMap() { return m_scratchMap; }
    LastCutTracker& GetLastCutTracker() { return m_lastCuts; }
    qnvToolWithHoleTracker& GetToolWithHoleTracker() { return m_holeTracker; }
    qnvSegmentSet2d& GetSegmentSet() { return m_segmentRecord.segments; }
    qnvPunchMemory& GetPunchMemory() { return m_punchMemory; }
    // Empty until the first grinding move; kept across moves and resets (a
    // buffer holds its surface's grid, so a new grid brings a new structure).
    std::vector<std::shared_ptr<IntermediateNailBuffer>> (&GetIntermediateNailBuffers())[3] { return m_nailBuffers; }

    // The rotational field brings its changes into the 3-D field before the
    // turning intersectors' cuts are read; set by the turning path.
    void SetRotationalSync(std::function<void()> sync) { m_rotationalSync = std::move(sync); }

private:
    struct SegmentRecord
    {
        void* owner = nullptr;
        float scale = 1.0f;
        std::uint64_t words[2] = {0, 0};
        qnvSegmentSet2d segments;
        std::uint64_t count = 0;
        std::int32_t index = 0;
    };

    qnvTurningIntersectorMap m_turningMap;
    std::map<qnvToolMeshCacheKey, qnvEngineToolMeshPointer> m_toolMeshes;
    std::unique_ptr<Iterative5x::IntersectorFactory> m_factory;
    MillingMap m_millingMap;
    // The move intersection's working words; no operation of this form reads them.
    [[maybe_unused]] std::uint64_t m_words[6] = {0, 0, 0, 0, 0, 0};
    std::vector<std::uint64_t> m_vector;
    std::unique_ptr<qnvMeshCollisionChecker> m_collisionChecker;
    std::map<std::int64_t, std::vector<float>> m_scratchMap;
    LastCutTracker m_lastCuts;
    qnvToolWithHoleTracker m_holeTracker;
    SegmentRecord m_segmentRecord;
    qnvPunchMemory m_punchMemory;
    std::vector<std::shared_ptr<IntermediateNailBuffer>> m_nailBuffers[3];
    misc::qnAutoPointer<qnvExtFieldWorkpiece> m_scratch;
    qnvExtFieldWorkpiece* m_stock;
    float m_materialBox[6] = {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f};
    bool m_materialBoxValid = false;
    std::uint64_t m_materialGeneration = 0;
    std::function<void()> m_rotationalSync;
};

// The stock's container reaches the structure under the names of its own
// operations; no cache follows the threads.
template <> struct qnvIntersectionStructureOps<qnvExtFieldIntersectionStructure>
{
    static bool Finish(qnvExtFieldIntersectionStructure& s) { return s.FinishAllIntersectors(); }
    static void Clear(qnvExtFieldIntersectionStructure& s) { s.ClearAll(); }
    static void CopyIntersectorCache(qnvExtFieldIntersectionStructure&,
                                     const qnvExtFieldIntersectionStructure&)
    {
    }
    static void ClearIntersectorCache(qnvExtFieldIntersectionStructure&) {}
};
} // namespace Ardeval
