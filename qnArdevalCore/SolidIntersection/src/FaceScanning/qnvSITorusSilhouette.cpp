/*
 * Samples a torus silhouette for a given direction as a polyline with normals, then flattens it to
 * a 2D profile. Build stores the direction's terms, places both ends of a quarter turn and lets
 * Subdivide halve the turn between them. PointAt reads those stored terms, so they must be set
 * before any sampling.
 */
#include "SolidIntersection/FaceScanning/qnvSITorusSilhouette.h"

#include <misc/qnFastTrig.h>

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace
{
constexpr float kHalfPi = float(1.5707963267948966);
constexpr float kPi = 3.1415927f;
} // namespace

qnvSITorusSilhouette::qnvSITorusSilhouette(float tubeCenterRadius_, float tubeRadius_,
                                           float distanceTolerance_, float angleTolerance_)
    : tubeCenterRadius(tubeCenterRadius_), tubeRadius(tubeRadius_), direction(0.0f, 0.0f, 0.0f),
      angleTolerance(angleTolerance_), distanceTolerance(distanceTolerance_)
{
}

// The tube's normal (absZ, -a) / b, taken in the half plane at this angle, leads from the centre
// circle to the surface. With radii 4 and 1, direction (3, 0, 4) and angle 0: a = 3, b = 5, giving
// the point (4.8, 0, -0.6).
qnvSITorusSilhouette::Point3 qnvSITorusSilhouette::PointAt(float angle) const
{
    float s, c;
    misc::FastSinCos(angle, s, c);
    const float a = std::fabs(c * absX);
    const float b = std::sqrt(a * a + squareZ);
    const float radius = absZ * tubeRadius / b + tubeCenterRadius;
    return Point3(radius * c, -radius * s, -a * tubeRadius / b);
}

// The negated gradient of the torus equation, up to a constant factor. It points into the tube and
// is not of unit length.
qnvSITorusSilhouette::Point3 qnvSITorusSilhouette::NormalAt(const Point3& p) const
{
    const float c2 = tubeCenterRadius * tubeCenterRadius;
    const float a = p.x * p.x + p.y * p.y + p.z * p.z - c2 - tubeRadius * tubeRadius;
    return Point3(-(p.x * a), -(p.y * a), -((2.0f * c2 + a) * p.z));
}

void qnvSITorusSilhouette::Build(std::vector<Point3>& points, std::vector<Point3>& normals, const Point3& v)
{
    direction = v;
    absX = std::fabs(v.x);
    absZ = std::fabs(v.z);
    squareX = absX * absX;
    squareZ = absZ * absZ;
    slope = v.z / v.x;
    const float first = v.z >= 0.0f ? -kHalfPi : kHalfPi;
    const float second = v.z >= 0.0f ? 0.0f : kPi;
    points.clear();
    normals.clear();
    const Point3 p0 = PointAt(first), p1 = PointAt(second);
    points.push_back(p0);
    normals.push_back(NormalAt(p0));
    // Subdivide adds the inner points alone, so the ends are pushed around it to keep the list in
    // angle order.
    Subdivide(points, normals, first, p0, second, p1);
    points.push_back(p1);
    normals.push_back(NormalAt(p1));
}

void qnvSITorusSilhouette::Subdivide(std::vector<Point3>& points, std::vector<Point3>& normals, float a,
                                     const Point3& pa, float b, const Point3& pb) const
{
    const float m = (a + b) / 2.0f;
    const Point3 pm = PointAt(m);
    const float limit = distanceTolerance * distanceTolerance;
    const auto apart = [limit](const Point3& p, const Point3& q)
    {
        const Point3 d = p - q;
        return d.x * d.x + d.y * d.y + d.z * d.z >= limit;
    };
    // Both limits must still be exceeded to go deeper. The midpoint is added in any case, so a
    // silhouette has at least three points.
    if (std::fabs(a - m) >= angleTolerance && apart(pa, pm))
        Subdivide(points, normals, a, pa, m, pm);
    points.push_back(pm);
    normals.push_back(NormalAt(pm));
    if (std::fabs(m - b) >= angleTolerance && apart(pm, pb))
        Subdivide(points, normals, m, pm, b, pb);
}

void qnvSITorusProfile::Build(const std::vector<Point3>& silhouette,
                              const std::vector<Point3>& silhouetteNormals, float k)
{
    normals = silhouetteNormals;
    points.clear();
    points.reserve(silhouette.size());
    // A silhouette whose y grows from front to back is mirrored, points and normals alike, so the
    // profile's first coordinate does not end above where it began.
    const bool keep = !silhouette.empty() && silhouette.back().y < silhouette.front().y;
    for (const Point3& p : silhouette)
        points.emplace_back(keep ? p.y : -p.y, p.z - std::fabs(p.x * k));
    if (!keep)
        for (Point3& n : normals)
            n.y = -n.y;
}
} // namespace SI
} // namespace Ardeval
