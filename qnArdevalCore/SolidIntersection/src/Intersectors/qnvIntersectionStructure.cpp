#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"

#include "SolidIntersection/Intersectors/qnvSIIntermediateFieldPool.h"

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

qnvIntersectionStructure::~qnvIntersectionStructure() = default;

void qnvIntersectionStructure::ClearAll()
{
    ClearMaps();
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
} // namespace Ardeval
