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
} // namespace approx
} // namespace cadcam
