/*
 * Measures squared distances in 3D, tests a ray against a triangle and builds a plane from a
 * normal and a point. Distances to a segment or to a geometry end in the same segment helper, with
 * one template behind the float and double overloads. Each function works from its arguments
 * alone.
 */
#include "cadcam/qnPointSegmentHelpers.h"

#include "SegmentClosestPoint.h"

#include <misc/qnException.h>

#include <cmath>

namespace cadcam
{
namespace
{
template <typename T>
T ClosestPointOnSegment(const qnTPoint3d<T>& p, const qnTPoint3d<T>& a, const qnTPoint3d<T>& b, T& t, qnTPoint3d<T>& closest)
{
    return detail::ClosestOnSegment(p, a, b, t, closest);
}

// Only the two end points are read, so the result is the distance to the segment between them; a
// curved geometry would be measured by its chord.
template <typename T> T DistanceToLineGeometry(const qnTPoint3d<T>& p, const qn3dGeometry<T>& geometry)
{
    T t;
    qnTPoint3d<T> closest;
    return ClosestPointOnSegment(p, geometry.GetStartPoint(), geometry.GetEndPoint(), t, closest);
}
} // namespace

float GetClosestPointOnSegment(const qnTPoint3d<float>& p, const qnTPoint3d<float>& a,
                               const qnTPoint3d<float>& b, float& t, qnTPoint3d<float>& closest)
{
    return ClosestPointOnSegment(p, a, b, t, closest);
}

double GetClosestPointOnSegment(const qnTPoint3d<double>& p, const qnTPoint3d<double>& a,
                                const qnTPoint3d<double>& b, double& t, qnTPoint3d<double>& closest)
{
    return ClosestPointOnSegment(p, a, b, t, closest);
}

float GetSquaredDistance3d(const qnTPoint3d<float>& a, const qnTPoint3d<float>& b)
{
    return (a - b).GetLength2();
}

double GetSquaredDistance3d(const qnTPoint3d<double>& a, const qnTPoint3d<double>& b)
{
    return (a - b).GetLength2();
}

float GetSquaredDistanceToLineGeometry3d(const qnTPoint3d<float>& p, const qn3dGeometry<float>& geometry)
{
    return DistanceToLineGeometry(p, geometry);
}

double GetSquaredDistanceToLineGeometry3d(const qnTPoint3d<double>& p, const qn3dGeometry<double>& geometry)
{
    return DistanceToLineGeometry(p, geometry);
}

bool IsRayIntersectingTriangle(const qnTPoint3d<float>& origin, const qnTPoint3d<float>& direction,
                               const qnTPoint3d<float>& v0, const qnTPoint3d<float>& v1,
                               const qnTPoint3d<float>& v2)
{
    // Barycentric coordinates and ray parameter are kept scaled by |w| to avoid the division.
    const float tol = 1e-6f;
    const qnTPoint3d<float> e1 = v1 - v0;
    const qnTPoint3d<float> e2 = v2 - v0;
    const qnTPoint3d<float> n = e1.Cross(e2);
    const float w = direction.Dot(n);
    // w is near zero for a ray parallel to the plane or a triangle without area. Direction and
    // normal are not scaled to unit length, so the limit depends on their sizes.
    if (std::fabs(w) <= tol)
        return false;
    const float sigma = w < -tol ? -1.0f : 1.0f;
    const qnTPoint3d<float> s = origin - v0;
    // A ray from (0.25, 0.25, 1) along (0, 0, -1) against (0, 0, 0), (1, 0, 0), (0, 1, 0) has w =
    // -1, u = v = 0.25 and t = 1, so it hits. Sigma makes the test work from both sides.
    const float u = sigma * direction.Dot(s.Cross(e2));
    const float v = sigma * direction.Dot(e1.Cross(s));
    const float t = -sigma * n.Dot(s);
    return u >= -tol && v >= -tol && u + v <= std::fabs(w) + tol && t >= -tol;
}

qnPlane MakePlaneFromNormalAndPoint(const qnTPoint3d<double>& normal, const qnTPoint3d<double>& point)
{
    const double length = normal.GetLength();
    if (length <= 1e-12)
        throw misc::qnException(0, misc::qnstring(L"Can't build plane."));
    const qnTPoint3d<double> unit(normal.x / length, normal.y / length, normal.z / length);
    // The last value is the offset along the unit normal, with a plus sign: normal (0, 0, 2)
    // through (1, 1, 5) gives 0, 0, 1 and 5.
    return qnPlane{unit.x, unit.y, unit.z, unit.Dot(point)};
}

qn2dPoint<double> operator-(const qn2dPoint<double>& a, const qn2dPoint<double>& b)
{
    return qn2dPoint<double>(a.GetPosition() - b.GetPosition());
}
} // namespace cadcam
