/*
 * Answers distance, containment and line coverage for a plane region bounded by segments and arcs.
 * Contains first asks DistanceToBoundary, so that points on the boundary are settled before a ray
 * is cast and its crossings counted. CoveredStretches cuts a line at its meeting points with the
 * boundary and lets Contains decide each part by its midpoint. The pieces must form closed loops,
 * and an arc's end points must agree with its centre, radius and angles, because both descriptions
 * are used.
 */
#include "Oracles/PlaneRegionOracle.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace oracle
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
// A point this close to the boundary belongs to the closed region.
constexpr double kOnBoundary = 1e-9;
// Meeting points closer than this are one.
constexpr double kSamePoint = 1e-12;
// Angular reach of an arc's ends.
constexpr double kAngleReach = 1e-10;

// The angle phi measured from the arc's start in the direction of its sweep, in [0, 2 pi).
double AngleFromStart(const PlaneRegionPiece& arc, double phi)
{
    double delta = arc.sweep >= 0.0 ? phi - arc.startAngle : arc.startAngle - phi;
    delta = std::fmod(delta, 2.0 * kPi);
    // fmod keeps the sign of its first argument. For a clockwise arc starting at 0, the angle pi /
    // 2 gives -pi / 2 and becomes 3 pi / 2, the turn needed to get there clockwise.
    if (delta < 0.0)
        delta += 2.0 * kPi;
    return delta;
}

bool OnArc(const PlaneRegionPiece& arc, double x, double y, double reach)
{
    const double delta = AngleFromStart(arc, std::atan2(y - arc.cy, x - arc.cx));
    // Only the angle is tested, not the distance from the centre. The second condition accepts a
    // point just before the start, whose angle has wrapped round to nearly 2 pi.
    return delta <= std::fabs(arc.sweep) + reach || delta >= 2.0 * kPi - reach;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double ex = bx - ax, ey = by - ay, ee = ex * ex + ey * ey;
    // A segment of zero length takes t = 0 and is measured as a point; otherwise clamping t makes
    // an end point the nearest one beyond the ends.
    double t = ee > 0.0 ? ((px - ax) * ex + (py - ay) * ey) / ee : 0.0;
    t = std::min(std::max(t, 0.0), 1.0);
    return std::hypot(px - (ax + t * ex), py - (ay + t * ey));
}
} // namespace

PlaneRegionOracle::PlaneRegionOracle(std::vector<PlaneRegionPiece> boundary) : m_boundary(std::move(boundary))
{
}

PlaneRegionOracle PlaneRegionOracle::MirroredY() const
{
    std::vector<PlaneRegionPiece> mirrored = m_boundary;
    for (PlaneRegionPiece& p : mirrored)
    {
        p.ay = -p.ay;
        p.by = -p.by;
        p.cy = -p.cy;
        // Mirroring reverses the sense of rotation, so the sweep changes sign along with the start
        // angle; otherwise the arc would no longer run between its mirrored end points.
        p.startAngle = -p.startAngle;
        p.sweep = -p.sweep;
    }
    return PlaneRegionOracle(mirrored);
}

double PlaneRegionOracle::DistanceToBoundary(double x, double y) const
{
    // Stays the answer when there are no pieces, so such a region contains no point.
    double best = HUGE_VAL;
    for (const PlaneRegionPiece& p : m_boundary)
    {
        double d;
        if (!p.isArc)
            d = SegmentDistance(x, y, p.ax, p.ay, p.bx, p.by);
        else if (OnArc(p, x, y, 0.0))
            d = std::fabs(std::hypot(x - p.cx, y - p.cy) - p.radius);
        else
            d = std::min(std::hypot(x - p.ax, y - p.ay), std::hypot(x - p.bx, y - p.by));
        best = std::min(best, d);
    }
    return best;
}

