#pragma once
// The signed area enclosed by lines and arcs that form closed loops, taken
// in any order: the shoelace over the chords plus each arc's circular segment.
#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>

#include <misc/qnConstants.h>

#include <cmath>

namespace geometry_test
{
inline double SignedArea(const cadcam::qn2dContour<double>& contour)
{
    double area = 0.0;
    for (const auto& g : contour)
    {
        const cadcam::qnTPoint2d<double>& a = g->GetStartPoint();
        const cadcam::qnTPoint2d<double>& b = g->GetEndPoint();
        area += 0.5 * (a.x * b.y - b.x * a.y);
        if (const auto* arc = dynamic_cast<const cadcam::qn2dArc<double>*>(g.Get()))
        {
            const double sweep = arc->GetSweepAngle() * misc::kPi / 180.0;
            const double r = arc->GetRadius();
            area += 0.5 * r * r * (sweep - std::sin(sweep));
        }
    }
    return area;
}
} // namespace geometry_test
