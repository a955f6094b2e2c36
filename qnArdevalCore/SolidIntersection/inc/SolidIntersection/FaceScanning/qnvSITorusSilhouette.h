#pragma once
// The lower silhouette of a torus (tube-centre radius Rc, tube radius rho,
// vertical axis at the origin) for one move direction, and the profile that
// the torus leaves when swept along a sloped move.
//
// The silhouette (grazing curve) is the curve of the lower half of the tube
// whose surface normal is perpendicular to the move (L, 0, H) given in the
// move's own vertical plane: for the angle t about the axis, a = |L cos t|,
// b = sqrt(a^2 + H^2), c = Rc + rho |H| / b and the point is
// (c cos t, -c sin t, -a rho / b) (along, across, height to the tube-centre
// plane). t runs from -pi/2 to 0 when H >= 0 (the leading half of a rising or
// level move) and from pi/2 to pi otherwise (the trailing half); both ends
// are stored and an angular interval is halved (left half, midpoint, right
// half) while the half is at least angleTolerance wide and its two points at
// least distanceTolerance apart. The normal stored with a point P is
// -(P.x A, P.y A, (2 Rc^2 + A) P.z), A = |P|^2 - Rc^2 - rho^2 (the negated
// torus gradient over 4: it points from the surface into the tube).
//
// The profile turns the points into (lateral offset, height) pairs with the
// offsets falling from R to 0: a point carried back along the slope k gives
// (|P.y|, P.z - |P.x k|). Lookup answers the two profile points around a
// lateral offset, the first or last pair beyond the ends.
#include <cadcam/qnTPoint.h>

#include <vector>

namespace Ardeval
{
namespace SI
{
class qnvSITorusSilhouette
{
public:
    using Point3 = cadcam::qnTPoint3d<float>;

    qnvSITorusSilhouette(float tubeCenterRadius, float tubeRadius, float distanceTolerance,
                         float angleTolerance);

    // Replaces both vectors by the silhouette for the direction (L, 0, H).
    void Build(std::vector<Point3>& points, std::vector<Point3>& normals, const Point3& direction);
    Point3 PointAt(float angle) const;
    Point3 NormalAt(const Point3& p) const;
    void Subdivide(std::vector<Point3>& points, std::vector<Point3>& normals, float angleA,
                   const Point3& pointA, float angleB, const Point3& pointB) const;

    float tubeCenterRadius;
    float tubeRadius;
    Point3 direction;
    float angleTolerance;
    float distanceTolerance;
    float absX = 0.0f;
    float absZ = 0.0f;
    float squareX = 0.0f;
    float squareZ = 0.0f;
    float slope = 0.0f;
};

struct qnvSITorusProfile
{
    using Point2 = cadcam::qnTPoint2d<float>;
    using Point3 = cadcam::qnTPoint3d<float>;

    // From silhouette points and normals for the move's slope dz / Lxy.
    void Build(const std::vector<Point3>& silhouette, const std::vector<Point3>& silhouetteNormals,
               float moveSlope);
    // The pair around |lateral| as (0, sign offset, height) with the normals'
    // across components times the sign (+1 for lateral >= 0). Needs two points.
    void Lookup(float lateral, Point3 twoPoints[2], Point3 twoNormals[2]) const
    {
        const float a = lateral >= 0.0f ? lateral : -lateral;
        const float sign = lateral >= 0.0f ? 1.0f : -1.0f;
        // The first point whose offset is below |lateral|.
        std::size_t lo = 0, hi = points.size();
        while (lo < hi)
        {
            const std::size_t mid = (lo + hi) / 2;
            if (points[mid].x < a)
                hi = mid;
            else
                lo = mid + 1;
        }
        std::size_t k = lo == 0 ? 0 : lo - 1;
        if (k + 1 >= points.size())
            k = points.size() - 2;
        twoPoints[0] = Point3(0.0f, sign * points[k].x, points[k].y);
        twoPoints[1] = Point3(0.0f, sign * points[k + 1].x, points[k + 1].y);
        twoNormals[0] = Point3(normals[k].x, sign * normals[k].y, normals[k].z);
        twoNormals[1] = Point3(normals[k + 1].x, sign * normals[k + 1].y, normals[k + 1].z);
    }

    std::vector<Point2> points;
    std::vector<Point3> normals;
};
} // namespace SI
} // namespace Ardeval
