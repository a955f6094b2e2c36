#pragma once
// The interval of t in [0, 1] in which a moving solid cylinder meets a
// triangle. The bottom centre moves from S to E, the top centre from Q0 to Q1,
// the axis is a0 + t (a1 - a0), not normalised. The kernel collects the event
// times at which a feature of the triangle starts or stops touching a feature
// of the cylinder (vertex and cap plane, vertex and mantle, edge tangent to
// the mantle, edge across a rim, rim on the triangle's plane) from
// polynomials of degree up to 6, adds the ends of the motion where the two
// meet there, and answers the hull; it never samples the motion.
//
// `result` comes preset; without a collision it is left as it was. A contact
// at one instant only, or an event time the root finder had to drop at a
// grazing contact (one that passes its event's test), leaves the flag false
// and records the 7000 error. A
// zero-length edge while the axis does not turn throws qncadcamException 2189
// when its rim events are reached. Nothing is allocated but that error.
#include "collprim/core/qnCheckRes.h"
#include "collprim/model/CollTriangle.h"
#include "collprim/motion/qnPreCalcValues.h"

namespace cc
{
void CylinderTriangleInterval(const qnPreCalcCylinder& cylinder, const CollTriangle& triangle,
                              qnCheckRes& result);

// The static touch test of the kernel with the cylinder frozen at t.
bool CylinderTouchesTriangleAt(const qnPreCalcCylinder& cylinder, const CollTriangle& triangle, double t);
} // namespace cc
