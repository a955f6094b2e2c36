/*
 * Checks a motion that was split into smaller steps by running the primitive's own check on each
 * sub-motion and merging the hits on the time scale of the whole motion. Points and triangles
 * share one loop and differ in when it stops: a triangle check ends at the first sub-result with
 * an exception, a point check runs through all steps.
 */
#include "collprim/motion/qnSubMotionChecks.h"

#include "collprim/core/qnDynamicPosVector.h"
#include "collprim/model/qnCollPrimitiveGeo.h"

namespace cc
{
namespace
{
// Runs check(copy) per sub-motion; stop(sub-result) ends the loop with that sub-result.
template <class Check, class Stop>
void OverSubMotions(const qnDynamicPosVector& subMotions, qnCheckRes& result,
                    const qnCollPrimitiveGeo& primitive, Check check, Stop stop)
{
    result = qnCheckRes();
    const int n = subMotions.GetSize();
    if (n == 0)
        return;
    // SetMotion changes the primitive, so the loop works on a copy and the caller's motion stays
    // as it is.
    const std::unique_ptr<qnCollPrimitiveGeo> copy = primitive.Clone();
    const double step = 1.0 / n;
    for (int i = 0; i < subMotions.GetSize(); ++i)
    {
        copy->SetMotion(*subMotions.Get(i));
        qnCheckRes sub = check(*copy);
        if (stop(sub))
        {
            // Replaces the hits merged so far; the times in it refer to this sub-motion.
            result = std::move(sub);
            return;
        }
        // Maps local times to the whole motion: with 4 steps, a hit from 0.2 to 0.6 in step i = 1
        // becomes 0.3 to 0.4.
        if (sub.collides)
            result.MergeHull(qnCheckRes(true, i * step + sub.start * step, i * step + sub.end * step));
    }
}
} // namespace

void CheckPointOverSubMotions(const qnDynamicPosVector& subMotions, qnCheckRes& result,
                              const qnCollPrimitiveGeo& primitive, const cadcam::qnTPoint3d<double>& point)
{
    OverSubMotions(
        subMotions, result, primitive, [&](qnCollPrimitiveGeo& p) { return p.CheckMain(point); },
        [](const qnCheckRes&) { return false; });
}

void CheckTriangleOverSubMotions(const qnDynamicPosVector& subMotions, qnCheckRes& result,
                                 const qnCollPrimitiveGeo& primitive, const CollTriangle& triangle)
{
    OverSubMotions(
        subMotions, result, primitive, [&](qnCollPrimitiveGeo& p) { return p.CheckMain(triangle); },
        [](const qnCheckRes& sub) { return sub.HasException(); });
}
} // namespace cc
