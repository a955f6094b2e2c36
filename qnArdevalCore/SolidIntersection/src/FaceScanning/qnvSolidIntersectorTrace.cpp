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
    return IntersectPositions(result, move.GetStartPosition(), move.GetEndPosition(), stamp, request);
}
} // namespace Ardeval
