#pragma once
// The common point of three planes (unit normal and value, cadcam::qnPlane):
// with d = u1 . (u2 x u3), p = (e1 (u2 x u3) + e2 (u3 x u1) + e3 (u1 x u2)) / d.
// |d| <= 1e-12 throws misc::qnException
// "intersect::qnPlaneIntersector<double>::IntersectThreePlanes: failed".
#include <cadcam/qnPointSegmentHelpers.h>
#include <cadcam/qnTPoint.h>

namespace intersect
{
template <typename T> class qnPlaneIntersector;

template <> class qnPlaneIntersector<double>
{
public:
    static cadcam::qnTPoint3d<double> IntersectThreePlanes(const cadcam::qnPlane& first,
                                                           const cadcam::qnPlane& second,
                                                           const cadcam::qnPlane& third);
    // The point where the line through `point` along `direction` meets the
    // plane, as the common point of the plane and two planes holding the line;
    // a line parallel to the plane fails as above.
    static cadcam::qnTPoint3d<double> IntersectLineWithPlane(const cadcam::qnTPoint3d<double>& point,
                                                             const cadcam::qnTPoint3d<double>& direction,
                                                             const cadcam::qnPlane& plane);
};
} // namespace intersect
