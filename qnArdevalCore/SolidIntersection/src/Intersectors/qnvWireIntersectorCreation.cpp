/*
 * Creates a wire intersector for a surface, drawing on the field pool of the intersection
 * structure that the surface provides for the given interleaving.
 */
#include "SolidIntersection/FaceScanning/qnvWireIntersector.h"
#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

namespace Ardeval
{
qnvSolidIntersectorFactory::IntersectorPointer
qnvSolidIntersectorFactory::CreateWireIntersector(const qnvSolidIntersectorStaticOptions& options,
                                                  float radius, float wireLength, bool infinite,
                                                  float stepLength, qnvListSurface& surface)
{
    // Bound by reference, so the intersector is given the structure's own pool and not a copy.
    SI::qnvIntermediateFieldPool& pool =
        surface.GetIntersectionStructures().Get(options.interleaving).GetFieldPool();
    return IntersectorPointer(
        new qnvWireIntersector(surface, pool, options, radius, wireLength, infinite, stepLength));
}
} // namespace Ardeval
