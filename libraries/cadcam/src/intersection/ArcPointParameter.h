#pragma once
// Small pieces of the intersection engine that the offset trimmer's own
// crossings share with it, so that both give the same bits.
#include "cadcam/qn2dArc.h"
#include "cadcam/qnBoundingBox.h"

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace detail
{
// The projection parameter of p onto an arc with length, the angle of the
// arc's start (degrees, from its centre) already taken, its sweep asked of
// sweep() where the ends do not settle it: as
// qnGeometryEvaluator::GetProjectionPointParameter computes it.
template <typename Sweep>
double ArcPointParameterWith(const qn2dArc<double>& arc, double startAngle, const qnTPoint2d<double>& p,
                             const Sweep& sweep)
{
    if (p == arc.GetStartPoint())
        return 0.0;
    if (p == arc.GetEndPoint())
        return 1.0;
    double a = qnTPoint2d<double>::GetAngleDeg(p - arc.GetCenter());
    const double s = sweep();
    if (s > 0.0)
    {
        while (a < startAngle)
            a += 360.0;
    }
    else
    {
        while (a > startAngle)
            a -= 360.0;
    }
    return (a - startAngle) / s;
}

inline double ArcPointParameter(const qn2dArc<double>& arc, double startAngle, const qnTPoint2d<double>& p)
{
    return ArcPointParameterWith(arc, startAngle, p, [&arc] { return arc.GetSweepAngle(); });
}

// A segment whose box lies off the arc's box by a clear margin: any point the
// engine could report on both lies in both boxes, and the segment's start is
// far from the arc. The margin covers the rounding of near-tangent roots.
// `boxScale` is the box's largest coordinate size, folded from min.x, min.y,
// max.x to max.y as std::max over a list folds them.
inline bool IsSegmentApartFromBox(const qnTPoint2d<double>& r, const qnTPoint2d<double>& s,
                                  const qn2dBoundingBox<double>& box, double boxScale)
{
    const double scale = std::max({boxScale, std::fabs(r.x), std::fabs(r.y), std::fabs(s.x), std::fabs(s.y)});
    const double margin = 1e-6 * (scale + std::fabs(s.x - r.x) + std::fabs(s.y - r.y));
    return std::min(r.x, s.x) > box.max.x + margin || std::max(r.x, s.x) < box.min.x - margin ||
           std::min(r.y, s.y) > box.max.y + margin || std::max(r.y, s.y) < box.min.y - margin;
}

inline bool IsSegmentApartFromBox(const qnTPoint2d<double>& r, const qnTPoint2d<double>& s,
                                  const qn2dBoundingBox<double>& box)
{
    return IsSegmentApartFromBox(
        r, s, box,
        std::max({std::fabs(box.min.x), std::fabs(box.min.y), std::fabs(box.max.x), std::fabs(box.max.y)}));
}
} // namespace detail
} // namespace cadcam
