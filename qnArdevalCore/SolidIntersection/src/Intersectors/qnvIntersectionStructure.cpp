/*
 * Ties a list surface, or a field workpiece, to the intersector maps and nail groups that cut it.
 * On the surface side, finishing runs both the solid and the polygon map, and clearing writes the
 * polygon map's pending cuts before dropping the entries. The field side adds a prefetch that
 * warms the solid maps of several structures ahead of their finishes. Surface and workpiece are
 * held by pointer and must outlive their structure.
 */
#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"

#include "SolidIntersection/FaceScanning/qnvPolygonIntersector.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateFieldPool.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <algorithm>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

namespace Ardeval
{
qnvIntersectionStructure::qnvIntersectionStructure(qnvListSurface& surface,
                                                   const FieldInterleaving& interleaving)
    : m_surface(&surface), m_flushTracker(surface.GetExtent()), m_interleaving(interleaving),
      m_nailGroups(
          qnvNailGroupLayout::ForInterleaving(surface.GetScalingU(), surface.GetScalingV(), interleaving),
          &surface.GetCells(), surface.GetBaseOffset()),
      m_fieldPool(std::make_unique<SI::qnvIntermediateFieldPool>(surface, this, interleaving))
{
}

// Defaulted here because the unique_ptr to the field pool needs the complete pool type to delete
// it.
qnvIntersectionStructure::~qnvIntersectionStructure() = default;

// The polygon map's operations, where its intersector is complete.
bool qnvIntersectionStructure::FinishAllIntersectors()
{
    // Two separate locals keep || from skipping the polygon map when the solid map has already
    // reported a change.
    const bool solid = m_solidMap.FinishAll();
    const bool polygon = m_polygonMap.FinishAll();
    return solid || polygon;
}

void qnvIntersectionStructure::ClearMaps()
{
    m_polygonMap.FinishAll();
    DropMaps();
}

// Discards the entries without finishing them first; ClearMaps is the variant that finishes the
// polygon map.
void qnvIntersectionStructure::DropMaps()
{
    m_solidMap.Clear();
    m_polygonMap.Clear();
}

void qnvIntersectionStructure::ClearAll()
{
    m_traceJoints.Clear();
    ClearMaps();
    // The pool is emptied last, after the polygon finish has run and both maps have been cleared.
    m_fieldPool->FreeAllMemory();
}

qnvFieldIntersectionStructure::qnvFieldIntersectionStructure(qnvFieldWorkpiece& workpiece,
                                                             const FieldInterleaving& interleaving)
    : m_workpiece(&workpiece), m_interleaving(interleaving),
      m_nailGroups(qnvNailGroupLayout::ForInterleaving(workpiece.GetHeightField().GetScalingX(),
                                                       workpiece.GetHeightField().GetScalingY(),
                                                       interleaving),
                   &workpiece.GetHeightField(), workpiece.GetHeightField().GetBaseHeight())
{
}

// True only while both debug settings are off; either one alone turns it false.
bool qnvFieldIntersectionStructure::ClearsAtNextUse() const
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    return !settings->m_DebugIntersectors.value && !settings->m_PrintSolidNailCuts.value;
}

void qnvFieldIntersectionStructure::PrefetchFinishes(const qnvFieldIntersectionStructure* const* structures,
                                                     std::size_t count)
{
    constexpr std::size_t kMost = 64;
    // Structures beyond the first 64 get no prefetch, which costs time but not correctness. With
    // 70 passed, the last 6 are ignored.
    count = std::min(count, kMost);
    const qnvSolidIntersectorMap* maps[kMost] = {};
    for (std::size_t k = 0; k < count; ++k)
        if (structures[k] != nullptr)
        {
            // A null structure leaves a null at its index, so the array handed on can contain
            // gaps.
            maps[k] = &structures[k]->m_solidMap;
            __builtin_prefetch(maps[k], 0, 3);
            __builtin_prefetch(reinterpret_cast<const char*>(maps[k]) + 64, 0, 3);
        }
    qnvSolidIntersectorMap::PrefetchFinishes(maps, count);
}
} // namespace Ardeval
