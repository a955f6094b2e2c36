#pragma once
// Pieces the moving checks of the closed-form kinds share: the guard against
// an axis that vanishes along the motion, the base-plane rejection of a
// triangle, and the hull of the roots of a contact condition.
#include "collprim/core/qnCheckRes.h"
#include "collprim/model/CollTriangle.h"
#include "collprim/model/qnCollPlacement.h"
#include "collprim/motion/qnPreCalcValues.h"

namespace cc
{
// The interpolated axis a0 + t (a1 - a0) is zero at t = 0.5 when the end axes
// are exactly opposite; no check can place the primitive there, and
// GetAxisAt throws 2189.
inline void RequireAxisAlongMotion(const qnPreCalcValues& pc, const qnCollMotion& motion)
{
    const cadcam::qnTPoint3d<double> sum = pc.a0 + pc.a1;
    if (sum.x == 0 && sum.y == 0 && sum.z == 0)
        motion.GetAxisAt(0.5);
}

inline bool AllBelowBase(const qnPreCalcValues& pc, const CollTriangle& triangle)
{
    return pc.IsBelowBaseDuringMotion(triangle.V0()) && pc.IsBelowBaseDuringMotion(triangle.V1()) &&
           pc.IsBelowBaseDuringMotion(triangle.V2());
}

// The span of a condition over [0, 1]: from 0 when it holds at the start, to 1
// when it holds at the end, widened by the roots in [0, 1] that
// roots(widen) hands to widen. Both ends: [0, 1] without asking for roots.
// Neither end nor any root: the empty result; otherwise {true, [s0, s1]},
// where s0 == s1 is a touch at one instant.
template <class Roots> qnCheckRes SpanOfRoots(bool atStart, bool atEnd, Roots roots)
{
    double s0 = atStart ? 0.0 : 1.0;
    double s1 = atEnd ? 1.0 : 0.0;
    if (atStart && atEnd)
        return qnCheckRes(true, 0, 1);
    roots([&](double x) {
        if (!(x >= 0 && x <= 1))
            return;
        if (x < s0)
            s0 = x;
        if (x > s1)
            s1 = x;
    });
    if (s0 == 1 && s1 == 0)
        return qnCheckRes();
    return qnCheckRes(true, s0, s1);
}
} // namespace cc
