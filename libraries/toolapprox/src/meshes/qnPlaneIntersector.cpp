/*
 * Finds the one point shared by three planes by Cramer's rule, and cuts a line with a plane by
 * expressing the line as two more planes and using the same routine. A plane holds its normal in
 * elements 0 to 2 and the dot product of that normal with a point on it in element 3.
 */
#include "toolapprox/qnPlaneIntersector.h"

#include <misc/qnException.h>

#include <cmath>

namespace intersect
{
namespace
{
using Vector = cadcam::qnTPoint3d<double>;

Vector NormalOf(const cadcam::qnPlane& plane)
{
    return Vector(plane[0], plane[1], plane[2]);
}
} // namespace

Vector qnPlaneIntersector<double>::IntersectThreePlanes(const cadcam::qnPlane& first,
                                                        const cadcam::qnPlane& second,
                                                        const cadcam::qnPlane& third)
{
    const Vector u1 = NormalOf(first);
    const Vector u2 = NormalOf(second);
    const Vector u3 = NormalOf(third);
    const Vector c23 = u2.Cross(u3);
    const double determinant = u1.Dot(c23);
    // Zero when the three normals lie in one plane, as with two parallel planes. The limit is
    // absolute, so it also depends on the lengths of the normals.
    if (std::fabs(determinant) <= 1e-12)
        throw misc::qnException(
            0, misc::MakeErrorMessage("intersect::qnPlaneIntersector<double>::IntersectThreePlanes",
                                      misc::qnstring(L"failed")));
    // For the planes x = 1, y = 2 and z = 3 with unit normals the determinant is 1 and the sum is
    // (1, 2, 3).
    const Vector sum = c23 * first[3] + u3.Cross(u1) * second[3] + u1.Cross(u2) * third[3];
    return Vector(sum.x / determinant, sum.y / determinant, sum.z / determinant);
}

Vector qnPlaneIntersector<double>::IntersectLineWithPlane(const Vector& point, const Vector& direction,
                                                          const cadcam::qnPlane& plane)
{
    // Crossed with the axis it leans on least, the direction gives a normal of a plane holding the line.
    const double ax = std::fabs(direction.x);
    const double ay = std::fabs(direction.y);
    const double az = std::fabs(direction.z);
    const Vector axis = (ax <= ay && ax <= az) ? Vector(1.0, 0.0, 0.0)
                                               : (ay <= az ? Vector(0.0, 1.0, 0.0) : Vector(0.0, 0.0, 1.0));
    const Vector n1 = direction.Cross(axis);
    const Vector n2 = direction.Cross(n1);
    // A line parallel to the plane has no single crossing and ends in the exception above.
    return IntersectThreePlanes(plane, cadcam::MakePlaneFromNormalAndPoint(n1, point),
                                cadcam::MakePlaneFromNormalAndPoint(n2, point));
}
} // namespace intersect
