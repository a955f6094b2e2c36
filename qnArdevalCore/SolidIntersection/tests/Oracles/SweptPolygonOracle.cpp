/*
 * Samples the nail line at evenly spaced heights and carries each sample back along the travel to
 * the polygon's start plane, where an even-odd test with a distance margin decides it. The cover
 * runs from the first accepted sample to the last, so its ends are as coarse as the sample spacing
 * and a gap between them is not reported.
 */
#include "Oracles/SweptPolygonOracle.h"

#include <algorithm>
#include <cmath>

namespace sioracle
{
namespace
{
double Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double SegmentDistance(const Vec2& a, const Vec2& b, const Vec2& p)
{
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double l2 = ex * ex + ey * ey;
    double t = l2 > 0.0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / l2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    const double dx = a.x + t * ex - p.x, dy = a.y + t * ey - p.y;
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

bool InsidePolygon(const std::vector<Vec2>& polygon, const Vec2& p, double margin)
{
    bool inside = false;
    double distance = 1e300;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const Vec2& a = polygon[i];
        const Vec2& b = polygon[j];
        // A vertex exactly at p.y counts as not above, so edges meeting there are counted
        // consistently, and a horizontal edge fails the first test before its zero height could
        // divide.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
        distance = std::min(distance, SegmentDistance(a, b, p));
    }
    if (margin >= 0.0)
        return inside || distance <= margin;
    return inside && distance >= -margin;
}

NailCover SweptPrismCover(const PlacedPolygon& polygon, const Vec3& travel, double x, double y, double z0,
                          double z1, int samples, double margin)
{
    NailCover cover;
    const double along = Dot(travel, polygon.yAxis);
    const double length = std::fabs(along);
    for (int k = 0; k <= samples; ++k)
    {
        const double z = z0 + (z1 - z0) * double(k) / double(samples);
        const Vec3 r{x - polygon.origin.x, y - polygon.origin.y, z - polygon.origin.z};
        // Distance from the start plane towards the travel's side.
        const double s = Dot(r, polygon.yAxis) * (along < 0.0 ? -1.0 : 1.0);
        if (s < -margin || s > length + margin)
            continue;
        // Within the cap margin the trace stops at the cap: length 10 and s = 10.05 give t = 1,
        // and the projection drops the remaining 0.05.
        const double t = std::min(1.0, std::max(0.0, s / length));
        const Vec3 q{r.x - t * travel.x, r.y - t * travel.y, r.z - t * travel.z};
        if (!InsidePolygon(polygon.points, Vec2{Dot(q, polygon.xAxis), Dot(q, polygon.zAxis)}, margin))
            continue;
        if (!cover.covered)
            cover.lowest = z;
        cover.covered = true;
        cover.highest = z;
    }
    return cover;
}
} // namespace sioracle
