#pragma once
// Where a point lies relative to a 2D box with a tolerance band around its
// border: callers that treat the border as inside test for a non-zero result.
#include "cadcam/qnBoundingBox.h"

namespace cadcam
{
enum qnBoxPointSide : int
{
    kOutsideBox = 0,        // outside the box grown by the tolerance
    kStrictlyInsideBox = 1, // inside the box shrunk by the tolerance
    kOnBoxBorder = 2        // in the band between the two
};

// A NaN coordinate counts as outside. The box must be initialised. Inline:
// grid searches classify a point per query.
template <typename T> inline int IsPointInside(const qnTPoint2d<T>& p, const qn2dBoundingBox<T>& box, T tolerance)
{
    const qnTPoint2d<T>& lo = box.GetMin();
    const qnTPoint2d<T>& hi = box.GetMax();
    if (!(p.x >= lo.x - tolerance && p.x <= hi.x + tolerance && p.y >= lo.y - tolerance &&
          p.y <= hi.y + tolerance))
        return kOutsideBox;
    if (p.x > lo.x + tolerance && p.x < hi.x - tolerance && p.y > lo.y + tolerance && p.y < hi.y - tolerance)
        return kStrictlyInsideBox;
    return kOnBoxBorder;
}
} // namespace cadcam
