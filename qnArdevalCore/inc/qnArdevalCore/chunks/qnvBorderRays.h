#pragma once
// Where the tangent rays of two points on the border of a rectangle meet.
// Each point sends one ray along its normal turned a quarter turn: the first
// clockwise, p1 + t1 (N1.v, -N1.u), the second counter-clockwise,
// p2 + t2 (-N2.v, N2.u). Nearly parallel normals (|N1 x N2| <= 1e-5) give the
// special value kNoMeeting (3e38) for a ray that never reaches the other and
// 0 for one that stays put; behind-the-point meetings clamp at 0. Each ray is
// then cut back at the first rectangle side other than its own that it heads
// for with a direction component beyond 1e-6 (sides: 0 v minimum, 1 u
// maximum, 2 v maximum, 3 u minimum). All arithmetic is in float.
#include <cadcam/qnTPoint.h>

namespace Ardeval
{
struct qnvBorderRayMeeting
{
    float t1 = 0.0f;
    float t2 = 0.0f;
    // 2 when a parameter was cut back at the rectangle, else 1.
    int result = 1;
};

constexpr float kNoMeeting = 3e38f;

qnvBorderRayMeeting IntersectBorderRays(const cadcam::qnTPoint2d<float>& p1, const cadcam::qnTPoint2d<float>& n1,
                                        int side1, const cadcam::qnTPoint2d<float>& p2,
                                        const cadcam::qnTPoint2d<float>& n2, int side2,
                                        const cadcam::qnTPoint2d<float>& rectangleMin,
                                        const cadcam::qnTPoint2d<float>& rectangleMax);
} // namespace Ardeval
