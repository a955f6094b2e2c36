// Stand-in: the revolved linear trace is not part of this build yet. Once it
// is, this body becomes
//     return IntersectPositions(result, move.GetStartPosition(), move.GetEndPosition(), stamp, request);
// Until then the per-move protocol is reached through IntersectPositions.
#include "SolidIntersection/FaceScanning/qnvSolidIntersector.h"

#include <misc/qnException.h>

namespace Ardeval
{
qnvSolidIntersectResult& qnvSolidIntersector::Intersect(qnvSolidIntersectResult&,
                                                        const qnvRevolvedLinearToolTrace&,
                                                        const MoveStampInfo&, const qnvIntersectionRequest&)
{
    throw misc::qnException(0,
                            L"qnvSolidIntersector::Intersect: revolved linear traces are not available yet!");
}
} // namespace Ardeval
