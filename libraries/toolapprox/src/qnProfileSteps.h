#pragma once
// Profile steps that several kinds share.
#include "toolapprox/qnRevolvedToolApproximation.h"

namespace cadcam
{
namespace approx
{
using Point = qnRevolvedToolApproximation<double>::Point;
using Contour = qnRevolvedToolApproximation<double>::Contour;
using GeometryPointer = qnRevolvedToolApproximation<double>::GeometryPointer;

// Angles in degrees; the arc's setters check their ranges.
GeometryPointer MakeArc(const Point& centre, double radius, double startAngle, double sweepAngle);

// The rounded cone of countersinks and taps, from (0, t) out to the radius and
// up to the shoulder length: the point rounded by the arc of radius
// cornerRadius - t about (0, cornerRadius), when that exceeds 1e-12, then
// the cone of the included tip angle tangent to it.
void AppendRoundedCone(Contour& profile, double radius, double cornerRadius, double tipAngle,
                       double shoulderLength, double t);
} // namespace approx
} // namespace cadcam
