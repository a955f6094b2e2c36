#include "cadcam/qn2dLineLineIntersection.h"

#include "cadcam/qnSegmentContact.h"

#include <cmath>

namespace intersect
{
namespace
{
using Point = cadcam::qnTPoint2d<float>;

// The distance of P from segment AB (AB may be a point).
float DistanceToSegment(const Point& A, const Point& B, const Point& P)
{
    const Point ab = B - A;
    const float l2 = ab.GetLength2();
    float t = l2 > 0.0f ? (P - A).Dot(ab) / l2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return (A + ab * t - P).GetLength();
}
} // namespace

int qn2dLineLineIntersection(const cadcam::qn2dLine<float>& first, const cadcam::qn2dLine<float>& second,
                             float tolerance)
{
    const Point& a0 = first.GetStartPoint();
    const Point& a1 = first.GetEndPoint();
    const Point& b0 = second.GetStartPoint();
    const Point& b1 = second.GetEndPoint();
    // The contact classification divides by the lengths; a point is handled here.
    if (a0 == a1 || b0 == b1)
    {
        const bool firstIsPoint = a0 == a1;
        const Point& p = firstIsPoint ? a0 : b0;
        const float d = firstIsPoint ? DistanceToSegment(b0, b1, p) : DistanceToSegment(a0, a1, p);
        return d <= tolerance ? 2 : 0;
    }
    Point contact;
    return static_cast<int>(cadcam::IntersectSegmentsWithTolerance(first, second, contact, tolerance));
}
} // namespace intersect