bool PlaneRegionOracle::Contains(double x, double y) const
{
    if (DistanceToBoundary(x, y) <= kOnBoundary)
        return true;
    // A ray in a direction no test geometry favours.
    const double ux = std::cos(0.7351), uy = std::sin(0.7351);
    int crossings = 0;
    for (const PlaneRegionPiece& p : m_boundary)
    {
        if (!p.isArc)
        {
            const double ex = p.bx - p.ax, ey = p.by - p.ay;
            const double wx = p.ax - x, wy = p.ay - y;
            const double denominator = ux * ey - uy * ex;
            if (denominator == 0.0)
                continue;
            // Solves point + s * ray = a + t * edge, with s the distance along the ray and t the
            // position on the segment.
            const double s = (wx * ey - wy * ex) / denominator;
            const double t = (wx * uy - wy * ux) / denominator;
            // t = 1 is left to the next segment's t = 0, so a ray through a corner that the
            // boundary passes straight across counts one crossing, not two.
            if (s > 0.0 && t >= 0.0 && t < 1.0)
                ++crossings;
            continue;
        }
        const double fx = x - p.cx, fy = y - p.cy;
        const double half = ux * fx + uy * fy;
        const double rest = fx * fx + fy * fy - p.radius * p.radius;
        const double discriminant = half * half - rest;
        // A ray that misses the circle or only touches it does not change sides. From the centre
        // of a circle of radius 2 the discriminant is 4 and the roots are -2 and 2, of which only
        // 2 lies ahead.
        if (discriminant <= 0.0)
            continue;
        const double root = std::sqrt(discriminant);
        for (const double s : {-half - root, -half + root})
            if (s > 0.0 && OnArc(p, x + s * ux, y + s * uy, 0.0))
                ++crossings;
    }
    return crossings % 2 == 1;
}

// The line is x = c when across is 0 and y = c when it is 1, and the stretches are ranges of the
// other coordinate, in rising order. A line that meets the region in a single point gives no
// stretch.
std::vector<PlaneRegionOracle::Stretch> PlaneRegionOracle::CoveredStretches(int across, double c) const
{
    const int along = 1 - across;
    const auto coordinate = [](double x, double y, int axis) { return axis == 0 ? x : y; };
    std::vector<double> points;
    for (const PlaneRegionPiece& p : m_boundary)
    {
        const double ka = coordinate(p.ax, p.ay, across) - c, kb = coordinate(p.bx, p.by, across) - c;
        const double aa = coordinate(p.ax, p.ay, along), ab = coordinate(p.bx, p.by, along);
        // Ends on the line are added here because the sign test below needs them strictly on
        // opposite sides. A segment lying along the line thus gives both its ends.
        if (std::fabs(ka) <= kSamePoint)
            points.push_back(aa);
        if (std::fabs(kb) <= kSamePoint)
            points.push_back(ab);
        if (!p.isArc)
        {
            if ((ka < 0.0 && kb > 0.0) || (ka > 0.0 && kb < 0.0))
                points.push_back(aa + ka / (ka - kb) * (ab - aa));
            continue;
        }
        const double d = c - coordinate(p.cx, p.cy, across);
        if (std::fabs(d) > p.radius)
            continue;
        const double h = std::sqrt(std::max(0.0, p.radius * p.radius - d * d));
        for (const double offset : {-h, h})
        {
            const double a = coordinate(p.cx, p.cy, along) + offset;
            const double x = along == 0 ? a : c, y = along == 0 ? c : a;
            // The reach keeps a meeting point at an arc's end from being lost to rounding. A
            // surplus point does little harm, as it only splits a stretch that is joined again
            // below.
            if (OnArc(p, x, y, kAngleReach))
                points.push_back(a);
        }
    }
    std::sort(points.begin(), points.end());
    std::vector<double> distinct;
    for (const double a : points)
        if (distinct.empty() || a - distinct.back() > kSamePoint)
            distinct.push_back(a);
    std::vector<Stretch> covered;
    for (std::size_t k = 0; k + 1 < distinct.size(); ++k)
    {
        const double a = distinct[k], b = distinct[k + 1], m = 0.5 * (a + b);
        const bool inside = along == 0 ? Contains(m, c) : Contains(c, m);
        if (!inside)
            continue;
        // The exact comparison works because both values are the same entry of distinct: points 0,
        // 1 and 3 with both parts inside give one stretch from 0 to 3.
        if (!covered.empty() && covered.back().second == a)
            covered.back().second = b;
        else
            covered.emplace_back(a, b);
    }
    return covered;
}
} // namespace oracle
