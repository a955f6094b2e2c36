#pragma once
// Box pruning of point-to-geometry distance probes.
#include "cadcam/qnBoundingBox.h"
#include "cadcam/qnTPoint.h"

#include <cmath>

namespace cadcam
{
// True when the point lies off the box by more than the reach on some axis,
// so that it is farther than the reach from anything inside the box. Twice
// the reach and a few ulps of the coordinates cover the box's own rounding.
inline bool IsOutsideBox(const qnTPoint2d<double>& p, const qn2dBoundingBox<double>& box, double reach)
{
    const double margin = 2.0 * reach + 1e-13 * (std::fabs(p.x) + std::fabs(p.y));
    return p.x < box.min.x - margin || p.x > box.max.x + margin || p.y < box.min.y - margin ||
           p.y > box.max.y + margin;
}
} // namespace cadcam
