#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

namespace Ardeval
{
qnvIntersectionStructure::qnvIntersectionStructure(qnvListSurface& surface,
                                                   const FieldInterleaving& interleaving)
    : m_surface(&surface), m_flushTracker(surface.GetExtent()), m_interleaving(interleaving)
{
}
} // namespace Ardeval
