/*
 * Holds the steps shared by several kinds: making an arc, and drawing a cone with a rounded tip
 * and a wall up to the shoulder length.
 */
#include "qnProfileSteps.h"

#include "qnApproximationConstants.h"

#include <cadcam/qn2dArc.h>

#include <misc/qnConstants.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace approx
{
GeometryPointer MakeArc(const Point& centre, double radius, double startAngle, double sweepAngle)
{
    return GeometryPointer(new qn2dArc<double>(centre, radius, startAngle, sweepAngle));
}

void AppendRoundedCone(Contour& profile, double radius, double cornerRadius, double tipAngle,
                       double shoulderLength, double t)
{
    using Approximation = qnRevolvedToolApproximation<double>;
    const double r = std::max(cornerRadius - t, 0.0);
    const double u = (90.0 - tipAngle * 0.5) * misc::kDegToRad;
    const Point p0(0.0, t);
    Point p1 = p0;
    if (r > kGeometryEpsilon)
    {
        // The arc stops where its tangent has the cone's slope, so the line joins without a kink:
        // a tip angle of 120 and r = 2 sweep 30 degrees and end at x = 1, 0.268 above t.
        profile.AddGeometry(MakeArc(Point(0.0, cornerRadius), r, 270.0, 90.0 - tipAngle * 0.5));
        p1 = Point(std::sin(u) * r, (1.0 - std::cos(u)) * r + t);
    }
    else
        Approximation::AppendIfPresent(profile, Approximation::MakeLine(p0, p1));
    const Point p2(radius, std::tan(u) * (radius - p1.x) + p1.y);
    Approximation::AppendIfPresent(profile, Approximation::MakeLine(p1, p2));
    Approximation::AppendIfPresent(profile, Approximation::MakeLine(p2, Point(radius, shoulderLength)));
}
} // namespace approx
} // namespace cadcam
