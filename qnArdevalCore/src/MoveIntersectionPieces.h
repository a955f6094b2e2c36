#pragma once
// What the revolved roads of the move intersection share: the orientation
// tests of a revolved trace, the conversions between the intersectors'
// records and the road's, and one cached intersection through a
// solid-intersector map.
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvIntersectionRequest.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorMap.h>

#include <cmath>

namespace Ardeval
{
namespace qnvMoveIntersection
{
namespace pieces
{
inline bool IsUp(const cadcam::qnTPoint3d<float>& d)
{
    return std::fabs(d.x) <= 1e-6f && std::fabs(d.y) <= 1e-6f && d.z > 0.0f;
}

inline qnvAlignedBox3 Aligned(const cadcam::qn3dBoundingBox<float>& box)
{
    return qnvAlignedBox3(math::TVector3<float>(box.min.x, box.min.y, box.min.z),
                          math::TVector3<float>(box.max.x, box.max.y, box.max.z));
}

// Whether an additive element's box misses the stock's field box.
inline bool MissesFieldBox(const qnvWorkpiece& stock, const cadcam::qn3dBoundingBox<float>& box)
{
    const qnvWorkpiece::Point lo = stock.GetFieldOrigin(), hi = lo + stock.GetSize();
    return box.max.x < lo.x || box.max.y < lo.y || box.max.z < lo.z || box.min.x > hi.x || box.min.y > hi.y ||
           box.min.z > hi.z;
}

// The revolved trace of the piece and the box the element sweeps along it;
// false when the piece may be skipped: an empty box, or one without
// material (an additive element: one that misses the stock's box).
bool PrepareRevolvedPiece(const LinearizedToolTraceSegment& piece, qnvWorkpiece& stock,
                          const Parameters& parameters, qnvRevolvedLinearToolTrace& trace,
                          cadcam::qn3dBoundingBox<float>& box);

// What the flush tracker knows of the element's move: the revolved trace,
// the check flags, the element id, its box in tool coordinates and the offset.
MoveIntersectionFlushTracker::Description FlushDescription(const qnvRevolvedLinearToolTrace& trace,
                                                           const Parameters& parameters);
// Bit 0 for a changed nail, bit 1 for buffered work, bit 5 (when asked) for
// a move stepped through the stamp interpolator.
inline Result FromIntersect(const qnvSolidIntersectResult& r, bool withStepped)
{
    Result result;
    if (r.nailsChanged)
        result.flags |= Result::kIntersected;
    if (r.reservedPending || r.bufferPending || r.runOpen)
        result.flags |= Result::kBuffered;
    if (withStepped && r.orientationStepped)
        result.flags |= Result::kStepped;
    return result;
}

inline MoveStampInfo StampOf(const Parameters& parameters)
{
    MoveStampInfo stamp;
    stamp.move = parameters.stamp.moveIndex;
    stamp.code = parameters.stamp.elementKind;
    stamp.flagA = parameters.stamp.stamp;
    stamp.flagB = parameters.stamp.reserved;
    return stamp;
}

// The dynamic options of one intersection: the static ones as the lookup
// left them, the per-road unbuffered flag and the nail callback shifted by
// the nail direction's height offset. The cache does not key on the
// stamping correction, so the pass's own flag replaces the cached one.
inline qnvIntersectionRequest RequestOf(const qnvSolidIntersectorStaticOptions& options,
                                        const Parameters& parameters, bool unbuffered, float heightOffset)
{
    qnvIntersectionRequest request(options);
    request.options.stampInterpolationFlag = parameters.correctStampingRotation;
    request.applyImmediately = unbuffered;
    request.caller = qnvNailCallbackCaller(parameters.nailCallback, heightOffset);
    request.cut = parameters.removesMaterial;
    request.stampStep = parameters.stepTolerance;
    request.additive = options.additive;
    return request;
}
} // namespace pieces
} // namespace qnvMoveIntersection
} // namespace Ardeval
