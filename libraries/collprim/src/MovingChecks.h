#pragma once
// Pieces the moving checks of the closed-form kinds share: the guard against
// an axis that vanishes along the motion, the base-plane rejection of a
// triangle, and the hull of the roots of a contact condition.
#include "collprim/core/qnCheckRes.h"
#include "collprim/model/CollTriangle.h"
#include "collprim/model/qnCollPlacement.h"
#include "collprim/model/qnCollPrimitiveGeo.h"
#include "collprim/motion/qnPreCalcValues.h"
#include "collprim/motion/qnSubMotionChecks.h"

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

// Brings the precalculated values of the parameters' motion up to date when
// the motion changed or steps are asked for; with `freshTolerances` from a new
// copy of the parameters' tolerances, so that no travel carries over.
template <class Params> bool UpdatePreCalcOf(Params& params, int steps, bool freshTolerances)
{
    auto& pc = params.GetPreCalc();
    if (params.IsMotionChanged() || steps > 0)
    {
        if (freshTolerances)
            pc.tolerances = params.GetTolerances();
        pc.Update(params.GetMotion(), params.GetOffset(), steps);
        params.ClearMotionChanged();
    }
    return pc.split;
}

inline void CheckOverSubMotions(const qnDynamicPosVector& subMotions, qnCheckRes& result,
                                const qnCollPrimitiveGeo& primitive, const cadcam::qnTPoint3d<double>& point)
{
    CheckPointOverSubMotions(subMotions, result, primitive, point);
}

inline void CheckOverSubMotions(const qnDynamicPosVector& subMotions, qnCheckRes& result,
                                const qnCollPrimitiveGeo& primitive, const CollTriangle& triangle)
{
    CheckTriangleOverSubMotions(subMotions, result, primitive, triangle);
}

// A check of a moving primitive: over the sub-motions when its motion is
// split, else oneStep() on the up-to-date values once the axis is known to
// stay away from zero.
template <class Entity, class OneStep>
qnCheckRes CheckAlongMotion(qnCollPrimitiveGeo& primitive, const qnPreCalcValues& pc, const Entity& entity,
                            OneStep oneStep)
{
    if (primitive.UpdatePreCalc(0))
    {
        qnCheckRes result;
        CheckOverSubMotions(primitive.GetPreCalc(), result, primitive, entity);
        return result;
    }
    RequireAxisAlongMotion(pc, primitive.GetMotion());
    return oneStep();
}

// The hull of event times, empty as [1, 0].
struct EventHull
{
    double lo = 1;
    double hi = 0;
    void Add(double x)
    {
        if (x < lo)
            lo = x;
        if (x > hi)
            hi = x;
    }
    bool IsEmpty() const { return lo == 1 && hi == 0; }
};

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
    roots(
        [&](double x)
        {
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
