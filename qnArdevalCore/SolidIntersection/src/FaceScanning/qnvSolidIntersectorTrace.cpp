// The per-move entry from a revolved linear trace: the trace's end positions
// are already in field heights (the move intersection shifts them).
#include "SolidIntersection/FaceScanning/qnvSolidIntersector.h"

#include "qnArdevalCore/tooltrace/qnvToolTrace.h"

namespace Ardeval
{
qnvSolidIntersectResult& qnvSolidIntersector::Intersect(qnvSolidIntersectResult& result,
                                                        const qnvRevolvedLinearToolTrace& move,
                                                        const MoveStampInfo& stamp,
                                                        const qnvIntersectionRequest& request)
{
    // Only the points are read: the directions are not cleaned up for nothing.
    return IntersectPoints(result, move.GetStoredStartPosition(), move.GetStoredEndPosition(), stamp,
                           request);
}
} // namespace Ardeval
